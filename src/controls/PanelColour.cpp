#include "controls/PanelColour.h"

#include "framework/SysColor.h"

COLORREF GetPanelColour(int index)
{
    switch (index) {
        case 0:
            return RGB(255, 255, 255);
        case 1:
            return RGB(0, 0, 0);
        case 2:
            return GetSysColor(COLOR_BTNSHADOW);
        case 3:
            return GetSysColor(COLOR_BTNHIGHLIGHT);
        case 4:
            return RGB(64, 64, 64);
        case 5:
            return RGB(128, 128, 128);
        case 6:
            return RGB(192, 192, 192);
        case 7:
            return GetSysColor(COLOR_BTNFACE);
        case 8:
            return RGB(0, 128, 128);
        default:
            return RGB(255, 255, 255);
    }
}
