// The device context over an image: which pixels each figure covers, selection, text, copying.

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "framework/Bitmap.h"
#include "framework/Brush.h"
#include "framework/Dc.h"
#include "framework/Pen.h"
#include "framework/testing/ImageDC.h"

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);

// The smallest rectangle holding every pixel that is not `background`; empty when there is none.
CRect Touched(const CImageDC& dc, COLORREF background = kWhite)
{
    // Starts inside out, with left and top at the far edges and right and bottom at 0, so the
    // first differing pixel sets all four sides. If there is none, left stays at the width and the
    // test at the end returns an empty rectangle.
    CRect box(dc.Width(), dc.Height(), 0, 0);
    for (int y = 0; y < dc.Height(); ++y) {
        for (int x = 0; x < dc.Width(); ++x) {
            if (dc.GetPixel(x, y) != background) {
                // Right and bottom lie one past the pixel, as in CRect: a single pixel at (5, 3)
                // gives 5, 3, 6, 4.
                box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1),
                       std::max(box.bottom, y + 1)};
            }
        }
    }
    return box.right > box.left ? box : CRect();
}

// Turns the pixels from `from` up to but not including `to` into text, one character each, so that
// a dash pattern can be compared as a string. A colour outside the three known ones shows as '?'
// and makes the comparison fail.
std::string Row(const CImageDC& dc, int y, int from, int to)
{
    std::string text;
    for (int x = from; x < to; ++x) {
        const COLORREF c = dc.GetPixel(x, y);
        text += c == kBlack ? '#' : c == kWhite ? '.' : c == kRed ? 'r' : '?';
    }
    return text;
}

TEST(DcTest, FiguresCoverTheirRectangleWithRightAndBottomOutside)
{
    // The lambdas capture nothing and so convert to plain function pointers; any brush a case
    // needs is made inside it.
    struct Case {
        const char* name;
        void (*draw)(CDC&);
        CRect covered;
    };
    const Case cases[] = {
        {"Rectangle", [](CDC& dc) { dc.Rectangle(3, 4, 11, 9); }, {3, 4, 11, 9}},
        {"Rectangle reversed", [](CDC& dc) { dc.Rectangle(11, 9, 3, 4); }, {3, 4, 11, 9}},
        {"Rectangle one wide", [](CDC& dc) { dc.Rectangle(5, 2, 6, 12); }, {5, 2, 6, 12}},
        {"Ellipse", [](CDC& dc) { dc.Ellipse(2, 3, 13, 14); }, {2, 3, 13, 14}},
        {"Ellipse odd", [](CDC& dc) { dc.Ellipse(71, 67, 81, 78); }, {71, 67, 81, 78}},
        {"FillRect",
         [](CDC& dc) {
             CBrush brush(kRed);
             const CRect r(4, 5, 9, 7);
             dc.FillRect(&r, &brush);
         },
         {4, 5, 9, 7}},
        {"LineTo across",
         [](CDC& dc) {
             // A line includes its start and leaves out its end: from x 2 to 12 it covers 2 to 11,
             // which gives the right edge 12.
             dc.MoveTo(2, 6);
             dc.LineTo(12, 6);
         },
         {2, 6, 12, 7}},
        {"LineTo down",
         [](CDC& dc) {
             dc.MoveTo(7, 1);
             dc.LineTo(7, 9);
         },
         {7, 1, 8, 9}},
        {"LineTo back up",
         [](CDC& dc) {
             // Going up, the start row 9 is drawn and the end row 1 is not, so rows 2 to 9 are
             // covered. The same two points in the other order cover rows 1 to 8.
             dc.MoveTo(7, 9);
             dc.LineTo(7, 1);
         },
         {7, 2, 8, 10}},
        {"LineTo slanted",
         [](CDC& dc) {
             // The end (9, 4) is left out, yet row 4 is reached: at x 8 the exact height is 1 + 7
             // * 3 / 8 = 3.6, which rounds to 4.
             dc.MoveTo(1, 1);
             dc.LineTo(9, 4);
         },
         {1, 1, 9, 5}},
        {"LineTo slanted back",
         [](CDC& dc) {
             // Here (1, 1) is the end and is left out, so the columns run from 2 to 9; at x 2 the
             // height 1.375 rounds to row 1.
             dc.MoveTo(9, 4);
             dc.LineTo(1, 1);
         },
         {2, 1, 10, 5}},
        {"LineTo from far outside",
         [](CDC& dc) {
             // The part left of the surface is dropped, and x 0 to 4 remain.
             dc.MoveTo(-2000000000, 3);
             dc.LineTo(5, 3);
         },
         {0, 3, 5, 4}},
        {"Empty figures",
         [](CDC& dc) {
             // No width, no height and no length: each of these must leave the surface untouched.
             dc.Rectangle(4, 4, 4, 9);
             dc.Ellipse(4, 4, 9, 4);
             dc.MoveTo(3, 3);
             dc.LineTo(3, 3);
         },
         {}},
    };
    for (const Case& c : cases) {
        // A new surface for each case keeps the figures from adding up. The default pen is black
        // and the default brush white, so on the white surface the outline decides the box.
        CImageDC dc(120, 120);
        c.draw(dc);
        EXPECT_EQ(Touched(dc), c.covered) << c.name;
    }
}

