// The program end to end on the bundled simulated card: simvisa and the card's driver of the
// build, with the rack that simvisa describes when SIMVISA_CONFIG names none (one KV M4410 at
// VXI0::112::INSTR). simvisa's trace tells which VISA objects are open.

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "controls/LedButton.h"
#include "controls/TextDisplay.h"
#include "framework/WinApp.h"
#include "framework/testing/Capture.h"
#include "resources/Resource.h"
#include "support/BuildPaths.h"
#include "support/Driver.h"
#include "support/PanelFixture.h"
#include "support/SimVisa.h"
#include "support/TempFolder.h"
#include "support/TemporaryCurrentDirectory.h"
#include "support/VisaTrace.h"

namespace {

constexpr COLORREF kGreen = RGB(0, 255, 0);

class LivePanel : public PanelFixture {
protected:
    void SetUp() override
    {
        unsetenv("SIMVISA_CONFIG");
        setenv("SIMVISA_TRACE", m_tracePath.c_str(), 1);
        Start();
    }
    void TearDown() override
    {
        PanelFixture::TearDown();
        unsetenv("SIMVISA_TRACE");
    }

    const TempFolder m_folder;
    const std::string m_tracePath = m_folder.Path("trace.txt");
    VisaTrace m_trace{m_tracePath};
};

TEST_F(LivePanel, OpensOnTheCardSwitchesItsRelaysAndClosesItsSessionOnExit)
{
    EXPECT_TRUE(m_boxes.Boxes().empty());
    EXPECT_EQ(AfxGetWaitCursorCount(), m_waitCursor);
    ASSERT_EQ(m_app.m_pInstrument->m_live, 1);
    EXPECT_EQ(Dialog().m_pAddress->m_text, "VXI0::112");
    EXPECT_EQ(Dialog().m_pLamp->m_lampColour, kGreen);
    const CapturedImage lamp = CaptureClient(*Dialog().m_pLamp);
    ASSERT_GT(lamp.width, 0);
    EXPECT_EQ(lamp.Pixel(lamp.width / 2, lamp.height / 2), kGreen);
    EXPECT_EQ(Model(), RelayStates{}) << "the card starts with every relay open";
    const std::string session = VisaTrace::Handle(m_app.m_pInstrument->m_session);
    EXPECT_EQ(m_trace.OpenObjects().size(), 2u) << "the driver's resource manager and session, nothing else";
    EXPECT_EQ(m_trace.OpenObjects().count(session), 1u);

    Dialog().Invalidate();
    Dialog().UpdateWindow();
    ClickAt(*Dialog().m_pMatrix, Crosspoint(1, 2));
    EXPECT_EQ(AfxGetWaitCursorCount(), m_waitCursor);
    SetModel(RelayStates{});
    Command(ID_SYSTEM_SYNC);
    RelayStates closed{};
    closed[4 * 1 + 2] = 1;
    EXPECT_EQ(Model(), closed) << "Sync reads the relay back from the card";
    EXPECT_TRUE(m_boxes.Boxes().empty());

    Command(ID_SYSTEM_EXIT);
    ProcessEvents();
    EXPECT_EQ(m_app.m_pMainWnd, nullptr);
    EXPECT_EQ(m_app.m_pInstrument, nullptr);
    EXPECT_EQ(m_trace.OpenObjects(), std::set<std::string>{}) << "Exit leaves a VISA object open";
    bool sessionClosed = false;
    for (const std::string& call : m_trace.Calls("viClose")) {
        sessionClosed = sessionClosed || call == "viClose(" + session + ") = VI_SUCCESS";
    }
    EXPECT_TRUE(sessionClosed) << "the driver's session is closed";
}

// A rack of the card at VXI0::112::INSTR, where the panel finds it, with the faults that `commands`
// gives (lines under the resource's "faults: commands:"), if any.
std::string CardRack(const std::string& commands = "")
{
    std::string rack = R"(
resources:
  VXI0::112::INSTR:
    device: card
    attributes: {VI_ATTR_INTF_TYPE: 2, VI_ATTR_SLOT: 3, VI_ATTR_VXI_LA: 112, VI_ATTR_MANF_ID: 0xFC1,
                 VI_ATTR_MODEL_CODE: 0xFF2}
)";
    if (!commands.empty()) rack += "    faults:\n      commands:" + commands;
    return rack;
}

