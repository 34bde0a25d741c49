#include "controls/BitmapStatic.h"

#include <utility>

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

    // The window's top-left corner in client coordinates: (0, 0) without a border.
    CRect window;
    GetWindowRect(&window);
    CPoint corner = window.TopLeft();
    ScreenToClient(&corner);

    // A bitmap that is not in the resources paints nothing.
    CBitmap* pBitmap = Bitmap();
    if (pBitmap == nullptr) {
        return;
    }
    BITMAP header;
    pBitmap->GetBitmap(&header);

    // Copied whole, at its own size, through a memory context that holds it.
    CDC memoryDC;
    memoryDC.CreateCompatibleDC(&dc);
    CBitmap* pOldBitmap = memoryDC.SelectObject(pBitmap);
    dc.BitBlt(corner.x, corner.y, header.bmWidth, header.bmHeight, &memoryDC, 0, 0, SRCCOPY);

    // The memory context gives the bitmap back before both go.
    memoryDC.SelectObject(pOldBitmap);
}

CBitmap* CBitmapStatic::Bitmap()
{
    if (m_pBitmap == nullptr || m_loadedId != m_bitmapId) {
        auto bitmap = std::make_unique<CBitmap>();
        if (!bitmap->LoadBitmap(static_cast<UINT>(m_bitmapId))) {
            m_pBitmap.reset();
            return nullptr;
        }
        m_pBitmap = std::move(bitmap);
        m_loadedId = m_bitmapId;
    }
    return m_pBitmap.get();
}
