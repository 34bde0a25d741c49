#pragma once
// The I/O trace: one line per VISA call with its arguments, the bytes written and read, and the
// status. SIMVISA_TRACE names a file (appended to) or "-" for standard error; unset, no trace.

#include <string>
#include <string_view>

#include "visa_types.h"

namespace simvisa {

class Trace {
public:
    // Reads SIMVISA_TRACE again; called when the resource manager is opened afresh.
    static void Reopen();
    static bool Enabled();
    static void Line(const std::string& call, ViStatus status);
    // A line of the library's own between the calls' lines; none when the trace is standard
    // error, where the library writes its messages anyway.
    static void Note(const std::string& text);

    static std::string Bytes(const unsigned char* bytes, std::size_t count);
    static std::string Text(const char* text);
    static std::string Handle(ViObject object);
};

}  // namespace simvisa
