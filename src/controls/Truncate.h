#pragma once
// Control geometry is computed in double precision and converted to pixels by truncation toward
// zero. The conversion is clamped to int's range (and NaN gives 0) so that it is defined for
// every value, however odd the control's size.

#include <cmath>
#include <limits>

inline int Trunc(double value)
{
    if (std::isnan(value)) {
        return 0;
    }
    constexpr double kLowest = std::numeric_limits<int>::min();
    constexpr double kHighest = std::numeric_limits<int>::max();
    if (value <= kLowest) {
        return std::numeric_limits<int>::min();
    }
    if (value >= kHighest) {
        return std::numeric_limits<int>::max();
    }
    return static_cast<int>(value);
}
