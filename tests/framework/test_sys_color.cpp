// The system colours of three-dimensional controls follow the application palette at each call.

#include <gtest/gtest.h>

#include "framework/SysColor.h"
#include "framework/testing/AppPalette.h"

namespace {

TEST(SysColorTest, ReadsTheApplicationPaletteAtEachCall)
{
    // Nine different channel values make a mix-up of colours or of channels show up.
    AfxSetButtonColours(RGB(10, 20, 30), RGB(40, 50, 60), RGB(70, 80, 90));
    EXPECT_EQ(GetSysColor(COLOR_BTNFACE), RGB(10, 20, 30));
    EXPECT_EQ(GetSysColor(COLOR_BTNSHADOW), RGB(40, 50, 60));
    EXPECT_EQ(GetSysColor(COLOR_BTNHIGHLIGHT), RGB(70, 80, 90));

    // A second set shows that the answers are not kept from the first. These greys stay in effect
    // after the test, as nothing resets them.
    AfxSetButtonColours(RGB(192, 192, 192), RGB(128, 128, 128), RGB(255, 255, 255));
    EXPECT_EQ(GetSysColor(COLOR_BTNFACE), RGB(192, 192, 192));
    EXPECT_EQ(GetSysColor(COLOR_BTNSHADOW), RGB(128, 128, 128));
    EXPECT_EQ(GetSysColor(COLOR_BTNHIGHLIGHT), RGB(255, 255, 255));

    EXPECT_EQ(GetSysColor(1), RGB(0, 0, 0)) << "an index without a colour";
}

}  // namespace
