/*
 * Draws the four edges as one continuous line in two pens.
 */
#include "controls/Edge.h"

#include "framework/Dc.h"
#include "framework/Pen.h"

void DrawEdge(CDC& dc, const CRect& rect, CPen& leftTop, CPen& rightBottom)
{
    CPen* pOldPen = dc.SelectObject(&leftTop);
    dc.MoveTo(rect.left, rect.bottom);
    dc.LineTo(rect.left, rect.top);
    dc.LineTo(rect.right, rect.top);
    // The current position stays at the top right corner through the pen change.
    dc.SelectObject(&rightBottom);
    dc.LineTo(rect.right, rect.bottom);
    dc.LineTo(rect.left, rect.bottom);
    dc.SelectObject(pOldPen);
}
