/*
 * Forwards opens and service-request sinks to three functions looked up by name in a second shared
 * library. The first call of any of them loads it, and the outcome, good or bad, is kept, so a
 * failed load is not tried again. Without the library each call has its own fallback: an error
 * status, token 0 or nothing done.
 */
#include "vxi11link/Vxi11Module.h"

#include <dlfcn.h>

#include <cstdio>
#include <mutex>
#include <string>

#include "diagnostics/Say.h"

namespace simvisa {

namespace {

struct Module {
    Vxi11OpenFunction open = nullptr;
    Vxi11RegisterFunction registerSink = nullptr;
    Vxi11UnregisterFunction unregisterSink = nullptr;
};

// Beside the library that holds this function: libsimvisa.so, wherever it was loaded from.
std::string ModulePath()
{
    Dl_info info{};
    // When the own path cannot be found, the bare file name leaves the search to dlopen.
    if (dladdr(reinterpret_cast<const void*>(&ModulePath), &info) == 0 || !info.dli_fname)
        return vxi11_module::kFile;
    const std::string self = info.dli_fname;
    const std::size_t slash = self.rfind('/');
    // "/opt/lib/libsimvisa.so" keeps "/opt/lib/" and gets the module's file name behind it.
    return slash == std::string::npos ? vxi11_module::kFile : self.substr(0, slash + 1) + vxi11_module::kFile;
}

const Module& Loaded()
{
    // Loaded once and kept: its interrupt channel's thread runs for the life of the process.
    static const Module module = [] {
        Module found;
        const std::string path = ModulePath();
        // RTLD_NOW makes an unresolved symbol fail here, not in a later call. The handle is never
        // closed, since the pointers lead into the library.
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            Say(std::string("no VXI-11: ") + dlerror());
            return found;
        }
        found.open = reinterpret_cast<Vxi11OpenFunction>(dlsym(handle, vxi11_module::kOpen));
        found.registerSink = reinterpret_cast<Vxi11RegisterFunction>(dlsym(handle, vxi11_module::kRegister));
        found.unregisterSink =
            reinterpret_cast<Vxi11UnregisterFunction>(dlsym(handle, vxi11_module::kUnregister));
        // All or nothing: one missing name clears all three pointers, so each caller need test
        // only its own.
        if (!found.open || !found.registerSink || !found.unregisterSink) {
            Say("no VXI-11: " + path + " lacks its entry points");
            found = {};
        }
        return found;
    }();
    return module;
}

}  // namespace

namespace vxi11_module {

ViStatus Open(const Vxi11Device::Address& address, ViUInt32 timeout, Vxi11Device::Clock::time_point limit,
              std::unique_ptr<Vxi11Device>& link, std::string& failure)
{
    // Emptied first, so that the failure below leaves the caller no old link.
    link.reset();
    const Module& module = Loaded();
    if (module.open) return module.open(address, timeout, limit, link, failure);
    failure = address.host + ": no VXI-11 here (" + vxi11_module::kFile + " does not load)";
    return VI_ERROR_RSRC_NFOUND;
}

std::uint32_t Register(std::function<void()> sink)
{
    const Module& module = Loaded();
    return module.registerSink ? module.registerSink(std::move(sink)) : 0;
}

void Unregister(std::uint32_t token)
{
    if (const Module& module = Loaded(); module.unregisterSink) module.unregisterSink(token);
}

}  // namespace vxi11_module

}  // namespace simvisa