TEST(DcTest, RectangleOutlinesWithThePenAndFillsTheInsideWithTheBrush)
{
    CImageDC dc(12, 8);
    CPen pen(PS_SOLID, 1, kBlue);
    CBrush brush(kRed);
    dc.SelectObject(&pen);
    dc.SelectObject(&brush);
    // Covers columns 1 to 5 and rows 1 to 4. The one-pixel outline takes columns 1 and 5 and rows
    // 1 and 4, which leaves columns 2 to 4 of rows 2 and 3 to the brush.
    dc.Rectangle(1, 1, 6, 5);
    for (int x = 1; x < 6; ++x) {
        EXPECT_EQ(dc.GetPixel(x, 1), kBlue) << x;
        EXPECT_EQ(dc.GetPixel(x, 4), kBlue) << x;
    }
    EXPECT_EQ(dc.GetPixel(1, 2), kBlue);
    EXPECT_EQ(dc.GetPixel(5, 3), kBlue);
    EXPECT_EQ(dc.GetPixel(2, 2), kRed);
    EXPECT_EQ(dc.GetPixel(4, 3), kRed);
    EXPECT_EQ(dc.GetPixel(6, 2), kWhite);
}

TEST(DcTest, DottedPenGapsFollowTheBackgroundMode)
{
    CPen dotted(PS_DOT, 1, kBlack);
    // The blue surface differs from the red background colour, so red gaps prove that opaque mode
    // paints them instead of leaving them alone.
    CImageDC opaque(24, 3, kBlue);
    opaque.SelectObject(&dotted);
    opaque.SetBkColor(kRed);
    opaque.MoveTo(0, 1);
    opaque.LineTo(24, 1);
    EXPECT_EQ(Row(opaque, 1, 0, 12), "###rrr###rrr");

    CImageDC transparent(24, 3, kWhite);
    transparent.SelectObject(&dotted);
    // SetBkMode returns the mode before the call, which also shows that a new context starts
    // opaque.
    EXPECT_EQ(transparent.SetBkMode(TRANSPARENT), OPAQUE);
    transparent.MoveTo(0, 1);
    transparent.LineTo(24, 1);
    EXPECT_EQ(Row(transparent, 1, 0, 12), "###...###...");
}

TEST(DcTest, PensFollowThePlatformRules)
{
    // A dotted pen wider than one pixel becomes solid, and a width of 0 counts as 1.
    CPen wideDotted(PS_DOT, 3, kBlack);
    EXPECT_EQ(wideDotted.GetStyle(), PS_SOLID);
    CPen zeroWidth(PS_SOLID, 0, kBlack);
    EXPECT_EQ(zeroWidth.GetWidth(), 1);
    // An unsupported style leaves the object empty; it does not fall back to a solid pen.
    CPen unsupported(5, 1, kBlack);
    EXPECT_FALSE(unsupported.IsCreated());
    EXPECT_FALSE(zeroWidth.CreatePen(PS_SOLID, 1, kRed)) << "a pen is created once";
    // Deleting empties the object, after which the same CPen can be created again.
    EXPECT_TRUE(zeroWidth.DeleteObject());
    EXPECT_TRUE(zeroWidth.CreatePen(PS_SOLID, 2, kRed));
    EXPECT_FALSE(GetStockPen(BLACK_PEN)->DeleteObject()) << "stock objects stay";
    EXPECT_TRUE(GetStockPen(BLACK_PEN)->IsCreated());
    EXPECT_EQ(GetStockBrush(LTGRAY_BRUSH)->GetColour(), RGB(192, 192, 192));
    EXPECT_EQ(GetStockObject(9), nullptr);
}

