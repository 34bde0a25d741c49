// The bitmap control: the bitmap whole and unscaled at the top-left corner, nothing for a
// bitmap that is not there.

#include <gtest/gtest.h>

#include "controls/BitmapStatic.h"
#include "framework/Bitmap.h"
#include "framework/FrameWnd.h"
#include "framework/Styles.h"
#include "framework/WinApp.h"
#include "framework/testing/Capture.h"
#include "framework/testing/Input.h"
#include "resources/Resource.h"
#include "resources/SfpResources.h"

namespace {

constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);

// XPM: the first string gives 3 columns, 2 rows, 2 colours and 1 character per pixel. The top row
// is red, blue, red and the bottom row is all blue.
const char* const kPictureXpm[] = {
    "3 2 2 1", "r c #FF0000", "b c #0000FF", "rbr", "bbb",
};
// The same picture with red and blue exchanged, so each pixel the repaint test looks at changes
// when the control changes bitmap.
const char* const kOtherPictureXpm[] = {
    "3 2 2 1", "r c #FF0000", "b c #0000FF", "brb", "rrr",
};
// The only ids the test application knows; 999 is left out for the test of a missing bitmap.
constexpr BitmapResource kBitmaps[] = {{104, kPictureXpm}, {105, kOtherPictureXpm}};
constexpr ResourceTable kResources{{}, {}, {}, kBitmaps, {}};

// Gives each test an application with the two small pictures and a visible frame to hold the
// controls. The application is declared first, so it exists before the frame and is destroyed
// after it.
class BitmapStaticTest : public testing::Test {
protected:
    void SetUp() override
    {
        // A green that occurs in neither picture, so an unpainted pixel cannot be mistaken for
        // part of a bitmap. It is set before the window is created.
        m_app.SetDialogBkColor(RGB(0, 128, 0));
        ASSERT_TRUE(m_frame.Create("Logos", WS_CAPTION | WS_VISIBLE, CRect(0, 0, 200, 100)));
        ProcessEvents();
    }

    CWinApp m_app{kResources};
    CFrameWnd m_frame;
};

TEST_F(BitmapStaticTest, PaintsTheBitmapAtTheCornerAndLeavesTheRest)
{
    CBitmapStatic logo(104);
    // The control is 10 by 5 pixels and the picture 3 by 2, so (3, 0) is the first pixel to the
    // right of the picture and (9, 4) the control's last one.
    ASSERT_TRUE(logo.Create("", WS_VISIBLE | SS_BLACKFRAME, CRect(5, 5, 15, 10), &m_frame, 1002));
    logo.UpdateWindow();
    const CapturedImage image = CaptureClient(logo);
    EXPECT_EQ(image.Pixel(0, 0), kRed);
    EXPECT_EQ(image.Pixel(1, 0), kBlue);
    EXPECT_EQ(image.Pixel(2, 0), kRed);
    EXPECT_EQ(image.Pixel(2, 1), kBlue);
    const COLORREF outside = image.Pixel(3, 0);
    EXPECT_NE(outside, kRed);
    EXPECT_NE(outside, kBlue);
    EXPECT_EQ(image.Pixel(9, 4), outside) << "what lies outside the bitmap is not painted";
}

TEST_F(BitmapStaticTest, AControlSmallerThanTheBitmapShowsItsPart)
{
    CBitmapStatic logo(104);
    // From 5 to 7 across and 5 to 6 down leaves 2 by 1 pixels, which must be the first two of the
    // picture's top row.
    ASSERT_TRUE(logo.Create("", WS_VISIBLE | SS_BLACKFRAME, CRect(5, 5, 7, 6), &m_frame, 1002));
    logo.UpdateWindow();
    const CapturedImage image = CaptureClient(logo);
    ASSERT_EQ(image.width, 2);
    EXPECT_EQ(image.Pixel(0, 0), kRed);
    EXPECT_EQ(image.Pixel(1, 0), kBlue);
}

TEST_F(BitmapStaticTest, ARepaintShowsTheBitmapTheControlNamesNow)
{
    CBitmapStatic logo(104);
    ASSERT_TRUE(logo.Create("", WS_VISIBLE | SS_BLACKFRAME, CRect(5, 5, 15, 10), &m_frame, 1002));
    logo.UpdateWindow();
    ASSERT_EQ(CaptureClient(logo).Pixel(0, 0), kRed);
    // Goes to the other bitmap, back and over again, so a control that held on to an earlier
    // picture would fail at one of the steps.
    const struct {
        int id;
        COLORREF corner;
        COLORREF below;
    } steps[] = {{105, kBlue, kRed}, {104, kRed, kBlue}, {105, kBlue, kRed}};
    for (const auto& step : steps) {
        logo.m_bitmapId = step.id;
        // The test follows the new id with an invalidation, so that UpdateWindow has something to
        // paint.
        logo.Invalidate(TRUE);
        logo.UpdateWindow();
        const CapturedImage image = CaptureClient(logo);
        EXPECT_EQ(image.Pixel(0, 0), step.corner) << step.id;
        EXPECT_EQ(image.Pixel(0, 1), step.below) << step.id;
    }
}

TEST_F(BitmapStaticTest, AMissingBitmapPaintsNothing)
{
    CBitmapStatic reference(104);
    CBitmapStatic missing(999);
    ASSERT_TRUE(reference.Create("", WS_VISIBLE | SS_BLACKFRAME, CRect(5, 5, 15, 10), &m_frame, 1001));
    ASSERT_TRUE(missing.Create("", WS_VISIBLE | SS_BLACKFRAME, CRect(20, 5, 30, 10), &m_frame, 1002));
    reference.UpdateWindow();
    missing.UpdateWindow();
    // Pixel (5, 3) lies outside the 3 by 2 picture, so the reference control yields the plain
    // background as it really appears, without the test assuming its colour.
    const COLORREF background = CaptureClient(reference).Pixel(5, 3);
    const CapturedImage image = CaptureClient(missing);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            EXPECT_EQ(image.Pixel(x, y), background) << x << ", " << y;
        }
    }
}

TEST(ProgramBitmapsTest, TheTwoLogosLoadAtTheirSizes)
{
    // LoadBitmap is given only an id, so the application holding the program's own resource table
    // is built first. This test does without the fixture, whose table has just the two small
    // pictures.
    CWinApp app(SfpResources());
    const struct {
        UINT id;
        int width;
        int height;
    } logos[] = {{IDB_MAKER_LOGO, 103, 24}, {IDB_PLUGPLAY_LOGO, 77, 41}};
    for (const auto& logo : logos) {
        CBitmap bitmap;
        ASSERT_TRUE(bitmap.LoadBitmap(logo.id)) << logo.id;
        BITMAP header;
        ASSERT_NE(bitmap.GetBitmap(&header), 0);
        EXPECT_EQ(header.bmWidth, logo.width) << logo.id;
        EXPECT_EQ(header.bmHeight, logo.height) << logo.id;
    }
}

}  // namespace
