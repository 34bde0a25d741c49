// The program's entry, AfxWinMain, makes the Qt application itself: this test has its own main().

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/Exceptions.h"
#include "framework/Dialog.h"
#include "framework/FrameWnd.h"
#include "framework/MessageBox.h"
#include "framework/Styles.h"
#include "framework/WinApp.h"
#include "framework/testing/Input.h"
#include "support/FrameworkResources.h"

namespace {

// Logs the end of the main window and then deletes itself, so it has to be created with new and
// nobody else may delete it.
class CClosingFrame : public CFrameWnd {
public:
    explicit CClosingFrame(std::vector<std::string>& log) : m_log(log) {}

protected:
    void PostNcDestroy() override
    {
        // Must come before the delete, since the log is reached through a member of this object.
        m_log.push_back("main window gone");
        delete this;
    }

private:
    // Refers to the log inside the application object, which has to outlive the window.
    std::vector<std::string>& m_log;
};

// Creates its main window, lets the close box end the loop, and notes each step.
class CStartupApp : public CWinApp {
public:
    // Chooses how InitInstance ends: with TRUE, with FALSE, or by throwing after the window has
    // been made.
    enum class Start { Succeeds, Fails, RunsOutOfMemory };
    explicit CStartupApp(Start start) : CWinApp(FrameworkTestResources()), m_start(start) {}

    BOOL InitInstance() override
    {
        // The command line holds the joined arguments without the program name, so a start without
        // arguments logs just "init: ".
        m_log.push_back("init: " + m_lpCmdLine);
        auto* pFrame = new CClosingFrame(m_log);
        pFrame->Create("main", WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, CRect(0, 0, 200, 100));
        // Set before the task is posted, because the task uses this pointer to find the window to
        // close.
        m_pMainWnd = pFrame;
        // Runs once the message loop takes it up. A start that never reaches the loop leaves no
        // "close box" in the log.
        PostTask([this] {
            m_log.push_back("close box");
            ClickCloseBox(*m_pMainWnd);
        });
        // Thrown with the window already open, so the test also covers how a half-finished start
        // is cleared away.
        if (m_start == Start::RunsOutOfMemory) {
            AfxThrowMemoryException();
        }
        return m_start == Start::Succeeds ? TRUE : FALSE;
    }
    int ExitInstance() override
    {
        m_log.push_back("exit");
        // 7 and 3 differ from each other and from the 1 expected after a memory failure, so the
        // exit code tells which way the program ended.
        return m_start == Start::Succeeds ? 7 : 3;
    }

    std::vector<std::string> m_log;

private:
    Start m_start;
};

TEST(AfxWinMain, StartsRunsTheLoopUntilTheMainWindowGoesAndExits)
{
    // The application is not passed to AfxWinMain; it only has to exist before the call.
    CStartupApp app(CStartupApp::Start::Succeeds);
    char program[] = "kvm4410sfp";
    char option[] = "-l";
    char spaced[] = "my labels.lbl";
    char reset[] = "/R";
    // The closing null follows the usual form of argv and is not part of the count of 4.
    char* argv[] = {program, option, spaced, reset, nullptr};
    EXPECT_EQ(AfxWinMain(4, argv), 7) << "the exit code is ExitInstance's";
    EXPECT_EQ(app.m_log, (std::vector<std::string>{"init: -l \"my labels.lbl\" /R", "close box",
                                                   "main window gone", "exit"}));
    EXPECT_EQ(app.m_pMainWnd, nullptr);
}

TEST(AfxJoinArguments, QuotesOnlyTheArgumentsThatWouldNotReadBackAsOneWord)
{
    struct Case {
        std::vector<const char*> argv;
        const char* joined;
    };
    // Backslashes count only before a quote. In a\"b c the one backslash is doubled and the quote
    // escaped, giving a\\\"b c inside quotes; two backslashes at the end become four before the
    // closing quote. Without a space or a quote the text stays as it is, even with a tab or a
    // final backslash, but an empty argument needs its pair of quotes.
    const Case cases[] = {
        {{"kvm4410sfp"}, ""},
        {{"kvm4410sfp", "-l", "c:\\labs\\x.lbl", "/R"}, "-l c:\\labs\\x.lbl /R"},
        {{"kvm4410sfp", "-l", ""}, "-l \"\""},
        {{"kvm4410sfp", "a\"b"}, "\"a\\\"b\""},
        {{"kvm4410sfp", "a\\\"b c"}, "\"a\\\\\\\"b c\""},
        {{"kvm4410sfp", "c:\\my labs\\\\", "x"}, "\"c:\\my labs\\\\\\\\\" x"},
        {{"kvm4410sfp", "tab\tand\\"}, "tab\tand\\"},
    };
    for (const Case& c : cases) {
        // The first element is the program name, which the result leaves out: a list of one gives
        // an empty string.
        EXPECT_EQ(AfxJoinArguments(static_cast<int>(c.argv.size()), c.argv.data()), c.joined);
    }
}

TEST(AfxWinMain, AFailedStartSkipsTheLoopAndLeavesNoWindowBehind)
{
    CStartupApp app(CStartupApp::Start::Fails);
    char program[] = "kvm4410sfp";
    char* argv[] = {program, nullptr};
    EXPECT_EQ(AfxWinMain(1, argv), 3);
    // ExitInstance runs before the window is destroyed here, the reverse of a normal run, where
    // closing the window is what ends the loop.
    EXPECT_EQ(app.m_log, (std::vector<std::string>{"init: ", "exit", "main window gone"}));
}

TEST(AfxWinMain, MemoryRunningOutDuringStartUpEndsInOrderWithAFailingExitCode)
{
    CStartupApp app(CStartupApp::Start::RunsOutOfMemory);
    char program[] = "kvm4410sfp";
    char* argv[] = {program, nullptr};
    // ExitInstance is not called after the exception: the log has no "exit", and the code is
    // neither of its two values.
    EXPECT_EQ(AfxWinMain(1, argv), 1);
    EXPECT_EQ(app.m_log, (std::vector<std::string>{"init: ", "main window gone"}));
    EXPECT_EQ(app.m_pMainWnd, nullptr);
}

// Creates its main window; a termination signal arrives while a message box or a modal dialog
// waits during the start-up, or once the loop runs.
class CSignalledApp : public CWinApp {
public:
    enum class When { InTheLoop, DuringABox, DuringADialog };
    CSignalledApp(int signal, When when) : CWinApp(FrameworkTestResources()), m_signal(signal), m_when(when)
    {
    }

