// The yardstick of the click benchmark: the switch matrix's picture as a plain Qt widget would
// draw it, the whole picture at every paint, and a click that makes the panel's driver call on
// the same card. A window of the matrix's size that shows the panel's default labels and its
// relays in their groups' colours; a release on a crosspoint toggles its relay through the card's
// driver (kvm4410_routClos or kvm4410_routOpen), loaded as the panel loads it, and repaints.

#include <dlfcn.h>

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/RelayGroups.h"
#include "kvm4410.h"

namespace {

// Rows and columns share this one count. The label and colour tables and the 00:33 query are
// written out for four lines, so a change to kMatrixLines must be carried into them.
constexpr int kLines = kMatrixLines;
// The panel's matrix control: 155 x 113 dialog units.
constexpr int kWidth = 232;
constexpr int kHeight = 184;
constexpr int kFrame = 4;
const char* const kColumnLabels[kLines] = {"Col 0", "Col 1", "Col 2", "Col 3"};
const char* const kRowLabels[kLines] = {"Row 0", "Row 1", "Row 2", "Row 3"};
const QColor kGroupColours[kLines + 1] = {Qt::black, QColor(255, 255, 0), QColor(0, 255, 255),
                                          QColor(255, 0, 255), QColor(0, 255, 0)};

struct Driver {
    Kvm4410InitFn init = nullptr;
    Kvm4410ChannelFn routClos = nullptr;
    Kvm4410ChannelFn routOpen = nullptr;
    Kvm4410ListQueryFn routClosListQuery = nullptr;

