#pragma once
// The card's driver functions (kvm4410.h), looked up by name in the loaded driver library: one
// table for the panel's driver session and live instrument and for kvm4410ctl. A function that
// the driver lacks is null, and its caller decides what to do without it.

#include "core/Library.h"
#include "kvm4410.h"

struct DriverFunctions {
    explicit DriverFunctions(HMODULE library);

    Kvm4410InitFn init;
    Kvm4410TimeOutFn timeOut;
    Kvm4410SessionFn close;
    Kvm4410SessionFn reset;
    Kvm4410SelfTestFn selfTest;
    Kvm4410ErrorQueryFn errorQuery;
    Kvm4410ErrorMessageFn errorMessage;
    Kvm4410RevisionQueryFn revisionQuery;
    Kvm4410Int16QueryFn opcQ;
    Kvm4410ChannelFn routClos;
    Kvm4410ChannelFn routOpen;
    Kvm4410ListFn routOpenList;
    Kvm4410ListQueryFn routClosListQ;
};
