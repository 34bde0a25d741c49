#pragma once
// Diagnostic logging by area, through one sink for the whole program. The panel's framework
// points the sink at Qt's logging categories ("sfp.connect" and the like, turned on with
// QT_LOGGING_RULES); without it, warnings go to standard error as "sfp.AREA: text" and the
// information-level lines stay silent.

#include <string_view>

enum class LogArea {
    MessageBox,  // sfp.messagebox: the text of every message box as it is shown
    Instrument,  // sfp.instrument: every instrument operation with its status
    Labels,      // sfp.labels: the labels file tried, opened or written, and the labels read
    Connect,     // sfp.connect: the search for the card and the opening of its session
    Framework,   // sfp.framework: libraries and entry points, windows and controls, exceptions that
                 // leave a handler, unhandled commands, message boxes not shown, the help viewer
};

bool AfxLogEnabled(LogArea area);
void AfxLog(LogArea area, std::string_view text);
// A failure that the user may not see otherwise.
void AfxLogWarning(LogArea area, std::string_view text);

// The area's name below "sfp.", e.g. "connect".
std::string_view LogAreaName(LogArea area);

// Where the lines go. `enabled` says whether information-level lines of an area are wanted.
struct LogSink {
    bool (*enabled)(LogArea area);
    void (*info)(LogArea area, std::string_view text);
    void (*warning)(LogArea area, std::string_view text);
};

// From now on every line goes to `sink`, which must outlive the program's logging.
void AfxSetLogSink(const LogSink& sink);
// Where the lines go now, to be put back after a while.
const LogSink& AfxLogSink();