TEST(DcTest, SelectingReturnsThePreviousObject)
{
    CImageDC dc(4, 4);
    CPen red(PS_SOLID, 1, kRed);
    CPen blue(PS_SOLID, 1, kBlue);
    CPen empty;
    // A new context already holds the stock black pen, so even the first selection has something
    // to return.
    EXPECT_EQ(dc.SelectObject(&red), GetStockPen(BLACK_PEN));
    EXPECT_EQ(dc.SelectObject(&blue), &red);
    EXPECT_EQ(dc.SelectObject(&empty), nullptr) << "an empty pen is refused";
    // The refused pen has changed nothing: blue is still selected, and the later stock pen
    // selection returns it as the previous one.
    EXPECT_EQ(dc.GetCurrentPenState().GetColour(), kBlue);
    // A stock object takes the place of its own kind: the brush replaces the brush and leaves the
    // selected pen alone.
    EXPECT_EQ(dc.SelectStockObject(LTGRAY_BRUSH), GetStockBrush(WHITE_BRUSH));
    EXPECT_EQ(dc.SelectStockObject(BLACK_PEN), &blue);
    EXPECT_EQ(dc.SelectStockObject(SYSTEM_FONT), GetStockFont(SYSTEM_FONT));
    EXPECT_EQ(dc.SelectStockObject(99), nullptr);
    // The unknown number 99 before this gave null and left the light grey brush in place.
    EXPECT_EQ(dc.GetCurrentBrushState().GetColour(), RGB(192, 192, 192));
}

TEST(DcTest, APenDeletedAfterSelectionLeavesTheContextDrawingWithItsCopy)
{
    CImageDC dc(10, 4);
    {
        // Lives in this inner block alone, so it is destroyed before the line is drawn.
        CPen red(PS_SOLID, 1, kRed);
        dc.SelectObject(&red);
    }
    dc.MoveTo(0, 1);
    dc.LineTo(5, 1);
    EXPECT_EQ(Row(dc, 1, 0, 6), "rrrrr.");
}

TEST(DcTest, ArcRunsCounterClockwiseFromStartToEnd)
{
    // From the lower left to the upper right counter-clockwise: the lower-right half.
    CImageDC dc(40, 40);
    dc.Arc(0, 0, 40, 40, 6, 34, 34, 6);
    const CRect arc = Touched(dc);
    EXPECT_EQ(arc.right, 40);
    EXPECT_EQ(arc.bottom, 40);
    // The circle has its centre at (20, 20) and radius 20, so at 45 degrees it reaches x = 20 -
    // 14.1, about 5.9. The bound of 4 leaves room for rounding; the same holds for the top.
    EXPECT_GE(arc.left, 4);
    EXPECT_GE(arc.top, 4);
    EXPECT_NE(dc.GetPixel(20, 39), kWhite) << "bottom";
    EXPECT_NE(dc.GetPixel(39, 20), kWhite) << "right";
    EXPECT_EQ(dc.GetPixel(20, 0), kWhite) << "top";
    EXPECT_EQ(dc.GetPixel(0, 20), kWhite) << "left";

    CImageDC whole(20, 20);
    whole.Arc(0, 0, 20, 20, 19, 10, 19, 10);
    EXPECT_EQ(Touched(whole), CRect(0, 0, 20, 20)) << "equal radials give the whole ellipse";
}

TEST(DcTest, TextCellStartsAtYAndOpaqueModeFillsIt)
{
    CImageDC dc(200, 60, kBlue);
    // Measured with the font the context draws with, so it can serve as the expected cell size
    // below.
    const CSize extent = dc.GetTextExtentPoint("Hello");
    ASSERT_GT(extent.cx, 0);
    ASSERT_GT(extent.cy, 0);
    dc.SetBkColor(kRed);
    // In opaque mode the cell is filled with the background colour, so its exact edges show
    // against the blue surface whatever the shapes of the letters are.
    dc.TextOut(10, 20, "Hello");
    EXPECT_EQ(Touched(dc, kBlue), CRect(10, 20, 10 + extent.cx, 20 + extent.cy));

    CImageDC clear(200, 60, kBlue);
    clear.SetBkMode(TRANSPARENT);
    clear.SetTextColor(kWhite);
    clear.TextOut(10, 20, "Hello");
    // Without the fill just the ink is seen, and letters need not reach the edges of their cell,
    // so these checks are bounds and not equalities.
    const CRect ink = Touched(clear, kBlue);
    EXPECT_GE(ink.top, 20);
    EXPECT_LE(ink.bottom, 20 + extent.cy);
    EXPECT_GE(ink.left, 10);
    EXPECT_EQ(clear.GetPixel(10 + extent.cx + 1, 25), kBlue);
}

