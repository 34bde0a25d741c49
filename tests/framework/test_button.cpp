// Owner-drawn buttons: the notifications that presses, releases, focus and invalidations bring,
// and the pixels an incremental paint leaves standing.

#include <gtest/gtest.h>

#include <QEvent>
#include <QObject>
#include <QWidget>
#include <new>
#include <vector>

#include "framework/Brush.h"
#include "framework/Button.h"
#include "framework/Dc.h"
#include "framework/FrameWnd.h"
#include "framework/Styles.h"
#include "framework/WndBridge.h"
#include "framework/testing/Capture.h"
#include "framework/testing/Input.h"

namespace {

constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);

// Holds values copied out of a DRAWITEMSTRUCT, so a test can look at them after DrawItem has
// returned.
struct Notification {
    UINT action;
    UINT state;
    UINT id;
    CRect item;
    bool operator==(const Notification&) const = default;
};

// Paints itself red on a whole-item notification, and a blue square at the next place for each
// selection change: what a selection change leaves must show over the red.
class CRecordingButton : public CButton {
public:
    void DrawItem(DRAWITEMSTRUCT* pDrawItemStruct) override
    {
        // Recorded before the choice of what to draw, so a focus change, or a selection change
        // with drawsSelection off, is noted even though nothing is painted for it.
        notifications.push_back({pDrawItemStruct->itemAction, pDrawItemStruct->itemState,
                                 pDrawItemStruct->CtlID, pDrawItemStruct->rcItem});
        if (pDrawItemStruct->itemAction == ODA_DRAWENTIRE) {
            CBrush red(kRed);
            pDrawItemStruct->pDC->FillRect(&pDrawItemStruct->rcItem, &red);
        } else if (pDrawItemStruct->itemAction == ODA_SELECT && drawsSelection) {
            CBrush blue(kBlue);
            // Squares are 5 pixels wide and start 10 apart: the first covers x 0 to 4, the second
            // 10 to 14, the third 20 to 24. The gaps let the red underneath show.
            const CRect square(squares * 10, 0, squares * 10 + 5, 5);
            pDrawItemStruct->pDC->FillRect(&square, &blue);
            ++squares;
        }
    }

    std::vector<Notification> notifications;
    // Counts squares drawn, not notifications, and a whole-item paint does not set it back, so the
    // next square's place depends on all the earlier ones.
    int squares = 0;
    bool drawsSelection = true;
};

// Counts the paint events that reach a widget.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override
    {
        paints += event->type() == QEvent::Paint ? 1 : 0;
        // False lets the event go on to the widget, which still paints as it would without the
        // counter.
        return false;
    }
    int paints = 0;
};

// Keeps the order and number of the notifications but drops state, id and rectangle, so one
// comparison checks the whole sequence.
std::vector<UINT> Actions(const std::vector<Notification>& notifications)
{
    std::vector<UINT> actions;
    actions.reserve(notifications.size());
    for (const Notification& n : notifications) {
        actions.push_back(n.action);
    }
    return actions;
}

TEST(ButtonTest, OwnerDrawNotificationsFollowWhatTheButtonGoesThrough)
{
    CRecordingButton button;
    ASSERT_TRUE(button.Create("Button0", WS_VISIBLE | BS_OWNERDRAW, CRect(0, 0, 60, 40), nullptr, 1045));
    ProcessEvents();
    CaptureClient(button);
    ASSERT_FALSE(button.notifications.empty()) << "shown: a whole-item paint";
    // A reference into the vector: it must not be used once the record is cleared below.
    const Notification& shown = button.notifications.front();
    EXPECT_EQ(shown.action, ODA_DRAWENTIRE);
    EXPECT_EQ(shown.state & ODS_SELECTED, 0u);
    EXPECT_EQ(shown.id, 1045u);
    EXPECT_EQ(shown.item, CRect(0, 0, 60, 40));
    EXPECT_EQ(button.notifications.size(), 1u) << "capturing the button shows what it kept";

    // The focus is taken first and its notifications are dropped, so the press is expected to
    // bring ODA_SELECT alone, with ODS_FOCUS already in its state.
    button.SetFocus();
    button.notifications.clear();
    PressAt(button, CPoint(30, 20));
    ProcessEvents();
    // An assertion rather than an expectation, since back() on an empty vector would be undefined.
    ASSERT_EQ(Actions(button.notifications), std::vector<UINT>{ODA_SELECT});
    EXPECT_EQ(button.notifications.back().state, ODS_SELECTED | ODS_FOCUS) << "the press";

    button.notifications.clear();
    ReleaseAt(button, CPoint(30, 20));
    ProcessEvents();
    ASSERT_EQ(Actions(button.notifications), std::vector<UINT>{ODA_SELECT});
    EXPECT_EQ(button.notifications.back().state, ODS_FOCUS) << "the release";

    button.notifications.clear();
    button.Invalidate(TRUE);
    // No ProcessEvents follows, so the paint has to happen within UpdateWindow for the check to
    // pass.
    button.UpdateWindow();
    EXPECT_EQ(Actions(button.notifications), std::vector<UINT>{ODA_DRAWENTIRE})
        << "an invalidation paints whole";
}

TEST(ButtonTest, AnIncrementalPaintDrawsOverWhatTheLastPaintLeft)
{
    CRecordingButton button;
    ASSERT_TRUE(button.Create("", WS_VISIBLE | BS_OWNERDRAW, CRect(0, 0, 60, 40), nullptr, 7));
    ProcessEvents();
    ClickAt(button, CPoint(30, 20));
    ProcessEvents();
    ASSERT_EQ(button.squares, 2) << "a press and a release";
    const CapturedImage image = CaptureClient(button);
    EXPECT_EQ(image.Pixel(2, 2), kBlue) << "the press's square";
    EXPECT_EQ(image.Pixel(12, 2), kBlue) << "the release's square";
    EXPECT_EQ(image.Pixel(30, 20), kRed) << "the whole-item paint is kept";
    // x = 7 lies in the gap between the two squares, so red here shows that the second one did not
    // disturb its surroundings.
    EXPECT_EQ(image.Pixel(7, 2), kRed);
}

