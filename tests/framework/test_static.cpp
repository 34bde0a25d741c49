// Static controls painted by their own object: attached to a dialog's control by its ID, painted
// through the paint handler, and drawn on at once outside a paint.

#include <gtest/gtest.h>

#include "framework/Brush.h"
#include "framework/ClientDC.h"
#include "framework/Dialog.h"
#include "framework/FrameWnd.h"
#include "framework/PaintDC.h"
#include "framework/Static.h"
#include "framework/Styles.h"
#include "framework/WinApp.h"
#include "framework/testing/Capture.h"
#include "framework/testing/Input.h"

namespace {

// Links the template's control to the object: SubclassDlgItem looks the control up by this number.
constexpr int kFrameId = 10;
constexpr COLORREF kGreen = RGB(0, 255, 0);
constexpr COLORREF kRed = RGB(255, 0, 0);

// The black frame style gives the control a look of its own, so green at its edge proves that the
// object has taken over the painting.
constexpr DialogItemTemplate kItems[] = {
    {ControlClass::Static, kFrameId, nullptr, SS_BLACKFRAME, 4, 4, 40, 24},
};
constexpr DialogTemplate kDialogs[] = {
    {300, WS_CHILD | WS_VISIBLE, 0, 0, 60, 40, nullptr, "MS Sans Serif", 8, kItems},
};
// Filled by position: the dialogs are the third member, and the other kinds stay empty.
constexpr ResourceTable kResources{{}, {}, kDialogs, {}, {}};

// Fills its client area with green and counts the paints, so a test can tell a run of the paint
// handler from drawing done directly on the control.
class CGreenStatic : public CStatic {
public:
    static const MessageMap messageMap;
    const MessageMap* GetMessageMap() const override { return &messageMap; }
    static const MessageMapEntry messageEntries[];

    int paints = 0;

protected:
    void OnPaint()
    {
        CPaintDC dc(this);
        CRect client;
        GetClientRect(&client);
        CBrush green(kGreen);
        dc.FillRect(&client, &green);
        ++paints;
    }
};

const MessageMapEntry CGreenStatic::messageEntries[] = {
    msgmap::Paint<&CGreenStatic::OnPaint>(),
};
// The link to the map of CStatic lets messages without an entry here fall back to the base class.
const MessageMap CGreenStatic::messageMap{&CStatic::messageMap, CGreenStatic::messageEntries};

// Gives each test a visible frame with dialog 300 as its child. The application is declared first,
// so it exists before the windows are made and is destroyed after them.
class StaticTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_frame.Create("Owner", WS_CAPTION | WS_VISIBLE, CRect(0, 0, 200, 150)));
        ASSERT_TRUE(m_dialog.Create(300, &m_frame));
        // Lets the pending show and paint events run before a test attaches its own object to the
        // control.
        ProcessEvents();
    }

    CWinApp m_app{kResources};
    CFrameWnd m_frame;
    CDialog m_dialog{300, nullptr};
};

TEST_F(StaticTest, AnAttachedStaticIsPaintedByItsObject)
{
    CGreenStatic control;
    ASSERT_TRUE(control.SubclassDlgItem(kFrameId, &m_dialog));
    EXPECT_EQ(control.GetDlgCtrlID(), kFrameId);
    control.UpdateWindow();
    EXPECT_EQ(control.paints, 1);
    CRect client;
    control.GetClientRect(&client);
    const CapturedImage image = CaptureClient(control);
    ASSERT_EQ(image.width, client.Width());
    EXPECT_EQ(image.Pixel(0, 0), kGreen) << "painted over the template's black frame";
    // Right and bottom lie just outside the client area, so the last pixel is one less in both
    // directions.
    EXPECT_EQ(image.Pixel(client.right - 1, client.bottom - 1), kGreen);

    // The first object is still attached here, so a second one must be refused for the same
    // control.
    CGreenStatic other;
    EXPECT_FALSE(other.SubclassDlgItem(kFrameId, &m_dialog)) << "the control is taken";
    EXPECT_FALSE(other.SubclassDlgItem(99, &m_dialog)) << "no such control";
}

TEST_F(StaticTest, AClientContextDrawsAtOnceAndThePaintKeepsNothingOfIt)
{
    CGreenStatic control;
    ASSERT_TRUE(control.SubclassDlgItem(kFrameId, &m_dialog));
    // Brings the first paint forward, so the count is 1 before the direct drawing starts and any
    // later rise would come from another paint.
    control.UpdateWindow();
    {
        // The inner scope ends the context before events are processed and the picture is
        // captured.
        CClientDC dc(&control);
        CBrush red(kRed);
        const CRect corner(0, 0, 5, 5);
        dc.FillRect(&corner, &red);
    }
    ProcessEvents();
    CapturedImage image = CaptureClient(control);
    // The red square covers 0 to 4 in both directions: (2, 2) lies inside it and (8, 8) outside.
    EXPECT_EQ(image.Pixel(2, 2), kRed) << "shown without a paint";
    EXPECT_EQ(image.Pixel(8, 8), kGreen);
    EXPECT_EQ(control.paints, 1);

    // The handler fills the whole client area and knows nothing of the red square, so a full
    // repaint removes it.
    control.Invalidate(TRUE);
    control.UpdateWindow();
    EXPECT_EQ(control.paints, 2);
    image = CaptureClient(control);
    EXPECT_EQ(image.Pixel(2, 2), kGreen) << "a whole paint draws from the object's state";
}

TEST(StaticWithoutWindowTest, ContextsOfAWindowlessObjectDrawNowhere)
{
    CGreenStatic control;
    CClientDC client(&control);
    CBrush red(kRed);
    const CRect corner(0, 0, 5, 5);
    // Drawing reports success even without a window; reading a pixel back is what shows that there
    // is no surface.
    EXPECT_TRUE(client.FillRect(&corner, &red));
    EXPECT_EQ(client.GetPixel(0, 0), CLR_INVALID);
    CPaintDC paint(nullptr);
    EXPECT_EQ(paint.GetPixel(0, 0), CLR_INVALID);
}

}  // namespace
