#include "core/Library.h"

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/Log.h"

namespace {

// Library names are case-insensitive on the original platform.
bool SameName(std::string_view a, std::string_view b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

std::span<const LibraryResource> g_libraryTable;

// The files that stand for `name`, from the library table; the name itself when the table does
// not have it.
std::vector<std::string> PlatformFiles(const char* name)
{
    for (const LibraryResource& library : g_libraryTable) {
        if (SameName(name, library.name)) {
            return library.files();
        }
    }
    return {name};
}

// The loader's reason for the last failure.
std::string LoaderError()
{
    const char* reason = dlerror();
    return reason != nullptr ? reason : "unknown reason";
}

}  // namespace

void AfxSetLibraryTable(std::span<const LibraryResource> table)
{
    g_libraryTable = table;
}

HMODULE LoadLibrary(const char* name)
{
    if (name == nullptr || *name == '\0') {
        AfxLog(LogArea::Framework, "LoadLibrary: no library name");
        return nullptr;
    }
    std::string failures;
    for (const std::string& file : PlatformFiles(name)) {
        // RTLD_NOW: a library with unresolved symbols fails here, not at its first call.
        void* handle = dlopen(file.c_str(), RTLD_NOW);
        if (handle != nullptr) {
            const auto module = static_cast<HMODULE>(handle);
            AfxLog(LogArea::Framework,
                   "LoadLibrary " + std::string(name) + " loaded " + AfxLibraryFile(module));
            return module;
        }
        failures += (failures.empty() ? "" : "; ") + file + ": " + LoaderError();
    }
    AfxLog(LogArea::Framework, "LoadLibrary " + std::string(name) +
                                   " failed: " + (failures.empty() ? "no file stands for it" : failures));
    return nullptr;
}

std::string AfxLibraryFile(HMODULE module)
{
    link_map* map = nullptr;
    if (module == nullptr || dlinfo(static_cast<void*>(module), RTLD_DI_LINKMAP, &map) != 0 ||
        map == nullptr) {
        return {};
    }
    return map->l_name;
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
