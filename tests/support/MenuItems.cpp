// Prints the program's menus as its resource table holds them, for tests that work the real
// window with the keyboard: one line per item, "POPUP<tab>ITEM" with "&" before a mnemonic as in
// the table, "POPUP<tab>-" for a separator, in the order the menu shows them.

#include <cstdio>

#include "resources/SfpResources.h"

int main()
{
    for (const MenuTemplate& menu : SfpResources().menus) {
        for (const PopupMenuTemplate& popup : menu.popups) {
            for (const MenuItemTemplate& item : popup.items) {
                std::printf("%s\t%s\n", popup.text, item.text != nullptr ? item.text : "-");
            }
        }
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
