#include "controls/TextDisplay.h"

#include "controls/Edge.h"
#include "framework/Brush.h"
#include "framework/ClientDC.h"
#include "framework/Font.h"
#include "framework/PaintDC.h"
#include "framework/Pen.h"

namespace {

// Where text of `extent` starts in `box`: centred where it fits, otherwise at the client origin in
// that direction.
CPoint TextOrigin(const CRect& box, CSize extent)
{
    const int x = box.Width() > extent.cx ? box.left + (box.Width() - extent.cx) / 2 : 0;
    const int y = box.Height() > extent.cy ? box.top + (box.Height() - extent.cy) / 2 : 0;
    return {x, y};
}

}  // namespace

const CRuntimeClass CTextDisplay::runtimeClass{"CTextDisplay", &CStatic::runtimeClass};
const CRuntimeClass* CTextDisplay::GetRuntimeClass() const
{
    return &runtimeClass;
}

const MessageMapEntry CTextDisplay::messageEntries[] = {
    msgmap::Paint<&CTextDisplay::OnPaint>(),
};
const MessageMap CTextDisplay::messageMap{&CStatic::messageMap, CTextDisplay::messageEntries};
const MessageMap* CTextDisplay::GetMessageMap() const
{
    return &messageMap;
}

CTextDisplay::CTextDisplay(COLORREF fill, COLORREF text, COLORREF edge1, COLORREF edge2, CFont* pFont)
    : m_fillColour(fill), m_textColour(text), m_edgeColour1(edge1), m_edgeColour2(edge2), m_pFont(pFont)
{
}

CTextDisplay::~CTextDisplay() = default;

void CTextDisplay::OnPaint()
{
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);

    // 1. Always the system font here; the display's own font serves SetText.
    dc.SelectStockObject(SYSTEM_FONT);

    // 2. The border along the client rectangle's edges.
    CPen edgePen1(PS_SOLID, 2, m_edgeColour1);
    CPen edgePen2(PS_SOLID, 2, m_edgeColour2);
    DrawEdge(dc, client, edgePen1, edgePen2);

    // 3. The fill inside the border.
    CRect inner = client;
    inner.DeflateRect(1, 1);
    CBrush fillBrush(m_fillColour);
    dc.FillRect(&inner, &fillBrush);

    // 4. and 5. The text.
    const CPoint origin = TextOrigin(inner, dc.GetTextExtentPoint(m_text));
    dc.SetBkMode(TRANSPARENT);
    dc.SetBkColor(m_fillColour);
    dc.SetTextColor(m_textColour);
    if (!m_text.empty()) {
        dc.ExtTextOut(origin.x, origin.y, ETO_CLIPPED, &inner, m_text);
    }
}

void CTextDisplay::SetText(const char* text)
{
    // 1.
    m_text = text != nullptr ? text : "";

    // 2. Wipe the old text; the border stands from the last paint.
    CClientDC dc(this);
    CRect box;
    GetClientRect(&box);
    if (m_edgeColour1 != m_edgeColour2) {
        box.DeflateRect(1, 1);
    }
    CBrush fillBrush(m_fillColour);
    dc.FillRect(&box, &fillBrush);

    // 3.
    dc.SetBkColor(m_fillColour);
    dc.SetTextColor(m_textColour);
    dc.SetBkMode(TRANSPARENT);

    // 4. Measured in the context's current font, before the display's own is selected.
    const CPoint origin = TextOrigin(box, dc.GetTextExtentPoint(m_text));

    // 5.
    if (m_pFont != nullptr) {
        dc.SelectObject(m_pFont);
    } else {
        dc.SelectStockObject(SYSTEM_FONT);
    }
    if (!m_text.empty()) {
        dc.ExtTextOut(origin.x, origin.y, ETO_CLIPPED, &box, m_text);
    }
}
