#pragma once
// The help viewer.

#include <cstdint>
#include <string>

#include "framework/Types.h"

class CWnd;

constexpr UINT HELP_CONTEXT = 0x0001;
constexpr UINT HELP_QUIT = 0x0002;
constexpr UINT HELP_CONTENTS = 0x0003;

// HELP_CONTENTS shows `file` from its top in a viewer window of its own, a normal top-level window
// that never blocks. A name without a directory is looked for in the current directory, the
// program's directory and the installed data directory, in this order; a missing or unreadable
// file is reported in the viewer window itself. One viewer serves the program: a new request
// replaces what it shows. The viewer closes when `owner` (the main window when null) is destroyed,
// or on HELP_QUIT. Returns FALSE when the file was not shown or the command is not supported.
BOOL WinHelp(CWnd* owner, const char* file, UINT command, std::uintptr_t data);

// What the viewer shows, for tests and diagnostics.
struct HelpViewerState {
    bool open = false;
    std::string path;   // the file shown; empty when none was found
    std::string title;  // the window's title
    std::string text;   // the page as plain text
};
HelpViewerState AfxGetHelpViewerState();
