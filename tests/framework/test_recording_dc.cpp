// The recording device context: every call with its arguments and the pen and brush in effect,
// text measured in fixed cells.

#include <gtest/gtest.h>

#include "framework/Brush.h"
#include "framework/Pen.h"
#include "framework/testing/RecordingDC.h"

namespace {

TEST(RecordingDcTest, RecordsCallsWithTheirArgumentsAndTheObjectsInEffect)
{
    // Cells are 6 wide and 13 high, so the five characters of "Row 0" measure 5 * 6 = 30 across.
    CRecordingDC dc(6, 13);
    EXPECT_EQ(dc.GetTextExtentPoint("Row 0"), CSize(30, 13));

    CPen dotted(PS_DOT, 1, RGB(1, 2, 3));
    CBrush yellow(RGB(255, 255, 0));
    // The previous pen is kept so that it can be selected back before the ellipse; the yellow
    // brush stays selected.
    CPen* pOldPen = dc.SelectObject(&dotted);
    dc.SelectObject(&yellow);
    dc.Rectangle(1, 2, 3, 4);
    dc.SelectObject(pOldPen);
    dc.Ellipse(5, 6, 7, 8);
    const CRect area(0, 0, 9, 9);
    dc.FillRect(&area, GetStockBrush(LTGRAY_BRUSH));
    dc.TextOut(4, 5, "Col 1");

    // Three selections and four drawing calls make seven records, and the measurement adds none.
    // Index 2 is the rectangle, after the pen and the brush.
    ASSERT_EQ(dc.Records().size(), 7u);
    const DcRecord& rectangle = dc.Records()[2];
    EXPECT_EQ(ToString(rectangle), "Rectangle(1, 2, 3, 4)");
    EXPECT_EQ(rectangle.penStyle, PS_DOT);
    EXPECT_EQ(rectangle.penColour, RGB(1, 2, 3));
    EXPECT_EQ(rectangle.brushColour, RGB(255, 255, 0));
    const DcRecord ellipse = dc.Calls(DcCall::Ellipse).at(0);
    EXPECT_EQ(ellipse.penStyle, PS_SOLID) << "the pen selected back";
    EXPECT_EQ(ellipse.penColour, RGB(0, 0, 0));
    // The brush appears as its colour in decimal: 192 in all three channels gives 12632256.
    EXPECT_EQ(ToString(dc.Calls(DcCall::FillRect).at(0)),
              "FillRect(0, 0, 9, 9, " + std::to_string(RGB(192, 192, 192)) + ")");
    EXPECT_EQ(ToString(dc.Records().back()), "TextOut(4, 5, \"Col 1\")");
    EXPECT_EQ(dc.DrawingCallCount(), 4) << "selections draw nothing";
    dc.Clear();
    EXPECT_TRUE(dc.Records().empty());
}

}  // namespace
