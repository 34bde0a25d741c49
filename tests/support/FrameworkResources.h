#pragma once
// A small resource table for the framework's own tests: the application title, one string, a
// menu laid out as the program's, an empty child dialog and an empty modal dialog.

#include "framework/Resources.h"
#include "framework/Styles.h"

inline const ResourceTable& FrameworkTestResources()
{
    static constexpr StringResource strings[] = {
        {7, "Main Panel"},
        {57344, "KV M4410 SFP"},
    };
    static constexpr MenuItemTemplate systemItems[] = {
        {"&Reset", 32774},
        {"Sync", 32772},
        {"Self &Test", 32771},
        {"E&xit", 32773},
    };
    static constexpr MenuItemTemplate helpItems[] = {
        {"&Help Contents", 32775},
        {nullptr, 0},
        {"&About...", 32776},
    };
    static constexpr PopupMenuTemplate popups[] = {
        {"&System", systemItems},
        {"&Help", helpItems},
    };
    static constexpr MenuTemplate menus[] = {{102, popups}};
    static constexpr DialogTemplate dialogs[] = {
        {200, WS_CHILD | WS_VISIBLE, 0, 0, 60, 40, nullptr, "MS Sans Serif", 8, {}},
        {201, DS_MODALFRAME | WS_CAPTION | WS_SYSMENU, 10, 10, 60, 40, "Modal", "MS Sans Serif", 8, {}},
    };
    static const ResourceTable table{strings, menus, dialogs, {}, {}};
    return table;
}
