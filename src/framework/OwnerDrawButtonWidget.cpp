#include "framework/OwnerDrawButtonWidget.h"

#include <QRect>
#include <exception>
#include <string>

#include "core/Exceptions.h"
#include "core/Log.h"
#include "framework/Button.h"
#include "framework/ControlWidgets.h"
#include "framework/Font.h"
#include "framework/PaintDC.h"
#include "framework/Resources.h"
#include "framework/Styles.h"
#include "framework/WndBridge.h"

namespace {

UINT ItemState(bool down, bool focus)
{
    return (down ? ODS_SELECTED : 0U) | (focus ? ODS_FOCUS : 0U);
}

// The result is also null when the bound object is not a CButton; ObjectPaints then answers false
// and PaintObject draws nothing.
CButton* BoundButton(const QWidget* widget)
{
    return dynamic_cast<CButton*>(WndBridge::FromWidget(widget));
}

}  // namespace

OwnerDrawButtonWidget::OwnerDrawButtonWidget(const QString& text, UINT style, QWidget* parent)
    : BridgedWidget<QPushButton>(text, parent)
{
    // Enter belongs to the dialog's default button, never to a drawn control.
    setAutoDefault(false);
    setDefault(false);
    setFocusPolicy((style & WS_TABSTOP) != 0 ? Qt::StrongFocus : Qt::ClickFocus);
}

bool OwnerDrawButtonWidget::ObjectPaints() const
{
    return BoundButton(this) != nullptr;
}

void OwnerDrawButtonWidget::Attached()
{
    m_paintedDown = isDown();
    m_paintedFocus = hasFocus();
    BridgedWidgetBase::Attached();
}

void OwnerDrawButtonWidget::PaintObject(bool whole)
{
    CButton* pButton = BoundButton(this);
    if (pButton == nullptr) {
        return;
    }
    if (!whole) {
        NotifyChanges(*pButton);
        return;
    }
    m_paintedDown = isDown();
    m_paintedFocus = hasFocus();
    Notify(*pButton, ODA_DRAWENTIRE, ItemState(m_paintedDown, m_paintedFocus));
}

bool OwnerDrawButtonWidget::NotifyChanges(CButton& button)
{
    const bool down = isDown();
    const bool focus = hasFocus();
    bool drew = false;
    // A press on a button without the focus gives it the focus first, then pushes it.
    if (focus != m_paintedFocus) {
        m_paintedFocus = focus;
        drew = Notify(button, ODA_FOCUS, ItemState(m_paintedDown, focus)) || drew;
    }
    if (down != m_paintedDown) {
        m_paintedDown = down;
        drew = Notify(button, ODA_SELECT, ItemState(down, focus)) || drew;
    }
    return drew;
}

void OwnerDrawButtonWidget::StandardPress(QMouseEvent* event)
{
    CButton* pButton = BoundButton(this);
    // Before the first paint, or with updates held by a parent, the press goes as Qt makes it.
    if (pButton == nullptr || WholePaintPending() || !updatesEnabled()) {
        BridgedWidget::StandardPress(event);
        return;
    }
    // Held for the standard press alone, on a widget without children; restored as it was.
    setAttribute(Qt::WA_UpdatesDisabled, true);
    BridgedWidget::StandardPress(event);
    setAttribute(Qt::WA_UpdatesDisabled, false);
    if (NotifyChanges(*pButton)) {
        repaint();
    }
}

bool OwnerDrawButtonWidget::Notify(CButton& button, UINT action, UINT state)
{
    CPaintDC dc(&button);
    // The button's own font and a transparent background, as the dialog's controls draw text.
    CFont font;
    font.CreateFromQFont(this->font());
    dc.SelectObject(&font);
    dc.SetBkMode(TRANSPARENT);

    DRAWITEMSTRUCT drawItem;
    drawItem.CtlType = ODT_BUTTON;
    drawItem.CtlID = static_cast<UINT>(button.GetDlgCtrlID());
    drawItem.itemAction = action;
    drawItem.itemState = state;
    drawItem.pWndItem = &button;
    drawItem.pDC = &dc;
    button.GetClientRect(&drawItem.rcItem);
    // No exception may cross Qt's paint event.
    const auto logEnd = [&](const std::string& what) {
        AfxLog(LogArea::Framework,
               "DrawItem of control " + std::to_string(drawItem.CtlID) + " ended with " + what);
    };
    try {
        button.DrawItem(&drawItem);
    } catch (const CException&) {
        logEnd("an exception");
    } catch (const std::exception& exception) {
        logEnd(std::string("an exception: ") + exception.what());
    }
    return dc.HasDrawn();
}

QWidget* CreateOwnerDrawButtonWidget(const DialogItemTemplate& item, const QRect& geometry, QWidget& parent)
{
    // The parent widget owns the new button and deletes it, as with any Qt child.
    auto* widget = new OwnerDrawButtonWidget(
        item.text != nullptr ? QString::fromLatin1(item.text) : QString(), item.style, &parent);
    widget->setGeometry(geometry);
    return widget;
}
