#pragma once
// CWnd: an object that holds a window (a Qt widget) and handles its messages.
//
// The object does not derive from the widget: it is attached to it, so that an object can take over
// a control that a dialog template already created. The widget forwards its events to the object,
// whose message tables decide; what no table handles gets the standard behaviour (`Default`).
//
// Destroying a window deletes its widget tree; afterwards every object whose window went gets
// `PostNcDestroy`, children before parents. An object that deletes itself does it there.

#include <string>

#include "framework/CmdTarget.h"
#include "framework/Types.h"

class QWidget;
class WndBridge;

// SetWindowPos flags.
constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_NOACTIVATE = 0x0010;

// ShowWindow commands.
constexpr int SW_HIDE = 0;
constexpr int SW_SHOW = 5;

class CWnd : public CCmdTarget {
public:
    static const CRuntimeClass runtimeClass;
    const CRuntimeClass* GetRuntimeClass() const override;
    static const MessageMap messageMap;
    const MessageMap* GetMessageMap() const override;

    CWnd();
    // Destroys the window if it still exists (without PostNcDestroy for this object).
    ~CWnd() override;
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    // True while the object holds a window.
    bool IsWindow() const;
    virtual BOOL DestroyWindow();

    // The nearest enclosing window that has an object: the parent window, or the owner of a
    // top-level one.
    CWnd* GetParent() const;
    // The object of control `id` of this window. A control that no object has taken over gets one
    // of the framework's own, which lasts as long as the control or until SubclassDlgItem.
    CWnd* GetDlgItem(int id) const;
    int GetDlgCtrlID() const;

    // The outer rectangle in screen coordinates, and the client area (left and top 0).
    void GetWindowRect(CRect* rect) const;
    void GetClientRect(CRect* rect) const;
    void ScreenToClient(CPoint* point) const;
    void ClientToScreen(CPoint* point) const;
    // Positions are client coordinates of the parent, screen coordinates for a top-level window;
    // a window of fixed size stays fixed at its new size.
    BOOL SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags);

    // Returns whether the window was visible before.
    BOOL ShowWindow(int command);
    bool IsWindowVisible() const;
    void SetWindowText(const std::string& text);
    std::string GetWindowText() const;
    void SetFocus();

    // Marks the client area (or part of it) for a whole repaint, with the child windows under it;
    // `erase` clears to the background first. UpdateWindow paints what is marked at once, before
    // returning.
    void Invalidate(BOOL erase = TRUE);
    void InvalidateRect(const CRect* rect, BOOL erase = TRUE);
    void UpdateWindow();

    // Attaches this object to the control `id` of `parent`, created from a template.
    BOOL SubclassDlgItem(UINT id, CWnd* parent);

    // The standard behaviour for the message being handled; a no-op outside a handler.
    void Default();

    // The widget behind the window, for the framework's own code; null once it is gone.
    QWidget* GetWidget() const { return m_pWidget; }

protected:
    // Called once the window and its children are gone.
    virtual void PostNcDestroy();

private:
    friend class WndBridge;
    QWidget* m_pWidget = nullptr;
};
