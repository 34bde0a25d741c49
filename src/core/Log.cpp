#include "core/Log.h"

#include <cstdio>
#include <string>

namespace {

bool NoInformation(LogArea)
{
    return false;
}

void Drop(LogArea, std::string_view) {}

void ToStandardError(LogArea area, std::string_view text)
{
    // One write per line, so that lines of several threads do not mix.
    std::string line = "sfp.";
    line.append(LogAreaName(area)).append(": ").append(text).append("\n");
    std::fwrite(line.data(), 1, line.size(), stderr);
}

constexpr LogSink kStandardErrorSink{&NoInformation, &Drop, &ToStandardError};

// Constant-initialised, so that a sink set by another file's static initialiser stays set.
constinit const LogSink* g_sink = &kStandardErrorSink;

}  // namespace

std::string_view LogAreaName(LogArea area)
{
    switch (area) {
        case LogArea::MessageBox:
            return "messagebox";
        case LogArea::Instrument:
            return "instrument";
        case LogArea::Labels:
            return "labels";
        case LogArea::Connect:
            return "connect";
        case LogArea::Framework:
            break;
    }
    return "framework";
}

void AfxSetLogSink(const LogSink& sink)
{
    g_sink = &sink;
}

const LogSink& AfxLogSink()
{
    return *g_sink;
}

bool AfxLogEnabled(LogArea area)
{
    return g_sink->enabled(area);
}

void AfxLog(LogArea area, std::string_view text)
{
    if (g_sink->enabled(area)) {
        g_sink->info(area, text);
    }
}

void AfxLogWarning(LogArea area, std::string_view text)
{
    g_sink->warning(area, text);
}
