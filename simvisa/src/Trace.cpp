#include "Trace.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "StatusText.h"

namespace simvisa {

namespace {

constexpr std::size_t kMaxTracedBytes = 256;

struct TraceState {
    std::mutex mutex;
    std::FILE* file = nullptr;
    bool ownsFile = false;
    std::atomic<bool> enabled{false};
};

// Never destroyed: the library may still be called while the program's statics go away.
TraceState& State()
{
    static TraceState* state = new TraceState;
    return *state;
}

}  // namespace

void Trace::Reopen()
{
    TraceState& state = State();
    std::lock_guard lock(state.mutex);
    if (state.ownsFile) std::fclose(state.file);
    state.file = nullptr;
    state.ownsFile = false;
    const char* target = std::getenv("SIMVISA_TRACE");
    if (target && std::strcmp(target, "-") == 0) {
        state.file = stderr;
    } else if (target && *target) {
        state.file = std::fopen(target, "a");
        state.ownsFile = state.file != nullptr;
        if (!state.file) std::fprintf(stderr, "simvisa: cannot open the trace file %s\n", target);
    }
    state.enabled = state.file != nullptr;
}

bool Trace::Enabled()
{
    return State().enabled;
}

void Trace::Line(const std::string& call, ViStatus status)
{
    TraceState& state = State();
    std::lock_guard lock(state.mutex);
    if (!state.file) return;
    std::fprintf(state.file, "%s = %s\n", call.c_str(), StatusName(status).c_str());
    std::fflush(state.file);
}

std::string Trace::Bytes(const unsigned char* bytes, std::size_t count)
{
    if (!bytes) return "NULL";
    std::string text = "\"";
    for (std::size_t i = 0; i < count && i < kMaxTracedBytes; ++i) {
        const unsigned char c = bytes[i];
        if (c == '\n')
            text += "\\n";
        else if (c == '\r')
            text += "\\r";
        else if (c == '\t')
            text += "\\t";
        else if (c == '"' || c == '\\')
            (text += '\\') += static_cast<char>(c);
        else if (c >= 0x20 && c < 0x7F)
            text += static_cast<char>(c);
        else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            text += hex;
        }
    }
    text += '"';
    if (count > kMaxTracedBytes) text += "...";
    return text;
}

std::string Trace::Text(const char* text)
{
    if (!text) return "NULL";
    return Bytes(reinterpret_cast<const unsigned char*>(text), strnlen(text, kMaxTracedBytes + 1));
}

std::string Trace::Handle(ViObject object)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", object);
    return text;
}

}  // namespace simvisa
