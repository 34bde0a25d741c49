/*
 * Sets up a pen once from its style, width and colour, and hands out two shared stock pens that
 * are built on the first call of GetStockPen.
 */
#include "framework/Pen.h"

const CRuntimeClass CPen::runtimeClass{"CPen", &CGdiObject::runtimeClass};
const CRuntimeClass* CPen::GetRuntimeClass() const
{
    return &runtimeClass;
}

CPen::CPen(int style, int width, COLORREF colour)
{
    CreatePen(style, width, colour);
}

BOOL CPen::CreatePen(int style, int width, COLORREF colour)
{
    if (IsCreated() || (style != PS_SOLID && style != PS_DOT)) {
        return FALSE;
    }
    m_width = width < 1 ? 1 : width;
    // Tests the clamped width: PS_DOT with width 0 stays dotted at width 1, while PS_DOT with
    // width 3 becomes PS_SOLID.
    m_style = m_width > 1 ? PS_SOLID : style;
    m_colour = colour;
    SetCreated();
    return TRUE;
}

CPen* GetStockPen(int index)
{
    auto makeStock = [](COLORREF colour) {
        CPen pen(PS_SOLID, 1, colour);
        pen.SetStock();
        return pen;
    };
    static CPen whitePen = makeStock(RGB(255, 255, 255));
    static CPen blackPen = makeStock(RGB(0, 0, 0));
    switch (index) {
        case WHITE_PEN:
            return &whitePen;
        case BLACK_PEN:
            return &blackPen;
        default:
            return nullptr;
    }
}
