/*
 * Asks for help through WinHelp and reads back what the viewer shows: its path, title and text.
 * The tests cover the order of lookup, current directory first and then beside the program, the
 * message for a missing file, and the ways the viewer closes. The viewer's state is reached
 * through a global function and not through an object of the fixture, so TearDown has to close it
 * between tests.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "framework/FrameWnd.h"
#include "framework/Help.h"
#include "framework/Styles.h"
#include "framework/WinApp.h"
#include "framework/testing/Input.h"
#include "support/BuildPaths.h"
#include "support/TemporaryCurrentDirectory.h"

namespace fs = std::filesystem;

namespace {

constexpr ResourceTable kNoResources{};

class HelpTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_owner.Create("Owner", WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_VISIBLE,
                                   CRect(0, 0, 300, 200)));
    }
    // Quits the viewer first, so that an open one is not carried into the next test, and runs the
    // pending events last. DestroyWindow is also reached when a test has already destroyed the
    // owner, so it must put up with a second call.
    void TearDown() override
    {
        WinHelp(nullptr, nullptr, HELP_QUIT, 0);
        m_owner.DestroyWindow();
        ProcessEvents();
    }

    CWinApp m_app{kNoResources};
    CFrameWnd m_owner;
    // A current directory for each test, so the local help file that one test writes is not found
    // by the others.
    TemporaryCurrentDirectory m_directory;
};

TEST_F(HelpTest, FileInTheCurrentDirectoryComesFirst)
{
    // The stream is a temporary that closes at the end of the statement, so the text is on disk
    // before WinHelp looks for it.
    std::ofstream(m_directory.path() / "kvm4410.hlp")
        << "<html><head><title>Local help</title></head><body><p>The local copy.</p></body></html>";
    EXPECT_TRUE(WinHelp(&m_owner, "kvm4410.hlp", HELP_CONTENTS, 0));
    const HelpViewerState state = AfxGetHelpViewerState();
    EXPECT_TRUE(state.open);
    EXPECT_EQ(fs::path(state.path), fs::absolute(m_directory.path() / "kvm4410.hlp"));
    EXPECT_EQ(state.title, "Local help");
    EXPECT_NE(state.text.find("The local copy."), std::string::npos) << state.text;
}

TEST_F(HelpTest, ProgramsOwnHelpFileIsFoundBesideIt)
{
    // The build puts the help file beside the programs; the current directory has none.
    EXPECT_TRUE(WinHelp(&m_owner, "kvm4410.hlp", HELP_CONTENTS, 0));
    const HelpViewerState state = AfxGetHelpViewerState();
    EXPECT_TRUE(state.open);
    EXPECT_EQ(fs::path(state.path), fs::path(ProgramPath("kvm4410.hlp")));
    EXPECT_EQ(state.title, "KV M4410 soft front panel");
    for (const char* topic : {"What the panel shows", "Closing and opening relays", "The non live panel",
                              "System > Sync", "Addr Unknown"}) {
        EXPECT_NE(state.text.find(topic), std::string::npos) << "the help says nothing of " << topic;
    }
}

TEST_F(HelpTest, MissingFileIsReportedInTheViewer)
{
    EXPECT_FALSE(WinHelp(&m_owner, "absent.hlp", HELP_CONTENTS, 0));
    const HelpViewerState state = AfxGetHelpViewerState();
    EXPECT_TRUE(state.open);
    // An open viewer with an empty path is how a message is told from a loaded file.
    EXPECT_EQ(state.path, "");
    EXPECT_NE(state.text.find("Cannot find the help file \"absent.hlp\""), std::string::npos) << state.text;
    EXPECT_NE(state.text.find((m_directory.path() / "absent.hlp").string()), std::string::npos)
        << "the message names where it looked: " << state.text;

    // A name with a directory is looked for there only.
    EXPECT_FALSE(WinHelp(&m_owner, "sub/kvm4410.hlp", HELP_CONTENTS, 0));
    EXPECT_NE(AfxGetHelpViewerState().text.find("sub/kvm4410.hlp"), std::string::npos);
}

TEST_F(HelpTest, ViewerClosesOnQuitAndWithItsOwner)
{
    ASSERT_TRUE(WinHelp(&m_owner, "kvm4410.hlp", HELP_CONTENTS, 0));
    EXPECT_TRUE(WinHelp(&m_owner, "kvm4410.hlp", HELP_QUIT, 0));
    EXPECT_FALSE(AfxGetHelpViewerState().open);

    ASSERT_TRUE(WinHelp(&m_owner, "kvm4410.hlp", HELP_CONTENTS, 0));
    EXPECT_TRUE(AfxGetHelpViewerState().open);
    // No HELP_QUIT this time: the owner's destruction alone must close the viewer, and the state
    // is read after the pending events have run.
    m_owner.DestroyWindow();
    ProcessEvents();
    EXPECT_FALSE(AfxGetHelpViewerState().open);
}

// Unlike a missing file, which opens the viewer with a message, these requests leave it closed.
// m_owner has a window but is not made the application's main window, so a null owner finds
// nothing to fall back on.
TEST_F(HelpTest, RequestsThatCannotBeShownOpenNothing)
{
    EXPECT_FALSE(WinHelp(&m_owner, "kvm4410.hlp", HELP_CONTEXT, 12));
    EXPECT_FALSE(WinHelp(&m_owner, nullptr, HELP_CONTENTS, 0));
    // No window to show the help for: no owner and no main window.
    EXPECT_FALSE(WinHelp(nullptr, "kvm4410.hlp", HELP_CONTENTS, 0));
    EXPECT_FALSE(AfxGetHelpViewerState().open);
}

}  // namespace
