/*
 * Decides which pixels an ellipse covers and merges single pixels into filled rectangles.
 * PixelRuns holds one pending run, painted when a pixel does not extend it or when the object is
 * destroyed, so the painter must still be usable then.
 */
#include "framework/Raster.h"

#include <cmath>
#include <numbers>

namespace raster {

double RadialAngle(double cx, double cy, double x, double y)
{
    // Screen y grows downwards, hence the minus sign: a point straight above the centre gives 90.
    return std::atan2(-(y - cy), x - cx) * 180.0 / std::numbers::pi;
}

void PixelRuns::Add(int x, int y, const QColor& colour)
{
    if (m_length > 0 && colour == m_colour) {
        if (y == m_y && x == m_x + m_length && m_dx == 1) {
            ++m_length;
            return;
        }
        if (x == m_x && y == m_y + m_length && m_dx == 0) {
            ++m_length;
            return;
        }
        // A new run counts as a row, so a pixel to its right was taken above; one below turns it
        // into a column here: (5, 5) then (5, 6) gives m_dx 0 and length 2.
        if (m_length == 1 && (y == m_y || x == m_x) && (x == m_x + 1 || y == m_y + 1)) {
            m_dx = x == m_x + 1 ? 1 : 0;
            ++m_length;
            return;
        }
    }
    Flush();
    m_x = x;
    m_y = y;
    m_length = 1;
    m_dx = 1;
    m_colour = colour;
}

void PixelRuns::Flush()
{
    if (m_length > 0) {
        m_painter.fillRect(m_dx == 1 ? QRect(m_x, m_y, m_length, 1) : QRect(m_x, m_y, 1, m_length), m_colour);
    }
    m_length = 0;
}

EllipsePixels::EllipsePixels(int left, int top, int right, int bottom)
    : m_left(left),
      m_top(top),
      m_right(right),
      m_bottom(bottom),
      m_cx((double(left) + right) / 2.0),
      m_cy((double(top) + bottom) / 2.0),
      m_a((double(right) - left) / 2.0),
      m_b((double(bottom) - top) / 2.0)
{
}

bool EllipsePixels::Inside(int x, int y) const
{
    // No pixel passes this test for an empty box, so the divisions below never meet a zero
    // half-width or half-height.
    if (x < m_left || x >= m_right || y < m_top || y >= m_bottom) {
        return false;
    }
    const double dx = (x + 0.5 - m_cx) / m_a;
    const double dy = (y + 0.5 - m_cy) / m_b;
    return dx * dx + dy * dy <= 1.0;
}

bool EllipsePixels::OnOutline(int x, int y, int penWidth) const
{
    if (!Inside(x, y)) {
        return false;
    }
    for (int k = 1; k <= penWidth; ++k) {
        if (!Inside(x - k, y) || !Inside(x + k, y) || !Inside(x, y - k) || !Inside(x, y + k)) {
            return true;
        }
    }
    return false;
}

double EllipsePixels::Normalised(double degrees)
{
    // fmod keeps the sign of its argument: -90 stays -90 and becomes 270 below, while 450 gives
    // 90.
    const double angle = std::fmod(degrees, 360.0);
    return angle < 0.0 ? angle + 360.0 : angle;
}

}  // namespace raster
