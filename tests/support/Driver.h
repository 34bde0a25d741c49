#pragma once
// libkvm4410_32.so's functions, looked up once from the build's library folder as the program
// looks them up (core/DriverFunctions.h), each of them there. The driver finds VISA itself,
// through SFP_VISA_LIBRARY.

#include <stdexcept>

#include "core/DriverFunctions.h"
#include "support/SharedLibrary.h"

namespace driver_test {

struct Driver : DriverFunctions {
    static const Driver& Get()
    {
        static const Driver driver(OpenBuildLibrary("libkvm4410_32.so"));
        return driver;
    }

private:
    explicit Driver(void* library) : DriverFunctions(static_cast<HMODULE>(library))
    {
        if (!init || !timeOut || !close || !reset || !selfTest || !errorQuery || !errorMessage ||
            !revisionQuery || !opcQ || !routClos || !routOpen || !routOpenList || !routClosListQ) {
            throw std::runtime_error("libkvm4410_32.so lacks a function of kvm4410.h");
        }
    }
};

}  // namespace driver_test
