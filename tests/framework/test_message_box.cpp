// Runs with sfp.messagebox turned on and Qt's messages forced to stderr (see CMakeLists.txt).

#include <gtest/gtest.h>

#include <string>

#include "framework/FrameWnd.h"
#include "framework/MessageBox.h"
#include "framework/Styles.h"
#include "framework/WaitCursor.h"
#include "framework/WinApp.h"
#include "framework/testing/Recorders.h"
#include "support/FrameworkResources.h"

namespace {

// The recorder takes the place of the real box and beep for the length of each test, so
// AfxMessageBox returns at once with a queued answer, or IDOK, and no one has to press a button.
class MessageBoxTest : public testing::Test {
protected:
    CWinApp m_app{FrameworkTestResources()};
    MessageBoxRecorder m_recorder;
};

TEST_F(MessageBoxTest, EveryBoxGetsTheApplicationTitleAndTheExclamationMark)
{
    EXPECT_EQ(AfxMessageBox("Out of time"), IDOK);
    EXPECT_EQ(AfxMessageBox(std::string("The call failed.")), IDOK);
    // This call passes a string's number, not its text; the box must show what the application's
    // table holds for it, "Hello from the table".
    EXPECT_EQ(AfxMessageBox(framework_test::kGreeting), IDOK);
    ASSERT_EQ(m_recorder.Boxes().size(), 3u);
    for (const MessageBoxRecord& box : m_recorder.Boxes()) {
        EXPECT_EQ(box.caption, framework_test::kTitle);
        EXPECT_EQ(box.type, MB_OK | MB_ICONEXCLAMATION);
        EXPECT_FALSE(box.owned) << "there is no main window";
    }
    EXPECT_EQ(m_recorder.Texts(),
              (std::vector<std::string>{"Out of time", "The call failed.", "Hello from the table"}));
}

TEST_F(MessageBoxTest, ATypeKeepsItsOwnIconAndButtons)
{
    m_recorder.QueueAnswer(IDCANCEL);
    EXPECT_EQ(AfxMessageBox("Continue?", MB_OKCANCEL | MB_ICONQUESTION), IDCANCEL);
    // MB_OK is zero, so an icon alone still means an OK button. The type given replaces the
    // default, and no exclamation mark is mixed in.
    EXPECT_EQ(AfxMessageBox("Stop", MB_ICONHAND), IDOK) << "answers are IDOK once the queue is used up";
    ASSERT_EQ(m_recorder.Boxes().size(), 2u);
    EXPECT_EQ(m_recorder.Boxes()[0].type, MB_OKCANCEL | MB_ICONQUESTION);
    EXPECT_EQ(m_recorder.Boxes()[1].type, MB_OK | MB_ICONHAND);
}

TEST_F(MessageBoxTest, BoxesAndBeepsAreRecordedInOrderWithTheWaitCursorCount)
{
    // The count stands at 1 for the first beep and the box, and is back at 0 for the last beep.
    // Each event keeps the count of its own moment, so reading it afterwards is sound.
    AfxBeginWaitCursor();
    MessageBeep(0);
    AfxMessageBox("The device reports error 7: no paper");
    AfxEndWaitCursor();
    MessageBeep(MB_ICONEXCLAMATION);
    const auto& events = m_recorder.Events();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_TRUE(events[0].beep);
    EXPECT_EQ(events[0].beepType, 0u);
    EXPECT_EQ(events[0].waitCursorCount, 1);
    EXPECT_FALSE(events[1].beep);
    EXPECT_EQ(events[1].box.text, "The device reports error 7: no paper");
    EXPECT_TRUE(events[2].beep);
    EXPECT_EQ(events[2].waitCursorCount, 0);
    EXPECT_EQ(m_recorder.BeepCount(), 2);
}

TEST_F(MessageBoxTest, TheMainWindowOwnsTheBox)
{
    CFrameWnd frame;
    ASSERT_TRUE(frame.Create("Main", WS_OVERLAPPED | WS_CAPTION, CRect(0, 0, 200, 100)));
    // The frame is never shown, and it still counts as owner. DestroyWindow must clear this
    // pointer, or the second box would be given a window that is gone.
    m_app.m_pMainWnd = &frame;
    AfxMessageBox("owned");
    frame.DestroyWindow();
    AfxMessageBox("not owned");
    ASSERT_EQ(m_recorder.Boxes().size(), 2u);
    EXPECT_TRUE(m_recorder.Boxes()[0].owned);
    EXPECT_FALSE(m_recorder.Boxes()[1].owned) << "the destroyed main window is no owner";
    EXPECT_EQ(m_app.m_pMainWnd, nullptr);
}

TEST_F(MessageBoxTest, TheTextOfEveryBoxIsLogged)
{
    // The recorder is in place here too, so the text is logged even when no real box appears. The
    // two spaces between the sentences must come through unchanged.
    testing::internal::CaptureStderr();
    AfxMessageBox("Nothing found.  Going on without it.");
    const std::string output = testing::internal::GetCapturedStderr();
    EXPECT_NE(output.find("sfp.messagebox: Nothing found.  Going on without it."), std::string::npos)
        << output;
}

TEST(MessageBoxRecorder, PutsBackTheHandlersItReplaced)
{
    CWinApp app(FrameworkTestResources());
    // Recorders nest: the inner one takes over from the outer and hands back when its block ends,
    // so they must go in the reverse order of their making. Of the two beeps the outer one counts
    // only its own.
    MessageBoxRecorder outer;
    {
        MessageBoxRecorder inner;
        AfxMessageBox("inner");
        MessageBeep(0);
        EXPECT_EQ(inner.Events().size(), 2u);
    }
    AfxMessageBox("outer");
    MessageBeep(0);
    EXPECT_EQ(outer.Texts(), std::vector<std::string>{"outer"}) << "the inner recorder's box stays with it";
    EXPECT_EQ(outer.BeepCount(), 1);
}

}  // namespace
