#include "controls/LedButton.h"

#include <cmath>

#include "controls/Truncate.h"
#include "framework/Brush.h"
#include "framework/Dc.h"
#include "framework/Pen.h"
#include "framework/SysColor.h"

namespace {

// The angle of the shadow's end points on the rim: this value, not pi/4, as the lamp has always
// been drawn.
constexpr double kShadowAngle = 0.7853975;
// The lamp's inset from the bezel on each side, as a fraction of the bezel across.
constexpr double kLampInset = 0.2;

}  // namespace

const CRuntimeClass CLedButton::runtimeClass{"CLedButton", &CButton::runtimeClass};
const CRuntimeClass* CLedButton::GetRuntimeClass() const
{
    return &runtimeClass;
}

CLedButton::CLedButton(COLORREF lampColour, COLORREF backColour)
    : m_lampColour(lampColour), m_backColour(backColour)
{
}

CLedButton::~CLedButton() = default;

void CLedButton::DrawItem(DRAWITEMSTRUCT* pDrawItemStruct)
{
    CDC* pDC = pDrawItemStruct->pDC;
    const CRect item = pDrawItemStruct->rcItem;

    // The background.
    CBrush backBrush(m_backColour);
    pDC->FillRect(&item, &backBrush);

    // The square: as high as the item when it is wider than high, else as wide, centred.
    CRect square = item;
    const int width = item.Width();
    const int height = item.Height();
    if (height < width) {
        square.left += (width - height) / 2;
        square.right = square.left + height;
    } else {
        square.top += (height - width) / 2;
        square.bottom = square.top + width;
    }
    const int side = square.right - square.left;

    // The disc, rimmed in the highlight colour.
    CPen highlightPen(PS_SOLID, 1, GetSysColor(COLOR_BTNHIGHLIGHT));
    CBrush faceBrush(GetSysColor(COLOR_BTNFACE));
    CPen* pOldPen = pDC->SelectObject(&highlightPen);
    CBrush* pOldBrush = pDC->SelectObject(&faceBrush);
    pDC->Ellipse(square.left, square.top, square.right, square.bottom);

    // The shadow over the lower-right half of the rim.
    const int r = side / 2;
    CPen shadowPen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
    pDC->SelectObject(&shadowPen);
    pDC->Arc(square.left, square.top, square.right, square.bottom,
             Trunc(square.left + r - r * std::cos(kShadowAngle)),
             Trunc(square.top + r + r * std::sin(kShadowAngle)),
             Trunc(square.left + r + r * std::cos(kShadowAngle)),
             Trunc(square.top + r - r * std::sin(kShadowAngle)));

    // The lamp, 60 % of the bezel across.
    CRect lamp = square;
    const int inset = Trunc(kLampInset * side);
    lamp.DeflateRect(inset, inset);
    CPen facePen(PS_SOLID, 1, GetSysColor(COLOR_BTNFACE));
    CBrush lampBrush(m_lampColour);
    pDC->SelectObject(&facePen);
    pDC->SelectObject(&lampBrush);
    pDC->Ellipse(lamp.left, lamp.top, lamp.right, lamp.bottom);

    // The context's own pen and brush again.
    pDC->SelectObject(pOldPen);
    pDC->SelectObject(pOldBrush);
}
