#pragma once
// The VISA functions that the driver calls, found by name in the VISA library that the program
// uses, found by the program's rule (VisaLibraryFiles.h). Loaded once and never unloaded;
// a failed attempt is tried again at the next call, so that a later init can still succeed.
// Only open, close, read and write (and the resource manager) must be there; the others may be
// missing (null), and the driver then does without them.

#include <string>

#include "visa_types.h"

namespace kvm4410 {

struct VisaFunctions {
    ViOpenDefaultRMFn openDefaultRM = nullptr;
    ViOpenFn open = nullptr;
    ViCloseFn close = nullptr;
    ViWriteFn write = nullptr;
    ViReadFn read = nullptr;
    ViSetAttributeFn setAttribute = nullptr;
    ViGetAttributeFn getAttribute = nullptr;
    ViStatusDescFn statusDesc = nullptr;
    ViClearFn clear = nullptr;
    ViFlushFn flush = nullptr;
};

// Null when no library loads or the one that loads lacks a function that must be there.
const VisaFunctions* BindVisa();

// Why the last BindVisa() gave null, in a sentence: no library, or the functions it lacks.
std::string VisaBindingFailure();

}  // namespace kvm4410
