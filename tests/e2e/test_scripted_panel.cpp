// The program end to end on an instrument whose answers the test sets: Sync's reading of the
// card's answer, failing commands, the address shown, and the orderly end.

#include <cstdio>
#include <string>
#include <vector>

#include "controls/TextDisplay.h"
#include "core/Exceptions.h"
#include "framework/MessageBox.h"
#include "framework/Styles.h"
#include "resources/Resource.h"
#include "support/PanelFixture.h"
#include "support/ScriptedInstrument.h"

namespace {

// A card that answers the closed-relay query with `answer`, and fails the operation named in
// `failing` with `failStatus`.
class ScriptedCard : public ScriptedInstrument {
public:
    // Both pointers are optional and null means nothing is recorded. The integers they point to
    // are written when the card is deleted, so they must outlive it.
    explicit ScriptedCard(int* deletions = nullptr, int* panelsLeftAtDeletion = nullptr)
        : ScriptedInstrument(false, deletions), m_panelsLeftAtDeletion(panelsLeftAtDeletion)
    {
    }
    // Notes how many panel objects the application still holds at the moment the card goes. Zero
    // shows that the panels were deleted first.
    ~ScriptedCard() override
    {
        if (m_panelsLeftAtDeletion != nullptr) {
            *m_panelsLeftAtDeletion = SfpApp().m_panels.GetCount();
        }
    }

    void Reset() override { Operation("reset"); }
    void SelfTest(char* text) override
    {
        // Operation comes first because it throws on failure; the passing text is then not written
        // at all.
        Operation("selftest");
        std::snprintf(text, kInstrumentTextSize, "%s", "0, Self test passed");
    }
    void RouteClosedListQuery(char* result) override
    {
        // The buffer is emptied before the operation can throw, so a caller that catches the
        // failure finds an empty string and not leftover bytes.
        result[0] = '\0';
        Operation("query");
        // The answer goes through "%s" so that a percent sign in it stays literal, and a long
        // answer is cut to the buffer size with its terminator kept.
        std::snprintf(result, kInstrumentTextSize, "%s", answer.c_str());
    }

    ViStatus GetLastStatus() override { return m_status; }

    std::string answer;
    std::string failing;
    ViStatus failStatus = VI_SUCCESS;

private:
    // The status is stored before the throw, so GetLastStatus can still give the cause once the
    // exception has been caught. VISA errors are negative, so success and warning codes do not
    // throw.
    void Operation(const std::string& name)
    {
        m_status = name == failing ? failStatus : VI_SUCCESS;
        if (m_status < 0) {
            AfxThrowUserException();
        }
    }

