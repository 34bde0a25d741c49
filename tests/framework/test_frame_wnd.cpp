/*
 * Takes a frame window through creation, resizing, menu commands and destruction, and checks the
 * state each step leaves. The fixture owns an application and a frame; CreateMain gives the frame
 * its window and registers it as the main window, which the tests of the message loop and of
 * clearing m_pMainWnd depend on. Menu items are fired by a testing helper, pass through the
 * message tables and end in handlers that record themselves in plain members, where the tests read
 * the outcome.
 */
#include <gtest/gtest.h>

#include <vector>

#include "framework/FrameWnd.h"
#include "framework/Styles.h"
#include "framework/WinApp.h"
#include "framework/testing/Capture.h"
#include "framework/testing/Input.h"
#include "support/FrameworkResources.h"

namespace {

constexpr UINT kMainStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_VISIBLE;
using namespace framework_test;

class CMenuFrame : public CFrameWnd {
public:
    static const MessageMap messageMap;
    const MessageMap* GetMessageMap() const override { return &messageMap; }
    static const MessageMapEntry messageEntries[];

    void OnNew() { m_commands.push_back(ID_FILE_NEW); }
    void OnRevert() { m_commands.push_back(ID_FILE_REVERT); }
    void OnQuit() { DestroyWindow(); }

    std::vector<UINT> m_commands;
    int m_finalNotifications = 0;

protected:
    // Only counts and does not call the base: the frame is a member of the fixture, so nothing may
    // delete it here. The tests expect a count of one for a destroyed window, whether the Quit
    // command or the close box ended it.
    void PostNcDestroy() override { ++m_finalNotifications; }
};

const MessageMapEntry CMenuFrame::messageEntries[] = {
    msgmap::Command<&CMenuFrame::OnNew>(ID_FILE_NEW),
    msgmap::Command<&CMenuFrame::OnRevert>(ID_FILE_REVERT),
    msgmap::Command<&CMenuFrame::OnQuit>(ID_FILE_QUIT),
};
// The first pointer chains to the base class's table. ID_HELP_CREDITS and ID_HELP_INDEX have no
// entry in this one, and the menu test relies on that: add one for Credits and the application's
// counter stays at zero.
const MessageMap CMenuFrame::messageMap{&CFrameWnd::messageMap, CMenuFrame::messageEntries};

// An application whose own table handles the Credits command, which the frame does not.
class CTestApp : public CWinApp {
public:
    static const MessageMap messageMap;
    const MessageMap* GetMessageMap() const override { return &messageMap; }
    static const MessageMapEntry messageEntries[];

    CTestApp() : CWinApp(FrameworkTestResources()) {}
    void OnCredits() { ++m_credits; }
    int m_credits = 0;
};

const MessageMapEntry CTestApp::messageEntries[] = {
    msgmap::Command<&CTestApp::OnCredits>(ID_HELP_CREDITS),
};
const MessageMap CTestApp::messageMap{&CWinApp::messageMap, CTestApp::messageEntries};

class FrameWndTest : public testing::Test {
protected:
    // Declared before the frame, so the application is built first and outlives it.
    CTestApp m_app;
    CMenuFrame m_frame;

