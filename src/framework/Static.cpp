/*
 * Builds the Qt widget of a static control inside the parent's client widget and binds it to the
 * CStatic object. The class's own message map has no entries and leads on to that of CWnd.
 */
#include "framework/Static.h"

#include <QRect>
#include <QWidget>

#include "framework/ControlWidgets.h"
#include "framework/Resources.h"
#include "framework/Styles.h"
#include "framework/WndBridge.h"

const CRuntimeClass CStatic::runtimeClass{"CStatic", &CWnd::runtimeClass};
const CRuntimeClass* CStatic::GetRuntimeClass() const
{
    return &runtimeClass;
}

const MessageMap CStatic::messageMap{&CWnd::messageMap, {}};
const MessageMap* CStatic::GetMessageMap() const
{
    return &messageMap;
}

CStatic::CStatic() = default;

CStatic::~CStatic() = default;

BOOL CStatic::Create(const std::string& text, UINT style, const CRect& rect, CWnd* pParentWnd, UINT id)
{
    QWidget* pParent = pParentWnd != nullptr ? WndBridge::ClientOf(pParentWnd) : nullptr;
    if (IsWindow() || pParent == nullptr) {
        return FALSE;
    }
    // The template's position and size stay zero, since they count in dialog units; the pixel
    // rectangle goes to the factory separately.
    const DialogItemTemplate item{
        ControlClass::Static, static_cast<int>(id), text.c_str(), style, 0, 0, 0, 0};
    QWidget* widget =
        CreateStaticWidget(item, QRect(rect.left, rect.top, rect.Width(), rect.Height()), *pParent);
    WndBridge::SetControlId(*widget, static_cast<int>(id));
    WndBridge::Attach(*this, *widget);
    // Qt keeps a child hidden if it is added to a parent already on screen, so a visible style
    // needs this call.
    if ((style & WS_VISIBLE) != 0) {
        widget->show();
    }
    return TRUE;
}
