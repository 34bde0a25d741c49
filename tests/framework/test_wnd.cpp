// Windows as objects: message delivery, Default(), painting and destruction. Frame windows serve
// as the windows, being the framework's own top-level kind.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "core/Exceptions.h"
#include "framework/Brush.h"
#include "framework/ClientDC.h"
#include "framework/Dialog.h"
#include "framework/FrameWnd.h"
#include "framework/Styles.h"
#include "framework/WaitCursor.h"
#include "framework/WinApp.h"
#include "framework/WndBridge.h"
#include "framework/testing/Capture.h"
#include "framework/testing/Input.h"
#include "support/FrameworkResources.h"

namespace {

// WS_VISIBLE makes Create show the window at once, so the tests can click, paint and capture right
// after it without a ShowWindow of their own.
constexpr UINT kVisible = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_VISIBLE;

// A window that notes what reaches it.
class CProbeWnd : public CFrameWnd {
public:
    static const MessageMap messageMap;
    // Message lookup starts from the map returned here. Without the override it would start at the
    // frame window's map and never meet the handlers of this class.
    const MessageMap* GetMessageMap() const override { return &messageMap; }
    static const MessageMapEntry messageEntries[];

    // The log is borrowed, may be null and must outlive the window, which writes to it while it is
    // being destroyed. The tests declare it before the windows for that reason.
    explicit CProbeWnd(std::vector<std::string>* pLog = nullptr, std::string name = "probe")
        : m_pLog(pLog), m_name(std::move(name))
    {
    }

    // Every probe is 200 wide and 140 high: x = 10 covers 10 to 210. Windows that must not overlap
    // therefore need x values at least 200 apart, such as 10, 220 and 430. The name doubles as the
    // window's title.
    BOOL CreateAt(int x, CWnd* parent = nullptr)
    {
        return Create(m_name.c_str(), kVisible, CRect(x, 10, x + 200, 150), parent);
    }

    // Draws nothing and does not call Default(), so any pixel that a capture finds comes from the
    // surface or from what lies beneath it, not from this handler.
    void OnPaint() { ++m_paints; }
    void OnLButtonDown(UINT flags, CPoint point)
    {
        ++m_presses;
        m_lastFlags = flags;
        m_lastPoint = point;
    }
    void OnLButtonUp(UINT flags, CPoint) { m_lastFlags = flags; }
    // Passes the message on to the standard handling on purpose: if that turned the double-click
    // into another press, m_presses would count it.
    void OnLButtonDblClk(UINT, CPoint)
    {
        ++m_doubleClicks;
        Default();
    }
    // Counts every request but destroys nothing by itself. Only Default(), called while the close
    // is being handled, lets the standard close go ahead.
    void OnClose()
    {
        ++m_closes;
        if (m_closeAllowed) {
            Default();
        }
    }

