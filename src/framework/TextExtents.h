#pragma once
// Text extents, measured once for each font, resolution and text: a control measures the same
// labels at every paint, and Qt lays a text out anew for every measurement.

#include <string_view>

#include "framework/Types.h"

class QFont;
class QPaintDevice;

// The width and height of `text` (Latin-1) in `font` on `device`, or on the screen when `device` is
// null.
CSize MeasureText(const QFont& font, const QPaintDevice* device, std::string_view text);
