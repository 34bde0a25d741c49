#pragma once
// Dialog units to pixels.
//
// Every template is laid out in dialog units: a quarter of the dialog font's average character
// width horizontally, an eighth of its height vertically. The base units are fixed at 6 x 13, the
// classic values of the 8-point dialog font at 96 DPI, so that a layout is identical on every
// machine whatever fonts it has. The pixels are Qt's device-independent ones: on a high-density
// screen Qt scales them by the screen's device pixel ratio, and the layout stays sharp.

#include "framework/Types.h"

constexpr int kDialogBaseUnitX = 6;
constexpr int kDialogBaseUnitY = 13;

// One horizontal or vertical coordinate, rounded to the nearest pixel (halves away from zero).
int DialogUnitsToPixelsX(int x);
int DialogUnitsToPixelsY(int y);

// Maps each edge of `rect` on its own, so that adjacent items stay adjacent in pixels.
CRect MapDialogRect(const CRect& rect);
