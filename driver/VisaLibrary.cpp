#include "VisaLibrary.h"

#include <dlfcn.h>

#include <cstdlib>
#include <mutex>

namespace kvm4410 {

namespace {

template <class Function>
bool Bind(void* library, const char* name, Function& function)
{
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

struct Binding {
    std::mutex mutex;
    VisaFunctions functions;
    bool bound = false;
};

}  // namespace

const VisaFunctions* BindVisa()
{
    // Never destroyed: a program may close its session while its own statics are torn down.
    static Binding* binding = new Binding;
    std::lock_guard lock(binding->mutex);
    VisaFunctions& functions = binding->functions;
    if (binding->bound) return &functions;
    const char* path = std::getenv("SFP_VISA_LIBRARY");
    void* library = dlopen(path && *path ? path : "libvisa.so", RTLD_NOW);
    if (!library) return nullptr;
    VisaFunctions found;
    if (Bind(library, "viOpenDefaultRM", found.openDefaultRM) && Bind(library, "viOpen", found.open) &&
        Bind(library, "viClose", found.close) && Bind(library, "viSetAttribute", found.setAttribute) &&
        Bind(library, "viWrite", found.write) && Bind(library, "viRead", found.read) &&
        Bind(library, "viStatusDesc", found.statusDesc)) {
        functions = found;
        binding->bound = true;
        return &functions;
    }
    // The handle stays open: dlopen counts references, and a later attempt reuses it.
    return nullptr;
}

}  // namespace kvm4410
