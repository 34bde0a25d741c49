#pragma once
// The help viewer.

#include "framework/Types.h"

#include <cstdint>

class CWnd;

constexpr UINT HELP_CONTEXT = 0x0001;
constexpr UINT HELP_QUIT = 0x0002;
constexpr UINT HELP_CONTENTS = 0x0003;

// Shows `file` (found in the current directory, the program's directory or the installed data
// directory) in a viewer window of its own; reports a missing file in its own message. The
// viewer closes when `owner` is destroyed, or on HELP_QUIT.
BOOL WinHelp(CWnd* owner, const char* file, UINT command, std::uintptr_t data);
