/*
 * One switch maps each index straight to a COLORREF and keeps no state between calls.
 */
#include "controls/PanelColour.h"

#include "framework/SysColor.h"

COLORREF GetPanelColour(int index)
{
    switch (index) {
        case kPanelWhite:
            return RGB(255, 255, 255);
        case kPanelBlack:
            return RGB(0, 0, 0);
        case kPanelShadow:
            // Follows the user's colour scheme, so the result can change between calls, unlike the
            // fixed RGB cases.
            return GetSysColor(COLOR_BTNSHADOW);
        case kPanelHighlight:
            return GetSysColor(COLOR_BTNHIGHLIGHT);
        case kPanelDarkGrey:
            return RGB(64, 64, 64);
        case kPanelGrey:
            return RGB(128, 128, 128);
        case kPanelLightGrey:
            return RGB(192, 192, 192);
        case kPanelFace:
            return GetSysColor(COLOR_BTNFACE);
        case kPanelTeal:
            return RGB(0, 128, 128);
        // Takes negative indices and those from 9 up.
        default:
            return RGB(255, 255, 255);
    }
}
