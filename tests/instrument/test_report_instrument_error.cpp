/*
 * Runs ReportInstrumentError against a scripted instrument and records the boxes and beeps it
 * produces. For KVM4410_ERROR_INSTRUMENT the report queries the instrument's errors one at a time
 * and shows each, until a query yields no error, a query fails or a limit is reached. If that
 * gives no entry at all, one general box explains the failure. Any other failure status tested
 * here gets a single fixed box and no query. The function receives only the status, so the
 * instrument has to be installed in the application before the call.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/SfpApp.h"
#include "framework/MessageBox.h"
#include "framework/testing/Recorders.h"
#include "instrument/ReportInstrumentError.h"
#include "support/ScriptedInstrument.h"

namespace {

using Entry = ScriptedInstrument::ErrorEntry;

// A queued entry holds the status that the query returns, then the error's code and its message.
struct ReportCase {
    const char* name;
    ViStatus status;
    std::vector<Entry> queued;
    std::vector<std::string> boxes;  // each one after its own beep, when the instrument reported it
    // Includes the query that ends the report: two queued errors take three queries, the third
    // finding nothing.
    int errorQueries;
};

// The card's word that something failed, without an entry to say what.
const std::string kUnnamed =
    "The card reported an error but did not say which. Try again; if it happens again, run System > Self "
    "Test to check the card.";

void PrintTo(const ReportCase& c, std::ostream* out)
{
    *out << c.name;
}

class ReportInstrumentErrorTest : public testing::TestWithParam<ReportCase> {};

TEST_P(ReportInstrumentErrorTest, ShowsTheReportTheStatusCallsFor)
{
    const ReportCase& c = GetParam();
    CSfpApp app;
    auto instrument = std::make_unique<ScriptedInstrument>(true);
    instrument->errors.assign(c.queued.begin(), c.queued.end());
    // Taken before the move, which hands over ownership but leaves the object where it is. The
    // reference stays good while app holds the instrument.
    ScriptedInstrument& scripted = *instrument;
    app.m_pInstrument = std::move(instrument);
    MessageBoxRecorder recorder;

    ReportInstrumentError(c.status);

    std::vector<std::string> texts;
    for (const MessageBoxRecord& box : recorder.Boxes()) {
        texts.push_back(box.text);
        EXPECT_EQ(box.caption, "KV M4410 SFP");
        EXPECT_EQ(box.type, MB_OK | MB_ICONEXCLAMATION);
    }
    EXPECT_EQ(texts, c.boxes);
    EXPECT_EQ(scripted.errorQueries, c.errorQueries);
    const bool reportedByInstrument = c.status == KVM4410_ERROR_INSTRUMENT;
    // More than one query means that the first gave an entry, and then each box has its beep. A
    // single query found nothing or failed, and the general box comes without one: ErrorQueryFails
    // has 2 queries, 1 box and 1 beep, NoneQueued has 1 query, 1 box and no beep.
    const bool entriesShown = reportedByInstrument && scripted.errorQueries > 1;
    EXPECT_EQ(recorder.BeepCount(), entriesShown ? static_cast<int>(c.boxes.size()) : 0);
}

// The entries queued for the time-out and the API failure are bait: 0 queries proves that the
// report leaves them unread. In ErrorQueryFails the second query fails, so its code -350 is not
// shown and the third entry stays in the queue. The cast of 0xBFFF0000 is needed because the
// literal is unsigned and too large for a signed 32-bit status inside braces.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReportInstrumentErrorTest,
    testing::Values(ReportCase{"TwoQueuedErrors",
                               KVM4410_ERROR_INSTRUMENT,
                               {{VI_SUCCESS, -113, "Undefined header"}, {VI_SUCCESS, 1234567, "Relay stuck"}},
                               {"Instrument reports error: -113  Undefined header",
                                "Instrument reports error: 1234567  Relay stuck"},
                               3},
                    // Nothing left to read: the failure is still explained, in words for the user.
                    ReportCase{"NoneQueued", KVM4410_ERROR_INSTRUMENT, {}, {kUnnamed}, 1},
                    ReportCase{
                        "TimeOut", VI_ERROR_TMO, {{VI_SUCCESS, -113, "Undefined header"}}, {"Time Out !"}, 0},
                    ReportCase{"AnyOtherFailure",
                               VI_ERROR_NSUP_OPER,
                               {{VI_SUCCESS, -113, "Undefined header"}},
                               {"API failure."},
                               0},
                    ReportCase{"MinusOne", -1, {}, {"API failure."}, 0},
                    // A query that fails ends the report, whatever code it left behind.
                    ReportCase{"ErrorQueryFails",
                               KVM4410_ERROR_INSTRUMENT,
                               {{VI_SUCCESS, -222, "Data out of range"},
                                {VI_ERROR_TMO, -350, "left behind"},
                                {VI_SUCCESS, 5, "never read"}},
                               {"Instrument reports error: -222  Data out of range"},
                               2},
                    ReportCase{"ErrorQueryFailsAtOnce",
                               KVM4410_ERROR_INSTRUMENT,
                               {{static_cast<ViStatus>(0xBFFF0000), 9, "x"}},
                               {kUnnamed},
                               1}));

// The counts in the cases above cannot tell the order, so this test goes through beeps and boxes
// as one sequence. The type 0 is the plain MB_OK beep.
TEST(ReportInstrumentError, BeepsBeforeEachBox)
{
    CSfpApp app;
    auto instrument = std::make_unique<ScriptedInstrument>(true);
    instrument->errors = {{VI_SUCCESS, 1, "one"}, {VI_SUCCESS, 2, "two"}};
    app.m_pInstrument = std::move(instrument);
    MessageBoxRecorder recorder;

    ReportInstrumentError(KVM4410_ERROR_INSTRUMENT);

    std::vector<std::string> events;
    for (const MessageBoxRecorder::Event& event : recorder.Events()) {
        events.push_back(event.beep ? "beep " + std::to_string(event.beepType) : "box " + event.box.text);
    }
    EXPECT_EQ(events, (std::vector<std::string>{"beep 0", "box Instrument reports error: 1  one", "beep 0",
                                                "box Instrument reports error: 2  two"}));
}

// With an instrument that repeats the same error for ever, only the report's own limit ends the
// loop. Without it the user would be shown boxes without end.
TEST(ReportInstrumentError, EndsWhenTheInstrumentNeverAnswersZero)
{
    CSfpApp app;
    auto instrument = std::make_unique<ScriptedInstrument>(true);
    instrument->repeatedError = Entry{VI_SUCCESS, -350, "Queue overflow"};
    ScriptedInstrument& scripted = *instrument;
    app.m_pInstrument = std::move(instrument);
    MessageBoxRecorder recorder;

    ReportInstrumentError(KVM4410_ERROR_INSTRUMENT);

    // Equal to the limit, with no further query to find the end, and the last box is still an
    // ordinary entry.
    EXPECT_EQ(scripted.errorQueries, kMaxReportedErrorEntries);
    EXPECT_EQ(recorder.Boxes().size(), static_cast<std::size_t>(kMaxReportedErrorEntries));
    EXPECT_EQ(recorder.BeepCount(), kMaxReportedErrorEntries);
    EXPECT_EQ(recorder.Boxes().back().text, "Instrument reports error: -350  Queue overflow");
}

TEST(ReportInstrumentError, BoundsAMessageThatFillsItsWholeBuffer)
{
    CSfpApp app;
    auto instrument = std::make_unique<ScriptedInstrument>(true);
    // The lowest 32-bit code, which is also the longest to print at 11 characters. It is written
    // as a subtraction because 2147483648 alone does not fit in an int.
    instrument->errors = {{VI_SUCCESS, -2147483647 - 1, ""}};
    instrument->fillWholeMessage = true;
    app.m_pInstrument = std::move(instrument);
    MessageBoxRecorder recorder;

    ReportInstrumentError(KVM4410_ERROR_INSTRUMENT);

    // The text is longer than the message buffer: 26 characters of introduction, 11 of code, 2
    // spaces and 255 of message make 294. The report must have room for all of it, as nothing may
    // be cut.
    ASSERT_EQ(recorder.Boxes().size(), 1u);
    EXPECT_EQ(recorder.Boxes()[0].text,
              "Instrument reports error: -2147483648  " + std::string(kInstrumentTextSize - 1, 'x'));
}

}  // namespace