// kvm4410ctl and the panel reach one card: a relay that the tool closes, in a process of its own,
// is closed in the panel once the panel has read the card back.
TEST_F(LivePanel, ARelayClosedWithKvm4410ctlShowsClosedAfterSync)
{
    ASSERT_EQ(m_app.m_pInstrument->m_live, 1);
    // From an open card, whatever the tests before left closed.
    Command(ID_SYSTEM_RESET);
    ASSERT_EQ(Model(), RelayStates{});
    // The tool's own VISA calls stay out of the panel's trace.
    const std::string close = "env -u SIMVISA_TRACE " + ProgramPath("kvm4410ctl") + " close 21";
    ASSERT_EQ(std::system(close.c_str()), 0) << close;
    EXPECT_EQ(Model(), RelayStates{}) << "the panel has not read the card yet";
    Command(ID_SYSTEM_SYNC);
    RelayStates closed{};
    closed[4 * 2 + 1] = 1;
    EXPECT_EQ(Model(), closed) << "Sync reads the tool's relay back from the card";
    EXPECT_EQ(Matrix(), closed);
    EXPECT_TRUE(m_boxes.Boxes().empty());
    // The card open again for the tests after this one.
    Command(ID_SYSTEM_RESET);
    EXPECT_EQ(Model(), RelayStates{});
}

