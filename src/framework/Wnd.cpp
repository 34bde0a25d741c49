/*
 * Carries out window operations on the Qt widget that a CWnd is attached to. WndBridge keeps the
 * bond between object and widget, and a null m_pWidget means that there is no window, which
 * methods check before they touch it. Client coordinates and painting go through
 * WndBridge::ClientOf, which may answer an inner widget, while position, visibility and text
 * belong to the outer one. Objects take over controls through Attach and lose them through Detach
 * or DestroyTree, which ends in PostNcDestroy.
 */
#include "framework/Wnd.h"

#include <QLayout>
#include <QWidget>

#include "core/Log.h"
#include "framework/BridgedWidget.h"
#include "framework/WndBridge.h"

namespace {

// The object that GetDlgItem hands out for a control that no object of the system has taken
// over; it goes with its control, or when an object subclasses the control.
class TemporaryWnd final : public CWnd {
protected:
    // The object must come from new. DestroyTree has detached it by now, so the destructor finds
    // no widget to destroy a second time.
    void PostNcDestroy() override { delete this; }
};

// The direct child of `container` that is control `id`, or null.
QWidget* FindControl(const QWidget* container, int id)
{
    if (container == nullptr) {
        return nullptr;
    }
    for (QWidget* pChild : container->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // ControlIdOf answers 0 for a widget without an id, so looking for 0 also matches such a
        // child.
        if (WndBridge::ControlIdOf(pChild) == id) {
            return pChild;
        }
    }
    return nullptr;
}

// Runs the layouts of `widget` and of its children, outermost first.
void ActivateLayouts(QWidget& widget)
{
    // The order matters: a parent's layout sets the sizes that its children's layouts then divide
    // up.
    if (QLayout* pLayout = widget.layout()) {
        pLayout->invalidate();
        pLayout->activate();
    }
    for (QWidget* pChild : widget.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        ActivateLayouts(*pChild);
    }
}

}  // namespace

const CRuntimeClass CWnd::runtimeClass{"CWnd", &CCmdTarget::runtimeClass};

const CRuntimeClass* CWnd::GetRuntimeClass() const
{
    return &runtimeClass;
}

const MessageMap CWnd::messageMap{&CCmdTarget::messageMap, {}};

const MessageMap* CWnd::GetMessageMap() const
{
    return &messageMap;
}

CWnd::CWnd() = default;

CWnd::~CWnd()
{
    // Passing this object as the spared one keeps PostNcDestroy from being called on an object
    // already being destroyed; other objects in the tree still get theirs.
    if (m_pWidget != nullptr) {
        WndBridge::DestroyTree(*this, this);
    }
}

bool CWnd::IsWindow() const
{
    return m_pWidget != nullptr;
}

BOOL CWnd::DestroyWindow()
{
    if (m_pWidget == nullptr) {
        return FALSE;
    }
    // May delete this object (its PostNcDestroy): nothing of it is touched afterwards.
    WndBridge::DestroyTree(*this, nullptr);
    return TRUE;
}

CWnd* CWnd::GetParent() const
{
    if (m_pWidget == nullptr) {
        return nullptr;
    }
    // Widgets without an object, such as plain containers, are passed over. The walk starts at the
    // parent, so the window never finds itself through its own widget.
    for (const QWidget* pAncestor = m_pWidget->parentWidget(); pAncestor != nullptr;
         pAncestor = pAncestor->parentWidget()) {
        if (CWnd* pWnd = WndBridge::FromWidget(pAncestor)) {
            return pWnd;
        }
    }
    return nullptr;
}

CWnd* CWnd::GetDlgItem(int id) const
{
    QWidget* pControl = FindControl(WndBridge::ClientOf(this), id);
    if (pControl == nullptr) {
        return nullptr;
    }
    // A second call for the same control finds the temporary object made by the first, so callers
    // share it and must not delete it.
    if (CWnd* pWnd = WndBridge::FromWidget(pControl)) {
        return pWnd;
    }
    auto* pTemporary = new TemporaryWnd;
    WndBridge::Attach(*pTemporary, *pControl);
    return pTemporary;
}

