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
    std::string failure = "The VISA library could not be loaded or lacks a function.";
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

Binding& TheBinding()
{
    // Never destroyed: a program may close its session while its own statics are torn down.
    static Binding* binding = new Binding;
    return *binding;
}

// The functions that the driver cannot do without, each named in the failure when it is missing.
std::string Missing(void* library, VisaFunctions& found)
{
    std::string missing;
    const auto need = [&](bool bound, const char* name) {
        if (!bound) missing += (missing.empty() ? "" : ", ") + std::string(name);
    };
    need(Bind(library, LOOKUP_NAME(viOpenDefaultRM), found.openDefaultRM), "viOpenDefaultRM");
    need(Bind(library, LOOKUP_NAME(viOpen), found.open), "viOpen");
    need(Bind(library, LOOKUP_NAME(viClose), found.close), "viClose");
    need(Bind(library, LOOKUP_NAME(viWrite), found.write), "viWrite");
    need(Bind(library, LOOKUP_NAME(viRead), found.read), "viRead");
    return missing;
}

}  // namespace

const VisaFunctions* BindVisa()
{
    Binding& binding = TheBinding();
    std::lock_guard lock(binding.mutex);
    VisaFunctions& functions = binding.functions;
    if (binding.bound) return &functions;
    void* library = nullptr;
    std::string file;
    for (const std::string& candidate : VisaLibraryFiles(DriverFolder())) {
        library = dlopen(candidate.c_str(), RTLD_NOW);
        if (library) {
            file = candidate;
            break;
        }
    }
    if (!library) {
        binding.failure = "The VISA library could not be loaded.";
        return nullptr;
    }
    VisaFunctions found;
    if (const std::string missing = Missing(library, found); !missing.empty()) {
        // The handle stays open: dlopen counts references, and a later attempt reuses it.
        binding.failure = "The VISA library " + file + " lacks " + missing + ".";
        return nullptr;
    }
    // Without these the driver keeps the library's time-out, its own texts, and no clear.
    Bind(library, LOOKUP_NAME(viSetAttribute), found.setAttribute);
    Bind(library, LOOKUP_NAME(viGetAttribute), found.getAttribute);
    Bind(library, LOOKUP_NAME(viStatusDesc), found.statusDesc);
    Bind(library, LOOKUP_NAME(viClear), found.clear);
    Bind(library, LOOKUP_NAME(viFlush), found.flush);
    functions = found;
    binding.bound = true;
    return &functions;
}

std::string VisaBindingFailure()
{
    Binding& binding = TheBinding();
    std::lock_guard lock(binding.mutex);
    return binding.failure;
}

}  // namespace kvm4410
