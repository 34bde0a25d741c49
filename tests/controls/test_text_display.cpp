// The bordered text display: border, fill, text centred where it fits and pinned at the client
// origin where it does not, and SetText drawing at once.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "controls/TextDisplay.h"
#include "framework/Font.h"
#include "framework/FrameWnd.h"
#include "framework/Styles.h"
#include "framework/WinApp.h"
#include "framework/testing/Capture.h"
#include "framework/testing/ImageDC.h"
#include "framework/testing/Input.h"

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kShadow = RGB(128, 128, 128);
// One step off pure white in blue, so the right and bottom edges can be told from the kWhite fill
// when pixels are compared exactly.
constexpr COLORREF kHighlight = RGB(255, 255, 254);
constexpr COLORREF kBlue = RGB(0, 0, 255);

constexpr ResourceTable kResources{};

// The pixels of the client area that are not `fill`, within the border.
struct Ink {
    CRect box;
    int count = 0;
};

// Scans all but the outermost ring of pixels, where the border lies. The box starts inside out
// (left = width, right = 0), so the first ink pixel sets all four sides; right and bottom are
// exclusive. With no ink the box stays inside out, so check count before trusting it.
Ink FindInk(const CapturedImage& image, COLORREF fill)
{
    Ink ink{CRect(image.width, image.height, 0, 0), 0};
    for (int y = 1; y < image.height - 1; ++y) {
        for (int x = 1; x < image.width - 1; ++x) {
            if (image.Pixel(x, y) != fill) {
                ink.box = {std::min(ink.box.left, x), std::min(ink.box.top, y),
                           std::max(ink.box.right, x + 1), std::max(ink.box.bottom, y + 1)};
                ++ink.count;
            }
        }
    }
    return ink;
}

// The width and height of `text` in the system font, as the display measures it.
CSize SystemFontExtent(const std::string& text)
{
    // The one-pixel image is never drawn on; it only supplies a device context to measure with.
    CImageDC dc(1, 1);
    dc.SelectStockObject(SYSTEM_FONT);
    return dc.GetTextExtentPoint(text);
}

class TextDisplayTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_frame.Create("Displays", WS_CAPTION | WS_VISIBLE, CRect(0, 0, 400, 300)));
        ProcessEvents();
    }

    // A display of `width` x `height` on the frame, painted.
    void Show(CTextDisplay& display, int width, int height)
    {
        ASSERT_TRUE(display.Create("", WS_VISIBLE | SS_BLACKFRAME, CRect(10, 10, 10 + width, 10 + height),
                                   &m_frame, 1011));
        display.UpdateWindow();
    }

    // Declared before m_frame, so the application object is constructed before the frame and
    // destroyed after it. Displays are locals of the test bodies and go before both.
    CWinApp m_app{kResources};
    CFrameWnd m_frame;
};

TEST_F(TextDisplayTest, EmptyTextPaintsTheBorderAndTheFillOnly)
{
    CTextDisplay display(kWhite, kBlack, kShadow, kHighlight, nullptr);
    Show(display, 60, 20);
    const CapturedImage image = CaptureClient(display);
    ASSERT_EQ(image.width, 60);
    EXPECT_EQ(image.Pixel(0, 10), kShadow) << "left";
    EXPECT_EQ(image.Pixel(30, 0), kShadow) << "top";
    EXPECT_EQ(image.Pixel(59, 10), kHighlight) << "right";
    EXPECT_EQ(image.Pixel(30, 19), kHighlight) << "bottom";
    EXPECT_EQ(FindInk(image, kWhite).count, 0);

    CTextDisplay raised(kWhite, kBlack, kShadow, kHighlight, nullptr);
    // Swapped before Show creates the window, so the very first paint already uses the exchanged
    // edges.
    std::swap(raised.m_edgeColour1, raised.m_edgeColour2);
    Show(raised, 60, 20);
    const CapturedImage raisedImage = CaptureClient(raised);
    EXPECT_EQ(raisedImage.Pixel(0, 10), kHighlight);
    EXPECT_EQ(raisedImage.Pixel(59, 10), kShadow);
}

TEST_F(TextDisplayTest, TextIsCentredWhereItFitsAndSurvivesLaterPaints)
{
    const std::string text = "VXI0::112";
    const CSize extent = SystemFontExtent(text);
    CTextDisplay display(kWhite, kBlack, kShadow, kHighlight, nullptr);
    Show(display, 150, 30);
    display.SetText(text.c_str());
    ProcessEvents();
    const Ink ink = FindInk(CaptureClient(display), kWhite);
    ASSERT_GT(ink.count, 0) << "drawn at once";
    // The border takes one pixel on each side, leaving 148 x 28 of the 150 x 30 window. Half the
    // spare room goes before the text: an extent 70 wide gives 1 + 78 / 2 = 40. With an odd
    // remainder the division rounds down and the extra pixel falls on the right.
    const int originX = 1 + (148 - extent.cx) / 2;
    const int originY = 1 + (28 - extent.cy) / 2;
    // Glyphs need not fill their measured extent, so the ink is held within the extent's
    // rectangle, not matched to it.
    EXPECT_GE(ink.box.left, originX);
    EXPECT_LE(ink.box.right, originX + extent.cx);
    EXPECT_GE(ink.box.top, originY);
    EXPECT_LE(ink.box.bottom, originY + extent.cy);
    EXPECT_LE(std::abs(ink.box.left - (150 - ink.box.right)), 3) << "as much room left as right";

    // Invalidating the whole client area forces a full paint, so the text has to be drawn anew;
    // matching box and count show that it lands on the same pixels.
    display.Invalidate(TRUE);
    display.UpdateWindow();
    const Ink repainted = FindInk(CaptureClient(display), kWhite);
    EXPECT_EQ(repainted.box, ink.box) << "the text is drawn again by the paint";
    EXPECT_EQ(repainted.count, ink.count);
}

