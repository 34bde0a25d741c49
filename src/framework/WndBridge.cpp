#include "framework/WndBridge.h"

#include <QAction>
#include <QColor>
#include <QCoreApplication>
#include <QDialog>
#include <QImage>
#include <QPalette>
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <algorithm>
#include <exception>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/Exceptions.h"
#include "core/Log.h"
#include "framework/BridgedWidget.h"
#include "framework/Help.h"
#include "framework/WaitCursor.h"
#include "framework/WinApp.h"
#include "framework/Wnd.h"

namespace {

struct Binding {
    CWnd* pWnd;
    QMetaObject::Connection watch;  // clears the binding if Qt deletes the widget on its own
};

std::unordered_map<const QWidget*, Binding>& Bindings()
{
    static std::unordered_map<const QWidget*, Binding> bindings;
    return bindings;
}

std::unordered_map<const CWnd*, QWidget*>& ClientWidgets()
{
    static std::unordered_map<const CWnd*, QWidget*> clients;
    return clients;
}

// The messages being handled, innermost last, each with its standard behaviour.
struct HandlerFrame {
    const CCmdTarget* pTarget;
    const std::function<void()>* pStandard;
};

std::vector<HandlerFrame>& Frames()
{
    static std::vector<HandlerFrame> frames;
    return frames;
}

int g_dispatchDepth = 0;

const char* const kControlIdProperty = "sfpControlId";
const char* const kCommandProperty = "sfpCommand";

void Unbind(const QWidget* pWidget)
{
    const auto found = Bindings().find(pWidget);
    if (found != Bindings().end()) {
        QObject::disconnect(found->second.watch);
        Bindings().erase(found);
    }
}

// Runs `message` through `target`'s tables with `standard` as its standard behaviour. Exceptions
// must not cross Qt's event delivery: one that a handler lets escape ends here, with the wait
// cursor back where it was before the handler ran. Only the user exception has a protocol of its
// own; any other means a failure nobody reported, so it is a warning.
void RunHandler(CCmdTarget& target, const Message& message, const std::function<void()>& standard)
{
    WndBridge::DispatchScope scope;
    Frames().push_back({&target, &standard});
    struct PopFrame {
        ~PopFrame() { Frames().pop_back(); }
    } popFrame;
    const int waitCursorCount = AfxGetWaitCursorCount();
    const auto ended = [&](bool warn, const std::string& what) {
        while (AfxGetWaitCursorCount() > waitCursorCount) {
            AfxEndWaitCursor();
        }
        const std::string text = what + " left the handler of message " + std::to_string(message.message);
        if (warn) {
            AfxLogWarning(LogArea::Framework, text);
        } else {
            AfxLog(LogArea::Framework, text);
        }
    };
    try {
        target.Dispatch(message);
    } catch (const CUserException&) {
        ended(false, "a user exception");
    } catch (const CException&) {
        ended(true, "a framework exception");
    } catch (const std::exception& exception) {
        ended(true, std::string("an exception (") + exception.what() + ")");
    } catch (...) {
        ended(true, "an exception of unknown type");
    }
}

// The objects bound in the tree of `widget`, children before parents. An object is taken where its
// window is, not where its client area is, so that windows inside the client area come first.
void CollectObjects(const QWidget& widget, std::vector<CWnd*>& objects)
{
    for (QObject* pChild : widget.children()) {
        if (pChild->isWidgetType()) {
            CollectObjects(*static_cast<QWidget*>(pChild), objects);
        }
    }
    CWnd* pWnd = WndBridge::FromWidget(&widget);
    if (pWnd != nullptr && pWnd->GetWidget() == &widget &&
        std::find(objects.begin(), objects.end(), pWnd) == objects.end()) {
        objects.push_back(pWnd);
    }
}

}  // namespace

WndBridge::DispatchScope::DispatchScope()
{
    ++g_dispatchDepth;
}

WndBridge::DispatchScope::~DispatchScope()
{
    --g_dispatchDepth;
}

bool WndBridge::InDispatch()
{
    return g_dispatchDepth > 0;
}

