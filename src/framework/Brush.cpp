/*
 * Gives a solid brush its colour once and hands out five shared stock brushes that live until the
 * program ends.
 */
#include "framework/Brush.h"

const CRuntimeClass CBrush::runtimeClass{"CBrush", &CGdiObject::runtimeClass};
const CRuntimeClass* CBrush::GetRuntimeClass() const
{
    return &runtimeClass;
}

CBrush::CBrush(COLORREF colour)
{
    CreateSolidBrush(colour);
}

BOOL CBrush::CreateSolidBrush(COLORREF colour)
{
    if (IsCreated()) {
        return FALSE;
    }
    m_colour = colour;
    SetCreated();
    return TRUE;
}

CBrush* GetStockBrush(int index)
{
    auto makeStock = [](int level) {
        CBrush brush(RGB(level, level, level));
        brush.SetStock();
        return brush;
    };
    // Built on the first call. The order must follow the index constants from white to black,
    // because the index is the subscript.
    static CBrush stock[] = {makeStock(255), makeStock(192), makeStock(128), makeStock(64), makeStock(0)};
    if (index < WHITE_BRUSH || index > BLACK_BRUSH) {
        return nullptr;
    }
    return &stock[index];
}
