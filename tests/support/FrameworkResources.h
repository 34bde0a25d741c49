#pragma once
// A small resource table for the framework's own tests, with names and numbers of its own, none
// of the program's: the application title, one string, a menu of two popups (one item without a
// mnemonic, a separator), an empty child dialog and an empty modal dialog.

#include "framework/Resources.h"
#include "framework/Styles.h"

namespace framework_test {

constexpr const char* kTitle = "Framework Test";
constexpr UINT kGreeting = 5;  // a string
constexpr UINT kMenu = 300;
constexpr UINT kChildDialog = 200;
constexpr UINT kModalDialog = 201;
// Menu commands, and one that is on no menu.
constexpr UINT ID_FILE_NEW = 40001;
constexpr UINT ID_FILE_REVERT = 40002;  // no mnemonic
constexpr UINT ID_FILE_QUIT = 40003;
constexpr UINT ID_HELP_INDEX = 40010;
constexpr UINT ID_HELP_CREDITS = 40011;
constexpr UINT ID_NOT_ON_MENU = 40020;

}  // namespace framework_test

inline const ResourceTable& FrameworkTestResources()
{
    using namespace framework_test;
    static constexpr StringResource strings[] = {
        {kGreeting, "Hello from the table"},
        {AFX_IDS_APP_TITLE, kTitle},
    };
    static constexpr MenuItemTemplate fileItems[] = {
        {"&New", ID_FILE_NEW},
        {"Revert", ID_FILE_REVERT},
        {"&Quit", ID_FILE_QUIT},
    };
    static constexpr MenuItemTemplate helpItems[] = {
        {"&Index", ID_HELP_INDEX},
        {nullptr, 0},
        {"&Credits...", ID_HELP_CREDITS},
    };
    static constexpr PopupMenuTemplate popups[] = {
        {"&File", fileItems},
        {"&Help", helpItems},
    };
    static constexpr MenuTemplate menus[] = {{kMenu, popups}};
    static constexpr DialogTemplate dialogs[] = {
        {kChildDialog, WS_CHILD | WS_VISIBLE, 0, 0, 60, 40, nullptr, "MS Sans Serif", 8, {}},
        {kModalDialog,
         DS_MODALFRAME | WS_CAPTION | WS_SYSMENU,
         10,
         10,
         60,
         40,
         "Modal",
         "MS Sans Serif",
         8,
         {}},
    };
    static const ResourceTable table{strings, menus, dialogs, {}, {}};
    return table;
}
