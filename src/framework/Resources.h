#pragma once
// The program's resources, referred to by number as on the original platform. The system supplies
// one ResourceTable (src/resources) to its application object; the framework looks things up in
// the current application's table.

#include <span>
#include <string>
#include <vector>

#include "core/Library.h"
#include "framework/Types.h"

struct StringResource {
    UINT id;
    const char* text;
};

struct MenuItemTemplate {
    const char* text;  // null for a separator; "&" marks the mnemonic
    UINT command;
};

struct PopupMenuTemplate {
    const char* text;
    std::span<const MenuItemTemplate> items;
};

struct MenuTemplate {
    UINT id;
    std::span<const PopupMenuTemplate> popups;
};

enum class ControlClass { Static, Button, ComboBox };

// Positions and sizes in dialog units.
struct DialogItemTemplate {
    ControlClass controlClass;
    int id;  // -1 for a control without an ID
    const char* text;
    UINT style;  // WS_* | SS_*, BS_* or CBS_*
    int x, y, cx, cy;
    UINT imageId = 0;  // the icon of an SS_ICON static
};

struct DialogTemplate {
    UINT id;
    UINT style;  // WS_* | DS_*
    int x, y, cx, cy;
    const char* caption;
    const char* fontName;
    int pointSize;
    std::span<const DialogItemTemplate> items;  // in tab order
};

// Pictures are XPM images (width, height and colours in their header).
struct BitmapResource {
    UINT id;
    const char* const* xpm;
};

struct IconResource {
    UINT id;
    const char* const* xpm;
};

struct ResourceTable {
    std::span<const StringResource> strings;
    std::span<const MenuTemplate> menus;
    std::span<const DialogTemplate> dialogs;
    std::span<const BitmapResource> bitmaps;
    std::span<const IconResource> icons;
    std::span<const LibraryResource> libraries = {};  // none: every name goes to the loader as it is
};

// Look-ups in the current application's table; null when there is no such resource.
const char* AfxFindString(UINT id);
const MenuTemplate* AfxFindMenu(UINT id);
const DialogTemplate* AfxFindDialog(UINT id);
const BitmapResource* AfxFindBitmap(UINT id);
const IconResource* AfxFindIcon(UINT id);

// The text of a string resource; empty when there is none.
std::string AfxLoadString(UINT id);

// String 57344: the application title, caption of every message box.
constexpr UINT AFX_IDS_APP_TITLE = 57344;
