#pragma once
// CStatic: a static control. A class derived from it that handles the paint message (an entry
// msgmap::Paint in its table) paints the control itself with a CPaintDC.

#include <string>

#include "framework/Wnd.h"

class CStatic : public CWnd {
public:
    static const CRuntimeClass runtimeClass;
    const CRuntimeClass* GetRuntimeClass() const override;
    static const MessageMap messageMap;
    const MessageMap* GetMessageMap() const override;

    CStatic();
    ~CStatic() override;

    // Creates the static as a child of `pParentWnd` at `rect` in pixels, with the window style
    // WS_* | SS_* and the control ID `id`, as a dialog template would. False when the parent has
    // no window or this object has one already.
    BOOL Create(const std::string& text, UINT style, const CRect& rect, CWnd* pParentWnd, UINT id);
};
