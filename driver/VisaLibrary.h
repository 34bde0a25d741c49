#pragma once
// The VISA functions that the driver calls, found by name in the VISA library that the program
// uses: the file named by SFP_VISA_LIBRARY, else libvisa.so. Loaded once and never unloaded;
// a failed attempt is tried again at the next call, so that a later init can still succeed.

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
};

// Null when the library or one of the functions is missing.
const VisaFunctions* BindVisa();

}  // namespace kvm4410
