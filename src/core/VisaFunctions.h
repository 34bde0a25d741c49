#pragma once
// The VISA functions that the connection calls, looked up by name in the loaded VISA library.
// viWrite, viRead and viFlush are not among them: only the driver talks to the card.

#include "core/Library.h"
#include "visa_types.h"

struct VisaFunctions {
    explicit VisaFunctions(HMODULE library);

    // The first function that the library lacks, or null when it has them all.
    const char* Missing() const;

    ViOpenDefaultRMFn openDefaultRM;
    ViFindRsrcFn findRsrc;
    ViFindNextFn findNext;
    ViOpenFn open;
    ViGetAttributeFn getAttribute;
    ViCloseFn close;
};