    int m_paints = 0;
    int m_presses = 0;
    int m_doubleClicks = 0;
    int m_closes = 0;
    bool m_closeAllowed = false;
    // The starting flags and point are values that the tests never send, so a match with
    // MK_LBUTTON, 0 or (30, 40) proves that a handler wrote them.
    UINT m_lastFlags = 0xFFFF;
    CPoint m_lastPoint{-1, -1};
    std::vector<std::string>* m_pLog;
    std::string m_name;

protected:
    // Only notes the name and must not delete the object, because the tests keep probes on the
    // stack. The order of the names in a shared log is the order of the notifications.
    void PostNcDestroy() override
    {
        if (m_pLog != nullptr) {
            m_pLog->push_back(m_name);
        }
    }
};

// A handler is reached only through its entry here; a new one that is declared but not listed
// would never be called.
const MessageMapEntry CProbeWnd::messageEntries[] = {
    msgmap::Paint<&CProbeWnd::OnPaint>(),         msgmap::LButtonDown<&CProbeWnd::OnLButtonDown>(),
    msgmap::LButtonUp<&CProbeWnd::OnLButtonUp>(), msgmap::LButtonDblClk<&CProbeWnd::OnLButtonDblClk>(),
    msgmap::Close<&CProbeWnd::OnClose>(),
};
// The first pointer chains to the base map, where the messages that have no entry above are looked
// up.
const MessageMap CProbeWnd::messageMap{&CFrameWnd::messageMap, CProbeWnd::messageEntries};

// A window that deletes itself once it is gone, as the program's main window does.
class CSelfDeletingWnd : public CFrameWnd {
public:
    // Objects of this class must come from new and must not be deleted by the test, since
    // PostNcDestroy does that.
    explicit CSelfDeletingWnd(std::vector<std::string>& log, std::string name)
        : m_log(log), m_name(std::move(name))
    {
    }

protected:
    void PostNcDestroy() override
    {
        // The note has to come before the delete: afterwards neither m_log nor m_name exists any
        // more.
        m_log.push_back(m_name);
        delete this;
    }

private:
    // A reference to the test's own vector, so the entries can still be read when the window
    // object is gone.
    std::vector<std::string>& m_log;
    std::string m_name;
};

// A window whose close handler shows the wait cursor and lets an exception escape.
class CThrowingWnd : public CFrameWnd {
public:
    static const MessageMap messageMap;
    const MessageMap* GetMessageMap() const override { return &messageMap; }
    static const MessageMapEntry messageEntries[];
    void OnClose()
    {
        // Two waits are begun and none is ended, so a clean-up that takes back just one of them
        // would show in the count.
        BeginWaitCursor();
        BeginWaitCursor();
        m_throw();
    }
    // Must be set before the window is closed, as OnClose calls it without a check. Default() is
    // not called, so whatever it throws, the handler has not asked for the standard close.
    void (*m_throw)() = nullptr;
};
const MessageMapEntry CThrowingWnd::messageEntries[] = {msgmap::Close<&CThrowingWnd::OnClose>()};
const MessageMap CThrowingWnd::messageMap{&CFrameWnd::messageMap, CThrowingWnd::messageEntries};

class WndTest : public testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so each has its own application object, and
    // it outlives the windows that are local to the test body.
    CWinApp m_app{FrameworkTestResources()};
};

TEST_F(WndTest, MouseMessagesArriveInClientCoordinatesWithTheirKeys)
{
    CProbeWnd wnd;
    ASSERT_TRUE(wnd.CreateAt(10));
    // The window was created at (10, 10) on the screen, so a point handed over in screen
    // coordinates would not come back as (30, 40).
    PressAt(wnd, CPoint(30, 40));
    EXPECT_EQ(wnd.m_presses, 1);
    EXPECT_EQ(wnd.m_lastPoint, CPoint(30, 40));
    EXPECT_EQ(wnd.m_lastFlags, MK_LBUTTON);
    ReleaseAt(wnd, CPoint(30, 40));
    EXPECT_EQ(wnd.m_lastFlags, 0u) << "the button is up when its release arrives";
}

TEST_F(WndTest, DefaultRunsTheStandardBehaviourOfTheMessageBeingHandled)
{
    CProbeWnd wnd;
    ASSERT_TRUE(wnd.CreateAt(10));
    ClickCloseBox(wnd);
    EXPECT_EQ(wnd.m_closes, 1);
    EXPECT_TRUE(wnd.IsWindow()) << "a close handler without Default() keeps the window";

    // The last message was a close. Had the window still remembered it as the current one, this
    // call would destroy the window.
    wnd.Default();
    EXPECT_TRUE(wnd.IsWindow()) << "Default() outside a handler does nothing";

    wnd.m_closeAllowed = true;
    ClickCloseBox(wnd);
    EXPECT_EQ(wnd.m_closes, 2);
    EXPECT_FALSE(wnd.IsWindow()) << "the standard close destroys the window";
}

