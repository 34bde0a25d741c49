#include "controls/TextDisplay.h"

#include "controls/Edge.h"
#include "framework/Brush.h"
#include "framework/ClientDC.h"
#include "framework/Font.h"
#include "framework/PaintDC.h"
#include "framework/Pen.h"

namespace {

// The border's pens straddle the client rectangle's edges: one pixel of each falls inside, and the
// fill and the text stay one pixel in from every edge.
constexpr int kEdgePenWidth = 2;
constexpr int kEdgeInside = kEdgePenWidth / 2;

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

    // Always the system font here; the display's own font serves SetText.
    dc.SelectStockObject(SYSTEM_FONT);

    // The border along the client rectangle's edges.
    CPen edgePen1(PS_SOLID, kEdgePenWidth, m_edgeColour1);
    CPen edgePen2(PS_SOLID, kEdgePenWidth, m_edgeColour2);
    DrawEdge(dc, client, edgePen1, edgePen2);

    // The fill inside the border.
    CRect inner = client;
    inner.DeflateRect(kEdgeInside, kEdgeInside);
    CBrush fillBrush(m_fillColour);
    dc.FillRect(&inner, &fillBrush);

    // The text, placed in the fill and clipped to it, over the fill colour.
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
    // The text is kept for the next whole paint.
    m_text = text != nullptr ? text : "";

    // Wipe the old text; the border stands from the last paint.
    CClientDC dc(this);
    CRect box;
    GetClientRect(&box);
    if (m_edgeColour1 != m_edgeColour2) {
        box.DeflateRect(kEdgeInside, kEdgeInside);
    }
    CBrush fillBrush(m_fillColour);
    dc.FillRect(&box, &fillBrush);

    // The new text in the display's colours, over the fill.
    dc.SetBkColor(m_fillColour);
    dc.SetTextColor(m_textColour);
    dc.SetBkMode(TRANSPARENT);

    // Measured in the context's current font, before the display's own is selected.
    const CPoint origin = TextOrigin(box, dc.GetTextExtentPoint(m_text));

    // Drawn in the display's own font, or the system font when it has none.
    if (m_pFont != nullptr) {
        dc.SelectObject(m_pFont);
    } else {
        dc.SelectStockObject(SYSTEM_FONT);
    }
    if (!m_text.empty()) {
        dc.ExtTextOut(origin.x, origin.y, ETO_CLIPPED, &box, m_text);
    }
}
