/*
 * Gives tests a table of typed pointers into the driver library, filled at the first Get() and
 * shared by later calls.
 */
#pragma once
// libkvm4410_32.so's functions, looked up once from the build's library folder. The driver finds
// VISA itself, through SFP_VISA_LIBRARY.

#include "kvm4410.h"
#include "support/SharedLibrary.h"

namespace driver_test {

struct Driver {
    Kvm4410InitFn init;
    Kvm4410SessionFn close;
    Kvm4410SessionFn reset;
    Kvm4410SelfTestFn selfTest;
    Kvm4410ErrorQueryFn errorQuery;
    Kvm4410ErrorMessageFn errorMessage;
    Kvm4410RevisionQueryFn revisionQuery;
    Kvm4410ChannelFn routClos;
    Kvm4410ChannelFn routOpen;
    Kvm4410ListFn routOpenList;
    Kvm4410ListQueryFn routClosListQ;
    Kvm4410Int16QueryFn opcQ;
    Kvm4410TimeOutFn timeOut;

    // Throws std::runtime_error when SFP_TEST_LIB_DIR is unset, the library does not load or an
    // entry point is missing. The static then stays uninitialised, so the next call tries the
    // whole lookup again.
    static const Driver& Get()
    {
        static const Driver driver = [] {
            void* library = OpenBuildLibrary("libkvm4410_32.so");
            // The initialisers fill the members by position, so both lists must keep the same
            // order. The compiler catches a mismatch of types only: close and reset share one, as
            // do routClos and routOpen, and swapping such a pair would compile and call the wrong
            // function.
            return Driver{Lookup(library, LOOKUP_NAME(kvm4410_init)),
                          Lookup(library, LOOKUP_NAME(kvm4410_close)),
                          Lookup(library, LOOKUP_NAME(kvm4410_reset)),
                          Lookup(library, LOOKUP_NAME(kvm4410_self_test)),
                          Lookup(library, LOOKUP_NAME(kvm4410_error_query)),
                          Lookup(library, LOOKUP_NAME(kvm4410_error_message)),
                          Lookup(library, LOOKUP_NAME(kvm4410_revision_query)),
                          Lookup(library, LOOKUP_NAME(kvm4410_routClos)),
                          Lookup(library, LOOKUP_NAME(kvm4410_routOpen)),
                          Lookup(library, LOOKUP_NAME(kvm4410_routOpenList)),
                          Lookup(library, LOOKUP_NAME(kvm4410_routClosList_Q)),
                          Lookup(library, LOOKUP_NAME(kvm4410_opc_Q)),
                          Lookup(library, LOOKUP_NAME(kvm4410_timeOut))};
        }();
        return driver;
    }
};

}  // namespace driver_test