void WndBridge::Attach(CWnd& wnd, QWidget& widget)
{
    // One window per object and one object per widget: earlier bonds of either are dropped.
    if (CWnd* pPrevious = FromWidget(&widget); pPrevious != nullptr && pPrevious->m_pWidget == &widget) {
        Detach(*pPrevious);
    }
    Detach(wnd);
    Unbind(&widget);
    const QWidget* pWidget = &widget;
    Bindings()[pWidget] = {&wnd, QObject::connect(&widget, &QObject::destroyed,
                                                  [pWidget] { WndBridge::WidgetDeleted(pWidget); })};
    wnd.m_pWidget = &widget;
    if (auto* pBridged = dynamic_cast<BridgedWidgetBase*>(&widget)) {
        pBridged->Attached();
    }
}

void WndBridge::SetClientWidget(CWnd& wnd, QWidget& client)
{
    Unbind(&client);
    const QWidget* pClient = &client;
    Bindings()[pClient] = {&wnd, QObject::connect(&client, &QObject::destroyed,
                                                  [pClient] { WndBridge::WidgetDeleted(pClient); })};
    ClientWidgets()[&wnd] = &client;
    if (auto* pBridged = dynamic_cast<BridgedWidgetBase*>(&client)) {
        pBridged->Attached();
    }
}

CWnd* WndBridge::FromWidget(const QWidget* widget)
{
    const auto found = Bindings().find(widget);
    return found != Bindings().end() ? found->second.pWnd : nullptr;
}

QWidget* WndBridge::ClientOf(const CWnd* wnd)
{
    if (wnd == nullptr || wnd->m_pWidget == nullptr) {
        return nullptr;
    }
    const auto found = ClientWidgets().find(wnd);
    return found != ClientWidgets().end() ? found->second : wnd->m_pWidget;
}

void WndBridge::SetControlId(QWidget& widget, int id)
{
    widget.setProperty(kControlIdProperty, id);
}

int WndBridge::ControlIdOf(const QWidget* widget)
{
    if (widget == nullptr) {
        return 0;
    }
    const QVariant id = widget->property(kControlIdProperty);
    return id.isValid() ? id.toInt() : 0;
}

void WndBridge::SetMenuCommand(QAction& action, UINT command)
{
    action.setProperty(kCommandProperty, command);
}

QAction* WndBridge::FindMenuCommand(const CWnd& wnd, UINT command)
{
    if (wnd.m_pWidget == nullptr) {
        return nullptr;
    }
    for (QAction* pAction : wnd.m_pWidget->findChildren<QAction*>()) {
        const QVariant number = pAction->property(kCommandProperty);
        if (number.isValid() && number.toUInt() == command) {
            return pAction;
        }
    }
    return nullptr;
}

void WndBridge::Deliver(QWidget& widget, const Message& message, const std::function<void()>& standard)
{
    DispatchScope scope;
    CWnd* pWnd = FromWidget(&widget);
    // A window with a client area of its own gets mouse, key and paint messages from there alone;
    // its outer widget sees them only when Qt passes on what the client area left, and must not
    // deliver them a second time.
    const bool misplaced = pWnd != nullptr && message.message != WM_CLOSE && ClientOf(pWnd) != &widget;
    if (pWnd == nullptr || misplaced || pWnd->FindEntry(message) == nullptr) {
        standard();
        return;
    }
    RunHandler(*pWnd, message, standard);
}

bool WndBridge::SendCommand(CWnd& wnd, UINT id)
{
    Message message;
    message.message = WM_COMMAND;
    message.id = id;
    static const std::function<void()> nothing = [] {};
    CCmdTarget* pTarget = &wnd;
    if (wnd.FindEntry(message) == nullptr) {
        pTarget = AfxGetApp();
        if (pTarget == nullptr || pTarget->FindEntry(message) == nullptr) {
            AfxLog(LogArea::Framework, "command " + std::to_string(id) + " has no handler");
            return false;
        }
    }
    RunHandler(*pTarget, message, nothing);
    return true;
}

void WndBridge::RunDefault(const CWnd& wnd)
{
    if (!Frames().empty() && Frames().back().pTarget == &wnd) {
        (*Frames().back().pStandard)();
    }
}

QImage* WndBridge::SurfaceOf(const CWnd* wnd)
{
    auto* pBridged = dynamic_cast<BridgedWidgetBase*>(ClientOf(wnd));
    return pBridged != nullptr ? &pBridged->Surface() : nullptr;
}

