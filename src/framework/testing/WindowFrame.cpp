/*
 * Answers tests' questions about a window by reading the Qt widget behind it, without changing
 * anything.
 */
#include "framework/testing/WindowFrame.h"

#include <QWidget>

#include "framework/Wnd.h"
#include "framework/WndBridge.h"

WindowFrameInfo GetWindowFrameInfo(const CWnd& wnd)
{
    const QWidget* pWidget = wnd.GetWidget();
    if (pWidget == nullptr) {
        return {};
    }
    // For a child widget this is the enclosing top-level window, so the flags and sizes are its
    // host's.
    const QWidget* pWindow = pWidget->window();
    const Qt::WindowFlags flags = pWindow->windowFlags();
    // Equal minimum and maximum sizes mean a fixed size.
    return {pWindow->minimumSize() != pWindow->maximumSize(), flags.testFlag(Qt::WindowMaximizeButtonHint),
            flags.testFlag(Qt::WindowMinimizeButtonHint), flags.testFlag(Qt::WindowCloseButtonHint)};
}

int ChildWindowCount(const CWnd& wnd)
{
    const QWidget* pClient = WndBridge::ClientOf(&wnd);
    if (pClient == nullptr) {
        return 0;
    }
    int count = 0;
    for (const QWidget* pChild : pClient->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // Widgets without a framework object are not counted.
        if (WndBridge::FromWidget(pChild) != nullptr) {
            ++count;
        }
    }
    return count;
}
