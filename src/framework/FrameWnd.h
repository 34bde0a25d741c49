#pragma once
// CFrameWnd: a top-level window with a menu bar from a menu resource. Its outer rectangle is the
// whole window, menu bar included; its client area, below the menu bar inside a sunken edge,
// holds its child windows. Menu commands arrive as WM_COMMAND through its message tables (then
// the application's). There are no keyboard accelerators: only the menus' mnemonics.

#include "framework/Types.h"
#include "framework/Wnd.h"

class CFrameWnd : public CWnd {
public:
    static const CRuntimeClass runtimeClass;
    const CRuntimeClass* GetRuntimeClass() const override;
    static const MessageMap messageMap;
    const MessageMap* GetMessageMap() const override;

    CFrameWnd() = default;

    // Creates the window at `rect` (outer rectangle, screen coordinates) with the WS_* `style`:
    // WS_CAPTION, WS_SYSMENU, WS_MINIMIZEBOX and WS_MAXIMIZEBOX choose the title bar's buttons,
    // without WS_THICKFRAME the size is fixed, WS_VISIBLE shows it at once. `menuId` 0 gives no
    // menu. FALSE when the object has a window already or the menu resource does not exist.
    BOOL Create(const char* title, UINT style, const CRect& rect, CWnd* parent = nullptr, UINT menuId = 0);
};
