// simvisa as a VISA library that lacks viClear and viFlush: every other function the driver looks
// up is passed on to the build's libsimvisa.so.

#include <dlfcn.h>

#include <string>

#include "support/BuildPaths.h"
#include "visa_types.h"

// C linkage keeps the names unmangled, so that dlsym finds them as plain viOpen and the like;
// default visibility exports them even in a build that hides symbols.
#define WITHOUT_CLEAR_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Pointer is deduced from the name passed in, so the result already has the wrapped function's
// type and can be called on the spot.
template <class Pointer>
Pointer Simvisa(FunctionName<Pointer> name)
{
    // There is one such static for each pointer type, but dlopen of a library already loaded
    // returns the same one, so the forwarders share its sessions.
    static void* const library = dlopen(LibraryPath("libsimvisa.so").c_str(), RTLD_NOW);
    // The lookup goes through the library's own handle; a global search could find the forwarder
    // of the same name here and call itself without end.
    return reinterpret_cast<Pointer>(dlsym(library, name.text));
}

}  // namespace

WITHOUT_CLEAR_EXPORT ViStatus viOpenDefaultRM(ViSession* rm)
{
    return Simvisa(LOOKUP_NAME(viOpenDefaultRM))(rm);
}
WITHOUT_CLEAR_EXPORT ViStatus viOpen(ViSession rm, const char* resource, ViAccessMode mode, ViUInt32 timeout,
                                     ViSession* vi)
{
    return Simvisa(LOOKUP_NAME(viOpen))(rm, resource, mode, timeout, vi);
}
WITHOUT_CLEAR_EXPORT ViStatus viClose(ViObject object)
{
    return Simvisa(LOOKUP_NAME(viClose))(object);
}
WITHOUT_CLEAR_EXPORT ViStatus viGetAttribute(ViObject object, ViAttr attribute, void* state)
{
    return Simvisa(LOOKUP_NAME(viGetAttribute))(object, attribute, state);
}
WITHOUT_CLEAR_EXPORT ViStatus viSetAttribute(ViObject object, ViAttr attribute, ViAttrState state)
{
    return Simvisa(LOOKUP_NAME(viSetAttribute))(object, attribute, state);
}
WITHOUT_CLEAR_EXPORT ViStatus viWrite(ViSession vi, const unsigned char* buffer, ViUInt32 count,
                                      ViUInt32* returnCount)
{
    return Simvisa(LOOKUP_NAME(viWrite))(vi, buffer, count, returnCount);
}
WITHOUT_CLEAR_EXPORT ViStatus viRead(ViSession vi, unsigned char* buffer, ViUInt32 count,
                                     ViUInt32* returnCount)
{
    return Simvisa(LOOKUP_NAME(viRead))(vi, buffer, count, returnCount);
}
WITHOUT_CLEAR_EXPORT ViStatus viStatusDesc(ViObject object, ViStatus status, char description[VI_FIND_BUFLEN])
{
    return Simvisa(LOOKUP_NAME(viStatusDesc))(object, status, description);
}