TEST_F(WndTest, AnExceptionThatLeavesAHandlerEndsAtTheWindowAndLeavesNoHandlerRunning)
{
    // Each handler shows the wait cursor twice before it fails; only the user exception, whose
    // report is the handler's own business, is no warning.
    struct Case {
        const char* what;
        void (*thrower)();
        bool warning;
    };
    // The unary plus turns each lambda, which captures nothing, into the plain function pointer
    // that m_throw takes.
    const Case cases[] = {
        {"user", +[] { AfxThrowUserException(); }, false},
        {"memory", +[] { AfxThrowMemoryException(); }, true},
        {"standard", +[] { throw std::runtime_error("handler failed"); }, true},
        {"unknown", +[] { throw 42; }, true},
    };
    for (const Case& c : cases) {
        CThrowingWnd wnd;
        wnd.m_throw = c.thrower;
        ASSERT_TRUE(wnd.Create("throwing", kVisible, CRect(10, 10, 210, 150)));
        // The caller's own wait brings the count to 1 and the handler raises it to 3. After the
        // failure it must be 1 again: 0 would mean that the caller's wait was ended too.
        AfxBeginWaitCursor();
        // Only the click is captured, so that anything logged while the window is created cannot
        // count as the handler's warning.
        testing::internal::CaptureStderr();
        ClickCloseBox(wnd);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(wnd.IsWindow()) << c.what << ": the standard close did not run";
        EXPECT_EQ(AfxGetWaitCursorCount(), 1)
            << c.what << ": the handler's waits are over, the caller's stays";
        AfxEndWaitCursor();
        // Compares in both directions: the user exception must leave no framework line in the log,
        // and the other three must leave one.
        EXPECT_EQ(log.find("sfp.framework") != std::string::npos, c.warning) << c.what << ": " << log;
        // The exception skipped the normal end of the handler. If the close still counted as the
        // current message, Default() would now destroy the window.
        wnd.Default();
        EXPECT_TRUE(wnd.IsWindow()) << c.what << ": the handler that threw is over: Default() does nothing";
    }
}

TEST_F(WndTest, TheStandardDoubleClickDoesNotDeliverASecondPress)
{
    CProbeWnd wnd;
    ASSERT_TRUE(wnd.CreateAt(10));
    DoubleClickAt(wnd, CPoint(5, 5));
    EXPECT_EQ(wnd.m_doubleClicks, 1);
    EXPECT_EQ(wnd.m_presses, 1) << "only the first press of the double-click is a press message";
}

TEST_F(WndTest, OnlyAnInvalidationRunsThePaintHandler)
{
    CProbeWnd wnd;
    ASSERT_TRUE(wnd.CreateAt(10));
    ProcessEvents();
    // The first paint is let through and counted here, so that the later expectations can be
    // written as steps from it.
    const int afterShow = wnd.m_paints;
    EXPECT_EQ(afterShow, 1) << "the first show paints the whole window";

    wnd.UpdateWindow();
    EXPECT_EQ(wnd.m_paints, afterShow) << "nothing was invalid";

    WndBridge::PresentSurface(&wnd);
    ProcessEvents();
    EXPECT_EQ(wnd.m_paints, afterShow) << "presenting the surface does not paint again";

    wnd.Invalidate();
    wnd.UpdateWindow();
    EXPECT_EQ(wnd.m_paints, afterShow + 1) << "UpdateWindow paints at once what is invalid";

    // The flags make the call ignore the position and the null window, so only the size changes,
    // from 200 by 140 to 250 by 180.
    wnd.SetWindowPos(nullptr, 0, 0, 250, 180, SWP_NOMOVE | SWP_NOZORDER);
    ProcessEvents();
    EXPECT_EQ(wnd.m_paints, afterShow + 2) << "a new size is painted whole";
}

TEST_F(WndTest, TheSurfaceKeepsItsPixelsUntilAnErasingInvalidation)
{
    CProbeWnd wnd;  // its paint handler draws nothing
    ASSERT_TRUE(wnd.CreateAt(10));
    ProcessEvents();
    // The background is read from the window before anything is drawn, so the test assumes no
    // particular colour. (50, 50) lies outside the red square drawn next and (5, 5) inside it.
    const COLORREF background = CaptureClient(wnd).Pixel(50, 50);
    constexpr COLORREF red = RGB(255, 0, 0);
    ASSERT_NE(background, red);
    {
        // The inner scope releases the context before the events are processed and the pixels are
        // read.
        CClientDC dc(&wnd);
        CBrush brush(red);
        const CRect square(0, 0, 10, 10);
        dc.FillRect(&square, &brush);
    }
    ProcessEvents();
    EXPECT_EQ(CaptureClient(wnd).Pixel(5, 5), red) << "a client context's drawing shows without a paint";

    wnd.Invalidate(FALSE);
    wnd.UpdateWindow();
    EXPECT_EQ(CaptureClient(wnd).Pixel(5, 5), red) << "a paint without erasing draws over the last picture";

    wnd.Invalidate(TRUE);
    wnd.UpdateWindow();
    const CapturedImage erased = CaptureClient(wnd);
    EXPECT_EQ(erased.Pixel(5, 5), background);
    // The three are the first show and the two UpdateWindow calls; drawing through the client
    // context and capturing added none.
    EXPECT_EQ(wnd.m_paints, 3);
}

