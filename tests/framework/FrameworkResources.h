#pragma once
// A small resource table for the framework's own tests: the application title, one string and a
// menu laid out as the program's.

#include "framework/Resources.h"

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
    static const ResourceTable table{strings, menus, {}, {}, {}};
    return table;
}
