/*
 * Creates an owner-drawn button widget and binds it to its CButton object. Create refuses a second
 * window, then builds the widget, gives it its place and control ID, attaches it and shows it
 * last.
 */
#include "framework/Button.h"

#include <QRect>

#include "framework/OwnerDrawButtonWidget.h"
#include "framework/Styles.h"
#include "framework/WndBridge.h"

namespace {

constexpr UINT kButtonTypeMask = 0x0F;

}  // namespace

const CRuntimeClass CButton::runtimeClass{"CButton", &CWnd::runtimeClass};
const CRuntimeClass* CButton::GetRuntimeClass() const
{
    return &runtimeClass;
}

// Without entries of its own the lookup goes straight on to CWnd's table.
const MessageMap CButton::messageMap{&CWnd::messageMap, {}};
const MessageMap* CButton::GetMessageMap() const
{
    return &messageMap;
}

CButton::CButton() = default;

CButton::~CButton() = default;

BOOL CButton::Create(const std::string& text, UINT style, const CRect& rect, CWnd* pParentWnd, UINT id)
{
    // The button type is a number in the low four bits, not a set of flags, so it is compared as a
    // whole.
    if (IsWindow() || (style & kButtonTypeMask) != BS_OWNERDRAW) {
        return FALSE;
    }
    QWidget* pParent = pParentWnd != nullptr ? WndBridge::ClientOf(pParentWnd) : nullptr;
    if (pParentWnd != nullptr && pParent == nullptr) {
        return FALSE;
    }
    auto* widget = new OwnerDrawButtonWidget(QString::fromStdString(text), style, pParent);
    widget->setGeometry(rect.left, rect.top, rect.Width(), rect.Height());
    WndBridge::SetControlId(*widget, static_cast<int>(id));
    WndBridge::Attach(*this, *widget);
    if ((style & WS_VISIBLE) != 0) {
        widget->show();
    }
    return TRUE;
}

void CButton::DrawItem(DRAWITEMSTRUCT*) {}
