#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "framework/FrameWnd.h"
#include "framework/Help.h"
#include "framework/Styles.h"
#include "framework/WinApp.h"
#include "framework/testing/Input.h"

namespace fs = std::filesystem;

namespace {

constexpr ResourceTable kNoResources{};

class HelpTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_previousDirectory = fs::current_path();
        m_directory =
            fs::temp_directory_path() /
            (std::string("sfp-help-") + testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(m_directory);
        fs::current_path(m_directory);
        ASSERT_TRUE(m_owner.Create("Owner", WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_VISIBLE,
                                   CRect(0, 0, 300, 200)));
    }
    void TearDown() override
    {
        WinHelp(nullptr, nullptr, HELP_QUIT, 0);
        m_owner.DestroyWindow();
        ProcessEvents();
        fs::current_path(m_previousDirectory);
        fs::remove_all(m_directory);
    }

    CWinApp m_app{kNoResources};
    CFrameWnd m_owner;
    fs::path m_directory;
    fs::path m_previousDirectory;
};

TEST_F(HelpTest, FileInTheCurrentDirectoryComesFirst)
{
    std::ofstream(m_directory / "kvm4410.hlp")
        << "<html><head><title>Local help</title></head><body><p>The local copy.</p></body></html>";
    EXPECT_TRUE(WinHelp(&m_owner, "kvm4410.hlp", HELP_CONTENTS, 0));
    const HelpViewerState state = AfxGetHelpViewerState();
    EXPECT_TRUE(state.open);
    EXPECT_EQ(fs::path(state.path), fs::absolute(m_directory / "kvm4410.hlp"));
    EXPECT_EQ(state.title, "Local help");
    EXPECT_NE(state.text.find("The local copy."), std::string::npos) << state.text;
}

TEST_F(HelpTest, ProgramsOwnHelpFileIsFoundBesideIt)
{
    // The build puts the help file beside the programs; the current directory has none.
    EXPECT_TRUE(WinHelp(&m_owner, "kvm4410.hlp", HELP_CONTENTS, 0));
    const HelpViewerState state = AfxGetHelpViewerState();
    EXPECT_TRUE(state.open);
    const char* binDir = std::getenv("SFP_TEST_BIN_DIR");
    ASSERT_NE(binDir, nullptr);
    EXPECT_EQ(fs::path(state.path), fs::path(binDir) / "kvm4410.hlp");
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
    EXPECT_EQ(state.path, "");
    EXPECT_NE(state.text.find("Cannot find the help file \"absent.hlp\""), std::string::npos) << state.text;
    EXPECT_NE(state.text.find((m_directory / "absent.hlp").string()), std::string::npos)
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
    m_owner.DestroyWindow();
    ProcessEvents();
    EXPECT_FALSE(AfxGetHelpViewerState().open);
}

TEST_F(HelpTest, RequestsThatCannotBeShownOpenNothing)
{
    EXPECT_FALSE(WinHelp(&m_owner, "kvm4410.hlp", HELP_CONTEXT, 12));
    EXPECT_FALSE(WinHelp(&m_owner, nullptr, HELP_CONTENTS, 0));
    // No window to show the help for: no owner and no main window.
    EXPECT_FALSE(WinHelp(nullptr, "kvm4410.hlp", HELP_CONTENTS, 0));
    EXPECT_FALSE(AfxGetHelpViewerState().open);
}

}  // namespace
