#pragma once
// The panel's palette: nine colours by index, shared by the panel dialog and its controls.

#include "framework/Types.h"

// The palette's indices.
constexpr int kPanelWhite = 0;
constexpr int kPanelBlack = 1;
constexpr int kPanelShadow = 2;     // the system's button shadow
constexpr int kPanelHighlight = 3;  // the system's button highlight
constexpr int kPanelDarkGrey = 4;   // RGB(64, 64, 64)
constexpr int kPanelGrey = 5;       // RGB(128, 128, 128)
constexpr int kPanelLightGrey = 6;  // RGB(192, 192, 192)
constexpr int kPanelFace = 7;       // the system's button face
constexpr int kPanelTeal = 8;       // RGB(0, 128, 128)

// The colour at `index`; white for an index outside the palette. The system colours are read at
// each call.
COLORREF GetPanelColour(int index);
