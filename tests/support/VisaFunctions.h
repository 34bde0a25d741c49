/*
 * Gathers the library's entry points into one table of typed pointers, which the helpers of the
 * tests call through. The first call of Get loads the library and fills the table; later calls
 * return the same object. A name that cannot be found throws, so no caller sees a half-filled
 * table.
 */
#pragma once
// libsimvisa.so's functions, looked up once from the build's library folder.

#include "support/SharedLibrary.h"

namespace simvisa_test {

// Get fills these members by position, so a new one must take the same place here and in its list.
// Two neighbours of the same pointer type could be swapped in one place and still compile, and
// calls would then reach the wrong function.
struct Visa {
    ViOpenDefaultRMFn openDefaultRM;
    ViFindRsrcFn findRsrc;
    ViFindNextFn findNext;
    ViOpenFn open;
    ViCloseFn close;
    ViGetAttributeFn getAttribute;
    ViSetAttributeFn setAttribute;
    ViWriteFn write;
    ViReadFn read;
    ViFlushFn flush;
    ViClearFn clear;
    ViStatusDescFn statusDesc;
    ViParseRsrcExFn parseRsrcEx;
    ViReadSTBFn readSTB;
    ViLockFn lock;
    ViUnlockFn unlock;
    ViEnableEventFn enableEvent;
    ViDisableEventFn disableEvent;
    ViDiscardEventsFn discardEvents;
    ViWaitOnEventFn waitOnEvent;
    ViInstallHandlerFn installHandler;
    ViUninstallHandlerFn uninstallHandler;
    ViGpibControlRENFn gpibControlREN;
    ViAssertTriggerFn assertTrigger;
    ViReadAsyncFn readAsync;
    ViWriteAsyncFn writeAsync;
    ViTerminateFn terminate;

    static const Visa& Get()
    {
        // A local static is initialised once even when threads race to it. If the lambda throws,
        // the static stays uninitialised and the next call tries again from the start.
        static const Visa visa = [] {
            void* library = OpenBuildLibrary("libsimvisa.so");
            // Braced initialisers run from left to right, so with several names missing the
            // exception tells of the first in this list. A member left off the end would be a null
            // pointer, without an exception.
            return Visa{Lookup(library, LOOKUP_NAME(viOpenDefaultRM)),
                        Lookup(library, LOOKUP_NAME(viFindRsrc)),
                        Lookup(library, LOOKUP_NAME(viFindNext)),
                        Lookup(library, LOOKUP_NAME(viOpen)),
                        Lookup(library, LOOKUP_NAME(viClose)),
                        Lookup(library, LOOKUP_NAME(viGetAttribute)),
                        Lookup(library, LOOKUP_NAME(viSetAttribute)),
                        Lookup(library, LOOKUP_NAME(viWrite)),
                        Lookup(library, LOOKUP_NAME(viRead)),
                        Lookup(library, LOOKUP_NAME(viFlush)),
                        Lookup(library, LOOKUP_NAME(viClear)),
                        Lookup(library, LOOKUP_NAME(viStatusDesc)),
                        Lookup(library, LOOKUP_NAME(viParseRsrcEx)),
                        Lookup(library, LOOKUP_NAME(viReadSTB)),
                        Lookup(library, LOOKUP_NAME(viLock)),
                        Lookup(library, LOOKUP_NAME(viUnlock)),
                        Lookup(library, LOOKUP_NAME(viEnableEvent)),
                        Lookup(library, LOOKUP_NAME(viDisableEvent)),
                        Lookup(library, LOOKUP_NAME(viDiscardEvents)),
                        Lookup(library, LOOKUP_NAME(viWaitOnEvent)),
                        Lookup(library, LOOKUP_NAME(viInstallHandler)),
                        Lookup(library, LOOKUP_NAME(viUninstallHandler)),
                        Lookup(library, LOOKUP_NAME(viGpibControlREN)),
                        Lookup(library, LOOKUP_NAME(viAssertTrigger)),
                        Lookup(library, LOOKUP_NAME(viReadAsync)),
                        Lookup(library, LOOKUP_NAME(viWriteAsync)),
                        Lookup(library, LOOKUP_NAME(viTerminate))};
        }();
        return visa;
    }
};

}  // namespace simvisa_test