// Started with arguments in a folder of its own, on a rack of its own (so that simvisa reads it,
// and opens the trace, afresh), with the trace of what went to the card.
class LivePanelWithArguments : public PanelFixture {
protected:
    void SetUp() override { setenv("SIMVISA_TRACE", m_tracePath.c_str(), 1); }
    void TearDown() override
    {
        PanelFixture::TearDown();
        unsetenv("SIMVISA_TRACE");
    }
    void StartWith(const std::string& arguments)
    {
        m_app.m_lpCmdLine = arguments;
        Start();
    }
    bool CardWasReset() const
    {
        for (const std::string& call : m_trace.Calls("viWrite")) {
            if (call.find("\"*RST") != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    const TempFolder m_folder;
    const std::string m_tracePath = m_folder.Path("trace.txt");
    VisaTrace m_trace{m_tracePath};
    TemporaryCurrentDirectory m_directory;
    simvisa_test::Rack m_rack{CardRack()};
};

TEST_F(LivePanelWithArguments, AFileNameFullOfSlashesAndDashesIsOnlyAFileNameAndKeepsItsCase)
{
    std::filesystem::create_directory("My-Labels");
    std::ofstream("My-Labels/Rack-A.LBL") << "COL0[Typed]\n";
    StartWith("-l My-Labels/Rack-A.LBL");
    ASSERT_FALSE(m_trace.Calls("viWrite").empty()) << "the trace shows what went to the card";
    EXPECT_FALSE(CardWasReset()) << "the \"-r\" and \"/r\" inside the name are no options";
    EXPECT_TRUE(m_boxes.Boxes().empty());
    ASSERT_EQ(m_app.m_pInstrument->m_live, 1);
    EXPECT_EQ(m_app.m_labelsFileName, "my-labels/rack-a.lbl");
    EXPECT_EQ(std::string(Panel().m_label[0]), "Typed") << "read under the name as it was typed";
}

TEST_F(LivePanelWithArguments, AFileNameWithSpacesIsOneArgumentWhoseDashesAndSlashesAreNoOptions)
{
    const std::string folder = "x /a b/My -rack \"A\"";
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/K.lbl") << "COL0[Spaced]\n";
    const std::string name = folder + "/K.lbl";
    const char* const argv[] = {"kvm4410sfp", "-l", name.c_str()};
    StartWith(AfxJoinArguments(3, argv));
    ASSERT_FALSE(m_trace.Calls("viWrite").empty()) << "the trace shows what went to the card";
    EXPECT_FALSE(CardWasReset()) << "the \" -r\" inside the name is no option";
    EXPECT_TRUE(m_boxes.Boxes().empty());
    ASSERT_EQ(m_app.m_pInstrument->m_live, 1) << "the \" /a\" inside the name names no resource";
    EXPECT_EQ(m_app.m_labelsFileName, "x /a b/my -rack \"a\"/k.lbl");
    EXPECT_EQ(std::string(Panel().m_label[0]), "Spaced") << "read under the name as it was typed";
}

TEST_F(LivePanelWithArguments, AResetAskedForAfterTheFileNameIsMade)
{
    StartWith("-l /root/rack.lbl -r");
    EXPECT_TRUE(CardWasReset());
}

// The card at VXI0::112::INSTR refusing some of its commands: a write that fails, an error of the
// card's own, and a Sync that fails from the start.
const char* const kFaultyCommands = R"(
        '^ROUT:CLOS \(@12\)': {status: 0xBFFF003E}
        '^ROUT:OPEN \(@00\)': {error: '-222,"Data out of range"'}
        '^\*RST': {status: 0xBFFF003E}
        '^ROUT:CLOS\?': {status: 0xBFFF003E}
)";

class FaultyCardPanel : public PanelFixture {
protected:
    void SetUp() override { Start(); }

    CapturedImage Picture()
    {
        ProcessEvents();
        return CaptureClient(*Dialog().m_pMatrix);
    }

    simvisa_test::Rack m_rack{CardRack(kFaultyCommands)};
};

TEST_F(FaultyCardPanel, WhateverTheCardRefusesThePanelKeepsShowingWhatItHas)
{
    EXPECT_EQ(m_boxes.Texts(), std::vector<std::string>{"API failure."}) << "the read-back at start-up";
    ASSERT_EQ(m_app.m_pInstrument->m_live, 1);
    ClickAt(*Dialog().m_pMatrix, Crosspoint(0, 0));
    RelayStates closed{};
    closed[0] = 1;
    ASSERT_EQ(Model(), closed) << "an ordinary click";

    struct Case {
        const char* what;
        std::function<void()> act;
        std::vector<std::string> report;
    };
    const Case cases[] = {
        {"a close the card never gets",
         [&] { ClickAt(*Dialog().m_pMatrix, Crosspoint(1, 2)); },
         {"API failure."}},
        {"an open the card refuses with an error of its own",
         [&] { ClickAt(*Dialog().m_pMatrix, Crosspoint(0, 0)); },
         {"Instrument reports error: -222  Data out of range"}},
        {"a Reset that fails", [&] { Command(ID_SYSTEM_RESET); }, {"API failure."}},
        {"a Sync that fails", [&] { Command(ID_SYSTEM_SYNC); }, {"API failure."}},
    };
    for (const Case& c : cases) {
        const CapturedImage before = Picture();
        m_boxes.Clear();
        c.act();
        EXPECT_EQ(m_boxes.Texts(), c.report) << c.what;
        EXPECT_EQ(Model(), closed) << c.what;
        EXPECT_EQ(Matrix(), closed) << c.what;
        EXPECT_TRUE(Picture().pixels == before.pixels) << c.what << ": the picture changed";
        EXPECT_EQ(AfxGetWaitCursorCount(), m_waitCursor) << c.what;
    }
}

// The card at VXI0::112::INSTR answering its self test and the whole matrix's read-back late, and
// refusing to close relay 21 with an error of its own.
const char* const kLateCommands = R"(
        '^\*TST\?': {delay_ms: 300}
        '^ROUT:CLOS\? \(@00:33\)': {delay_ms: 300}
        '^ROUT:CLOS \(@21\)': {error: '-222,"Data out of range"'}
)";

class LateCardPanel : public PanelFixture {
protected:
    void SetUp() override
    {
        // The start-up's read-back is late but within the session's 2 s.
        Start();
        ASSERT_EQ(m_app.m_pInstrument->m_live, 1);
        ASSERT_TRUE(m_boxes.Texts().empty());
        // Then a time-out short enough for the late answers to miss it.
        ASSERT_EQ(driver_test::Driver::Get().timeOut(m_app.m_pInstrument->m_session, 100), VI_SUCCESS);
    }

