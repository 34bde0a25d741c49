/*
 * Answers the self test without hardware, copying a fixed resource string into the caller's buffer
 * and logging success.
 */
#include "instrument/NonLiveInstrument.h"

#include <cstdio>

#include "framework/Resources.h"
#include "resources/Resource.h"

void CNonLiveInstrument::SelfTest(char* text)
{
    std::snprintf(text, kInstrumentTextSize, "%s", AfxLoadString(IDS_SELFTEST_PASSED).c_str());
    LogOperation("SelfTest", VI_SUCCESS, text);
}
