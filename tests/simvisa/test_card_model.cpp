// The card's SCPI as a table: each case a short conversation, each step a message and the answer
// it must get (or none).

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "CardModel.h"
#include "support/SimVisa.h"

namespace {

using kvm4410::CardModel;

// An empty optional in answer means that Execute must return nothing at all, which differs from
// returning an empty string.
struct Step {
    std::string message;
    std::optional<std::string> answer;
};

// Steps run in order on one card, so each sees the relays, status bits and queued errors left by
// those before it. Some queries consume what they report: after *OPC the first *ESR? gives 1 and
// the next gives 0, so reordering steps changes the expected answers.
struct Conversation {
    // Becomes part of the test's name, so it must be unique in the table and hold only characters
    // that GoogleTest allows there.
    const char* name;
    std::vector<Step> steps;
};

const std::optional<std::string> kNone;

class CardConversation : public testing::TestWithParam<Conversation> {};

// Every conversation starts with a new card that is given no state file, so no relay or error
// carries over from another row. A mismatch doesn't stop the loop, so later failures in the same
// row may only follow from the first one.
TEST_P(CardConversation, AnswersEachStep)
{
    CardModel card;
    for (const Step& step : GetParam().steps) {
        EXPECT_EQ(card.Execute(step.message), step.answer) << "after \"" << step.message << "\"";
    }
}

// A channel is a row digit and a column digit, each 0 to 3. A range spans a rectangle, read row by
// row: closing 11:22 closes 11, 12, 21 and 22, so 10:23 answers 0,1,1,0,0,1,1,0. A reversed range
// is answered in reverse, so 03:00 starts with channel 03. Answers within one message are joined
// by semicolons, and an undefined header drops the units after it. In StatusByte, 4 for the queued
// error plus 32 for the enabled event makes 36, and the service request adds 64 to make 100.
const Conversation kConversations[] = {
    {"Identity", {{"*IDN?", "KV,M4410,0,1.0"}, {"*idn?", "KV,M4410,0,1.0"}}},
    {"SelfTestAndOperationComplete",
     {{"*TST?", "0"}, {"*OPC?", "1"}, {"*OPC", kNone}, {"*ESR?", "1"}, {"*ESR?", "0"}}},
    {"CloseAndQueryOneChannel",
     {{"ROUTe:CLOSe (@12)", kNone}, {"ROUT:CLOS? (@12)", "1"}, {"ROUT:CLOS? (@21)", "0"}}},
    {"LongShortAndAnyCase",
     {{"route:close (@00)", kNone}, {":ROUT:CLOS (@01)", kNone}, {"Rout:Clos? (@00,01,02)", "1,1,0"}}},
    {"ListOfChannels", {{"ROUT:CLOS (@12,21)", kNone}, {"ROUT:CLOS? (@12,21,22)", "1,1,0"}}},
    {"WholeMatrixRange",
     {{"ROUT:CLOS (@00,13,31,33)", kNone}, {"ROUT:CLOS? (@00:33)", "1,0,0,0,0,0,0,1,0,0,0,0,0,1,0,1"}}},
    {"RangeIsARectangle", {{"ROUT:CLOS (@11:22)", kNone}, {"ROUT:CLOS? (@10:23)", "0,1,1,0,0,1,1,0"}}},
    {"ReversedRange", {{"ROUT:CLOS (@03)", kNone}, {"ROUT:CLOS? (@03:00)", "1,0,0,0"}}},
    {"OpenOneAndAll",
     {{"ROUT:CLOS (@00:33)", kNone},
      {"ROUT:OPEN (@12)", kNone},
      {"ROUT:CLOS? (@11:13)", "1,0,1"},
      {"*RST", kNone},
      {"ROUT:CLOS? (@11:13)", "0,0,0"}}},
    {"EmptyErrorQueue", {{"SYST:ERR?", "0,\"No error\""}, {"SYSTem:ERRor:NEXT?", "0,\"No error\""}}},
    {"UndefinedHeader",
     {{"ROUT:FOO (@12)", kNone},
      {"*ESR?", "32"},
      {"SYST:ERR?", "-113,\"Undefined header\""},
      {"*ESR?", "0"}}},
    {"UnknownCommonCommand", {{"*XYZ", kNone}, {"SYST:ERR?", "-113,\"Undefined header\""}}},
    {"ChannelOutOfRange",
     {{"ROUT:CLOS (@44)", kNone},
      {"*ESR?", "16"},
      {"SYST:ERR?", "-222,\"Data out of range\""},
      {"ROUT:CLOS? (@04)", kNone},
      {"SYST:ERR?", "-222,\"Data out of range\""}}},
    {"MalformedLists",
     {{"ROUT:CLOS 12", kNone},
      {"ROUT:CLOS (@)", kNone},
      {"ROUT:CLOS (@1a)", kNone},
      {"ROUT:CLOS (@12,)", kNone},
      {"ROUT:CLOS", kNone},
      {"SYST:ERR?", "-100,\"Command error\""},
      {"SYST:ERR?", "-100,\"Command error\""},
      {"SYST:ERR?", "-100,\"Command error\""},
      {"SYST:ERR?", "-100,\"Command error\""},
      {"SYST:ERR?", "-100,\"Command error\""},
      {"SYST:ERR?", "0,\"No error\""},
      {"ROUT:CLOS? (@00:33)", "0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0"}}},
    {"HostileBytes",
     {{std::string("\x01\xff\x7f", 3), kNone},
      {"ROUT:CL\x02OS (@12)", kNone},
      {"*RST 5", kNone},
      {"SYST:ERR?", "-100,\"Command error\""},
      {"SYST:ERR?", "-100,\"Command error\""},
      {"SYST:ERR?", "-100,\"Command error\""}}},
    {"HalfMnemonicsAreUndefined", {{"ROU:CLOS (@12)", kNone}, {"SYST:ERR?", "-113,\"Undefined header\""}}},
    {"SeveralUnitsInOneMessage",
     {{"ROUT:CLOS (@12);ROUT:CLOS? (@12);*OPC?", "1;1"},
      {"*IDN?;BAD;*OPC?", "KV,M4410,0,1.0"},
      {"SYST:ERR?", "-113,\"Undefined header\""}}},
    {"ClearStatus", {{"BAD", kNone}, {"*CLS", kNone}, {"*ESR?", "0"}, {"SYST:ERR?", "0,\"No error\""}}},
    {"StatusByte",
     {{"*STB?", "0"},
      {"BAD", kNone},
      {"*STB?", "4"},  // an error queued
      {"*ESE 32", kNone},
      {"*ESE?", "32"},
      {"*STB?", "36"},  // and the command error it set, enabled
      {"*SRE 4", kNone},
      {"*STB?", "100"},  // which requests service
      {"SYST:ERR?", "-113,\"Undefined header\""},
      {"*STB?", "32"},
      {"*ESR?", "32"},
      {"*STB?", "0"},
      {"*SRE?", "4"}}},
    {"StatusMasks",
     {{"*ESE 256", kNone},
      {"*SRE x", kNone},
      {"*ESE", kNone},
      {"SYST:ERR?", "-222,\"Data out of range\""},
      {"SYST:ERR?", "-100,\"Command error\""},
      {"SYST:ERR?", "-100,\"Command error\""},
      {"*ESE?", "0"}}},
    {"BlanksAndCarriageReturn", {{"  *OPC?  \r", "1"}, {"", kNone}, {";;", kNone}}},
};

// Names each case after its row instead of its index, so a row can be moved without renaming its
// test, and one can be run alone with a filter.
INSTANTIATE_TEST_SUITE_P(Scpi, CardConversation, testing::ValuesIn(kConversations),
                         [](const auto& info) { return std::string(info.param.name); });

// A full queue keeps its oldest errors and gives its last place to the overflow entry, so a reader
// learns that something was lost.
TEST(CardModel, ErrorQueueIsBoundedAndSaysItOverflowed)
{
    CardModel card;
    // Row 9 and column 9 lie outside the matrix, so each call queues one -222, five more than the
    // queue can hold.
    for (std::size_t i = 0; i < CardModel::kErrorQueueSize + 5; ++i) card.Execute("ROUT:CLOS (@99)");
    // Stops one short of the queue size, because the last place holds the overflow entry checked
    // below.
    for (std::size_t i = 0; i + 1 < CardModel::kErrorQueueSize; ++i) {
        EXPECT_EQ(card.Execute("SYST:ERR?"), "-222,\"Data out of range\"") << "entry " << i;
    }
    EXPECT_EQ(card.Execute("SYST:ERR?"), "-350,\"Queue overflow\"");
    EXPECT_EQ(card.Execute("SYST:ERR?"), "0,\"No error\"");
    // Reading the queue until it is empty leaves the event register alone, so 16 + 8 is still
    // there.
    EXPECT_EQ(card.Execute("*ESR?"), "24");  // execution error and device-dependent error
}

TEST(CardModel, QueuedErrorsCountAsTheCardsOwn)
{
    CardModel card;
    card.QueueError({-222, "Data out of range"});
    card.QueueError({-100, "Command error"});
    // Each queued code sets the event bit of its class, just as a failed command would: -222 sets
    // 16 and -100 sets 32, together 48.
    EXPECT_EQ(card.Execute("*ESR?"), "48");
    EXPECT_EQ(card.Execute("SYST:ERR?"), "-222,\"Data out of range\"");
    EXPECT_EQ(card.Execute("SYST:ERR?"), "-100,\"Command error\"");
    EXPECT_EQ(card.Execute("SYST:ERR?"), "0,\"No error\"");
}

TEST(CardModel, OverlongMessageIsACommandError)
{
    CardModel card;
    card.RefuseOverlong();
    EXPECT_EQ(card.Execute("SYST:ERR?"), "-100,\"Command error\"");
}

TEST(CardModel, StateFileKeepsRelaysAcrossCards)
{
    simvisa_test::TempFolder folder;
    const std::string state = folder.Path("relays.state");
    {
        // The path has no file yet, which is accepted and means that all relays start open. The
        // block ends this card's life before the file is read.
        CardModel card(state);
        EXPECT_EQ(card.Execute("ROUT:CLOS? (@00:33)"), "0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0");
        card.Execute("ROUT:CLOS (@12,30)");
    }
    std::ifstream in(state);
    // The stream buffer iterators keep the newlines, which the comparison needs. The extra
    // parentheses around the first argument stop the line from being parsed as a function
    // declaration.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // One line per row and one digit per column: channel 12 is the third digit of the second line,
    // and channel 30 the first digit of the fourth.
    EXPECT_EQ(text, "0000\n0010\n0000\n1000\n");
    CardModel later(state);
    EXPECT_TRUE(later.IsClosed(12));
    EXPECT_TRUE(later.IsClosed(30));
    EXPECT_EQ(later.Execute("ROUT:CLOS? (@00:33)"), "0,0,0,0,0,0,1,0,0,0,0,0,1,0,0,0");
}

// A file that exists but can't be read as a full matrix makes the constructor throw, unlike a
// missing file, which gives an open matrix.
TEST(CardModel, MalformedStateFileIsRefused)
{
    simvisa_test::TempFolder folder;
    EXPECT_THROW(CardModel(folder.Write("bad.state", "0000\n01x0\n")), std::runtime_error);
    EXPECT_THROW(CardModel(folder.Write("short.state", "0000\n")), std::runtime_error);
}

TEST(CardModel, StateThatCannotBeSavedIsADeviceError)
{
    simvisa_test::TempFolder folder;
    // Construction succeeds even though the folder is missing; the trouble shows only once a relay
    // change has to be saved.
    CardModel card(folder.Path("missing-folder/relays.state"));
    card.Execute("ROUT:CLOS (@12)");
    // The relay stays closed in memory although the save failed, and the failure is reported only
    // through the error queue.
    EXPECT_TRUE(card.IsClosed(12));
    EXPECT_EQ(card.Execute("SYST:ERR?"), "-300,\"Device-specific error\"");
}

}  // namespace
