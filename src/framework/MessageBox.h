#pragma once
// The application message box and the message beep.
//
// Every box gets the application title (string 57344) as its caption, is owned by the main window
// once that exists, and gets the exclamation icon when its type asks for no icon. The text of
// every box is logged to sfp.messagebox as it is shown. The answer is IDOK or IDCANCEL; 0 when no
// box can be shown (there is no Qt application).

#include <functional>
#include <string>

#include "framework/Types.h"

constexpr UINT MB_OK = 0x00000000;
constexpr UINT MB_OKCANCEL = 0x00000001;
constexpr UINT MB_ICONHAND = 0x00000010;
constexpr UINT MB_ICONQUESTION = 0x00000020;
constexpr UINT MB_ICONEXCLAMATION = 0x00000030;
constexpr UINT MB_ICONASTERISK = 0x00000040;
constexpr UINT MB_ICONMASK = 0x000000F0;
constexpr UINT MB_TYPEMASK = 0x0000000F;

int AfxMessageBox(const char* text, UINT type = MB_OK);
int AfxMessageBox(const std::string& text, UINT type = MB_OK);
int AfxMessageBox(UINT stringId, UINT type = MB_OK);
void MessageBeep(UINT type);

// Test seams. A handler answers each box in place of the real one; an empty handler restores the
// real box. Each setter returns the handler it replaced.
struct MessageBoxRecord {
    std::string caption;
    std::string text;
    UINT type = 0;       // buttons and icon, as shown
    bool owned = false;  // owned by the main window
};
using MessageBoxHandler = std::function<int(const MessageBoxRecord&)>;
MessageBoxHandler AfxSetMessageBoxHandler(MessageBoxHandler handler);

using BeepHandler = std::function<void(UINT type)>;
BeepHandler AfxSetBeepHandler(BeepHandler handler);
