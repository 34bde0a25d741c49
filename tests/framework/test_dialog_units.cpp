#include <gtest/gtest.h>

#include "framework/DialogUnits.h"

namespace {

struct UnitCase {
    int units;
    int pixelsX;
    int pixelsY;
};

// x * 6 / 4 and y * 13 / 8, rounded to the nearest with halves away from zero.
TEST(DialogUnits, EachCoordinateRoundsToTheNearestPixel)
{
    const UnitCase cases[] = {
        {0, 0, 0},    {1, 2, 2},       {3, 5, 5},       {4, 6, 7},    {8, 12, 13},  {11, 17, 18},
        {52, 78, 85}, {177, 266, 288}, {173, 260, 281}, {-1, -2, -2}, {-3, -5, -5}, {-11, -17, -18},
    };
    for (const UnitCase& c : cases) {
        EXPECT_EQ(DialogUnitsToPixelsX(c.units), c.pixelsX) << "x = " << c.units;
        EXPECT_EQ(DialogUnitsToPixelsY(c.units), c.pixelsY) << "y = " << c.units;
    }
}

TEST(DialogUnits, RectanglesMapEdgeByEdge)
{
    // The panel dialog and its switch matrix.
    EXPECT_EQ(MapDialogRect(CRect(0, 0, 177, 173)), CRect(0, 0, 266, 281));
    EXPECT_EQ(MapDialogRect(CRect(11, 52, 11 + 155, 52 + 113)), CRect(17, 85, 249, 268));

    // Items that touch in dialog units touch in pixels, whatever the rounding of each size.
    const CRect left = MapDialogRect(CRect(3, 3, 8, 9));
    const CRect right = MapDialogRect(CRect(8, 3, 13, 9));
    EXPECT_EQ(left.right, right.left);
    EXPECT_EQ(left.Width() + right.Width(), MapDialogRect(CRect(3, 3, 13, 9)).Width());
}

TEST(DialogUnits, LargeValuesDoNotOverflow)
{
    EXPECT_EQ(DialogUnitsToPixelsX(1'000'000'000), 1'500'000'000);
    EXPECT_EQ(DialogUnitsToPixelsY(1'000'000'000), 1'625'000'000);
}

}  // namespace
