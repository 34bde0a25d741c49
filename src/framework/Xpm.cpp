/*
 * Turns XPM text into an image by two routes. The strict reader checks the header, fills a colour
 * table indexed by character, then maps each row through that table. The first thing that does not
 * fit ends the attempt and the whole picture goes to Qt's reader, so a partly filled image is
 * never returned.
 */
#include "framework/Xpm.h"

#include <QImage>
#include <array>
#include <cstdio>
#include <cstring>
#include <optional>
#include <utility>

namespace {

// Larger pictures are left to Qt's reader, which refuses what it cannot hold.
constexpr int kLargestSide = 4096;

// "<character> c #RRGGBB", nothing more: the character and its colour.
bool ReadColour(const char* line, unsigned char* character, QRgb* colour)
{
    // The null and empty tests must come first, since line + 1 may only be read when line[0] is
    // not the terminator. Length 11 is one character, " c #" and six digits.
    if (line == nullptr || line[0] == '\0' || std::strncmp(line + 1, " c #", 4) != 0 ||
        std::strlen(line) != 11) {
        return false;
    }
    unsigned int rgb = 0;
    int consumed = 0;
    // %n gives the characters consumed: "12G456" stops after 2 and is refused, although sscanf
    // itself reports success.
    if (std::sscanf(line + 5, "%6x%n", &rgb, &consumed) != 1 || consumed != 6) {
        return false;
    }
    *character = static_cast<unsigned char>(line[0]);
    *colour = 0xFF000000U | rgb;
    return true;
}

// The picture when `xpm` has the simple form, else none.
std::optional<QImage> ReadSimple(const char* const* xpm)
{
    int width = 0;
    int height = 0;
    int colours = 0;
    int charsPerPixel = 0;
    char rest = 0;
    // The final %c catches anything after the four numbers: "16 16 2 1 0 0" makes sscanf return 5,
    // so a header with extra fields is left to Qt.
    if (xpm == nullptr || xpm[0] == nullptr ||
        std::sscanf(xpm[0], "%d %d %d %d %c", &width, &height, &colours, &charsPerPixel, &rest) != 4 ||
        charsPerPixel != 1 || width <= 0 || height <= 0 || width > kLargestSide || height > kLargestSide ||
        colours <= 0 || colours > 256) {
        return std::nullopt;
    }
    std::array<QRgb, 256> table{};
    std::array<bool, 256> known{};
    for (int i = 1; i <= colours; ++i) {
        unsigned char character = 0;
        QRgb colour = 0;
        if (!ReadColour(xpm[i], &character, &colour)) {
            return std::nullopt;
        }
        table[character] = colour;
        known[character] = true;
    }
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        // Rows follow the header and the colour lines: with 2 colours, row 0 is xpm[3].
        const char* row = xpm[1 + colours + y];
        if (row == nullptr || std::strlen(row) != static_cast<std::size_t>(width)) {
            return std::nullopt;
        }
        auto* pixels = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const auto character = static_cast<unsigned char>(row[x]);
            if (!known[character]) {
                return std::nullopt;
            }
            pixels[x] = table[character];
        }
    }
    return image;
}

}  // namespace

QImage XpmImage(const char* const* xpm)
{
    if (std::optional<QImage> simple = ReadSimple(xpm)) {
        return *std::move(simple);
    }
    return xpm != nullptr ? QImage(xpm) : QImage();
}
