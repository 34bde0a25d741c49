#pragma once
// The system colours of three-dimensional controls, read from the application's palette at each
// call, so that a change of palette shows in the next paint.

#include "framework/Types.h"

// System colour indices, with the window system's numbers.
constexpr int COLOR_BTNFACE = 15;
constexpr int COLOR_BTNSHADOW = 16;
constexpr int COLOR_BTNHIGHLIGHT = 20;

// Black for an index that names none of the above.
COLORREF GetSysColor(int index);
