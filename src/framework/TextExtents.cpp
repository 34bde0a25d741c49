/*
 * Measures Latin-1 text and keeps past results in a fixed ring that all callers share. MeasureText
 * settles the resolution, looks through the filled slots for an equal text, resolution and font,
 * and builds font metrics only on a miss, when it overwrites the slot at `next`. Nothing locks the
 * ring, so calls must come from one thread.
 */
#include "framework/TextExtents.h"

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPaintDevice>
#include <QScreen>
#include <QString>
#include <algorithm>
#include <array>
#include <cstddef>
#include <string>

namespace {

struct Extent {
    QFont font;
    int dpiX = 0;
    int dpiY = 0;
    std::string text;
    CSize size;
};

// The last measurements, replaced oldest first: enough for every text that a window shows at once.
constexpr std::size_t kRemembered = 64;

struct Remembered {
    std::array<Extent, kRemembered> extents;
    std::size_t used = 0;
    std::size_t next = 0;
};

Remembered& Cache()
{
    static Remembered cache;
    return cache;
}

// The resolution that lengths in points turn into pixels at.
void Resolution(const QPaintDevice* device, int* dpiX, int* dpiY)
{
    if (device != nullptr) {
        *dpiX = device->logicalDpiX();
        *dpiY = device->logicalDpiY();
        return;
    }
    const QScreen* pScreen = QGuiApplication::primaryScreen();
    *dpiX = pScreen != nullptr ? static_cast<int>(pScreen->logicalDotsPerInchX()) : 0;
    *dpiY = pScreen != nullptr ? static_cast<int>(pScreen->logicalDotsPerInchY()) : 0;
}

}  // namespace

CSize MeasureText(const QFont& font, const QPaintDevice* device, std::string_view text)
{
    int dpiX = 0;
    int dpiY = 0;
    Resolution(device, &dpiX, &dpiY);
    Remembered& cache = Cache();
    for (std::size_t i = 0; i < cache.used; ++i) {
        const Extent& extent = cache.extents[i];
        // The resolution is part of the key because one point size gives different pixel sizes on
        // different devices.
        if (extent.text == text && extent.dpiX == dpiX && extent.dpiY == dpiY && extent.font == font) {
            return extent.size;
        }
    }
    const QFontMetrics metrics = device != nullptr ? QFontMetrics(font, device) : QFontMetrics(font);
    // The length is passed along because a string_view need not end in a null.
    const QString string = QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
    const CSize size(metrics.horizontalAdvance(string), metrics.height());
    cache.extents[cache.next] = Extent{font, dpiX, dpiY, std::string(text), size};
    cache.next = (cache.next + 1) % kRemembered;
    // The third entry leaves next and used at 3. The 64th wraps next to 0, so used becomes 64, and
    // max keeps it there when the 65th sets next to 1.
    cache.used = std::max(cache.used, cache.next == 0 ? kRemembered : cache.next);
    return size;
}
