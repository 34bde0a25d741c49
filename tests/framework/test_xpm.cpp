// XPM pictures: whichever reader takes a picture, its pixels are the ones Qt's own reader gives.

#include <gtest/gtest.h>

#include <QImage>
#include <string>
#include <vector>

#include "framework/Xpm.h"
#include "resources/Pictures.h"

namespace {

// The pixels as Qt's general reader gives them, or a null image where it reads none.
QImage QtsReading(const char* const* xpm)
{
    const QImage image(xpm);
    return image.isNull() ? image : image.convertToFormat(QImage::Format_ARGB32);
}

QImage OurReading(const char* const* xpm)
{
    const QImage image = XpmImage(xpm);
    return image.isNull() ? image : image.convertToFormat(QImage::Format_ARGB32);
}

// Two characters per pixel.
const char* const kTwoCharacters[] = {"3 2 2 2", "aa c #102030", "bb c #FFEEDD", "aabbaa", "bbaabb"};
// A transparent colour.
const char* const kTransparent[] = {"2 2 2 1", "x c None", "o c #00FF00", "xo", "ox"};
// A colour by name and one in lower case.
const char* const kNamed[] = {"2 1 2 1", "r c red", "g c #00ff7f", "rg"};
// More colours than the picture uses, and a character that is not a letter.
const char* const kSpare[] = {"3 1 3 1", ". c #000000", "# c #FFFFFF", "- c #808080", "#.#"};
// Rows too short and too long, a pixel of no colour, a header with another key.
const char* const kShortRow[] = {"3 2 2 1", "a c #000000", "b c #FFFFFF", "ab", "aba"};
const char* const kLongRow[] = {"3 2 2 1", "a c #000000", "b c #FFFFFF", "abab", "aba"};
const char* const kUnknownPixel[] = {"2 1 2 1", "a c #000000", "b c #FFFFFF", "az"};
const char* const kSymbolicName[] = {"2 1 2 1", "a s edge c #000000", "b c #FFFFFF", "ab"};
const char* const kHotSpot[] = {"2 1 2 1 0 0", "a c #000000", "b c #FFFFFF", "ab"};
const char* const kBadHeader[] = {"two by one", "a c #000000", "ab"};

TEST(Xpm, EveryPictureReadsAsQtReadsIt)
{
    struct Case {
        const char* name;
        const char* const* xpm;
    };
    const std::vector<Case> cases = {
        {"maker logo", kMakerLogoXpm},
        {"plug and play logo", kPlugPlayLogoXpm},
        {"program icon", kProgramIconXpm},
        {"two characters per pixel", kTwoCharacters},
        {"transparent colour", kTransparent},
        {"colour by name", kNamed},
        {"spare colours", kSpare},
        {"short row", kShortRow},
        {"long row", kLongRow},
        {"pixel of no colour", kUnknownPixel},
        {"symbolic colour name", kSymbolicName},
        {"hot spot in the header", kHotSpot},
        {"header not numbers", kBadHeader},
    };
    for (const Case& c : cases) {
        const QImage expected = QtsReading(c.xpm);
        const QImage read = OurReading(c.xpm);
        EXPECT_EQ(read.isNull(), expected.isNull()) << c.name;
        EXPECT_EQ(read.size(), expected.size()) << c.name;
        EXPECT_TRUE(read == expected) << c.name << ": the pixels differ";
    }
}

TEST(Xpm, TheProgramsPicturesAreOpaqueImagesOfTheirHeadersSize)
{
    // The bitmaps are copied onto the panel as they are: no transparency, the header's size.
    const QImage maker = XpmImage(kMakerLogoXpm);
    EXPECT_EQ(maker.format(), QImage::Format_RGB32);
    EXPECT_EQ(maker.width(), 103);
    EXPECT_EQ(maker.height(), 24);
    EXPECT_EQ(maker.pixel(0, 0), 0xFF008080U) << "colour 6, teal";
}

TEST(Xpm, NoPictureIsANullImage)
{
    EXPECT_TRUE(XpmImage(nullptr).isNull());
}

}  // namespace