// Once drawn over whole, the surface covers the window and is copied onto it; an erase makes it
// transparent again, and what lies beneath shows once more, never the picture before.
TEST_F(WndTest, AnErasedSurfaceShowsWhatLiesBeneathAfterCoveringTheWindow)
{
    CProbeWnd wnd;  // its paint handler draws nothing
    // Serves as the reference for the background. It stands at x = 300, clear of the first window,
    // which ends at 210, and is never drawn on.
    CProbeWnd untouched;
    ASSERT_TRUE(wnd.CreateAt(10));
    ASSERT_TRUE(untouched.CreateAt(300));
    ProcessEvents();
    constexpr COLORREF red = RGB(255, 0, 0);
    {
        CClientDC dc(&wnd);
        CBrush brush(red);
        CRect client;
        wnd.GetClientRect(&client);
        dc.FillRect(&client, &brush);
    }
    ProcessEvents();
    wnd.Invalidate(FALSE);
    wnd.UpdateWindow();
    EXPECT_EQ(CaptureClient(wnd).Pixel(50, 50), red);
    const COLORREF background = CaptureClient(untouched).Pixel(50, 50);
    ASSERT_NE(background, red);

    wnd.Invalidate(TRUE);
    wnd.UpdateWindow();
    EXPECT_EQ(CaptureClient(wnd).Pixel(50, 50), background);
}

// A child dialog that counts its paints.
class CChildProbe : public CDialog {
public:
    static const MessageMap messageMap;
    const MessageMap* GetMessageMap() const override { return &messageMap; }
    static const MessageMapEntry messageEntries[];

    // The template is named here and again in Create; the tests use the same one in both places.
    CChildProbe() : CDialog(framework_test::kChildDialog) {}
    void OnPaint() { ++m_paints; }
    int m_paints = 0;
};

const MessageMapEntry CChildProbe::messageEntries[] = {
    msgmap::Paint<&CChildProbe::OnPaint>(),
};
const MessageMap CChildProbe::messageMap{&CDialog::messageMap, CChildProbe::messageEntries};

TEST_F(WndTest, ChildWindowsSitInTheClientAreaAndRepaintWithIt)
{
    CProbeWnd frame;
    ASSERT_TRUE(frame.CreateAt(10));
    CChildProbe child;
    ASSERT_TRUE(child.Create(framework_test::kChildDialog, &frame));
    ProcessEvents();
    EXPECT_EQ(child.GetParent(), &frame);

    CRect childRect;
    child.GetWindowRect(&childRect);
    // GetWindowRect answers in screen coordinates, so the frame's client origin has to be
    // converted before the two can be compared.
    CPoint clientOrigin(0, 0);
    frame.ClientToScreen(&clientOrigin);
    EXPECT_EQ(childRect.TopLeft(), clientOrigin) << "at (0, 0) of the frame's client area";

    const int before = child.m_paints;
    frame.Invalidate();
    frame.UpdateWindow();
    EXPECT_EQ(child.m_paints, before + 1) << "invalidating the parent invalidates the child under it";

    // The child sits at the client origin and must not reach this 10 by 10 square; with a larger
    // child the last count would rise by one more.
    const CRect elsewhere(150, 100, 160, 110);
    frame.InvalidateRect(&elsewhere);
    frame.UpdateWindow();
    EXPECT_EQ(child.m_paints, before + 1) << "a child outside the invalid part keeps its picture";
}

TEST_F(WndTest, DestroyWindowNotifiesChildrenBeforeTheirParentExactlyOnce)
{
    std::vector<std::string> log;
    CProbeWnd parent(&log, "parent");
    CProbeWnd first(&log, "first");
    CProbeWnd second(&log, "second");
    ASSERT_TRUE(parent.CreateAt(10));
    ASSERT_TRUE(first.CreateAt(220, &parent));
    ASSERT_TRUE(second.CreateAt(430, &parent));
    EXPECT_EQ(first.GetParent(), &parent);

    EXPECT_TRUE(parent.DestroyWindow());
    // The children come in the order of their creation, and the parent last, so a parent's
    // notification can rely on its children being gone.
    EXPECT_EQ(log, (std::vector<std::string>{"first", "second", "parent"}));
    EXPECT_FALSE(parent.IsWindow());
    EXPECT_FALSE(first.IsWindow());
    EXPECT_FALSE(second.IsWindow());

    // A second call reports FALSE and notifies nobody, which is why the log still holds three
    // names.
    EXPECT_FALSE(parent.DestroyWindow()) << "there is no window left to destroy";
    EXPECT_FALSE(first.DestroyWindow());
    EXPECT_EQ(log.size(), 3u);
}