    // A failed assertion here leaves only this helper, not the calling test, and m_pMainWnd is
    // then not set.
    void CreateMain(const CRect& rect = CRect(311, 182, 713, 586))
    {
        ASSERT_TRUE(m_frame.Create("Framework Main", kMainStyle, rect, nullptr, kMenu));
        m_app.m_pMainWnd = &m_frame;
    }
};

TEST_F(FrameWndTest, TheOuterRectangleIsWhereItWasPlacedAndTheClientAreaLiesBelowTheMenu)
{
    CreateMain();
    CRect window;
    m_frame.GetWindowRect(&window);
    EXPECT_EQ(window, CRect(311, 182, 713, 586));

    CRect client;
    m_frame.GetClientRect(&client);
    EXPECT_EQ(client.TopLeft(), CPoint(0, 0));
    EXPECT_GT(client.Width(), 0);
    EXPECT_LT(client.Width(), window.Width());
    EXPECT_LT(client.Height(), window.Height() - 10) << "the menu bar takes its height from the window";

    CPoint origin(0, 0);
    m_frame.ClientToScreen(&origin);
    // The window's top is 182, so the client area must start below 192. Mapping the point back
    // must give (0, 0) again.
    EXPECT_GT(origin.y, window.top + 10) << "the client area starts below the menu bar";
    EXPECT_GE(origin.x, window.left);
    m_frame.ScreenToClient(&origin);
    EXPECT_EQ(origin, CPoint(0, 0));
    EXPECT_EQ(m_frame.GetWindowText(), "Framework Main");
}

TEST_F(FrameWndTest, SetWindowPosResizesWithoutMovingAndTheFrameKeepsItsWidth)
{
    CreateMain();
    CRect window, client;
    m_frame.GetWindowRect(&window);
    m_frame.GetClientRect(&client);

    // The panel's refit: frame size plus the wanted client size.
    const CSize wanted(266, 281);
    // Window size less client size is what the borders, caption and menu take. The window is 402
    // wide, so were the client 400, the frame would take 2 and the new width would be 268.
    const int width = window.Width() - client.Width() + wanted.cx;
    const int height = window.Height() - client.Height() + wanted.cy;
    // The two flags make the null window and the zero position count for nothing; without
    // SWP_NOMOVE the frame would go to (0, 0).
    ASSERT_TRUE(m_frame.SetWindowPos(nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER));

    CRect resized, resizedClient;
    m_frame.GetWindowRect(&resized);
    m_frame.GetClientRect(&resizedClient);
    EXPECT_EQ(resized, CRect(311, 182, 311 + width, 182 + height)) << "SWP_NOMOVE keeps the top left";
    EXPECT_EQ(resizedClient, CRect(0, 0, wanted.cx, wanted.cy));

    const CapturedImage image = CaptureWindow(m_frame);
    EXPECT_EQ(image.width, width);
    EXPECT_EQ(image.height, height);
    // Columns run from 0 to width - 1, so this reads one past the right edge.
    EXPECT_EQ(image.Pixel(width, 0), CLR_INVALID);
}

TEST_F(FrameWndTest, AHiddenFrameKnowsItsClientAreaToo)
{
    ASSERT_TRUE(m_frame.Create("hidden", WS_OVERLAPPED | WS_CAPTION, CRect(0, 0, 300, 200), nullptr, kMenu));
    EXPECT_FALSE(m_frame.IsWindowVisible());
    CRect client;
    m_frame.GetClientRect(&client);
    EXPECT_GT(client.Height(), 0);
    // The height goes from 200 to 260 and the frame's own share stays the same, so all 60 pixels
    // go to the client area, though the window has never been shown.
    m_frame.SetWindowPos(nullptr, 0, 0, 300, 260, SWP_NOMOVE | SWP_NOZORDER);
    CRect taller;
    m_frame.GetClientRect(&taller);
    EXPECT_EQ(taller.Height(), client.Height() + 60);
}

TEST_F(FrameWndTest, MenuCommandsReachTheirHandlersThroughTheMenusActions)
{
    CreateMain();
    EXPECT_TRUE(TriggerMenuCommand(m_frame, ID_FILE_NEW));
    EXPECT_TRUE(TriggerMenuCommand(m_frame, ID_FILE_REVERT));
    EXPECT_EQ(m_frame.m_commands, (std::vector<UINT>{ID_FILE_NEW, ID_FILE_REVERT}));

    EXPECT_TRUE(TriggerMenuCommand(m_frame, ID_HELP_CREDITS)) << "the Credits item is on the menu";
    EXPECT_EQ(m_app.m_credits, 1) << "a command the frame leaves goes to the application";
    // The result tells whether the menu has the item, not whether anything handled it.
    EXPECT_TRUE(TriggerMenuCommand(m_frame, ID_HELP_INDEX)) << "an item without a handler is still an item";
    EXPECT_FALSE(TriggerMenuCommand(m_frame, ID_NOT_ON_MENU)) << "a command on no menu";
    EXPECT_EQ(m_frame.m_commands.size(), 2u);
}

TEST_F(FrameWndTest, QuitFromTheMenuDestroysTheWindowFromInsideItsCommand)
{
    CreateMain();
    // OnQuit calls DestroyWindow while the menu's action is still running, so the window goes away
    // beneath its own command and the call must still return normally.
    EXPECT_TRUE(TriggerMenuCommand(m_frame, ID_FILE_QUIT));
    EXPECT_FALSE(m_frame.IsWindow());
    EXPECT_EQ(m_frame.m_finalNotifications, 1);
    EXPECT_EQ(m_app.m_pMainWnd, nullptr);
}

TEST_F(FrameWndTest, TheCloseBoxEndsInTheFinalNotification)
{
    CreateMain();
    ClickCloseBox(m_frame);
    EXPECT_FALSE(m_frame.IsWindow());
    EXPECT_EQ(m_frame.m_finalNotifications, 1);
}

TEST_F(FrameWndTest, TheMessageLoopEndsWhenTheMainWindowIsDestroyed)
{
    CreateMain();
    // Posted before Run, because Run does not return until the main window is gone; the click is
    // carried out once the loop is turning.
    PostTask([this] { ClickCloseBox(m_frame); });
    EXPECT_EQ(m_app.Run(), 0);
    EXPECT_EQ(m_frame.m_finalNotifications, 1);
    EXPECT_EQ(m_app.Run(), 0) << "without a main window there is no loop to run";
}

TEST_F(FrameWndTest, AMissingMenuResourceFailsTheCreation)
{
    // No menu answers to 999. The failure must leave the object without a window but fit for
    // another Create, which the next lines use; a third call then fails because the window exists.
    EXPECT_FALSE(m_frame.Create("no menu", kMainStyle, CRect(0, 0, 100, 100), nullptr, 999));
    EXPECT_FALSE(m_frame.IsWindow());
    ASSERT_TRUE(m_frame.Create("menu", kMainStyle, CRect(0, 0, 100, 100), nullptr, kMenu));
    EXPECT_FALSE(m_frame.Create("again", kMainStyle, CRect(0, 0, 100, 100))) << "one window per object";
}

}  // namespace