// The press is told to the button all the same; the widget is repainted only when its drawing
// put pixels on the surface.
TEST(ButtonTest, APressThatDrawsNothingRepaintsNothing)
{
    for (const bool draws : {false, true}) {
        CRecordingButton button;
        button.drawsSelection = draws;
        ASSERT_TRUE(button.Create("", WS_VISIBLE | BS_OWNERDRAW, CRect(0, 0, 60, 40), nullptr, 7));
        ProcessEvents();
        button.SetFocus();
        // A first click, that the pointer is in the button already (its hover repaints it).
        ClickAt(button, CPoint(30, 20));
        ProcessEvents();
        ProcessEvents();
        button.notifications.clear();
        // Installed after the click's events have been processed, so their paints are not counted.
        // Being declared after the button, the counter is also destroyed before it.
        PaintCounter counter(WndBridge::ClientOf(&button));
        PressAt(button, CPoint(30, 20));
        ProcessEvents();
        ASSERT_EQ(Actions(button.notifications), std::vector<UINT>{ODA_SELECT}) << draws;
        EXPECT_EQ(button.notifications.front().state, ODS_SELECTED | ODS_FOCUS) << draws;
        EXPECT_EQ(counter.paints, draws ? 1 : 0) << draws;
        ReleaseAt(button, CPoint(30, 20));
        ProcessEvents();
        EXPECT_EQ(Actions(button.notifications), (std::vector<UINT>{ODA_SELECT, ODA_SELECT})) << draws;
        // The first click drew squares 0 and 1, so this press drew number 2 at x 20 to 24, which
        // holds x = 22. The release's square starts at 30. With drawing off, the red of the first
        // paint remains.
        EXPECT_EQ(CaptureClient(button).Pixel(22, 2), draws ? kBlue : kRed) << draws << ": the third square";
    }
}

TEST(ButtonTest, FocusChangesComeAsTheirOwnNotification)
{
    // Declared before the buttons, so it is destroyed after them and outlives its children.
    CFrameWnd frame;
    ASSERT_TRUE(frame.Create("Focus", WS_VISIBLE | WS_CAPTION, CRect(0, 0, 200, 100)));
    CRecordingButton first;
    CRecordingButton second;
    ASSERT_TRUE(first.Create("", WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW, CRect(0, 0, 20, 20), &frame, 1));
    ASSERT_TRUE(second.Create("", WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW, CRect(30, 0, 50, 20), &frame, 2));
    first.SetFocus();
    ProcessEvents();
    CaptureClient(frame);
    first.notifications.clear();
    second.notifications.clear();
    // This one call has to notify both buttons: the one losing the focus with state 0, the one
    // gaining it with ODS_FOCUS, and neither with a whole-item paint.
    second.SetFocus();
    ProcessEvents();
    CaptureClient(frame);
    ASSERT_EQ(Actions(first.notifications), std::vector<UINT>{ODA_FOCUS});
    EXPECT_EQ(first.notifications.front().state, 0u);
    ASSERT_EQ(Actions(second.notifications), std::vector<UINT>{ODA_FOCUS});
    EXPECT_EQ(second.notifications.front().state, ODS_FOCUS);
}

// Runs out of memory in its first paint only.
class CFailingButton : public CButton {
public:
    void DrawItem(DRAWITEMSTRUCT* pDrawItemStruct) override
    {
        // The count goes up before the throw, so the failed paint counts as one and the next call
        // draws.
        if (paints++ == 0) {
            throw std::bad_alloc();
        }
        CBrush red(kRed);
        pDrawItemStruct->pDC->FillRect(&pDrawItemStruct->rcItem, &red);
    }

    int paints = 0;
};

TEST(ButtonTest, AnExceptionFromDrawItemEndsAtThePaint)
{
    CFailingButton button;
    ASSERT_TRUE(button.Create("", WS_VISIBLE | BS_OWNERDRAW, CRect(0, 0, 20, 20), nullptr, 1));
    // Qt does not support exceptions passing through its event handling, so the framework has to
    // stop this one before it gets there.
    EXPECT_NO_THROW({
        ProcessEvents();
        CaptureClient(button);
    });
    // Still one after the capture: a failed paint is not tried again until something invalidates
    // the button.
    EXPECT_EQ(button.paints, 1);
    button.Invalidate(TRUE);
    button.UpdateWindow();
    EXPECT_EQ(CaptureClient(button).Pixel(10, 10), kRed) << "the next paint draws as usual";
}

TEST(ButtonTest, OnlyOwnerDrawnButtonsAreCreatedThisWay)
{
    CRecordingButton button;
    EXPECT_FALSE(button.Create("OK", WS_VISIBLE | BS_PUSHBUTTON, CRect(0, 0, 20, 20), nullptr, 1));
    EXPECT_FALSE(button.IsWindow());
    // The same object is used again, so a refused Create must leave it fit for a later one.
    // WS_VISIBLE is left out here, which is why the window exists but is not visible at the end.
    ASSERT_TRUE(button.Create("", BS_OWNERDRAW, CRect(0, 0, 20, 20), nullptr, 1));
    EXPECT_FALSE(button.Create("", BS_OWNERDRAW, CRect(0, 0, 20, 20), nullptr, 1)) << "one window per object";
    EXPECT_FALSE(button.IsWindowVisible());
}

}  // namespace
