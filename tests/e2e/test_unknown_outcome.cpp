// The program end to end on a card that holds relays, whose commands may take effect and still
// fail: after a failure that leaves the card unknown the panel says its picture may be out of
// date, and the first command the card takes reads the relays back; after a refusal it does not.

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "core/Exceptions.h"
#include "instrument/ReportInstrumentError.h"
#include "resources/Resource.h"
#include "support/PanelFixture.h"
#include "support/ScriptedInstrument.h"

namespace {

const std::string kTitle = "KV M4410A";
const std::string kOutOfDateTitle = "KV M4410A - picture may be out of date";

// A live card with sixteen relays. The operation named in `failing` fails the next `failures`
// times with `failStatus`, after taking effect when `takesEffect` is set.
class RelayCard : public ScriptedInstrument {
public:
    RelayCard() : ScriptedInstrument(true) {}

    void RouteClose(int channel) override { Route("close", channel, 1); }
    void RouteOpen(int channel) override { Route("open", channel, 0); }
    void Reset() override
    {
        // The relays are opened inside the effect, so a Reset set to fail without taking effect
        // leaves them as they were.
        Operation("reset", [&] { relays.fill(0); });
    }
    void SelfTest(char* text) override
    {
        // Cleared before Operation can throw, which leaves the caller an empty text after a
        // failure.
        text[0] = '\0';
        Operation("selftest", [] {});
        std::snprintf(text, kInstrumentTextSize, "%s", "0, Self test passed");
    }
    void RouteClosedListQuery(char* result) override
    {
        result[0] = '\0';
        // A query changes no relay, so its effect is empty and the takesEffect flag makes no
        // difference to it.
        Operation("query", [] {});
        std::string answer;
        // Builds "1,0,...": one flag for each relay with commas between, so the flags stand at the
        // even positions, where Sync reads them.
        for (const int relay : relays) {
            answer += answer.empty() ? "" : ",";
            answer += relay != 0 ? "1" : "0";
        }
        std::snprintf(result, kInstrumentTextSize, "%s", answer.c_str());
    }
    ViStatus GetLastStatus() override { return m_status; }

    // Arms one failure at a time: a second call replaces the operation, status and count of the
    // first. The default of one failure means that the next matching call succeeds again.
    void Fail(const std::string& operation, ViStatus status, bool effect, int times = 1)
    {
        failing = operation;
        failStatus = status;
        takesEffect = effect;
        failures = times;
    }

    // What the card really holds, which may differ from the panel's model after a failure. Tests
    // also write to it directly to play a change the panel has not been told of.
    RelayStates relays{};
    std::vector<std::string> calls;  // "close 12", "open 3", "reset", "selftest", "query"

private:
    void Route(const char* name, int channel, int state)
    {
        // A channel is written as row and column digits. On the four-by-four matrix channel 12 is
        // row 1, column 2, which is index 4 * 1 + 2 = 6.
        Operation(std::string(name) + " " + std::to_string(channel),
                  [&] { relays[kMatrixSize * (channel / 10) + channel % 10] = state; });
    }
    template <class Effect>
    void Operation(const std::string& call, Effect effect)
    {
        // Recorded before the outcome is decided, so failed calls appear in the list as well.
        calls.push_back(call);
        // rfind with position 0 tests for a prefix, so "close" matches both "close 12" and "close
        // 21", whatever the channel.
        const bool fails = failures > 0 && call.rfind(failing, 0) == 0;
        // A failing call may still move the relays. This plays a card that did its work while the
        // confirmation was lost, which the caller cannot tell from a card that did nothing.
        if (!fails || takesEffect) {
            effect();
        }
        m_status = VI_SUCCESS;
        if (fails) {
            // The count drops and the status is stored before the throw, since nothing after the
            // throw would run.
            --failures;
            m_status = failStatus;
            AfxThrowUserException();
        }
    }