void WndBridge::PresentSurface(const CWnd* wnd)
{
    if (auto* pBridged = dynamic_cast<BridgedWidgetBase*>(ClientOf(wnd))) {
        pBridged->PresentSurface();
    }
}

void WndBridge::ApplyDialogColours(QWidget& widget)
{
    const auto toColor = [](COLORREF colour) {
        return QColor(GetRValue(colour), GetGValue(colour), GetBValue(colour));
    };
    QPalette palette = widget.palette();
    palette.setColor(QPalette::Window, toColor(AfxGetDialogBkColor()));
    palette.setColor(QPalette::WindowText, toColor(AfxGetDialogTextColor()));
    widget.setPalette(palette);
    widget.setAutoFillBackground(true);
}

int WndBridge::ExecModal(QDialog& dialog)
{
    // A handler inside the loop may destroy the dialog's window or its owner's: neither is touched
    // once it is gone.
    const QPointer<QWidget> owner = dialog.parentWidget();
    const int result = dialog.exec();
    if (owner != nullptr && owner->window()->isVisible()) {
        owner->window()->activateWindow();
    }
    return result;
}

void WndBridge::Detach(CWnd& wnd)
{
    if (wnd.m_pWidget == nullptr) {
        return;
    }
    Unbind(wnd.m_pWidget);
    const auto client = ClientWidgets().find(&wnd);
    if (client != ClientWidgets().end()) {
        Unbind(client->second);
        ClientWidgets().erase(client);
    }
    wnd.m_pWidget = nullptr;
}

void WndBridge::DestroyTree(CWnd& wnd, const CWnd* spared)
{
    QWidget* pRoot = wnd.m_pWidget;
    if (pRoot == nullptr) {
        return;
    }
    std::vector<CWnd*> objects;
    CollectObjects(*pRoot, objects);
    for (CWnd* pWnd : objects) {
        Detach(*pWnd);
    }
    // Under a running handler the widgets go once it has returned; they are hidden and unbound
    // already, so nothing reaches an object through them.
    if (InDispatch()) {
        pRoot->hide();
        pRoot->deleteLater();
    } else {
        delete pRoot;
    }
    FinishDestruction(objects, spared);
}

// A bound widget that Qt deleted by itself (not through DestroyWindow): its object loses the window
// and gets its final notification, as for any window that goes. Qt deletes the children first, so
// they have come through here already.
void WndBridge::WidgetDeleted(const QWidget* widget)
{
    const auto found = Bindings().find(widget);
    if (found == Bindings().end()) {
        return;
    }
    CWnd* pWnd = found->second.pWnd;
    Bindings().erase(found);
    const auto client = ClientWidgets().find(pWnd);
    if (client != ClientWidgets().end() && client->second == widget) {
        ClientWidgets().erase(client);
        return;
    }
    if (pWnd->m_pWidget != widget) {
        return;
    }
    AfxLog(LogArea::Framework, std::string("window of ") + pWnd->GetRuntimeClass()->m_lpszClassName +
                                   " deleted outside DestroyWindow");
    pWnd->m_pWidget = nullptr;
    ClientWidgets().erase(pWnd);
    FinishDestruction({pWnd}, nullptr);
}

void WndBridge::FinishDestruction(const std::vector<CWnd*>& objects, const CWnd* spared)
{
    CWinApp* pApp = AfxGetApp();
    const bool mainWindowGone = pApp != nullptr && pApp->m_pMainWnd != nullptr &&
                                std::find(objects.begin(), objects.end(), pApp->m_pMainWnd) != objects.end();
    if (mainWindowGone) {
        // Cleared first: nothing that the final notifications show may be owned by a window that is
        // gone.
        pApp->m_pMainWnd = nullptr;
        WinHelp(nullptr, nullptr, HELP_QUIT, 0);
    }
    for (CWnd* pWnd : objects) {
        if (pWnd != spared) {
            pWnd->PostNcDestroy();
        }
    }
    if (mainWindowGone) {
        AfxLog(LogArea::Framework, "main window destroyed: the message loop ends");
        QCoreApplication::exit(0);
    }
}
