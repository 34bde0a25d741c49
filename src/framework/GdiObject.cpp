/*
 * Holds the created and stock state that the drawing objects share, and routes a stock index to
 * the brush, pen or font lookup that owns it.
 */
#include "framework/GdiObject.h"

#include "framework/Brush.h"
#include "framework/Font.h"
#include "framework/Pen.h"

const CRuntimeClass CGdiObject::runtimeClass{"CGdiObject", &CObject::runtimeClass};
const CRuntimeClass* CGdiObject::GetRuntimeClass() const
{
    return &runtimeClass;
}

CGdiObject::~CGdiObject() = default;

BOOL CGdiObject::DeleteObject()
{
    if (m_stock || !m_created) {
        return FALSE;
    }
    // The contents go while the object still counts as created; clearing the flag afterwards makes
    // a second call return FALSE.
    ReleaseContents();
    m_created = false;
    return TRUE;
}

CGdiObject* GetStockObject(int index)
{
    switch (index) {
        case WHITE_BRUSH:
        case LTGRAY_BRUSH:
        case GRAY_BRUSH:
        case DKGRAY_BRUSH:
        case BLACK_BRUSH:
            return GetStockBrush(index);
        case WHITE_PEN:
        case BLACK_PEN:
            return GetStockPen(index);
        case SYSTEM_FONT:
            return GetStockFont(index);
        default:
            return nullptr;
    }
}
