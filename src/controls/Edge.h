#pragma once
// The two-tone edge of the panel's boxes: left and top in one pen, right and bottom in the other,
// so that shadow then highlight looks sunken and highlight then shadow raised.

#include "framework/Types.h"

class CDC;
class CPen;

// Draws along the edges of `rect`, from its bottom left up, across the top, down the right and
// back along the bottom; the pen `dc` had is selected again afterwards.
void DrawEdge(CDC& dc, const CRect& rect, CPen& leftTop, CPen& rightBottom);
