#pragma once
// The bond between window objects and their widgets (framework-internal: may include Qt).
//
// A widget is bound to at most one object; an object holds one widget (its window) and may have a
// second one for its client area (a frame window's area below the menu bar). Events reach the
// object as Messages through its message tables; what the tables do not handle gets the
// message's standard behaviour, which a handler can also run itself with CWnd::Default().

#include <functional>
#include <vector>

#include "framework/Messages.h"
#include "framework/Types.h"

class CWnd;
class QAction;
class QDialog;
class QImage;
class QWidget;

class WndBridge {
public:
    // Binds `wnd` and `widget` both ways; the widget becomes the object's window.
    static void Attach(CWnd& wnd, QWidget& widget);
    // Binds `client` to `wnd` as the area that holds its child windows and its painting.
    static void SetClientWidget(CWnd& wnd, QWidget& client);
    // The object bound to `widget`, or null.
    static CWnd* FromWidget(const QWidget* widget);
    // The widget that holds `wnd`'s client area: its client widget, else its window; null when the
    // object has no window.
    static QWidget* ClientOf(const CWnd* wnd);

    // Control IDs of template-made controls (GetDlgItem, GetDlgCtrlID).
    static void SetControlId(QWidget& widget, int id);
    static int ControlIdOf(const QWidget* widget);

    // The command number of a menu item, and the item of `wnd`'s menu that sends `command`.
    static void SetMenuCommand(QAction& action, UINT command);
    static QAction* FindMenuCommand(const CWnd& wnd, UINT command);

    // Hands `message` to the object bound to `widget`. `standard` runs when no object is bound, when
    // its tables do not handle the message, or when the handler calls Default(). A framework
    // exception that a handler lets escape ends here (it must not cross Qt), logged.
    static void Deliver(QWidget& widget, const Message& message, const std::function<void()>& standard);
    // Runs command `id` through `wnd`'s tables, then the application's; false when none handles it.
    static bool SendCommand(CWnd& wnd, UINT id);

    // The retained picture of `wnd`'s client area (x device pixel ratio) that its painting draws
    // into; null when the window is no bridged widget. PresentSurface schedules an update that
    // shows the surface without running the paint handler again.
    static QImage* SurfaceOf(const CWnd* wnd);
    static void PresentSurface(const CWnd* wnd);

    // The program-wide dialog colours on `widget`'s palette (background and text).
    static void ApplyDialogColours(QWidget& widget);

    // Runs the modal loop of `dialog`. Afterwards its owner's window is active again, as an owned
    // box hands the focus back to its owner on the original platform (also with no window manager
    // to do it).
    static int ExecModal(QDialog& dialog);

    // True while an event or a message is being handled: widgets destroyed meanwhile are deleted
    // once the handling has returned, never under the code that is still running in them.
    static bool InDispatch();

    // Marks the span of an event's delivery; the application counts every event this way.
    class DispatchScope {
    public:
        DispatchScope();
        ~DispatchScope();
        DispatchScope(const DispatchScope&) = delete;
        DispatchScope& operator=(const DispatchScope&) = delete;
    };

private:
    friend class CWnd;
    // Destroys the widget tree of `wnd`: detaches every object bound in it, deletes the widgets and
    // then calls PostNcDestroy on each object, children before parents, except `spared`.
    static void DestroyTree(CWnd& wnd, const CWnd* spared);
    // Runs the standard behaviour of the message `wnd` is handling; nothing outside a handler.
    static void RunDefault(const CWnd& wnd);
    static void Detach(CWnd& wnd);
    // A bound widget that Qt deleted by itself, not through DestroyWindow.
    static void WidgetDeleted(const QWidget* widget);
    // The final notifications, and the end of the message loop when the main window went.
    static void FinishDestruction(const std::vector<CWnd*>& objects, const CWnd* spared);
};
