/*
 * Holds the program's strings, menus, dialog templates, bitmaps and icon as constant tables,
 * gathered into one ResourceTable that SfpResources hands out. Entries are tied to the code by the
 * numbers in Resource.h: a string is loaded by its number, and a dialog's controls are attached by
 * theirs. A number changed in one place only would break that link.
 */
#include "resources/SfpResources.h"

#include "core/LibraryFiles.h"
#include "framework/Styles.h"
#include "resources/Pictures.h"
#include "resources/Resource.h"

namespace {

// IDS_INSTRUMENT_ERROR is a printf format: ReportInstrumentEntries passes a long and then a text,
// so %ld and %s must keep their order and types. Its own 28 characters, up to 11 for the code, 255
// for the message and the terminating zero make 295, which just fits the 296 of kErrorTextSize;
// longer wording could cut the message short.
constexpr StringResource kStrings[] = {
    {IDS_SELFTEST_PASSED, "Self Test Passed."},
    {IDS_MAIN_PANEL, "Main Panel"},
    {IDS_TIME_OUT, "Time Out !"},
    {IDS_INSTRUMENT_ERROR, "Instrument reports error: %ld  %s"},
    {IDS_API_FAILURE, "API failure."},
    {IDS_NO_DRIVER, "Could not find the instrument driver dll.  Creating non live panel."},
    {IDS_NO_VISA, "Could not find VISA.DLL.  Creating non live panel."},
    {IDS_NO_RESOURCE_MANAGER, "Open of default RM failed, creating non live panel."},
    {IDS_NO_INSTRUMENT, "Did not find instrument.  Creating non live panel."},
    {IDS_MAIN_TITLE, "KV M4410A"},
    {IDS_SYNC_PROMPT, "Set panel to current card setting"},
    {AFX_IDS_APP_TITLE, "KV M4410 SFP"},
};

constexpr MenuItemTemplate kSystemMenu[] = {
    {"&Reset", ID_SYSTEM_RESET},
    {"Sync", ID_SYSTEM_SYNC},
    {"Self &Test", ID_SYSTEM_SELFTEST},
    {"E&xit", ID_SYSTEM_EXIT},
};

// The entry with null text carries no command; it stands between the two real ones.
constexpr MenuItemTemplate kHelpMenu[] = {
    {"&Help Contents", ID_HELP_CONTENTS},
    {nullptr, 0},
    {"&About...", ID_HELP_ABOUT},
};

constexpr PopupMenuTemplate kMainMenu[] = {
    {"&System", kSystemMenu},
    {"&Help", kHelpMenu},
};

constexpr MenuTemplate kMenus[] = {
    {IDR_MAINMENU, kMainMenu},
};

// Shared by the controls that the code never looks up, so it need not be unique.
constexpr int IDC_STATIC = -1;

// The doubled ampersand shows as a single one, since static text treats a lone one as a shortcut
// mark. The icon item names its picture in the last field.
constexpr DialogItemTemplate kAboutItems[] = {
    {ControlClass::Static, IDC_STATIC, nullptr, SS_ICON, 4, 4, 18, 20, IDR_MAINFRAME},
    {ControlClass::Static, IDC_STATIC, "kvm4410 soft front panel (Win95/NT)", SS_CENTER, 32, 4, 160, 8},
    {ControlClass::Static, IDC_STATIC, "Works with or without the card", SS_CENTER, 32, 16, 160, 8},
    {ControlClass::Button, IDOK, "OK", BS_DEFPUSHBUTTON | WS_GROUP | WS_TABSTOP, 196, 4, 32, 14},
    {ControlClass::Static, IDC_STATIC, "VERSION: A.01.01", SS_CENTER, 4, 36, 224, 8},
    {ControlClass::Static, IDC_STATIC, "VXI Plug && Play Driver revision required: A.01.00 or greater",
     SS_CENTER, 4, 52, 224, 8},
    {ControlClass::Static, IDC_STATIC, "VISA version required: 1.0 or greater", SS_CENTER, 4, 76, 224, 8},
};

// Positions and sizes are in dialog units. The areas nest: the address, from 14 to 110 across and
// 35 to 47 down, lies inside the address bar, from 12 to 164 and 32 to 50, which lies inside the
// body. Move an outer one and the inner ones must follow.
constexpr DialogItemTemplate kPanelItems[] = {
    {ControlClass::Static, IDC_HEADER, nullptr, SS_BLACKFRAME, 4, 0, 168, 28},
    {ControlClass::Static, IDC_BODY, nullptr, SS_BLACKFRAME, 4, 30, 168, 138},
    {ControlClass::Static, IDC_ADDRESS_BAR, nullptr, SS_BLACKFRAME, 12, 32, 152, 18},
    {ControlClass::Static, IDC_MAKER_LOGO, nullptr, SS_BLACKFRAME | WS_TABSTOP, 12, 5, 62, 17},
    {ControlClass::Static, IDC_PLUGPLAY_LOGO, nullptr, SS_BLACKFRAME, 117, 2, 50, 24},
    {ControlClass::Static, IDC_ADDRESS, nullptr, SS_BLACKFRAME, 14, 35, 96, 12},
    {ControlClass::Button, IDC_LAMP, nullptr, BS_OWNERDRAW, 140, 35, 16, 12},
    {ControlClass::Static, IDC_STATIC, "Active", SS_CENTER | WS_GROUP, 115, 37, 24, 8},
    {ControlClass::Button, IDC_MATRIX, "Button0", BS_OWNERDRAW | WS_TABSTOP, 11, 52, 155, 113},
};

// The combo box's height of 60 includes its dropped list, which is why it may reach down to 84
// although the buttons begin at 68.
constexpr DialogItemTemplate kSelectInstrumentItems[] = {
    {ControlClass::ComboBox, IDC_INSTRUMENT_LIST, nullptr, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 24, 24,
     140, 60},
    {ControlClass::Button, IDOK, "OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 28, 68, 50, 14},
    {ControlClass::Button, IDCANCEL, "Cancel", BS_PUSHBUTTON | WS_TABSTOP, 100, 68, 50, 14},
};

constexpr const char* kDialogFont = "MS Sans Serif";

// The panel is a visible child without a caption, and its size also decides the main window's
// through FitMainWindow. Dialog units depend on the font, so another font or point size changes
// both.
constexpr DialogTemplate kDialogs[] = {
    {IDD_ABOUTBOX, DS_MODALFRAME | WS_CAPTION | WS_SYSMENU | DS_SETFONT, 34, 22, 232, 92, "About kvm4410 Sfp",
     kDialogFont, 8, kAboutItems},
    {IDD_PANEL, WS_CHILD | WS_VISIBLE | DS_SETFONT, 0, 0, 177, 173, nullptr, kDialogFont, 8, kPanelItems},
    {IDD_SELECT_INSTRUMENT, DS_MODALFRAME | WS_CAPTION | DS_SETFONT, 30, 40, 186, 92, "Select Instrument",
     kDialogFont, 8, kSelectInstrumentItems},
};

constexpr BitmapResource kBitmaps[] = {
    {IDB_MAKER_LOGO, kMakerLogoXpm},
    {IDB_PLUGPLAY_LOGO, kPlugPlayLogoXpm},
};

constexpr IconResource kIcons[] = {
    {IDR_MAINFRAME, kProgramIconXpm},
};

constexpr ResourceTable kResources{kStrings, kMenus, kDialogs, kBitmaps, kIcons, kProgramLibraries};

}  // namespace

// The reference stays valid for the whole run, because the tables are constants with static
// storage.
const ResourceTable& SfpResources()
{
    return kResources;
}
