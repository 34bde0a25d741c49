// The panel palette: fixed colours by index, system colours read at each call, white otherwise.

#include <gtest/gtest.h>

#include "controls/PanelColour.h"
#include "framework/testing/AppPalette.h"

namespace {

TEST(PanelColourTest, EveryIndexGivesItsColour)
{
    // Nine different components, so an index that returned the wrong one of the three system
    // colours would show. The order is face, shadow, highlight, found at indices 7, 2 and 3.
    AfxSetButtonColours(RGB(1, 2, 3), RGB(4, 5, 6), RGB(7, 8, 9));
    const struct {
        int index;
        COLORREF colour;
    } cases[] = {
        {0, RGB(255, 255, 255)}, {1, RGB(0, 0, 0)},       {2, RGB(4, 5, 6)},        {3, RGB(7, 8, 9)},
        {4, RGB(64, 64, 64)},    {5, RGB(128, 128, 128)}, {6, RGB(192, 192, 192)},  {7, RGB(1, 2, 3)},
        {8, RGB(0, 128, 128)},   {9, RGB(255, 255, 255)}, {-1, RGB(255, 255, 255)},
    };
    // Indices 9 and -1 lie just outside the palette on either side and must give white rather than
    // read beyond it.
    for (const auto& c : cases) {
        EXPECT_EQ(GetPanelColour(c.index), c.colour) << "index " << c.index;
    }
    AfxSetButtonColours(RGB(10, 10, 10), RGB(20, 20, 20), RGB(30, 30, 30));
    EXPECT_EQ(GetPanelColour(kPanelShadow), RGB(20, 20, 20)) << "read at the call, not remembered";
    EXPECT_EQ(GetPanelColour(kPanelHighlight), RGB(30, 30, 30));
    EXPECT_EQ(GetPanelColour(kPanelFace), RGB(10, 10, 10));
}

}  // namespace
