#pragma once
// Diagnostic logging. Each area is a Qt logging category under "sfp.", off by default and turned
// on with QT_LOGGING_RULES, e.g. QT_LOGGING_RULES='sfp.*=true'. Warnings show by default, on
// standard error unless Qt's message handler sends them elsewhere.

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
