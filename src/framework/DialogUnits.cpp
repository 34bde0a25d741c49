/*
 * Converts dialog-template coordinates to pixels in integer arithmetic; the rectangle mapping
 * passes its edges through the same two axis conversions.
 */
#include "framework/DialogUnits.h"

#include <cstdint>

namespace {

// value * numerator / denominator, rounded to the nearest, halves away from zero.
int MulDiv(int value, int numerator, int denominator)
{
    const std::int64_t product = static_cast<std::int64_t>(value) * numerator;
    // Half the divisor moves away from zero before truncation: x = 7 gives (42 + 2) / 4 = 11, x =
    // -7 gives -11.
    const std::int64_t half = denominator / 2;
    return static_cast<int>(product >= 0 ? (product + half) / denominator : (product - half) / denominator);
}

}  // namespace

int DialogUnitsToPixelsX(int x)
{
    return MulDiv(x, kDialogBaseUnitX, 4);
}

int DialogUnitsToPixelsY(int y)
{
    return MulDiv(y, kDialogBaseUnitY, 8);
}

CRect MapDialogRect(const CRect& rect)
{
    return {DialogUnitsToPixelsX(rect.left), DialogUnitsToPixelsY(rect.top), DialogUnitsToPixelsX(rect.right),
            DialogUnitsToPixelsY(rect.bottom)};
}
