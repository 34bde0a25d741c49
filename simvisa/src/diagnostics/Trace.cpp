#include "diagnostics/Trace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "VisaStatusText.h"
#include "diagnostics/Say.h"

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

std::FILE* Refuse(const char* path, std::string& problem)
{
    problem = std::string("SIMVISA_TRACE ") + path + " is neither a regular file nor -; no trace";
    return nullptr;
}

std::FILE* CannotOpen(const char* path, std::string& problem)
{
    problem = std::string("cannot open the trace file ") + path + ": " + std::strerror(errno) + "; no trace";
    return nullptr;
}

// Only a regular file is a trace: opening a FIFO without a reader would block, writing to one
// whose reader stalls would block every call, and a device is nobody's log. Null, and why in
// `problem`, when there is none.
std::FILE* OpenTraceFile(const char* path, std::string& problem)
{
    struct stat info {};
    // Something else is not even opened: opening a device may act on it.
    if (stat(path, &info) == 0 && !S_ISREG(info.st_mode)) return Refuse(path, problem);
    const int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
    if (fd < 0) return CannotOpen(path, problem);
    // What was opened is checked again, in case the name changed hands meanwhile.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return Refuse(path, problem);
    }
    std::FILE* file = fdopen(fd, "a");
    if (file) return file;
    close(fd);
    return CannotOpen(path, problem);
}

}  // namespace

void Trace::Reopen()
{
    std::string problem;
    {
        TraceState& state = State();
        const std::lock_guard lock(state.mutex);
        if (state.ownsFile) std::fclose(state.file);
        state.file = nullptr;
        state.ownsFile = false;
        const char* target = std::getenv("SIMVISA_TRACE");
        if (target && std::strcmp(target, "-") == 0) {
            state.file = stderr;
        } else if (target && *target) {
            state.file = OpenTraceFile(target, problem);
            state.ownsFile = state.file != nullptr;
        }
        state.enabled = state.file != nullptr;
    }
    // Outside the lock: a message goes to the trace too.
    if (!problem.empty()) Say(problem);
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
    std::fprintf(state.file, "%s = %s\n", call.c_str(), VisaStatusName(status).c_str());
    std::fflush(state.file);
}

void Trace::Note(const std::string& text)
{
    TraceState& state = State();
    std::lock_guard lock(state.mutex);
    if (!state.file || state.file == stderr) return;
    std::fprintf(state.file, "%s\n", text.c_str());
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
