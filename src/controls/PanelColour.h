#pragma once
// The panel's palette: nine colours by index, shared by the panel dialog and its controls.

#include "framework/Types.h"

// 0 white, 1 black, 2 button shadow, 3 button highlight, 4 dark grey RGB(64, 64, 64), 5 grey,
// 6 light grey, 7 button face, 8 teal RGB(0, 128, 128); white for any other index. The system
// colours (2, 3, 7) are read at each call.
COLORREF GetPanelColour(int index);
