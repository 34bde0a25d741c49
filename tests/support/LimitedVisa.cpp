// simvisa as a VISA library that has only what the standard cannot do without, as some do: no
// viClear, viFlush, viStatusDesc, viReadSTB or viLock; a session time-out of its own that
// viSetAttribute refuses to change (VI_ERROR_NSUP_ATTR); and a warning, not an error, for an
// attribute of the null session (VI_WARN_NULL_OBJECT), with nothing read. Every other call is
// passed on to the libsimvisa.so beside it. Its own time-out is VISA's default, or the
// milliseconds that LIMITED_VISA_TIMEOUT_MS gives, so that a test of time-outs need not wait long.

#include <dlfcn.h>

#include <cstdlib>
#include <string>

#include "visa_types.h"

#define LIMITED_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The build's libsimvisa.so, in this library's folder: found without the tests' environment, so
// that the programs the tests start can load it too.
void* OpenSimvisa()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&OpenSimvisa), &info) == 0 || info.dli_fname == nullptr)
        return nullptr;
    const std::string self = info.dli_fname;
    return dlopen((self.substr(0, self.rfind('/') + 1) + "libsimvisa.so").c_str(), RTLD_NOW);
}

template <class Pointer>
Pointer Simvisa(FunctionName<Pointer> name)
{
    static void* const library = OpenSimvisa();
    return reinterpret_cast<Pointer>(dlsym(library, name.text));
}

ViAttrState OwnTimeout()
{
    const char* given = std::getenv("LIMITED_VISA_TIMEOUT_MS");
    return given != nullptr ? std::strtoul(given, nullptr, 10) : 2000;
}

}  // namespace

LIMITED_EXPORT ViStatus viOpenDefaultRM(ViSession* rm)
{
    return Simvisa(LOOKUP_NAME(viOpenDefaultRM))(rm);
}
LIMITED_EXPORT ViStatus viFindRsrc(ViSession rm, const char* expression, ViFindList* findList,
                                   ViUInt32* count, char description[VI_FIND_BUFLEN])
{
    return Simvisa(LOOKUP_NAME(viFindRsrc))(rm, expression, findList, count, description);
}
LIMITED_EXPORT ViStatus viFindNext(ViFindList findList, char description[VI_FIND_BUFLEN])
{
    return Simvisa(LOOKUP_NAME(viFindNext))(findList, description);
}
LIMITED_EXPORT ViStatus viOpen(ViSession rm, const char* resource, ViAccessMode mode, ViUInt32 timeout,
                               ViSession* vi)
{
    const ViStatus status = Simvisa(LOOKUP_NAME(viOpen))(rm, resource, mode, timeout, vi);
    if (status >= VI_SUCCESS) Simvisa(LOOKUP_NAME(viSetAttribute))(*vi, VI_ATTR_TMO_VALUE, OwnTimeout());
    return status;
}
LIMITED_EXPORT ViStatus viClose(ViObject object)
{
    return Simvisa(LOOKUP_NAME(viClose))(object);
}
LIMITED_EXPORT ViStatus viGetAttribute(ViObject object, ViAttr attribute, void* state)
{
    if (object == VI_NULL) return VI_WARN_NULL_OBJECT;
    return Simvisa(LOOKUP_NAME(viGetAttribute))(object, attribute, state);
}
LIMITED_EXPORT ViStatus viSetAttribute(ViObject object, ViAttr attribute, ViAttrState state)
{
    if (attribute == VI_ATTR_TMO_VALUE) return VI_ERROR_NSUP_ATTR;
    return Simvisa(LOOKUP_NAME(viSetAttribute))(object, attribute, state);
}
LIMITED_EXPORT ViStatus viWrite(ViSession vi, const unsigned char* buffer, ViUInt32 count,
                                ViUInt32* returnCount)
{
    return Simvisa(LOOKUP_NAME(viWrite))(vi, buffer, count, returnCount);
}
LIMITED_EXPORT ViStatus viRead(ViSession vi, unsigned char* buffer, ViUInt32 count, ViUInt32* returnCount)
{
    return Simvisa(LOOKUP_NAME(viRead))(vi, buffer, count, returnCount);
}
