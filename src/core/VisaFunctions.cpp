/*
 * Fills a table of VISA entry points from a loaded library once, in the constructor; Missing has
 * to return null before the pointers are called.
 */
#include "core/VisaFunctions.h"

VisaFunctions::VisaFunctions(HMODULE library)
    : openDefaultRM(GetProc(library, LOOKUP_NAME(viOpenDefaultRM))),
      findRsrc(GetProc(library, LOOKUP_NAME(viFindRsrc))),
      findNext(GetProc(library, LOOKUP_NAME(viFindNext))),
      open(GetProc(library, LOOKUP_NAME(viOpen))),
      getAttribute(GetProc(library, LOOKUP_NAME(viGetAttribute))),
      close(GetProc(library, LOOKUP_NAME(viClose)))
{
}

const char* VisaFunctions::Missing() const
{
    const struct {
        bool present;
        const char* name;
    } functions[] = {{openDefaultRM != nullptr, "viOpenDefaultRM"}, {findRsrc != nullptr, "viFindRsrc"},
                     {findNext != nullptr, "viFindNext"},           {open != nullptr, "viOpen"},
                     {getAttribute != nullptr, "viGetAttribute"},   {close != nullptr, "viClose"}};
    // The order of the table decides the name: with viFindNext and viClose both absent, the result
    // is "viFindNext".
    for (const auto& function : functions) {
        if (!function.present) {
            return function.name;
        }
    }
    return nullptr;
}
