#include "VisaLibrary.h"

#include <dlfcn.h>

#include <mutex>
#include <string>

#include "VisaLibraryFiles.h"

namespace kvm4410 {

namespace {

// The pointer's type is the one the name was declared with: a lookup cannot disagree with it.
template <class Function>
bool Bind(void* library, FunctionName<Function> name, Function& function)
{
    function = reinterpret_cast<Function>(dlsym(library, name.text));
    return function != nullptr;
}

struct Binding {
    std::mutex mutex;
    VisaFunctions functions;
    bool bound = false;
};

// An object of this library's own, to ask the loader which file it came from.
const char kInThisLibrary = 0;

// The folder this driver was loaded from: the bundled VISA library is installed beside it.
std::string DriverFolder()
{
    Dl_info info{};
    if (dladdr(&kInThisLibrary, &info) == 0 || info.dli_fname == nullptr) {
        return {};
    }
    const std::string file = info.dli_fname;
    const std::size_t slash = file.rfind('/');
    return slash == std::string::npos ? std::string() : file.substr(0, slash);
}

}  // namespace

const VisaFunctions* BindVisa()
{
    // Never destroyed: a program may close its session while its own statics are torn down.
    static Binding* binding = new Binding;
    std::lock_guard lock(binding->mutex);
    VisaFunctions& functions = binding->functions;
    if (binding->bound) return &functions;
    void* library = nullptr;
    for (const std::string& file : VisaLibraryFiles(DriverFolder())) {
        library = dlopen(file.c_str(), RTLD_NOW);
        if (library) break;
    }
    if (!library) return nullptr;
    VisaFunctions found;
    if (Bind(library, LOOKUP_NAME(viOpenDefaultRM), found.openDefaultRM) &&
        Bind(library, LOOKUP_NAME(viOpen), found.open) && Bind(library, LOOKUP_NAME(viClose), found.close) &&
        Bind(library, LOOKUP_NAME(viSetAttribute), found.setAttribute) &&
        Bind(library, LOOKUP_NAME(viWrite), found.write) && Bind(library, LOOKUP_NAME(viRead), found.read) &&
        Bind(library, LOOKUP_NAME(viStatusDesc), found.statusDesc)) {
        Bind(library, LOOKUP_NAME(viGetAttribute), found.getAttribute);
        Bind(library, LOOKUP_NAME(viClear), found.clear);
        Bind(library, LOOKUP_NAME(viFlush), found.flush);
        functions = found;
        binding->bound = true;
        return &functions;
    }
    // The handle stays open: dlopen counts references, and a later attempt reuses it.
    return nullptr;
}

}  // namespace kvm4410