    BOOL InitInstance() override
    {
        auto* pFrame = new CClosingFrame(m_log);
        pFrame->Create("main", WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, CRect(40, 30, 240, 130));
        m_pMainWnd = pFrame;
        switch (m_when) {
            case When::InTheLoop:
                // Posted rather than raised here, so that the signal comes when the loop is
                // already running.
                PostTask([this] { std::raise(m_signal); });
                break;
            case When::DuringABox:
                // Raised before the box opens, so the signal must still take effect once the box
                // waits. The log line after it shows that the call returned without a user.
                std::raise(m_signal);
                AfxMessageBox("waiting for the user");
                m_log.push_back("box answered");
                break;
            case When::DuringADialog: {
                std::raise(m_signal);
                CDialog dialog(framework_test::kModalDialog, m_pMainWnd);
                // The result of DoModal goes into the log, so the test can tell a cancelled dialog
                // from an accepted one.
                m_log.push_back("dialog answered " + std::to_string(dialog.DoModal()));
                break;
            }
        }
        // The start counts as successful even after the signal, so the program still ends by way
        // of ExitInstance.
        return TRUE;
    }
    int ExitInstance() override
    {
        m_log.push_back("exit");
        return 0;
    }

    std::vector<std::string> m_log;

private:
    int m_signal;
    When m_when;
};

TEST(AfxWinMain, TheUsersSignalsEndTheProgramAsExitDoes)
{
    for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
        // A waiting box or dialog is answered as its Escape would: a dialog is cancelled.
        using When = CSignalledApp::When;
        // Three moments for each of three signals make nine runs, each with a new application. The
        // empty answer marks the run in the loop, where nothing waits to be answered.
        for (const auto& [when, answer] :
             {std::pair{When::InTheLoop, ""}, std::pair{When::DuringABox, "box answered"},
              std::pair{When::DuringADialog, "dialog answered 2"}}) {
            SCOPED_TRACE(std::string(strsignal(number)) + ", " + (*answer != '\0' ? answer : "in the loop"));
            CSignalledApp app(number, when);
            char program[] = "kvm4410sfp";
            char* argv[] = {program, nullptr};
            EXPECT_EQ(AfxWinMain(1, argv), 0);
            std::vector<std::string> expected = {"main window gone", "exit"};
            if (*answer != '\0') {
                // An answer is logged during InitInstance, so it comes before the two entries of
                // the shutdown.
                expected.insert(expected.begin(), answer);
            }
            EXPECT_EQ(app.m_log, expected);
            EXPECT_EQ(app.m_pMainWnd, nullptr);
        }
    }
    // The struct keyword is needed because a function has the same name. With null for the new
    // action, the call just reads the current one.
    struct sigaction action {};
    sigaction(SIGTERM, nullptr, &action);
    EXPECT_EQ(action.sa_handler, SIG_DFL) << "the signals are the system's again once the program is over";
}

}  // namespace

// Qt allows one application object at a time, so a main() that made its own would collide with the
// one AfxWinMain makes. No such object is created here.
int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
