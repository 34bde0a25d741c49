#pragma once
// Window messages and the message that a handler is dispatched with.

#include "framework/Types.h"

constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_DRAWITEM = 0x002B;
constexpr UINT WM_NCDESTROY = 0x0082;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_INITDIALOG = 0x0110;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_LBUTTONDBLCLK = 0x0203;

// Mouse-message key flags.
constexpr UINT MK_LBUTTON = 0x0001;
constexpr UINT MK_SHIFT = 0x0004;
constexpr UINT MK_CONTROL = 0x0008;

// Virtual-key codes of WM_KEYDOWN (letters and digits are their upper-case ASCII codes).
constexpr UINT VK_RETURN = 0x0D;
constexpr UINT VK_ESCAPE = 0x1B;
constexpr UINT VK_SPACE = 0x20;

struct Message {
    UINT message = 0;
    UINT id = 0;     // the command number of WM_COMMAND
    UINT flags = 0;  // MK_* of a mouse message
    CPoint point;    // client coordinates of a mouse message
    UINT key = 0;    // the virtual-key code of WM_KEYDOWN
};