TEST_F(TextDisplayTest, TextTooLargeStartsAtTheClientOriginAndStaysInsideTheBorder)
{
    CTextDisplay display(kWhite, kBlack, kShadow, kHighlight, nullptr);
    Show(display, 24, 8);
    display.SetText("Addr Unknown");
    display.Invalidate(TRUE);
    display.UpdateWindow();
    const CapturedImage image = CaptureClient(display);
    const Ink ink = FindInk(image, kWhite);
    ASSERT_GT(ink.count, 0);
    // FindInk skips column 0, so the smallest possible left is 1; the bound of 2 leaves a pixel
    // for blank space before the first glyph.
    EXPECT_LE(ink.box.left, 2) << "pinned at x = 0, not centred";
    // The border needs its own pixel checks, because FindInk ignores the outer ring.
    EXPECT_EQ(image.Pixel(0, 4), kShadow) << "the border is not written over";
    EXPECT_EQ(image.Pixel(23, 4), kHighlight);
}

TEST_F(TextDisplayTest, TextExactlyAsWideAsTheInsideIsNotCentred)
{
    // The same text pinned at 0 and centred with one pixel on either side: its right edge moves
    // by exactly the two pixels of the centring.
    const std::string text = "WMW";
    const CSize extent = SystemFontExtent(text);
    CTextDisplay exact(kWhite, kBlack, kShadow, kHighlight, nullptr);
    CTextDisplay wider(kWhite, kBlack, kShadow, kHighlight, nullptr);
    // The inside is exactly extent.cx wide here and two pixels wider in the other display.
    // Centring the wider one starts the text at 1 + 2 / 2 = 2, against 0 when pinned. Were the
    // exact fit centred too, it would start at 1 and the edges would differ by 1. The height
    // leaves four spare rows in both, so only the width decides.
    Show(exact, extent.cx + 2, extent.cy + 6);
    Show(wider, extent.cx + 4, extent.cy + 6);
    exact.SetText(text.c_str());
    wider.SetText(text.c_str());
    ProcessEvents();
    const Ink pinned = FindInk(CaptureClient(exact), kWhite);
    const Ink centred = FindInk(CaptureClient(wider), kWhite);
    ASSERT_GT(pinned.count, 0);
    EXPECT_EQ(centred.box.right - pinned.box.right, 2);
}

TEST_F(TextDisplayTest, SetTextWipesTheOldTextAndWithEqualEdgesTheBorderToo)
{
    CTextDisplay display(kWhite, kBlack, kShadow, kHighlight, nullptr);
    Show(display, 80, 20);
    // The wide text is replaced before any events are processed, so the second call has to clear
    // what the first one drew.
    display.SetText("WWWW");
    display.SetText("");
    ProcessEvents();
    CapturedImage image = CaptureClient(display);
    EXPECT_EQ(FindInk(image, kWhite).count, 0) << "the old text is gone";
    EXPECT_EQ(image.Pixel(0, 10), kShadow) << "the border stands";

    // With both edge colours the same, SetText fills over the border as well. The capture before
    // the call shows that the first paint did draw the blue edge, so the white found afterwards
    // comes from SetText.
    CTextDisplay flat(kWhite, kBlack, kBlue, kBlue, nullptr);
    Show(flat, 80, 20);
    EXPECT_EQ(CaptureClient(flat).Pixel(0, 10), kBlue);
    flat.SetText("");
    ProcessEvents();
    image = CaptureClient(flat);
    EXPECT_EQ(image.Pixel(0, 10), kWhite) << "the whole client rectangle is filled";
    EXPECT_EQ(image.Pixel(79, 19), kWhite);
}

TEST_F(TextDisplayTest, SetTextDrawsInTheDisplaysOwnFont)
{
    // Declared before the display that is given its address, so the font outlives it. The size is
    // in tenths of a point: 240 is 24 points.
    CFont large;
    ASSERT_TRUE(large.CreatePointFont(240, "DejaVu Sans"));
    CTextDisplay plain(kWhite, kBlack, kShadow, kHighlight, nullptr);
    CTextDisplay own(kWhite, kBlack, kShadow, kHighlight, &large);
    Show(plain, 200, 60);
    Show(own, 200, 60);
    plain.SetText("Hg");
    own.SetText("Hg");
    ProcessEvents();
    const Ink small = FindInk(CaptureClient(plain), kWhite);
    const Ink big = FindInk(CaptureClient(own), kWhite);
    // Both displays have the same size and text, so a taller ink box can only come from the font
    // passed to the constructor.
    EXPECT_GT(big.box.Height(), small.box.Height());
    EXPECT_EQ(own.m_text, "Hg");
}

}  // namespace
