#pragma once
// Loading libraries and entry points by name. Libraries are never unloaded.
//
// The system names its libraries as the original platform does; the program's library table says
// which files stand for each name here (LibraryResource), and the first of them that loads is the
// library. Any other name is passed to the platform loader as it is.

#include <span>
#include <string>
#include <vector>

struct LibraryHandle;
using HMODULE = LibraryHandle*;
using FARPROC = void (*)();

// A library that the program names as the original platform does, and the platform's files that
// stand for it (LoadLibrary tries them in order until one loads).
struct LibraryResource {
    const char* name;  // matched without regard to case, as the original platform matches it
    std::vector<std::string> (*files)();
};

// The table that LoadLibrary looks names up in from now on; the window framework sets its current
// application's. Empty (the start): every name goes to the loader as it is.
void AfxSetLibraryTable(std::span<const LibraryResource> table);

// Null when the library does not load; never throws, never crashes. Logs which file loaded, or
// why each one tried did not.
HMODULE LoadLibrary(const char* name);
// The file that a loaded library came from, as the loader found it; empty for a null `module`.
std::string AfxLibraryFile(HMODULE module);
// Null when the library lacks the entry point (or `module` is null).
FARPROC GetProcAddress(HMODULE module, const char* name);

// The entry point as the function type the caller expects; null when missing.
template <class Function>
Function GetProc(HMODULE module, const char* name)
{
    return reinterpret_cast<Function>(GetProcAddress(module, name));
}

// The entry point of a declared C function, from a name that carries its text and its pointer
// type (LOOKUP_NAME of visa_types.h): the type comes from the function's declaration, so a
// caller cannot look a function up as something it is not. Null when missing.
template <template <class> class Name, class Function>
Function GetProc(HMODULE module, Name<Function> name)
{
    return GetProc<Function>(module, name.text);
}