TEST(DcTest, ExtTextOutClipsToItsRectangle)
{
    CImageDC dc(200, 40);
    dc.SetBkMode(TRANSPARENT);
    const CRect clip(10, 5, 30, 30);
    // The text starts at x 0, left of the clip at 10, so the clip has to cut through the text and
    // not merely end it.
    EXPECT_TRUE(dc.ExtTextOut(0, 8, ETO_CLIPPED, &clip, "WWWWWWWWWW"));
    const CRect ink = Touched(dc);
    EXPECT_GE(ink.left, clip.left);
    EXPECT_LE(ink.right, clip.right);
    EXPECT_GT(ink.Width(), 0) << "the part inside is drawn";
    EXPECT_FALSE(dc.ExtTextOut(0, 0, ETO_CLIPPED, nullptr, "W")) << "clipping needs a rectangle";

    CImageDC filled(40, 40);
    filled.SetBkColor(kRed);
    const CRect box(5, 5, 15, 15);
    // With an empty string there are no letters to draw, but ETO_OPAQUE still fills the rectangle
    // with the background colour.
    filled.ExtTextOut(5, 5, ETO_OPAQUE | ETO_CLIPPED, &box, "");
    EXPECT_EQ(Touched(filled), box);
    EXPECT_EQ(filled.GetPixel(10, 10), kRed);
}

TEST(DcTest, AClipLimitsEveryFigureToItsIntersectionUntilRemoved)
{
    struct Case {
        const char* name;
        void (*draw)(CDC&);
    };
    const Case cases[] = {
        {"Rectangle", [](CDC& dc) { dc.Rectangle(0, 0, 20, 20); }},
        {"Ellipse", [](CDC& dc) { dc.Ellipse(0, 0, 20, 20); }},
        {"FillRect",
         [](CDC& dc) {
             CBrush brush(kRed);
             const CRect all(0, 0, 20, 20);
             dc.FillRect(&all, &brush);
         }},
        {"LineTo",
         [](CDC& dc) {
             dc.MoveTo(0, 10);
             dc.LineTo(20, 10);
         }},
    };
    for (const Case& c : cases) {
        CImageDC dc(20, 20);
        CBrush brush(kBlue);
        dc.SelectObject(&brush);
        dc.IntersectClipRect(4, 6, 16, 14);
        // A second clip narrows the first and does not replace it: (4, 6, 16, 14) and (8, 2, 30,
        // 12) leave (8, 6, 16, 12), the bounds checked below.
        dc.IntersectClipRect(8, 2, 30, 12);
        c.draw(dc);
        const CRect touched = Touched(dc);
        EXPECT_GE(touched.left, 8) << c.name;
        EXPECT_GE(touched.top, 6) << c.name;
        EXPECT_LE(touched.right, 16) << c.name;
        EXPECT_LE(touched.bottom, 12) << c.name;
        EXPECT_GT(touched.Width(), 0) << c.name << ": the part inside is drawn";

        dc.RemoveClip();
        // Drawn again on the same surface; each figure starts at x 0, so ink left of 8 can come
        // from this second drawing alone.
        c.draw(dc);
        EXPECT_LT(Touched(dc).left, 8) << c.name << ": the whole surface again";
    }
    CImageDC apart(20, 20);
    apart.IntersectClipRect(0, 0, 5, 5);
    // The two rectangles share no pixel. The result must be a clip that lets nothing through, not
    // the same as having no clip.
    apart.IntersectClipRect(10, 10, 20, 20);
    apart.Rectangle(0, 0, 20, 20);
    EXPECT_EQ(Touched(apart), CRect()) << "limits that do not meet leave nothing to draw on";
}

