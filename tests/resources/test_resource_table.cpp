/*
 * Checks the resource tables that SfpResources() hands out, without opening a window: pictures,
 * dialogs, the menu, strings and the two libraries. Dialogs are looked up through FindDialog, and
 * pictures are parsed by ExpectPicture, while the other tests walk their tables directly. Sizes
 * and pointers are asserted before anything is indexed or dereferenced, so a missing entry ends
 * the check instead of crashing the run. The library test alone changes process state: it sets two
 * environment variables and must clear them before it looks at the default file lists.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "VisaLibraryFiles.h"
#include "core/Installation.h"
#include "framework/Styles.h"
#include "resources/Resource.h"
#include "resources/SfpResources.h"

namespace {

// The first dialog with this ID wins. Null means none has it, so callers assert the result before
// they use it.
const DialogTemplate* FindDialog(UINT id)
{
    for (const DialogTemplate& dialog : SfpResources().dialogs)
        if (dialog.id == id) return &dialog;
    return nullptr;
}

// Checks an XPM picture the way a loader reads it: header, palette, then one row per line.
void ExpectPicture(const char* const* xpm, int width, int height, const std::string& what)
{
    SCOPED_TRACE(what);
    std::istringstream header(xpm[0]);
    int w = 0, h = 0, colours = 0, charsPerPixel = 0;
    header >> w >> h >> colours >> charsPerPixel;
    // The array carries no length of its own, so a wrong size must stop here, before the row loop
    // indexes by it. A fatal assertion returns from this helper only; the calling test goes on to
    // its next picture.
    ASSERT_EQ(w, width);
    ASSERT_EQ(h, height);
    EXPECT_EQ(colours, 16);
    ASSERT_EQ(charsPerPixel, 1);
    std::set<char> palette;
    // Entry 0 is the header, so with 16 colours the palette is entries 1 to 16 and the first row
    // is entry 17. A 24-row picture then ends at entry 40.
    for (int i = 1; i <= colours; ++i) {
        const std::string entry = xpm[i];
        // Four characters are the key and " c ", which the next check cuts out.
        ASSERT_GE(entry.size(), 4u) << entry;
        EXPECT_EQ(entry.substr(1, 3), " c ") << entry;
        EXPECT_TRUE(palette.insert(entry[0]).second) << "colour '" << entry[0] << "' defined twice";
    }
    for (int row = 0; row < height; ++row) {
        const std::string line = xpm[1 + colours + row];
        ASSERT_EQ(static_cast<int>(line.size()), width) << "row " << row;
        for (char pixel : line)
            ASSERT_TRUE(palette.count(pixel)) << "row " << row << " uses undefined colour '" << pixel << "'";
    }
}

TEST(Resources, PicturesHaveTheirSizesAndSixteenColours)
{
    struct Expected {
        UINT id;
        int width, height;
    };
    const Expected bitmaps[] = {{IDB_MAKER_LOGO, 103, 24}, {IDB_PLUGPLAY_LOGO, 77, 41}};
    for (const Expected& expected : bitmaps) {
        const auto& all = SfpResources().bitmaps;
        const auto found =
            std::find_if(all.begin(), all.end(), [&](const auto& b) { return b.id == expected.id; });
        ASSERT_NE(found, all.end()) << "bitmap " << expected.id;
        ExpectPicture(found->xpm, expected.width, expected.height, "bitmap " + std::to_string(expected.id));
    }
    ASSERT_EQ(SfpResources().icons.size(), 1u);
    EXPECT_EQ(SfpResources().icons[0].id, IDR_MAINFRAME);
    ExpectPicture(SfpResources().icons[0].xpm, 32, 32, "the program's icon");
}

TEST(Resources, EveryControlLiesInsideItsDialogAndIdsAreUnique)
{
    for (UINT id : {IDD_ABOUTBOX, IDD_PANEL, IDD_SELECT_INSTRUMENT}) {
        const DialogTemplate* dialog = FindDialog(id);
        ASSERT_NE(dialog, nullptr) << "dialog " << id;
        // A new set for each dialog: two dialogs may use the same control ID, one dialog may not.
        std::set<int> ids;
        for (const DialogItemTemplate& item : dialog->items) {
            SCOPED_TRACE("dialog " + std::to_string(id) + ", control " + std::to_string(item.id));
            EXPECT_GE(item.x, 0);
            EXPECT_GE(item.y, 0);
            // A control may touch the edge: x 10 with cx 50 fits a dialog 60 wide, but cx 51 does
            // not.
            EXPECT_LE(item.x + item.cx, dialog->cx);
            EXPECT_LE(item.y + item.cy, dialog->cy);
            // Several controls may share -1, so it is exempt from uniqueness, though not from the
            // bounds above.
            if (item.id != -1) {
                EXPECT_TRUE(ids.insert(item.id).second) << "ID used twice";
            }
        }
    }
}

TEST(Resources, DialogsHaveTheirFramesAndDefaultButtons)
{
    const DialogTemplate* panel = FindDialog(IDD_PANEL);
    ASSERT_NE(panel, nullptr);
    // Only the masked bits are compared: child and visible must be set, caption and border clear,
    // and other styles are free.
    EXPECT_EQ(panel->style & (WS_CHILD | WS_VISIBLE | WS_CAPTION | WS_BORDER), WS_CHILD | WS_VISIBLE);
    EXPECT_EQ(panel->x, 0);
    EXPECT_EQ(panel->y, 0);

    const DialogTemplate* about = FindDialog(IDD_ABOUTBOX);
    const DialogTemplate* select = FindDialog(IDD_SELECT_INSTRUMENT);
    ASSERT_NE(about, nullptr);
    ASSERT_NE(select, nullptr);
    EXPECT_EQ(about->style & (DS_MODALFRAME | WS_CAPTION | WS_SYSMENU),
              DS_MODALFRAME | WS_CAPTION | WS_SYSMENU);
    // Select Instrument has a title bar but no system menu, so no close box.
    EXPECT_EQ(select->style & (DS_MODALFRAME | WS_CAPTION | WS_SYSMENU), DS_MODALFRAME | WS_CAPTION);
    for (const DialogTemplate* dialog : {about, select}) {
        const auto defaults = std::count_if(dialog->items.begin(), dialog->items.end(), [](const auto& item) {
            // The low four bits hold the button's type as a number, not as flags. An automatic
            // check box is 3, which shares a bit with BS_DEFPUSHBUTTON (1), so the whole value is
            // compared.
            return item.controlClass == ControlClass::Button && (item.style & 0xF) == BS_DEFPUSHBUTTON;
        });
        EXPECT_EQ(defaults, 1) << "dialog " << dialog->id;
    }
}

TEST(Resources, MenuCarriesEachCommandOnceWithWellFormedMnemonics)
{
    ASSERT_EQ(SfpResources().menus.size(), 1u);
    const MenuTemplate& menu = SfpResources().menus[0];
    EXPECT_EQ(menu.id, IDR_MAINMENU);
    std::vector<UINT> commands;
    std::vector<std::string> texts;
    for (const PopupMenuTemplate& popup : menu.popups) {
        texts.push_back(popup.text);
        for (const MenuItemTemplate& item : popup.items) {
            // An item with null text has no command to list, and a std::string cannot be built
            // from null.
            if (item.text == nullptr) continue;
            texts.push_back(item.text);
            commands.push_back(item.command);
        }
    }
    // Sorting both lists makes menu order irrelevant but keeps duplicates, so a command listed
    // twice fails, as a missing or extra one does.
    std::sort(commands.begin(), commands.end());
    std::vector<UINT> expected{ID_SYSTEM_RESET, ID_SYSTEM_SYNC,   ID_SYSTEM_SELFTEST,
                               ID_SYSTEM_EXIT,  ID_HELP_CONTENTS, ID_HELP_ABOUT};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(commands, expected) << "the show-panel command is on no menu";
    for (const std::string& text : texts) EXPECT_LE(std::count(text.begin(), text.end(), '&'), 1) << text;
}

TEST(Resources, StringTableHoldsEachNumberOnce)
{
    std::set<UINT> ids;
    for (const StringResource& string : SfpResources().strings) {
        EXPECT_TRUE(ids.insert(string.id).second) << "string " << string.id << " defined twice";
        EXPECT_NE(string.text, nullptr);
    }
    // Comparing whole sets catches an extra string as well as a missing one.
    EXPECT_EQ(ids, (std::set<UINT>{IDS_SELFTEST_PASSED, IDS_MAIN_PANEL, IDS_TIME_OUT, IDS_INSTRUMENT_ERROR,
                                   IDS_API_FAILURE, IDS_NO_DRIVER, IDS_NO_VISA, IDS_NO_RESOURCE_MANAGER,
                                   IDS_NO_INSTRUMENT, IDS_MAIN_TITLE, IDS_SYNC_PROMPT, AFX_IDS_APP_TITLE}));
}

// The program's two libraries: VISA found by the rule the card's driver follows, so that both load
// one file, and the driver; each variable names the one file to try.
TEST(Resources, TheLibrariesAreTheSystemsVisaAndTheCardsDriver)
{
    // Calls files() anew on each lookup, so the environment at that moment decides the answer. A
    // fatal assertion cannot be used in a lambda that returns a value, so an unknown name records
    // a failure and yields an empty list.
    const auto filesOf = [](const std::string& name) {
        for (const LibraryResource& library : SfpResources().libraries) {
            if (library.name == name) return library.files();
        }
        ADD_FAILURE() << name << " is not in the table";
        return std::vector<std::string>{};
    };
    EXPECT_EQ(SfpResources().libraries.size(), 2u);
    setenv("SFP_VISA_LIBRARY", "/opt/visa/libmyvisa.so", 1);
    setenv("SFP_DRIVER_LIBRARY", "/opt/rack/libdriver.so", 1);
    EXPECT_EQ(filesOf("VISA32.DLL"), std::vector<std::string>{"/opt/visa/libmyvisa.so"});
    EXPECT_EQ(filesOf("kvm4410_32.dll"), std::vector<std::string>{"/opt/rack/libdriver.so"});
    // Both must go before the checks below, which expect the lists used when no variable is set.
    unsetenv("SFP_VISA_LIBRARY");
    unsetenv("SFP_DRIVER_LIBRARY");
    EXPECT_EQ(filesOf("VISA32.DLL"), VisaLibraryFiles(AfxInstalledLibraryFolder()));
    const std::vector<std::string> driver = filesOf("kvm4410_32.dll");
    ASSERT_FALSE(driver.empty());
    EXPECT_EQ(driver.back(), "libkvm4410_32.so") << "last, the loader's search path";
}

}  // namespace