    simvisa_test::Rack m_rack{CardRack(kLateCommands)};
};

TEST_F(LateCardPanel, AfterALateAnswerEachCommandReportsWhatTheCardDidWithIt)
{
    RelayStates closed{};
    closed[4 * 1 + 2] = 1;
    struct Case {
        const char* what;
        std::function<void()> act;
        std::vector<std::string> report;
        RelayStates shown;
    };
    const Case cases[] = {
        {"a click", [&] { ClickAt(*Dialog().m_pMatrix, Crosspoint(1, 2)); }, {}, closed},
        {"a late self test", [&] { Command(ID_SYSTEM_SELFTEST); }, {"Time Out !"}, closed},
        {"a click the card refuses",
         [&] { ClickAt(*Dialog().m_pMatrix, Crosspoint(2, 1)); },
         {"Instrument reports error: -222  Data out of range"},
         closed},
        {"a late Sync", [&] { Command(ID_SYSTEM_SYNC); }, {"Time Out !"}, closed},
        {"a Reset", [&] { Command(ID_SYSTEM_RESET); }, {}, RelayStates{}},
    };
    for (const Case& c : cases) {
        m_boxes.Clear();
        c.act();
        EXPECT_EQ(m_boxes.Texts(), c.report) << c.what;
        EXPECT_EQ(Model(), c.shown) << c.what;
        EXPECT_EQ(Matrix(), c.shown) << c.what;
    }
    // What the panel shows after the Reset is what the card has.
    ASSERT_EQ(driver_test::Driver::Get().timeOut(m_app.m_pInstrument->m_session, 2000), VI_SUCCESS);
    SetModel(closed);
    m_boxes.Clear();
    Command(ID_SYSTEM_SYNC);
    EXPECT_TRUE(m_boxes.Texts().empty());
    EXPECT_EQ(Model(), RelayStates{});
}

}  // namespace

// The card at VXI0::112::INSTR taking every command at once but answering its event status late:
// with a short time-out each command takes effect and still times out.
const char* const kLateEventStatus = R"(
        '^\*ESR\?': {delay_ms: 300}
)";

class LateEventStatusPanel : public PanelFixture {
protected:
    void SetUp() override
    {
        Start();
        ASSERT_EQ(m_app.m_pInstrument->m_live, 1);
        ASSERT_TRUE(m_boxes.Texts().empty());
    }
    void SetTimeOut(ViInt32 milliseconds)
    {
        ASSERT_EQ(driver_test::Driver::Get().timeOut(m_app.m_pInstrument->m_session, milliseconds),
                  VI_SUCCESS);
    }
    // The card's relays, read through a driver session of the test's own.
    RelayStates Card()
    {
        const driver_test::Driver& driver = driver_test::Driver::Get();
        ViSession own = VI_NULL;
        RelayStates states{};
        EXPECT_EQ(driver.init("VXI0::112::INSTR", VI_FALSE, VI_FALSE, &own), VI_SUCCESS);
        char answer[KVM4410_TEXT_SIZE] = "";
        EXPECT_EQ(driver.routClosListQ(own, "00:33", answer), VI_SUCCESS);
        EXPECT_EQ(std::strlen(answer), 31u) << answer;
        for (int i = 0; i < kCrosspointCount && answer[2 * i] != '\0'; ++i) {
            states[i] = answer[2 * i] == '1' ? 1 : 0;
        }
        driver.close(own);
        return states;
    }
    std::string Title() { return MainWnd().GetWindowText(); }

    simvisa_test::Rack m_rack{CardRack(kLateEventStatus)};
};

TEST_F(LateEventStatusPanel, AfterACommandTimedOutTheNextOneShowsWhatTheCardHolds)
{
    const auto click = [&](int row, int column) { ClickAt(*Dialog().m_pMatrix, Crosspoint(row, column)); };
    struct Case {
        const char* what;
        std::function<void()> timedOut;
        std::function<void()> next;
    };
    const Case cases[] = {
        {"a click", [&] { click(1, 2); }, [&] { click(2, 1); }},
        {"a Reset", [&] { Command(ID_SYSTEM_RESET); }, [&] { click(0, 0); }},
    };
    for (const Case& c : cases) {
        const RelayStates before = Model();
        SetTimeOut(100);
        m_boxes.Clear();
        c.timedOut();
        EXPECT_EQ(m_boxes.Texts(), std::vector<std::string>{"Time Out !"}) << c.what;
        EXPECT_EQ(Model(), before) << c.what << ": the picture as it was";
        EXPECT_EQ(Matrix(), before) << c.what << ": the picture as it was";
        EXPECT_EQ(Title(), "KV M4410A - picture may be out of date") << c.what;
        EXPECT_NE(Card(), before) << c.what << ": the card took the command all the same";

        SetTimeOut(2000);
        m_boxes.Clear();
        c.next();
        EXPECT_TRUE(m_boxes.Texts().empty()) << c.what;
        const RelayStates card = Card();
        EXPECT_EQ(Model(), card) << "after " << c.what;
        EXPECT_EQ(Matrix(), card) << "after " << c.what;
        EXPECT_EQ(Title(), "KV M4410A") << "after " << c.what;
    }
    RelayStates closed00{};
    closed00[0] = 1;
    EXPECT_EQ(Model(), closed00) << "the Reset opened the two relays of the first case";
}