    ViStatus m_status = VI_SUCCESS;
    int* m_panelsLeftAtDeletion;
};

class ScriptedPanel : public PanelFixture {
protected:
    ScriptedCard& StartWithCard()
    {
        auto card = std::make_unique<ScriptedCard>();
        // The reference is taken before the pointer is moved away. The program owns the card from
        // Start on, so the reference holds just as long as the program keeps the card.
        ScriptedCard& reference = *card;
        Start(std::move(card));
        return reference;
    }
};

// Closes relays 0, 3, 6, 9, 12 and 15. The mixture makes a relay left alone distinguishable from a
// panel wiped to all open or all closed.
RelayStates Pattern()
{
    RelayStates states{};
    for (int i = 0; i < kCrosspointCount; ++i) {
        states[i] = i % 3 == 0 ? 1 : 0;
    }
    return states;
}

struct SyncCase {
    const char* answer;
    RelayStates expected;  // -1: as before the command
    const char* what;
};

TEST_F(ScriptedPanel, SyncReadsEverySecondCharacterOfTheCardsAnswer)
{
    constexpr int K = -1;
    // Relay i takes its flag from character 2 * i, so sixteen flags end at character 30. In
    // "2,1,x,1" the characters 0, 2, 4 and 6 are '2', '1', 'x' and '1', which gives 0, 1, 0, 1 and
    // leaves relays 4 to 15 alone.
    const SyncCase cases[] = {
        {"1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1",
         {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
         "the diagonal closed"},
        {"1", {1, K, K, K, K, K, K, K, K, K, K, K, K, K, K, K}, "one flag: the rest as it was"},
        {"", {K, K, K, K, K, K, K, K, K, K, K, K, K, K, K, K}, "the empty answer touches nothing"},
        {"0,1,0,1,0,1,0,1,0,1,0,1,0,1,0,1,1,1,1,1",
         {0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1},
         "beyond 32 characters the rest is ignored"},
        {"1;1;1;1", {1, 1, 1, 1, K, K, K, K, K, K, K, K, K, K, K, K}, "any separator"},
        {"2,1,x,1", {0, 1, 0, 1, K, K, K, K, K, K, K, K, K, K, K, K}, "anything but '1' is open"},
        {"11", {1, K, K, K, K, K, K, K, K, K, K, K, K, K, K, K}, "odd positions are never read"},
    };
    ScriptedCard& card = StartWithCard();
    for (const SyncCase& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ": \"" + c.answer + "\"");
        // The model is set afresh for each case, because the previous answer has changed it and
        // the K entries are measured against Pattern().
        SetModel(Pattern());
        card.answer = c.answer;
        Command(ID_SYSTEM_SYNC);
        RelayStates expected = c.expected;
        for (int i = 0; i < kCrosspointCount; ++i) {
            // K is a marker and not a relay state, so it is replaced before comparing. For the
            // answer "1", entry 3 becomes 1 and entry 1 becomes 0, as in Pattern().
            if (expected[i] == K) {
                expected[i] = Pattern()[i];
            }
        }
        EXPECT_EQ(Model(), expected);
        EXPECT_EQ(Matrix(), expected) << "the panel window shows what the model holds";
        EXPECT_EQ(AfxGetWaitCursorCount(), m_waitCursor);
    }
}

struct FailureCase {
    UINT command;
    const char* operation;
    ViStatus status;
    const char* report;
};

TEST_F(ScriptedPanel, FailingCommandsReportAndLeaveThePanelAsItWas)
{
    // The time-out has a wording of its own, while the unsupported operation falls under the
    // general one.
    const FailureCase cases[] = {
        {ID_SYSTEM_RESET, "reset", VI_ERROR_TMO, "Time Out !"},
        {ID_SYSTEM_SYNC, "query", VI_ERROR_NSUP_OPER, "API failure."},
        {ID_SYSTEM_SELFTEST, "selftest", VI_ERROR_TMO, "Time Out !"},
    };
    ScriptedCard& card = StartWithCard();
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.operation);
        SetModel(Pattern());
        // An all-open answer is the opposite of what the pattern's closed relays show, so a failed
        // Sync that still used the answer would be noticed in the model.
        card.answer = "0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0";
        card.failing = c.operation;
        card.failStatus = c.status;
        m_boxes.Clear();
        Command(c.command);
        // Comparing the whole list also rules out a second box, such as a self test result shown
        // after its error.
        EXPECT_EQ(m_boxes.Texts(), std::vector<std::string>{c.report}) << "only the error report";
        EXPECT_EQ(Model(), Pattern());
        EXPECT_EQ(Matrix(), Pattern());
        EXPECT_EQ(AfxGetWaitCursorCount(), m_waitCursor);
    }
    // The same card answers normally once no operation is marked as failing, which shows that the
    // earlier failures left nothing behind.
    card.failing.clear();
    m_boxes.Clear();
    Command(ID_SYSTEM_SELFTEST);
    EXPECT_EQ(m_boxes.Texts(), std::vector<std::string>{"0, Self test passed"});
}