int CWnd::GetDlgCtrlID() const
{
    return WndBridge::ControlIdOf(m_pWidget);
}

void CWnd::GetWindowRect(CRect* rect) const
{
    if (m_pWidget == nullptr) {
        *rect = CRect();
        return;
    }
    // A 200 by 80 widget at screen position (100, 50) gives 100, 50, 300, 130, with right and
    // bottom just outside.
    const QPoint origin = m_pWidget->mapToGlobal(QPoint(0, 0));
    *rect = CRect(origin.x(), origin.y(), origin.x() + m_pWidget->width(), origin.y() + m_pWidget->height());
}

void CWnd::GetClientRect(CRect* rect) const
{
    const QWidget* pClient = WndBridge::ClientOf(this);
    *rect = pClient != nullptr ? CRect(0, 0, pClient->width(), pClient->height()) : CRect();
}

void CWnd::ScreenToClient(CPoint* point) const
{
    if (const QWidget* pClient = WndBridge::ClientOf(this)) {
        const QPoint local = pClient->mapFromGlobal(QPoint(point->x, point->y));
        *point = CPoint(local.x(), local.y());
    }
}

void CWnd::ClientToScreen(CPoint* point) const
{
    if (const QWidget* pClient = WndBridge::ClientOf(this)) {
        const QPoint global = pClient->mapToGlobal(QPoint(point->x, point->y));
        *point = CPoint(global.x(), global.y());
    }
}

BOOL CWnd::SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags)
{
    if (m_pWidget == nullptr) {
        return FALSE;
    }
    // The size is set before the position, because the move of a top-level window below reads the
    // size back.
    if ((flags & SWP_NOSIZE) == 0) {
        // A window of fixed size keeps being one, at its new size.
        if (m_pWidget->minimumSize() == m_pWidget->maximumSize()) {
            // A plain resize would be held to the old size by the equal minimum and maximum.
            m_pWidget->setFixedSize(cx, cy);
        } else {
            m_pWidget->resize(cx, cy);
        }
        // A hidden window gets no resize events: its layouts are run now, so that GetClientRect
        // tells the new size at once.
        if (!m_pWidget->isVisible()) {
            ActivateLayouts(*m_pWidget);
        }
    }
    if ((flags & SWP_NOMOVE) == 0) {
        // A top-level window's own rectangle goes where it is placed; what a window manager adds
        // around it lies outside.
        if (m_pWidget->isWindow()) {
            m_pWidget->setGeometry(QRect(QPoint(x, y), m_pWidget->size()));
        } else {
            m_pWidget->move(x, y);
        }
    }
    // Only a null insertAfter changes the stacking, by raising the window; with another window
    // given, the order stays as it is.
    if ((flags & SWP_NOZORDER) == 0 && insertAfter == nullptr) {
        m_pWidget->raise();
    }
    return TRUE;
}

BOOL CWnd::ShowWindow(int command)
{
    if (m_pWidget == nullptr) {
        return FALSE;
    }
    // Read before the change, since the return value tells the earlier state. Qt also counts a
    // window as not visible while an ancestor is hidden.
    const bool wasVisible = m_pWidget->isVisible();
    if (command == SW_HIDE) {
        m_pWidget->hide();
    } else {
        m_pWidget->show();
    }
    return wasVisible ? TRUE : FALSE;
}

bool CWnd::IsWindowVisible() const
{
    return m_pWidget != nullptr && m_pWidget->isVisible();
}

void CWnd::SetWindowText(const std::string& text)
{
    if (m_pWidget == nullptr) {
        return;
    }
    const QString qtext = QString::fromStdString(text);
    // Bridged widgets take the text themselves, and other widgets get it as their title.
    // GetWindowText makes the same choice, so it reads back from the place written here. The
    // string is read as UTF-8.
    if (auto* pBridged = dynamic_cast<BridgedWidgetBase*>(m_pWidget)) {
        pBridged->SetText(qtext);
    } else {
        m_pWidget->setWindowTitle(qtext);
    }
}

