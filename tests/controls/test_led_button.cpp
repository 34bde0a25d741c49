// The "Active" lamp: a circle of the control's height centred across it, a raised rim, and the
// lamp's colour inside.

#include <gtest/gtest.h>

#include "controls/LedButton.h"
#include "framework/testing/AppPalette.h"
#include "framework/testing/ImageDC.h"
#include "framework/testing/RecordingDC.h"

namespace {

constexpr COLORREF kFace = RGB(192, 192, 192);
constexpr COLORREF kShadow = RGB(128, 128, 128);
constexpr COLORREF kHighlight = RGB(255, 255, 255);
constexpr COLORREF kBack = RGB(192, 192, 192);
constexpr COLORREF kGreen = RGB(0, 255, 0);
constexpr COLORREF kDarkGrey = RGB(64, 64, 64);

// Calls DrawItem directly, without a window, so the recorded or drawn output depends only on the
// item rectangle, the action, the state and the colours.
void Draw(CLedButton& lamp, CDC& dc, CRect item, UINT action = ODA_DRAWENTIRE, UINT state = 0)
{
    DRAWITEMSTRUCT drawItem;
    drawItem.itemAction = action;
    drawItem.itemState = state;
    drawItem.pDC = &dc;
    drawItem.rcItem = item;
    lamp.DrawItem(&drawItem);
}

class LedButtonTest : public testing::Test {
protected:
    // Fixes the system button colours, so the expected rim and face do not depend on the desktop
    // the test runs on.
    void SetUp() override { AfxSetButtonColours(kFace, kShadow, kHighlight); }
};

TEST_F(LedButtonTest, AWideControlGetsACircleOfItsHeightCentredAcross)
{
    CLedButton lamp(kGreen, kBack);
    CRecordingDC dc;
    // The diameter is the smaller side, 20, and the 4 spare pixels are split, so the circle runs
    // from 2 to 22 across. The lamp is 60 % of 20, which is 12, and so starts 4 pixels inside the
    // bezel on each side.
    Draw(lamp, dc, CRect(0, 0, 24, 20));
    const auto ellipses = dc.Calls(DcCall::Ellipse);
    ASSERT_EQ(ellipses.size(), 2u);
    EXPECT_EQ(ToString(ellipses[0]), "Ellipse(2, 0, 22, 20)") << "the bezel";
    EXPECT_EQ(ellipses[0].penColour, kHighlight);
    EXPECT_EQ(ellipses[0].brushColour, kFace);
    EXPECT_EQ(ToString(ellipses[1]), "Ellipse(6, 4, 18, 16)") << "the lamp, 60 % across";
    EXPECT_EQ(ellipses[1].penColour, kFace);
    EXPECT_EQ(ellipses[1].brushColour, kGreen);
    // r = 10, a = 0.7853975: from the lower left to the upper right, counter-clockwise.
    const auto arcs = dc.Calls(DcCall::Arc);
    ASSERT_EQ(arcs.size(), 1u);
    // The last four numbers are the arc's ends. At 45 degrees both offsets from the centre (12,
    // 10) are about 7.07, which gives (4.93, 17.07) and (19.07, 2.93), cut to (4, 17) and (19, 2).
    EXPECT_EQ(ToString(arcs[0]), "Arc(2, 0, 22, 20, 4, 17, 19, 2)");
    EXPECT_EQ(arcs[0].penColour, kShadow);
    EXPECT_EQ(ToString(dc.Calls(DcCall::FillRect).at(0)),
              "FillRect(0, 0, 24, 20, " + std::to_string(kBack) + ")");

    CRecordingDC tall;
    // Here the width, 10, is the smaller side, and the 6 spare pixels leave 3 above the circle and
    // 3 below it.
    Draw(lamp, tall, CRect(0, 0, 10, 16));
    EXPECT_EQ(ToString(tall.Calls(DcCall::Ellipse).at(0)), "Ellipse(0, 3, 10, 13)")
        << "a tall control centres down";
}

TEST_F(LedButtonTest, EveryNotificationDrawsTheSameWholeLampAndRestoresTheContext)
{
    CLedButton lamp(kGreen, kBack);
    CRecordingDC whole;
    Draw(lamp, whole, CRect(0, 0, 24, 20));
    // Selection and focus must leave no trace: the complete record, pen and brush selections
    // included, has to match that of a plain full draw.
    for (const UINT action : {ODA_SELECT, ODA_FOCUS}) {
        CRecordingDC other;
        Draw(lamp, other, CRect(0, 0, 24, 20), action, ODS_SELECTED | ODS_FOCUS);
        ASSERT_EQ(other.Records().size(), whole.Records().size());
        for (std::size_t i = 0; i < whole.Records().size(); ++i) {
            EXPECT_EQ(ToString(other.Records()[i]), ToString(whole.Records()[i]));
        }
    }
    // Black pen and white brush are what the context had at the start, so DrawItem must select
    // them back before it returns.
    EXPECT_EQ(whole.GetCurrentPenState().GetColour(), RGB(0, 0, 0)) << "the context's pen again";
    EXPECT_EQ(whole.GetCurrentBrushState().GetColour(), RGB(255, 255, 255)) << "and its brush";
}

TEST_F(LedButtonTest, LiveAndNonLiveLampsShowTheirColourInARaisedRim)
{
    for (const COLORREF colour : {kGreen, kDarkGrey}) {
        CLedButton lamp(colour, kBack);
        // The image starts out blue, a colour the lamp does not use, so a corner in kBack proves
        // that the area beside the circle was filled.
        CImageDC dc(24, 20, RGB(0, 0, 255));
        Draw(lamp, dc, CRect(0, 0, 24, 20));
        EXPECT_EQ(dc.GetPixel(12, 10), colour) << "the lamp";
        EXPECT_EQ(dc.GetPixel(0, 0), kBack) << "beside the circle";
        EXPECT_EQ(dc.GetPixel(23, 19), kBack);
        EXPECT_EQ(dc.GetPixel(12, 0), kHighlight) << "the rim at the top";
        EXPECT_EQ(dc.GetPixel(2, 10), kHighlight) << "the rim at the left";
        // The circle's right and bottom limits, 22 and 20, are exclusive, so its last pixels are
        // at x 21 and y 19.
        EXPECT_EQ(dc.GetPixel(12, 19), kShadow) << "the rim at the bottom";
        EXPECT_EQ(dc.GetPixel(21, 10), kShadow) << "the rim at the right";
        EXPECT_EQ(dc.GetPixel(12, 4), kFace) << "the lamp's outline";
        EXPECT_EQ(dc.GetPixel(12, 2), kFace) << "the bezel between rim and lamp";
    }
}

}  // namespace