    std::string failing;
    ViStatus failStatus = VI_SUCCESS;
    bool takesEffect = false;
    int failures = 0;
    ViStatus m_status = VI_SUCCESS;
};

// Uses the card's own mapping from channel to index: With({12, 21}) closes entries 6 and 9.
RelayStates With(std::initializer_list<int> closedChannels)
{
    RelayStates states{};
    for (const int channel : closedChannels) {
        states[kMatrixSize * (channel / 10) + channel % 10] = 1;
    }
    return states;
}

class UnknownOutcome : public PanelFixture {
protected:
    RelayCard& StartWithCard(const RelayStates& relays = {})
    {
        auto card = std::make_unique<RelayCard>();
        // The relays are set before Start because the start-up reads them back for the first
        // picture.
        card->relays = relays;
        RelayCard& reference = *card;
        Start(std::move(card));
        return reference;
    }
    void Click(int row, int column) { ClickAt(*Dialog().m_pMatrix, Crosspoint(row, column)); }
    std::string Title() { return MainWnd().GetWindowText(); }
    // What the last paint of the matrix drew, 1 for closed.
    RelayStates Drawn()
    {
        // m_drawn is what was last painted, whereas Matrix() gives what the control holds.
        // Checking both catches a control that was updated but not repainted.
        RelayStates states{};
        for (int i = 0; i < kCrosspointCount; ++i) {
            states[i] = Dialog().m_pMatrix->m_drawn[i / kMatrixSize][i % kMatrixSize] != 0 ? 1 : 0;
        }
        return states;
    }
    // Model, matrix and picture all show `states`.
    void ExpectShown(const RelayStates& states, const std::string& when)
    {
        // Pending paints have to run first, or Drawn() would still return the previous picture.
        ProcessEvents();
        EXPECT_EQ(Model(), states) << when;
        EXPECT_EQ(Matrix(), states) << when;
        EXPECT_EQ(Drawn(), states) << when << ": the picture";
    }
};

// takesEffect is what the card did, and cardUnknown is what the panel can conclude from the
// status. They are separate because a time-out means unknown in either case.
struct ClickFailure {
    const char* what;
    ViStatus status;
    bool takesEffect;
    const char* report;
    bool cardUnknown;
};

// GoogleTest finds this overload by the argument's type and prints the case's name in place of its
// raw bytes.
void PrintTo(const ClickFailure& c, std::ostream* out)
{
    *out << c.what;
}

class ClickFailures : public UnknownOutcome, public testing::WithParamInterface<ClickFailure> {};

TEST_P(ClickFailures, TheNextClickReadsTheCardBackOnlyWhenItsStateIsUnknown)
{
    const ClickFailure& c = GetParam();
    RelayCard& card = StartWithCard();
    EXPECT_EQ(Title(), kTitle) << "the start-up read the card";
    // Armed for a single failure, so the first click fails and the second goes through.
    card.Fail("close", c.status, c.takesEffect);
    Click(1, 2);
    EXPECT_EQ(m_boxes.Texts(), std::vector<std::string>{c.report});
    ExpectShown(RelayStates{}, "the failed click shows the relay as it was");
    EXPECT_EQ(Title(), c.cardUnknown ? kOutOfDateTitle : kTitle);
    EXPECT_EQ(AfxGetWaitCursorCount(), m_waitCursor);

    // Clearing the calls and boxes leaves just what the second click causes.
    card.calls.clear();
    m_boxes.Clear();
    Click(2, 1);
    EXPECT_TRUE(m_boxes.Texts().empty());
    // The click's own command comes first and the query after it, because the card must first have
    // shown that it answers again.
    const std::vector<std::string> readBack{"close 21", "query"};
    EXPECT_EQ(card.calls, c.cardUnknown ? readBack : std::vector<std::string>{"close 21"});
    // Relay 12 shows up now if the card had closed it in spite of the failure. A time-out before
    // the card acted also leads to a read-back, but that finds relay 21 alone.
    ExpectShown(c.takesEffect ? With({12, 21}) : With({21}), "after the next click");
    EXPECT_EQ(card.relays, Model()) << "the picture is the card's";
    EXPECT_EQ(Title(), kTitle);
    EXPECT_EQ(AfxGetWaitCursorCount(), m_waitCursor);
}

// Time-outs, lost connections, I/O errors and senseless answers leave the state in doubt. A
// refusal by the card or a function missing from the driver means nothing moved, so no query
// follows and the title stays plain.
INSTANTIATE_TEST_SUITE_P(
    Statuses, ClickFailures,
    testing::Values(ClickFailure{"TimeOutAfterTheCardTookIt", VI_ERROR_TMO, true, "Time Out !", true},
                    ClickFailure{"TimeOutBeforeTheCardTookIt", VI_ERROR_TMO, false, "Time Out !", true},
                    ClickFailure{"LostConnection", VI_ERROR_CONN_LOST, true, "API failure.", true},
                    ClickFailure{"InputOutputError", VI_ERROR_IO, true, "API failure.", true},
                    ClickFailure{"AnswerThatMadeNoSense", VI_ERROR_INV_RESPONSE, true, "API failure.", true},
                    ClickFailure{"RefusedByTheCard", KVM4410_ERROR_INSTRUMENT, false, kUnnamedCardError,
                                 false},
                    ClickFailure{"MissingFromTheDriver", VI_ERROR_NSUP_OPER, false, "API failure.", false}));

TEST_F(UnknownOutcome, AClickMeanwhileActsOnWhatTheUserSaw)
{
    RelayCard& card = StartWithCard();
    card.Fail("close", VI_ERROR_TMO, true);
    Click(1, 2);
    ExpectShown(RelayStates{}, "after the time-out");
    ASSERT_EQ(card.relays, With({12})) << "the card took the close all the same";
    card.calls.clear();
    // The relay is closed on the card but drawn open, so the click sends another close instead of
    // toggling the real state. The user gets what the picture promised.
    Click(1, 2);
    EXPECT_EQ(card.calls, (std::vector<std::string>{"close 12", "query"})) << "drawn open, so closed";
    ExpectShown(With({12}), "after the second click");
    EXPECT_EQ(Title(), kTitle);
}

TEST_F(UnknownOutcome, AReadBackThatFailsIsNotReportedAndTheNextContactTriesAgain)
{
    RelayCard& card = StartWithCard();
    card.Fail("close", VI_ERROR_TMO, true);
    Click(1, 2);
    // The failure of the close has been used up, so this arms the next query, the one that follows
    // the coming click.
    card.Fail("query", VI_ERROR_TMO, false);
    m_boxes.Clear();
    Click(2, 1);
    EXPECT_TRUE(m_boxes.Texts().empty()) << "the click itself worked";
    // The model gains relay 21 from the click that worked, yet still lacks relay 12, which the
    // card holds. The title therefore has to keep its warning.
    ExpectShown(With({21}), "the click drawn, the card not read");
    EXPECT_EQ(Title(), kOutOfDateTitle);
    card.calls.clear();
    Click(0, 0);
    // Row 0, column 0 is channel 0 and is written "close 0" without padding. This time the query
    // succeeds and brings in relay 12 as well.
    EXPECT_EQ(card.calls, (std::vector<std::string>{"close 0", "query"}));
    ExpectShown(With({0, 12, 21}), "read back at last");
    EXPECT_EQ(Title(), kTitle);
}

struct CommandFailure {
    const char* what;
    UINT command;
    const char* operation;
};

void PrintTo(const CommandFailure& c, std::ostream* out)
{
    *out << c.what;
}

class CommandFailures : public UnknownOutcome, public testing::WithParamInterface<CommandFailure> {};

TEST_P(CommandFailures, AfterATimeOutTheNextCommandTheCardTakesReadsItBack)
{
    const CommandFailure& c = GetParam();
    RelayCard& card = StartWithCard(With({0, 33}));
    ExpectShown(With({0, 33}), "after the start-up");
    // Whatever the card did with it: a Reset opened every relay, while a Sync changed nothing
    // but the card had been changed by someone else.
    card.relays = With({11});
    // With the effect applied, the failed Reset opens all relays, while the failed Sync leaves the
    // card at relay 11. Either state differs from the picture of 0 and 33.
    card.Fail(c.operation, VI_ERROR_TMO, true);
    Command(c.command);
    EXPECT_EQ(m_boxes.Texts(), std::vector<std::string>{"Time Out !"});
    ExpectShown(With({0, 33}), "the failed command leaves the picture");
    EXPECT_EQ(Title(), kOutOfDateTitle);

    // Taken after the failed command, so it holds what the card was left with and not what it had
    // at the start.
    const RelayStates truth = card.relays;
    card.calls.clear();
    m_boxes.Clear();
    // The self test moves no relay, so any change in the picture afterwards comes from the
    // read-back.
    Command(ID_SYSTEM_SELFTEST);
    EXPECT_EQ(card.calls, (std::vector<std::string>{"selftest", "query"}));
    // A single box with the passing text shows that the read-back adds no message of its own.
    EXPECT_EQ(m_boxes.Texts(), std::vector<std::string>{"0, Self test passed"});
    ExpectShown(truth, "read back after the self test");
    EXPECT_EQ(Title(), kTitle);
    EXPECT_EQ(AfxGetWaitCursorCount(), m_waitCursor);
}

INSTANTIATE_TEST_SUITE_P(Commands, CommandFailures,
                         testing::Values(CommandFailure{"Reset", ID_SYSTEM_RESET, "reset"},
                                         CommandFailure{"Sync", ID_SYSTEM_SYNC, "query"}));

// A live panel's first picture is not the card's until the card has answered, even when it
// refused: the first command it takes reads it back.
class StartUpReadBackFailures : public UnknownOutcome, public testing::WithParamInterface<ViStatus> {};

TEST_P(StartUpReadBackFailures, LeaveAPictureThatWaitsForTheCard)
{
    auto card = std::make_unique<RelayCard>();
    card->relays = With({33});
    // Set before Start so that it meets the start-up query. It fails once, leaving the later
    // read-back free to succeed.
    card->Fail("query", GetParam(), false);
    RelayCard& reference = *card;
    Start(std::move(card));
    ExpectShown(RelayStates{}, "as the panel object began");
    EXPECT_EQ(Title(), kOutOfDateTitle) << "not a picture of the card";
    // The first picture shows everything open, so this click sends a close for channel 0. Relay
    // 33, closed on the card from the beginning, then appears through the read-back.
    Click(0, 0);
    ExpectShown(With({0, 33}), "read back with the first click");
    EXPECT_EQ(reference.relays, Model());
    EXPECT_EQ(Title(), kTitle);
}

INSTANTIATE_TEST_SUITE_P(Statuses, StartUpReadBackFailures,
                         testing::Values(VI_ERROR_TMO, KVM4410_ERROR_INSTRUMENT),
                         [](const testing::TestParamInfo<ViStatus>& info) {
                             // GoogleTest puts this name into the test's name, where letters and
                             // digits are allowed but spaces and signs are not.
                             return info.param == VI_ERROR_TMO ? "TimeOut" : "RefusedByTheCard";
                         });

}  // namespace