std::string CWnd::GetWindowText() const
{
    if (m_pWidget == nullptr) {
        return {};
    }
    if (const auto* pBridged = dynamic_cast<const BridgedWidgetBase*>(m_pWidget)) {
        return pBridged->Text().toStdString();
    }
    return m_pWidget->windowTitle().toStdString();
}

void CWnd::SetFocus()
{
    if (m_pWidget != nullptr) {
        m_pWidget->setFocus();
    }
}

void CWnd::Invalidate(BOOL erase)
{
    InvalidateRect(nullptr, erase);
}

void CWnd::InvalidateRect(const CRect* rect, BOOL erase)
{
    QWidget* pClient = WndBridge::ClientOf(this);
    if (pClient == nullptr) {
        return;
    }
    // The rectangle is handed over as a width and height, since QRect's own right and bottom are
    // inclusive: 10, 10, 30, 20 becomes 20 wide and 10 high.
    const QRect area =
        rect != nullptr ? QRect(rect->left, rect->top, rect->Width(), rect->Height()) : pClient->rect();
    if (auto* pBridged = dynamic_cast<BridgedWidgetBase*>(pClient)) {
        pBridged->InvalidateWhole(erase != FALSE);
    }
    // Child windows under the area are invalidated with it, as for a window that does not clip
    // its children; separate top-level windows are not.
    for (QWidget* pChild : pClient->findChildren<QWidget*>()) {
        // The search covers all descendants, so each position is mapped to client coordinates
        // before the test: a child at (5, 5) in a panel at (20, 30) is compared at (25, 35).
        auto* pBridged = dynamic_cast<BridgedWidgetBase*>(pChild);
        if (pBridged != nullptr && !pChild->isWindow() &&
            QRect(pChild->mapTo(pClient, QPoint(0, 0)), pChild->size()).intersects(area)) {
            pBridged->InvalidateWhole(erase != FALSE);
        }
    }
    // This only schedules a paint from the event loop, and several such calls may merge into one;
    // UpdateWindow paints without waiting.
    pClient->update(area);
}

void CWnd::UpdateWindow()
{
    if (QWidget* pClient = WndBridge::ClientOf(this)) {
        pClient->repaint();
    }
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent)
{
    // An object that already holds a window is refused, because Attach would silently drop its
    // earlier bond.
    if (parent == nullptr || m_pWidget != nullptr) {
        return FALSE;
    }
    QWidget* pControl = FindControl(WndBridge::ClientOf(parent), static_cast<int>(id));
    if (pControl == nullptr) {
        AfxLog(LogArea::Framework, "SubclassDlgItem: no control " + std::to_string(id));
        return FALSE;
    }
    if (CWnd* pHolder = WndBridge::FromWidget(pControl)) {
        auto* pTemporary = dynamic_cast<TemporaryWnd*>(pHolder);
        if (pTemporary == nullptr) {
            AfxLog(LogArea::Framework, "SubclassDlgItem: control " + std::to_string(id) + " is taken");
            return FALSE;
        }
        // Detaching must come before the delete: the destructor of a CWnd that still holds a
        // widget destroys it, which would take the control away. Pointers that GetDlgItem gave out
        // for this control are invalid from here on.
        WndBridge::Detach(*pTemporary);
        delete pTemporary;
    }
    WndBridge::Attach(*this, *pControl);
    return TRUE;
}

void CWnd::Default()
{
    // This has an effect only if the innermost message being handled is this object's own; during
    // a nested message for another object it does nothing.
    WndBridge::RunDefault(*this);
}

// Empty by default, so an object held on the stack or as a member outlives its window; a class
// whose objects delete themselves overrides this.
void CWnd::PostNcDestroy() {}
