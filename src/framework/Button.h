#pragma once
// CButton: a push button. With the owner-draw style (BS_OWNERDRAW) its object draws it: the
// framework calls DrawItem for every owner-draw notification, as the window system sends them.
//
//   whole item (ODA_DRAWENTIRE)   the button is shown, uncovered, resized or invalidated
//   selection (ODA_SELECT)        the mouse button went down (ODS_SELECTED set) or up (clear)
//   focus (ODA_FOCUS)             the button gained or lost the input focus
//
// An incremental paint draws over what the last paint left: the button keeps its pixels between
// paints and is never cleared before one.

#include <string>

#include "framework/Types.h"
#include "framework/Wnd.h"

class CDC;

// Owner-draw control types, actions and states, with the window system's values.
constexpr UINT ODT_BUTTON = 4;
constexpr UINT ODA_DRAWENTIRE = 0x0001;
constexpr UINT ODA_SELECT = 0x0002;
constexpr UINT ODA_FOCUS = 0x0004;
constexpr UINT ODS_SELECTED = 0x0001;
constexpr UINT ODS_FOCUS = 0x0010;

struct DRAWITEMSTRUCT {
    UINT CtlType = ODT_BUTTON;
    UINT CtlID = 0;
    UINT itemID = 0;
    UINT itemAction = 0;  // ODA_*
    UINT itemState = 0;   // ODS_*
    CWnd* pWndItem = nullptr;
    CDC* pDC = nullptr;  // draws on the button; valid during the call only
    CRect rcItem;        // the button's client rectangle
};

class CButton : public CWnd {
public:
    static const CRuntimeClass runtimeClass;
    const CRuntimeClass* GetRuntimeClass() const override;
    static const MessageMap messageMap;
    const MessageMap* GetMessageMap() const override;

    CButton();
    ~CButton() override;

    // Creates the button as a child of `pParentWnd` (or as a window of its own for null) at
    // `rect` in pixels, with the window style WS_* | BS_* and the control ID `id`.
    BOOL Create(const std::string& text, UINT style, const CRect& rect, CWnd* pParentWnd, UINT id);

    // Override: draws the owner-drawn button. The framework's default draws nothing.
    virtual void DrawItem(DRAWITEMSTRUCT* pDrawItemStruct);
};
