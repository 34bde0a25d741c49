#include "framework/FrameWnd.h"

#include <QEvent>
#include <QFrame>
#include <QMenu>
#include <QMenuBar>
#include <QVBoxLayout>
#include <string>

#include "core/Log.h"
#include "framework/BridgedWidget.h"
#include "framework/Resources.h"
#include "framework/Styles.h"
#include "framework/WindowManagerHints.h"
#include "framework/WndBridge.h"

namespace {

Qt::WindowFlags FlagsOf(UINT style)
{
    Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint;
    if ((style & WS_CAPTION) == WS_CAPTION) {
        flags |= Qt::WindowTitleHint;
    }
    if ((style & WS_SYSMENU) != 0) {
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    }
    if ((style & WS_MINIMIZEBOX) != 0) {
        flags |= Qt::WindowMinimizeButtonHint;
    }
    if ((style & WS_MAXIMIZEBOX) != 0) {
        flags |= Qt::WindowMaximizeButtonHint;
    }
    return flags;
}

// The menu bar from the template. Each item sends its command to the object bound to `frame` at
// the time it is chosen, so that a menu of a window being destroyed reaches nobody.
void BuildMenu(QMenuBar& bar, const MenuTemplate& menu, QWidget& frame)
{
    for (const PopupMenuTemplate& popup : menu.popups) {
        QMenu* pMenu = bar.addMenu(QString::fromUtf8(popup.text));
        for (const MenuItemTemplate& item : popup.items) {
            if (item.text == nullptr) {
                pMenu->addSeparator();
                continue;
            }
            QAction* pAction = pMenu->addAction(QString::fromUtf8(item.text));
            WndBridge::SetMenuCommand(*pAction, item.command);
            const UINT command = item.command;
            QObject::connect(pAction, &QAction::triggered, &frame, [&frame, command] {
                if (CWnd* pWnd = WndBridge::FromWidget(&frame)) {
                    WndBridge::SendCommand(*pWnd, command);
                }
            });
        }
    }
}

// Logs once when the frame's first picture is on the screen, for start-up measurements. A top-level
// window is painted and flushed within one event, so a call queued from its first paint event runs
// once both are done.
class FirstPaintLog : public QObject {
public:
    explicit FirstPaintLog(QWidget& frame) : QObject(&frame) { frame.installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            const std::string title = static_cast<QWidget*>(watched)->windowTitle().toStdString();
            QMetaObject::invokeMethod(
                this,
                [this, title] {
                    AfxLog(LogArea::Framework, "frame window \"" + title + "\": first paint shown");
                    deleteLater();
                },
                Qt::QueuedConnection);
        }
        return false;
    }
};

}  // namespace

const CRuntimeClass CFrameWnd::runtimeClass{"CFrameWnd", &CWnd::runtimeClass};

const CRuntimeClass* CFrameWnd::GetRuntimeClass() const
{
    return &runtimeClass;
}

const MessageMap CFrameWnd::messageMap{&CWnd::messageMap, {}};

const MessageMap* CFrameWnd::GetMessageMap() const
{
    return &messageMap;
}

BOOL CFrameWnd::Create(const char* title, UINT style, const CRect& rect, CWnd* parent, UINT menuId)
{
    if (IsWindow()) {
        return FALSE;
    }
    const MenuTemplate* pMenu = nullptr;
    if (menuId != 0) {
        pMenu = AfxFindMenu(menuId);
        if (pMenu == nullptr) {
            AfxLog(LogArea::Framework, "frame window: no menu " + std::to_string(menuId));
            return FALSE;
        }
    }

    QWidget* pOwner = parent != nullptr ? parent->GetWidget() : nullptr;
    auto* pFrame = new BridgedWidget<QWidget>(pOwner, FlagsOf(style));
    pFrame->setWindowTitle(QString::fromUtf8(title != nullptr ? title : ""));
    auto* pLayout = new QVBoxLayout(pFrame);
    pLayout->setContentsMargins(0, 0, 0, 0);
    pLayout->setSpacing(0);
    pLayout->setSizeConstraint(QLayout::SetNoConstraint);
    if (pMenu != nullptr) {
        // In the window, as on the original platform, never in a desktop-wide menu bar.
        auto* pBar = new QMenuBar(pFrame);
        pBar->setNativeMenuBar(false);
        BuildMenu(*pBar, *pMenu, *pFrame);
        pLayout->setMenuBar(pBar);
    }
    // The sunken client edge; the client area is what lies inside it.
    auto* pEdge = new QFrame(pFrame);
    pEdge->setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
    auto* pEdgeLayout = new QVBoxLayout(pEdge);
    pEdgeLayout->setContentsMargins(0, 0, 0, 0);
    auto* pClient = new BridgedWidget<QWidget>(pEdge);
    pClient->setBackgroundRole(QPalette::Base);
    pClient->setAutoFillBackground(true);
    pEdgeLayout->addWidget(pClient);
    pLayout->addWidget(pEdge);

    WndBridge::Attach(*this, *pFrame);
    WndBridge::SetClientWidget(*this, *pClient);
    if (AfxLogEnabled(LogArea::Framework)) {
        new FirstPaintLog(*pFrame);
    }
    // Without a sizing border the user cannot change the size; SetWindowPos keeps it fixed.
    if ((style & WS_THICKFRAME) == 0) {
        pFrame->setFixedSize(rect.Width(), rect.Height());
    }
    SetWindowPos(nullptr, rect.left, rect.top, rect.Width(), rect.Height(), SWP_NOZORDER);
    SetWindowFunctions(*pFrame, WindowFunctions{(style & WS_CAPTION) == WS_CAPTION, (style & WS_SYSMENU) != 0,
                                                (style & WS_THICKFRAME) != 0, (style & WS_MINIMIZEBOX) != 0,
                                                (style & WS_MAXIMIZEBOX) != 0, (style & WS_SYSMENU) != 0});
    if ((style & WS_VISIBLE) != 0) {
        pFrame->show();
    }
    return TRUE;
}
