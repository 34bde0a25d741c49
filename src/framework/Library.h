#pragma once
// Loading libraries and entry points by name. Libraries are never unloaded.
//
// The system names its libraries as the original platform does; the framework maps them:
//   "VISA32.DLL"     -> libvisa.so on the system's library path, or the file named by SFP_VISA_LIBRARY
//   "kvm4410_32.dll" -> libkvm4410_32.so from the program's installed library folder, else from the
//                       system's library path; or the file named by SFP_DRIVER_LIBRARY
// Any other name is passed to the platform loader as it is.

struct LibraryHandle;
using HMODULE = LibraryHandle*;
using FARPROC = void (*)();

// Null when the library does not load; never throws, never crashes.
HMODULE LoadLibrary(const char* name);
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
