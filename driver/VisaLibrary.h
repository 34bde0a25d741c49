#pragma once
// The VISA functions that the driver calls, found by name in the VISA library that the program
// uses, found by the program's rule (VisaLibraryFiles.h). Loaded once and never unloaded;
// a failed attempt is tried again at the next call, so that a later init can still succeed.
// getAttribute, clear and flush may be missing (null): the driver then does without them.

#include "visa_types.h"

namespace kvm4410 {

struct VisaFunctions {
    ViOpenDefaultRMFn openDefaultRM = nullptr;
    ViOpenFn open = nullptr;
    ViCloseFn close = nullptr;
    ViSetAttributeFn setAttribute = nullptr;
    ViWriteFn write = nullptr;
    ViReadFn read = nullptr;
    ViStatusDescFn statusDesc = nullptr;
    ViGetAttributeFn getAttribute = nullptr;
    ViClearFn clear = nullptr;
    ViFlushFn flush = nullptr;
};

// Null when the library or one of the functions that must be there is missing.
const VisaFunctions* BindVisa();

}  // namespace kvm4410
