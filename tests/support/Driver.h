#pragma once
// Loads libkvm4410_32.so from the build's library folder by path, entry points by name, as the
// program does. The driver finds VISA itself, through SFP_VISA_LIBRARY.

#include <dlfcn.h>

#include <stdexcept>

#include "kvm4410.h"
#include "support/SimVisa.h"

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

    static const Driver& Get()
    {
        using simvisa_test::Symbol;
        static const Driver driver = [] {
            void* library = dlopen(simvisa_test::LibraryPath("libkvm4410_32.so").c_str(), RTLD_NOW);
            if (!library) throw std::runtime_error(dlerror());
            return Driver{Symbol<Kvm4410InitFn>(library, "kvm4410_init"),
                          Symbol<Kvm4410SessionFn>(library, "kvm4410_close"),
                          Symbol<Kvm4410SessionFn>(library, "kvm4410_reset"),
                          Symbol<Kvm4410SelfTestFn>(library, "kvm4410_self_test"),
                          Symbol<Kvm4410ErrorQueryFn>(library, "kvm4410_error_query"),
                          Symbol<Kvm4410ErrorMessageFn>(library, "kvm4410_error_message"),
                          Symbol<Kvm4410RevisionQueryFn>(library, "kvm4410_revision_query"),
                          Symbol<Kvm4410ChannelFn>(library, "kvm4410_routClos"),
                          Symbol<Kvm4410ChannelFn>(library, "kvm4410_routOpen"),
                          Symbol<Kvm4410ListFn>(library, "kvm4410_routOpenList"),
                          Symbol<Kvm4410ListQueryFn>(library, "kvm4410_routClosList_Q"),
                          Symbol<Kvm4410Int16QueryFn>(library, "kvm4410_opc_Q"),
                          Symbol<Kvm4410TimeOutFn>(library, "kvm4410_timeOut")};
        }();
        return driver;
    }
};

}  // namespace driver_test