TEST_F(ScriptedPanel, FailedReadBackAtStartUpIsReportedBeforeThePanelOpens)
{
    auto card = std::make_unique<ScriptedCard>();
    // The failure has to be set before Start, because the read-back it is meant to hit takes place
    // during start-up.
    card->failing = "query";
    card->failStatus = VI_ERROR_TMO;
    std::vector<bool> panelShownAtBox;
    // This handler takes the recorder's place for the length of Start and notes whether the panel
    // object exists as the box appears. The recorder is put back afterwards, before the captured
    // vector goes out of scope.
    const MessageBoxHandler recorder = AfxSetMessageBoxHandler([&](const MessageBoxRecord& record) {
        EXPECT_EQ(record.text, "Time Out !");
        panelShownAtBox.push_back(SfpApp().m_pMainPanel != nullptr);
        return IDOK;
    });
    Start(std::move(card));
    AfxSetMessageBoxHandler(recorder);
    // One entry holding false proves two things: exactly one box was shown, and the main panel was
    // not yet set at that time.
    EXPECT_EQ(panelShownAtBox, std::vector<bool>{false});
    EXPECT_EQ(Model(), RelayStates{});
    EXPECT_EQ(Matrix(), RelayStates{});
}

struct AddressCase {
    std::string address;
    std::string shown;
};

TEST_F(ScriptedPanel, AddressIsShownWithoutItsInstrEnding)
{
    // The ending is cut when it starts at index 5 or later: "VXI01::INSTR" has it at 5 and loses
    // it, while "VXI0::INSTR" has it at 4 and keeps it. The last case shows the limit of 255
    // characters.
    const AddressCase cases[] = {
        {"VXI0::112::INSTR", "VXI0::112"},
        {"GPIB0::9::14::INSTR", "GPIB0::9::14"},
        {"VXI01::INSTR", "VXI01"},
        {"VXI0::INSTR", "VXI0::INSTR"},  // found before index 5: shown whole
        {"::INSTR", "::INSTR"},
        {"Addr Unknown", "Addr Unknown"},
        {std::string(300, 'x'), std::string(255, 'x')},
    };
    ScriptedCard& card = StartWithCard();
    for (const AddressCase& c : cases) {
        SCOPED_TRACE(c.address);
        card.address = c.address;
        // Showing the panel again makes it pick up the address just given to the card, so one
        // start serves all the cases.
        MainWnd().OnShowMainPanel();
        EXPECT_EQ(Dialog().m_pAddress->m_text, c.shown);
    }
}

enum class Ending { Exit, CloseBox };

class Shutdown : public PanelFixture, public testing::WithParamInterface<Ending> {};

TEST_P(Shutdown, DeletesThePanelObjectsThenTheInstrumentOnce)
{
    int deletions = 0;
    // Starts at -1, a value no count can have, so the 0 expected below must have been written by
    // the card's destructor.
    int panelsLeft = -1;
    Start(std::make_unique<ScriptedCard>(&deletions, &panelsLeft));
    // Help is opened on behalf of the main window first, so that the last check has something to
    // see closed.
    ASSERT_TRUE(WinHelp(&MainWnd(), "kvm4410.hlp", HELP_CONTENTS, 0));
    if (GetParam() == Ending::Exit) {
        Command(ID_SYSTEM_EXIT);
    } else {
        ClickCloseBox(MainWnd());
    }
    // Closing may leave work in the queue, so the events are run before the application's pointers
    // are looked at.
    ProcessEvents();
    EXPECT_EQ(m_app.m_pMainWnd, nullptr);
    EXPECT_EQ(deletions, 1);
    EXPECT_EQ(panelsLeft, 0) << "the panel objects go before the instrument";
    EXPECT_TRUE(m_app.m_panels.IsEmpty());
    EXPECT_EQ(m_app.m_pInstrument, nullptr);
    EXPECT_FALSE(AfxGetHelpViewerState().open) << "the help goes with the main window";
}

INSTANTIATE_TEST_SUITE_P(Endings, Shutdown, testing::Values(Ending::Exit, Ending::CloseBox));

}  // namespace