    bool Load()
    {
        const char* file = std::getenv("SFP_DRIVER_LIBRARY");
        // The handle is not closed, because the function pointers below are valid only while the
        // library stays loaded.
        void* library = dlopen(file != nullptr ? file : "libkvm4410_32.so", RTLD_NOW);
        if (library == nullptr) {
            return false;
        }
        init = reinterpret_cast<Kvm4410InitFn>(dlsym(library, "kvm4410_init"));
        routClos = reinterpret_cast<Kvm4410ChannelFn>(dlsym(library, "kvm4410_routClos"));
        routOpen = reinterpret_cast<Kvm4410ChannelFn>(dlsym(library, "kvm4410_routOpen"));
        routClosListQuery = reinterpret_cast<Kvm4410ListQueryFn>(dlsym(library, "kvm4410_routClosList_Q"));
        return init != nullptr && routClos != nullptr && routOpen != nullptr && routClosListQuery != nullptr;
    }
};

// m_closed is the widget's own copy of the relay states: read from the driver in the constructor,
// then changed only by clicks that the driver accepted. The geometry is worked out at each paint,
// and the mouse handler uses what the last paint left.
class PlainMatrix : public QWidget {
public:
    PlainMatrix(const Driver& driver, ViSession vi) : m_driver(driver), m_vi(vi)
    {
        // The panel's dialog font: 8 points of the default sans-serif.
        QFont font(QStringLiteral("Sans Serif"));
        font.setPixelSize(11);
        setFont(font);
        setFixedSize(kWidth, kHeight);
        char states[256] = {};
        if (m_driver.routClosListQuery(m_vi, "00:33", states) >= VI_SUCCESS) {
            for (int i = 0; i < kLines * kLines; ++i) {
                // States are taken from the even offsets, row by row: row 1, column 2 is i = 6 and
                // comes from states[12]. The buffer starts zeroed, so places the answer does not
                // fill read as open, and a failed query leaves the whole matrix open.
                m_closed[i / kLines][i % kLines] = states[2 * i] == '1' ? 1 : 0;
            }
        }
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QFontMetrics metrics = fontMetrics();
        painter.fillRect(rect(), QColor(192, 192, 192));
        // A sunken frame in the button shadow and highlight colours.
        QPen shadow(palette().color(QPalette::Active, QPalette::Dark), kFrame);
        QPen highlight(palette().color(QPalette::Active, QPalette::Light), kFrame);
        painter.setPen(shadow);
        painter.drawLine(0, kHeight, 0, 0);
        painter.drawLine(0, 0, kWidth, 0);
        painter.setPen(highlight);
        painter.drawLine(kWidth, 0, kWidth, kHeight);
        painter.drawLine(kWidth, kHeight, 0, kHeight);

        int widest = 0;
        for (const char* label : kRowLabels) {
            widest = std::max(widest, metrics.horizontalAdvance(QString::fromLatin1(label)));
        }
        // This must come before any use of a centre or pitch: the left edge depends on the widest
        // row label.
        Layout(widest);
        painter.setPen(Qt::black);
        for (int c = 0; c < kLines; ++c) {
            const QString text = QString::fromLatin1(kColumnLabels[c]);
            const int lines = c % 2 == 0 ? 2 : 1;
            const int x = static_cast<int>(ColumnCentre(c) - metrics.horizontalAdvance(text) / 2);
            const int y = static_cast<int>(m_top - 5 - lines * metrics.height());
            painter.drawText(x, y + metrics.ascent(), text);
        }
        for (int r = 0; r < kLines; ++r) {
            const int y = static_cast<int>(RowCentre(r) - metrics.height() / 2);
            painter.drawText(static_cast<int>(kFrame + 0.025 * kWidth), y + metrics.ascent(),
                             QString::fromLatin1(kRowLabels[r]));
        }

        int rowGroup[kLines] = {};
        int columnGroup[kLines] = {};
        NumberGroups(m_closed, rowGroup, columnGroup);
        const int left = static_cast<int>(m_left);
        const int right = static_cast<int>(m_left + kLines * ColumnPitch());
        const int top = static_cast<int>(m_top);
        const int bottom = static_cast<int>(m_top + kLines * RowPitch());
        QPen dotted(Qt::black, 1, Qt::DotLine);
        // Higher groups are painted later and cover lower ones where lines cross; the thin dotted
        // lines of group 0 lie beneath them all.
        for (int g = 0; g <= kLines; ++g) {
            painter.setPen(g == 0 ? dotted : QPen(Qt::black));
            painter.setBrush(kGroupColours[g]);
            for (int r = 0; r < kLines; ++r) {
                if (rowGroup[r] == g) {
                    const int f = g != 0 ? 1 : 0;
                    const int y = static_cast<int>(RowCentre(r));
                    // With a one-pixel pen drawRect covers one pixel more than the size given,
                    // hence the -1 terms. A grouped row centred at y = 72 covers 70 to 73, with
                    // two coloured pixels inside the outline; at f = 0 only the outline remains.
                    painter.drawRect(left, y - f - 1, right - left - 1, 2 * f + 1);
                }
            }
            for (int c = 0; c < kLines; ++c) {
                if (columnGroup[c] == g) {
                    const int f = g != 0 ? 1 : 0;
                    const int x = static_cast<int>(ColumnCentre(c));
                    painter.drawRect(x - f - 1, top, 2 * f + 1, bottom - top - 1);
                }
            }
        }
        painter.setPen(Qt::black);
        for (int r = 0; r < kLines; ++r) {
            for (int c = 0; c < kLines; ++c) {
                if (m_closed[r][c] != 0) {
                    painter.setBrush(kGroupColours[rowGroup[r]]);
                    const int x = static_cast<int>(ColumnCentre(c) - m_radius);
                    const int y = static_cast<int>(RowCentre(r) - m_radius);
                    const int side = static_cast<int>(2 * m_radius);
                    painter.drawEllipse(x, y, side - 1, side - 1);
                }
            }
        }
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        const QPointF point = event->position();
        // Rows accept 1.5 radii and columns one, so the sensitive area is a rectangle taller than
        // the circle: about 7.9 pixels up or down and 5.3 to either side.
        const int r = Hit(point.y() - RowCentre(0), RowPitch(), 1.5 * m_radius);
        const int c = Hit(point.x() - ColumnCentre(0), ColumnPitch(), m_radius);
        if (r < 0 || c < 0) {
            return;
        }
        const int closing = m_closed[r][c] == 0 ? 1 : 0;
        const int channel = 10 * r + c;
        // The channel is the row digit, then the column digit: row 1, column 2 is 12. VISA
        // warnings are positive and count as success; after an error the stored state and the
        // picture stay as they were.
        if ((closing != 0 ? m_driver.routClos(m_vi, channel) : m_driver.routOpen(m_vi, channel)) >=
            VI_SUCCESS) {
            m_closed[r][c] = closing;
            update();
        }
    }

private:
    void Layout(int widestRowLabel)
    {
        m_radius = 0.03 * (kHeight - 2 * kFrame);
        m_left = kFrame + 0.025 * kWidth + 3 + widestRowLabel;
        m_top = 0.25 * kHeight + kFrame;
        // What four circles leave free is shared by five equal gaps, one at each end and three
        // between. With a radius of 5.28 and m_top at 50, m_rowGap = (180 - 50 - 42.24) * 0.2 =
        // 17.55, which makes the row pitch 28.11.
        m_rowGap = ((kHeight - kFrame) - m_top - 8 * m_radius) * 0.2;
        m_columnGap = ((kWidth - kFrame) - m_left - 8 * m_radius) * 0.2;
    }
    double ColumnPitch() const { return m_columnGap + 2 * m_radius; }
    double RowPitch() const { return m_rowGap + 2 * m_radius; }
    double ColumnCentre(int c) const { return m_left + m_columnGap + m_radius + c * ColumnPitch(); }
    double RowCentre(int r) const { return m_top + m_rowGap + m_radius + r * RowPitch(); }
    static int Hit(double offset, double pitch, double tolerance)
    {
        // The geometry is all zero until the first paint, so a click before then ends here instead
        // of dividing by zero.
        if (pitch <= 0.0) {
            return -1;
        }
        const double fraction = offset / pitch;
        // Rounds to the nearest line, then compares the distance in pixels. At y = 105 the offset
        // from row 0's centre (72.83) is 32.17, so the fraction is 1.14 and the distance 4.06: row
        // 1. At y = 112 the distance is 11.06 and the result -1.
        const double index = std::floor(fraction + 0.5);
        return std::abs(fraction - index) * pitch <= tolerance && index >= 0 && index < kLines
                   ? static_cast<int>(index)
                   : -1;
    }

    // A reference, so the Driver must outlive the widget; main declares it first.
    const Driver& m_driver;
    ViSession m_vi;
    int m_closed[kLines][kLines] = {};
    double m_radius = 0.0;
    double m_left = 0.0;
    double m_top = 0.0;
    double m_rowGap = 0.0;
    double m_columnGap = 0.0;
};

}  // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    Driver driver;
    ViSession vi = VI_NULL;
    // The short circuit matters: init may be null when Load fails.
    if (!driver.Load() || driver.init("VXI0::112::INSTR", VI_FALSE, VI_FALSE, &vi) < VI_SUCCESS) {
        std::fputs("click_reference: the card's driver does not open the card\n", stderr);
        return 3;
    }
    PlainMatrix matrix(driver, vi);
    matrix.move((1024 - kWidth) / 2, (768 - kHeight) / 2);
    matrix.show();
    return QApplication::exec();
}
