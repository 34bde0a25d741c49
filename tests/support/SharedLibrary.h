#pragma once
// A shared library of the build, opened by path and its functions looked up by name, as the
// program does; each function's pointer type is that of its declaration (LOOKUP_NAME).

#include <dlfcn.h>

#include <stdexcept>
#include <string>

#include "support/BuildPaths.h"
#include "visa_types.h"

// The library stays loaded for the rest of the process: the tables of its functions are statics.
inline void* OpenBuildLibrary(const std::string& file)
{
    void* library = dlopen(LibraryPath(file).c_str(), RTLD_NOW);
    if (!library) throw std::runtime_error(dlerror());
    return library;
}

template <class Pointer>
Pointer Lookup(void* library, FunctionName<Pointer> name)
{
    void* symbol = dlsym(library, name.text);
    if (!symbol) throw std::runtime_error(std::string("missing entry point ") + name.text);
    return reinterpret_cast<Pointer>(symbol);
}
