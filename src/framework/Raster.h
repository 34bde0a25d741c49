#pragma once
// The device context's software rasteriser: the lines, ellipses and arcs that must cover exactly
// the pixels the original platform covers, drawn pixel by pixel where Qt's own figures differ
// (Qt leaves out a line's ends by its own rule and can miss the last row or column of an
// ellipse's box).

#include <QColor>
#include <QPainter>
#include <QRect>
#include <algorithm>
#include <cstdlib>
#include <optional>

namespace raster {

// The counter-clockwise angle, in degrees, of the radial from the centre through a point.
double RadialAngle(double cx, double cy, double x, double y);

// Paints single pixels, merged into runs along a row or a column.
class PixelRuns {
public:
    explicit PixelRuns(QPainter& painter) : m_painter(painter) {}
    ~PixelRuns() { Flush(); }
    PixelRuns(const PixelRuns&) = delete;
    PixelRuns& operator=(const PixelRuns&) = delete;

    void Add(int x, int y, const QColor& colour);

private:
    void Flush();

    QPainter& m_painter;
    int m_x = 0;
    int m_y = 0;
    int m_length = 0;
    int m_dx = 1;  // 1: the run goes along a row, 0: down a column
    QColor m_colour;
};

// One-pixel lines are drawn pixel by pixel within this range, so that the start point is drawn
// and the end point left out whatever the direction; Qt's own lines leave out one end by its
// own rule.
constexpr int kPixelLineLimit = 1 << 20;

// Visits the pixels of the line from (x0, y0) to (x1, y1), its end point left out, with each
// pixel's index along the line.
template <class Visit>
void ForEachLinePixel(int x0, int y0, int x1, int y1, Visit visit)
{
    const int dx = std::abs(x1 - x0);
    const int dy = -std::abs(y1 - y0);
    const int stepX = x0 < x1 ? 1 : -1;
    const int stepY = y0 < y1 ? 1 : -1;
    int error = dx + dy;
    for (int index = 0; x0 != x1 || y0 != y1; ++index) {
        visit(x0, y0, index);
        const int doubled = 2 * error;
        if (doubled >= dy) {
            error += dy;
            x0 += stepX;
        }
        if (doubled <= dx) {
            error += dx;
            y0 += stepY;
        }
    }
}

// The pixels of the ellipse inscribed in [left, right) x [top, bottom): a pixel belongs to it when
// its centre lies inside, and to its outline when it also has a pixel outside within the pen's
// width across or down.
class EllipsePixels {
public:
    EllipsePixels(int left, int top, int right, int bottom);

    bool Inside(int x, int y) const;
    bool OnOutline(int x, int y, int penWidth) const;

    // The counter-clockwise angle, in degrees from 0 to 360, of the radial through a pixel's centre.
    double Angle(int x, int y) const { return Normalised(RadialAngle(m_cx, m_cy, x + 0.5, y + 0.5)); }

    static double Normalised(double degrees);

    // Paints the part of the box within `visible` row by row, in runs of one colour; `colourOf`
    // gives a pixel's colour or none.
    template <class ColourOf>
    void Paint(QPainter& painter, const QRect& visible, ColourOf colourOf) const
    {
        const int left = std::max(m_left, visible.left());
        const int right = std::min(m_right, visible.right() + 1);
        const int bottom = std::min(m_bottom, visible.bottom() + 1);
        for (int y = std::max(m_top, visible.top()); y < bottom; ++y) {
            int runStart = left;
            std::optional<QColor> runColour;
            for (int x = left; x <= right; ++x) {
                const std::optional<QColor> colour = x < right ? colourOf(x, y) : std::nullopt;
                if (colour != runColour) {
                    if (runColour) {
                        painter.fillRect(QRect(runStart, y, x - runStart, 1), *runColour);
                    }
                    runStart = x;
                    runColour = colour;
                }
            }
        }
    }

private:
    int m_left, m_top, m_right, m_bottom;
    double m_cx, m_cy, m_a, m_b;
};

}  // namespace raster