TEST(DcTest, BitBltCopiesFromAMemoryContextAndClipsToTheSource)
{
    CImageDC source(6, 4, kRed);
    CImageDC target(20, 20);
    // Asks for 10 x 10 pixels from a 6 x 4 source. Just the part that exists is copied, so the box
    // ends at 3 + 6 = 9 and 5 + 4 = 9, and the call still succeeds.
    EXPECT_TRUE(target.BitBlt(3, 5, 10, 10, &source, 0, 0, SRCCOPY));
    EXPECT_EQ(Touched(target), CRect(3, 5, 9, 9)) << "only what the source has";
    EXPECT_FALSE(target.BitBlt(0, 0, 1, 1, &source, 0, 0, 0x00EE0086));
    EXPECT_FALSE(target.BitBlt(0, 0, 1, 1, nullptr, 0, 0, SRCCOPY));

    CDC memory;
    EXPECT_TRUE(memory.CreateCompatibleDC(&target));
    // A context is made a memory context once; a second call fails.
    EXPECT_FALSE(memory.CreateCompatibleDC(&target));
    CBitmap picture;
    EXPECT_FALSE(picture.LoadBitmap(104)) << "no application, no resources";
    EXPECT_EQ(memory.SelectObject(&picture), nullptr) << "an empty bitmap is refused";
    // Until a bitmap is selected the memory context has no pixels, so reading one gives
    // CLR_INVALID.
    EXPECT_EQ(memory.GetPixel(0, 0), CLR_INVALID);
    ASSERT_TRUE(picture.CreateBitmap(3, 2));
    BITMAP header;
    // The return value is the number of bytes written to the header.
    EXPECT_EQ(picture.GetBitmap(&header), static_cast<int>(sizeof(BITMAP)));
    EXPECT_EQ(header.bmWidth, 3);
    EXPECT_EQ(header.bmHeight, 2);
    // Null here means that no bitmap was selected before, the same value a refusal gives. The
    // pixel read on the next line tells the two apart.
    EXPECT_EQ(memory.SelectObject(&picture), nullptr);
    EXPECT_EQ(memory.GetPixel(2, 1), kWhite);
    CPen blue(PS_SOLID, 1, kBlue);
    memory.SelectObject(&blue);
    memory.MoveTo(0, 1);
    memory.LineTo(3, 1);
    // The cast picks the bitmap overload. A null bitmap takes the selected one out and returns it,
    // and the context is again without pixels.
    EXPECT_EQ(memory.SelectObject(static_cast<CBitmap*>(nullptr)), &picture);
    EXPECT_EQ(memory.GetPixel(0, 0), CLR_INVALID);
    // What was drawn in the memory context stays in the bitmap.
    memory.SelectObject(&picture);
    EXPECT_EQ(memory.GetPixel(1, 1), kBlue);

    CDC plain;
    EXPECT_EQ(plain.SelectObject(&picture), nullptr) << "only a memory context takes a bitmap";
}

TEST(DcTest, FiguresFarBeyondTheSurfaceDrawWhatShowsAndNothingElse)
{
    constexpr int kMin = std::numeric_limits<int>::min();
    constexpr int kMax = std::numeric_limits<int>::max();
    CImageDC dc(16, 12);
    CBrush red(kRed);
    dc.SelectObject(&red);
    // The width kMax - kMin does not fit in an int, so these calls check that sizes are worked out
    // without overflow.
    EXPECT_TRUE(dc.Rectangle(kMin, kMin, kMax, kMax));
    EXPECT_EQ(dc.GetPixel(0, 0), kRed) << "the inside covers the surface";
    EXPECT_EQ(dc.GetPixel(15, 11), kRed);
    EXPECT_TRUE(dc.Ellipse(kMin, kMin, kMax, kMax));
    EXPECT_TRUE(dc.Arc(kMin, kMin, kMax, kMax, 0, 0, 1, 1));
    const CRect huge(kMin, kMin, kMax, kMax);
    CBrush blue(kBlue);
    // Paints over what the ellipse and the arc left, so the check that follows depends on the fill
    // alone.
    EXPECT_TRUE(dc.FillRect(&huge, &blue));
    EXPECT_EQ(Touched(dc, kBlue), CRect());
    EXPECT_TRUE(dc.ExtTextOut(kMax, kMin, ETO_CLIPPED | ETO_OPAQUE, &huge, "W"));
    CImageDC source(4, 4, kRed);
    // Position plus size overflows an int here and the source offset is at the other extreme.
    // Having nothing to copy counts as success.
    EXPECT_TRUE(dc.BitBlt(kMax, kMax, kMax, kMax, &source, kMin, kMin, SRCCOPY));
    // Starts at the smallest int and is kMax wide, so it ends at -1, just left of the surface.
    EXPECT_TRUE(dc.BitBlt(kMin, kMin, kMax, kMax, &source, 0, 0, SRCCOPY));
    dc.MoveTo(kMin, kMin);
    // Both differences between start and end are larger than an int can hold; the call must return
    // and report success.
    EXPECT_TRUE(dc.LineTo(kMax, kMax));
}

}  // namespace
