#include "framework/Library.h"

#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "framework/Installation.h"
#include "framework/Log.h"

namespace {

// The platform's libraries under the names the system asks for, and the variable that may name
// another file. VISA is the system's; the card's driver comes with the program and is taken from
// the program's own library folder when it is installed there, else from the system's path.
struct LibraryMapping {
    std::string_view requested;
    const char* fileName;
    const char* overrideVariable;
    bool shippedWithProgram;
};

constexpr LibraryMapping kMappings[] = {
    {"VISA32.DLL", "libvisa.so", "SFP_VISA_LIBRARY", false},
    {"kvm4410_32.dll", "libkvm4410_32.so", "SFP_DRIVER_LIBRARY", true},
};

// Library names are case-insensitive on the original platform.
bool SameName(std::string_view a, std::string_view b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

std::string PlatformFileName(const char* name)
{
    for (const LibraryMapping& mapping : kMappings) {
        if (SameName(name, mapping.requested)) {
            const char* chosen = std::getenv(mapping.overrideVariable);
            if (chosen != nullptr && *chosen != '\0') {
                return chosen;
            }
            if (mapping.shippedWithProgram) {
                std::string installed = AfxInstalledLibrary(mapping.fileName);
                if (!installed.empty()) {
                    return installed;
                }
            }
            return mapping.fileName;
        }
    }
    return name;
}

// The loader's reason for the last failure.
std::string LoaderError()
{
    const char* reason = dlerror();
    return reason != nullptr ? reason : "unknown reason";
}

}  // namespace

HMODULE LoadLibrary(const char* name)
{
    if (name == nullptr || *name == '\0') {
        AfxLog(LogArea::Framework, "LoadLibrary: no library name");
        return nullptr;
    }
    const std::string fileName = PlatformFileName(name);
    // RTLD_NOW: a library with unresolved symbols fails here, not at its first call.
    void* handle = dlopen(fileName.c_str(), RTLD_NOW);
    if (handle == nullptr) {
        AfxLog(LogArea::Framework,
               "LoadLibrary " + std::string(name) + " (" + fileName + ") failed: " + LoaderError());
        return nullptr;
    }
    AfxLog(LogArea::Framework, "LoadLibrary " + std::string(name) + " (" + fileName + ") loaded");
    return static_cast<HMODULE>(handle);
}

FARPROC GetProcAddress(HMODULE module, const char* name)
{
    if (module == nullptr || name == nullptr) {
        AfxLog(LogArea::Framework, "GetProcAddress: no library or no entry point name");
        return nullptr;
    }
    dlerror();
    void* symbol = dlsym(static_cast<void*>(module), name);
    if (symbol == nullptr) {
        AfxLog(LogArea::Framework, "GetProcAddress " + std::string(name) + " failed: " + LoaderError());
        return nullptr;
    }
    // An object pointer and a function pointer have the same size on every platform with dlsym;
    // copying the bits avoids the cast that ISO C++ leaves conditionally supported.
    FARPROC entry = nullptr;
    static_assert(sizeof entry == sizeof symbol);
    std::memcpy(&entry, &symbol, sizeof entry);
    return entry;
}
