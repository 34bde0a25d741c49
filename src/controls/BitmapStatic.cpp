#include "controls/BitmapStatic.h"

#include "framework/Bitmap.h"
#include "framework/Dc.h"
#include "framework/PaintDC.h"

const CRuntimeClass CBitmapStatic::runtimeClass{"CBitmapStatic", &CStatic::runtimeClass};
const CRuntimeClass* CBitmapStatic::GetRuntimeClass() const
{
    return &runtimeClass;
}

const MessageMapEntry CBitmapStatic::messageEntries[] = {
    msgmap::Paint<&CBitmapStatic::OnPaint>(),
};
const MessageMap CBitmapStatic::messageMap{&CStatic::messageMap, CBitmapStatic::messageEntries};
const MessageMap* CBitmapStatic::GetMessageMap() const
{
    return &messageMap;
}

CBitmapStatic::CBitmapStatic(int bitmapId) : m_bitmapId(bitmapId) {}

CBitmapStatic::~CBitmapStatic() = default;

void CBitmapStatic::OnPaint()
{
    CPaintDC dc(this);

    // 1. The window's top-left corner in client coordinates: (0, 0) without a border.
    CRect window;
    GetWindowRect(&window);
    CPoint corner = window.TopLeft();
    ScreenToClient(&corner);

    // 2. A bitmap that is not in the resources paints nothing.
    CBitmap bitmap;
    if (!bitmap.LoadBitmap(static_cast<UINT>(m_bitmapId))) {
        return;
    }
    BITMAP header;
    bitmap.GetBitmap(&header);

    // 3.
    CDC memoryDC;
    memoryDC.CreateCompatibleDC(&dc);
    CBitmap* pOldBitmap = memoryDC.SelectObject(&bitmap);
    dc.BitBlt(corner.x, corner.y, header.bmWidth, header.bmHeight, &memoryDC, 0, 0, SRCCOPY);

    // 4.
    memoryDC.SelectObject(pOldBitmap);
}
