/* The least a program can do for "close relay 12": load the card's driver, open the card, close
 * the relay, end the session. kvm4410ctl's whole-process time is measured against this. */

#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>

#include "kvm4410.h"

int main(void)
{
    const char* file = getenv("SFP_DRIVER_LIBRARY");
    void* driver = dlopen(file != NULL ? file : "libkvm4410_32.so", RTLD_NOW);
    if (driver == NULL) {
        fprintf(stderr, "driver_close: %s\n", dlerror());
        return 3;
    }
    /* ISO C has no cast from dlsym's object pointer to a function pointer; POSIX's idiom stores
     * it through the function pointer's own bytes. */
    Kvm4410InitFn init = NULL;
    Kvm4410ChannelFn routClos = NULL;
    Kvm4410SessionFn closeSession = NULL;
    *(void**)(&init) = dlsym(driver, "kvm4410_init");
    *(void**)(&routClos) = dlsym(driver, "kvm4410_routClos");
    *(void**)(&closeSession) = dlsym(driver, "kvm4410_close");
    if (init == NULL || routClos == NULL || closeSession == NULL) {
        fputs("driver_close: the driver lacks a function\n", stderr);
        return 3;
    }
    ViSession vi = VI_NULL;
    ViStatus status = init("VXI0::112::INSTR", VI_FALSE, VI_FALSE, &vi);
    if (status < VI_SUCCESS) {
        fprintf(stderr, "driver_close: kvm4410_init = 0x%08X\n", (unsigned)status);
        return 3;
    }
    status = routClos(vi, 12);
    closeSession(vi);
    return status < VI_SUCCESS ? 1 : 0;
}