TEST_F(WndTest, SelfDeletingWindowsGoOnceTheirWindowsAreGone)
{
    std::vector<std::string> log;
    // There is no delete for either object: each frees itself in PostNcDestroy. After
    // DestroyWindow both pointers dangle, and only the log may be read.
    auto* pParent = new CSelfDeletingWnd(log, "parent");
    auto* pChild = new CSelfDeletingWnd(log, "child");
    ASSERT_TRUE(pParent->Create("parent", kVisible, CRect(10, 10, 210, 150)));
    ASSERT_TRUE(pChild->Create("child", kVisible, CRect(220, 10, 420, 150), pParent));
    pParent->DestroyWindow();
    EXPECT_EQ(log, (std::vector<std::string>{"child", "parent"}));
}

TEST_F(WndTest, AWindowDestroyedFromItsOwnHandlerOutlivesTheHandler)
{
    std::vector<std::string> log;
    auto* pWnd = new CSelfDeletingWnd(log, "self");
    ASSERT_TRUE(pWnd->Create("self", kVisible, CRect(10, 10, 210, 150)));
    ClickCloseBox(*pWnd);  // the standard close: DestroyWindow under the close event
    EXPECT_EQ(log, std::vector<std::string>{"self"});
}

TEST_F(WndTest, DeletingAWindowObjectNotifiesItsChildrenOnly)
{
    std::vector<std::string> log;
    // Created outside the block but freed within it, when the destructor of the parent takes its
    // child windows along.
    auto* pChild = new CSelfDeletingWnd(log, "child");
    {
        // When the base class destructor runs, the CProbeWnd part is already gone, so a virtual
        // call from there could not reach this object's PostNcDestroy or its name.
        CProbeWnd parent(&log, "parent");
        ASSERT_TRUE(parent.CreateAt(10));
        ASSERT_TRUE(pChild->Create("child", kVisible, CRect(220, 10, 420, 150), &parent));
    }
    EXPECT_EQ(log, std::vector<std::string>{"child"}) << "the object being deleted gets no notification";
}

TEST_F(WndTest, DestroyingTheMainWindowClearsTheApplicationsPointerBeforeItsNotification)
{
    class CMainProbe : public CFrameWnd {
    public:
        // Starts as a pointer that is not null, so finding null afterwards proves both that the
        // notification ran and that the pointer had been cleared by then.
        CWnd* m_mainWndSeen = this;

    protected:
        void PostNcDestroy() override { m_mainWndSeen = AfxGetMainWnd(); }
    } wnd;
    ASSERT_TRUE(wnd.Create("main", kVisible, CRect(10, 10, 210, 150)));
    m_app.m_pMainWnd = &wnd;
    wnd.DestroyWindow();
    EXPECT_EQ(m_app.m_pMainWnd, nullptr);
    EXPECT_EQ(wnd.m_mainWndSeen, nullptr);
}

TEST_F(WndTest, WindowTextAndVisibility)
{
    CProbeWnd wnd;
    ASSERT_TRUE(wnd.CreateAt(10));
    EXPECT_EQ(wnd.GetWindowText(), "probe");
    wnd.SetWindowText("Framework Main");
    EXPECT_EQ(wnd.GetWindowText(), "Framework Main");
    EXPECT_TRUE(wnd.IsWindowVisible());
    // ShowWindow returns whether the window was visible before the call, not whether it succeeded:
    // hiding a visible window gives TRUE and showing a hidden one FALSE.
    EXPECT_TRUE(wnd.ShowWindow(SW_HIDE)) << "it was visible";
    EXPECT_FALSE(wnd.IsWindowVisible());
    EXPECT_FALSE(wnd.ShowWindow(SW_SHOW));
    EXPECT_TRUE(wnd.IsWindowVisible());
}

}  // namespace
