/*
 * Lets one style word carry WS_ bits in its high half and DS_, SS_, BS_ or CBS_ values in its low
 * half.
 */
#pragma once
// Window, dialog and control styles, with the window system's values.

#include "framework/Types.h"

constexpr UINT WS_OVERLAPPED = 0x00000000;
constexpr UINT WS_CHILD = 0x40000000;
constexpr UINT WS_VISIBLE = 0x10000000;
// Includes the WS_BORDER bit, so a test for a caption must compare both bits.
constexpr UINT WS_CAPTION = 0x00C00000;
constexpr UINT WS_BORDER = 0x00800000;
constexpr UINT WS_VSCROLL = 0x00200000;
constexpr UINT WS_SYSMENU = 0x00080000;
constexpr UINT WS_THICKFRAME = 0x00040000;
constexpr UINT WS_MINIMIZEBOX = 0x00020000;
constexpr UINT WS_MAXIMIZEBOX = 0x00010000;
// Shares its bit with WS_MINIMIZEBOX, as WS_TABSTOP does with WS_MAXIMIZEBOX; the kind of window
// decides the meaning.
constexpr UINT WS_GROUP = 0x00020000;
constexpr UINT WS_TABSTOP = 0x00010000;
constexpr UINT WS_EX_CLIENTEDGE = 0x00000200;

constexpr UINT DS_SETFONT = 0x0040;
constexpr UINT DS_MODALFRAME = 0x0080;

constexpr UINT SS_LEFT = 0x0000;
constexpr UINT SS_CENTER = 0x0001;
// A number, not a flag: it contains the SS_CENTER bit.
constexpr UINT SS_ICON = 0x0003;
constexpr UINT SS_BLACKFRAME = 0x0007;

constexpr UINT BS_PUSHBUTTON = 0x0000;
constexpr UINT BS_DEFPUSHBUTTON = 0x0001;
constexpr UINT BS_OWNERDRAW = 0x000B;

constexpr UINT CBS_DROPDOWNLIST = 0x0003;

// Dialog and message-box results, and the OK and Cancel commands.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
