/*
 * Sends made-up mouse, key and close events straight to the widget or window concerned. The mouse
 * helpers all end in SendMouse, while keys go by focus and menu commands by their action. Except
 * for a posted task, handlers run before the call returns and pending widgets are deleted after
 * them, so a caller must not keep plain pointers to widgets that a handler may destroy.
 */
#include "framework/testing/Input.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <utility>

#include "framework/Application.h"
#include "framework/Wnd.h"
#include "framework/WndBridge.h"

namespace {

// The visible widget under `point` of `wnd`'s client area, and the point in its coordinates.
std::pair<QWidget*, QPoint> TargetAt(const CWnd& wnd, CPoint point)
{
    QWidget* pClient = WndBridge::ClientOf(&wnd);
    const QPoint local(point.x, point.y);
    if (pClient == nullptr) {
        return {nullptr, local};
    }
    QWidget* pChild = pClient->childAt(local);
    if (pChild == nullptr) {
        return {pClient, local};
    }
    // For a child placed at (20, 10), the client point (25, 12) becomes (5, 2).
    return {pChild, pChild->mapFrom(pClient, local)};
}

void SendMouse(CWnd& wnd, CPoint point, QEvent::Type type, Qt::MouseButtons buttonsAfter)
{
    // The target is looked up again for every event, since a press may have moved, hidden or
    // destroyed what was under the point. A release therefore goes to whatever lies there now.
    const auto [pTarget, local] = TargetAt(wnd, point);
    if (pTarget == nullptr) {
        return;
    }
    // Qt wants both the button that changed and the buttons held afterwards: left and left for a
    // press, left and none for a release.
    QMouseEvent event(type, QPointF(local), QPointF(pTarget->mapToGlobal(local)), Qt::LeftButton,
                      buttonsAfter, Qt::NoModifier);
    QCoreApplication::sendEvent(pTarget, &event);
    Application::DeletePendingWidgets();
}

}  // namespace

void PressAt(CWnd& wnd, CPoint point)
{
    SendMouse(wnd, point, QEvent::MouseButtonPress, Qt::LeftButton);
}

void ReleaseAt(CWnd& wnd, CPoint point)
{
    SendMouse(wnd, point, QEvent::MouseButtonRelease, Qt::NoButton);
}

void ClickAt(CWnd& wnd, CPoint point)
{
    PressAt(wnd, point);
    ReleaseAt(wnd, point);
}

void DoubleClickAt(CWnd& wnd, CPoint point)
{
    ClickAt(wnd, point);
    SendMouse(wnd, point, QEvent::MouseButtonDblClick, Qt::LeftButton);
    ReleaseAt(wnd, point);
}

void PressKey(CWnd& wnd, TestKey key)
{
    QWidget* pWidget = wnd.GetWidget();
    if (pWidget == nullptr) {
        return;
    }
    QWidget* pFocus = pWidget->focusWidget();
    // A focus widget outside this window's own tree is passed over, and the window itself gets the
    // key.
    QWidget* pTarget =
        pFocus != nullptr && (pFocus == pWidget || pWidget->isAncestorOf(pFocus)) ? pFocus : pWidget;
    const auto [qtKey, text] = [key]() -> std::pair<int, QString> {
        switch (key) {
            case TestKey::Enter:
                return {Qt::Key_Return, QStringLiteral("\r")};
            case TestKey::Escape:
                return {Qt::Key_Escape, QStringLiteral("\x1b")};
            case TestKey::Space:
                break;
        }
        return {Qt::Key_Space, QStringLiteral(" ")};
    }();
    QKeyEvent press(QEvent::KeyPress, qtKey, Qt::NoModifier, text);
    // The guard must exist before the press is sent: it turns null when the widget is deleted,
    // where pTarget would dangle.
    const QPointer<QWidget> target(pTarget);
    QCoreApplication::sendEvent(pTarget, &press);
    Application::DeletePendingWidgets();
    // The press may have destroyed the target.
    if (target != nullptr) {
        QKeyEvent release(QEvent::KeyRelease, qtKey, Qt::NoModifier, text);
        QCoreApplication::sendEvent(target.data(), &release);
        Application::DeletePendingWidgets();
    }
}

bool TriggerMenuCommand(CWnd& frame, UINT command)
{
    QAction* pAction = WndBridge::FindMenuCommand(frame, command);
    if (pAction == nullptr) {
        return false;
    }
    {
        // As when chosen from the open menu: the choice is being handled while the handler runs.
        WndBridge::DispatchScope scope;
        // The scope must close before DeletePendingWidgets runs, because widgets destroyed by the
        // handler are deleted only once the handling has returned.
        pAction->trigger();
    }
    Application::DeletePendingWidgets();
    return true;
}

void ClickCloseBox(CWnd& wnd)
{
    QWidget* pWidget = wnd.GetWidget();
    if (pWidget == nullptr) {
        return;
    }
    QWidget* pWindow = pWidget->window();
    // A widget without a native window has no handle to receive the event, so it is closed
    // directly.
    if (QWindow* pHandle = pWindow->windowHandle()) {
        QCloseEvent event;
        QCoreApplication::sendEvent(pHandle, &event);
    } else {
        pWindow->close();
    }
    Application::DeletePendingWidgets();
}

void ProcessEvents()
{
    QCoreApplication::processEvents();
    Application::DeletePendingWidgets();
}

void PostTask(std::function<void()> task)
{
    // A zero timer fires only from a running event loop, never inside this call. With the
    // application as its context, the task is dropped if the application goes first.
    QTimer::singleShot(0, QCoreApplication::instance(), [task = std::move(task)] { task(); });
}
