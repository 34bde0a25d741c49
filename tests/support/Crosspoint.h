#pragma once
// Where a click on a crosspoint lands: its centre in the matrix as it was last painted.

#include "controls/SwitchMatrix.h"
#include "framework/Types.h"

inline CPoint CrosspointCentre(const CSwitchMatrix& matrix, int row, int column)
{
    const double x = matrix.m_gridLeft + matrix.m_columnGap + matrix.m_radius +
                     column * (matrix.m_columnGap + 2 * matrix.m_radius);
    const double y =
        matrix.m_gridTop + matrix.m_rowGap + matrix.m_radius + row * (matrix.m_rowGap + 2 * matrix.m_radius);
    return {static_cast<int>(x), static_cast<int>(y)};
}
