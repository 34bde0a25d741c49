// The driver against simvisa, function by function, with each fault a description can inject.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/Driver.h"
#include "support/LateAnswers.h"
#include "support/SimVisa.h"
#include "support/Simulator.h"
#include "support/TricklingDevice.h"

namespace {

using driver_test::Driver;
using simvisa_test::Rack;

const Driver& D()
{
    return Driver::Get();
}

// The same status as the 0x3FFF0084 that the rack below injects for closing channel 13. It is
// positive, so in VISA's terms the call completed.
constexpr ViStatus kWarning = VI_WARN_NSUP_ATTR_STATE;

// A printf format, not finished YAML: the lone %s is filled in by CardRack(), and any other
// percent sign added here would have to be doubled. The keys under commands are regular
// expressions matched against what the driver sends. VXI0::112 is a good card with faults on
// chosen channels, VXI0::9 answers nonsense, VXI0::11 gives too short an identity, and VXI0::10
// gives texts too long for a caller's buffer.
const char* const kCardRack =
    R"yaml(
resources:
  VXI0::112::INSTR:
    device: card
    attributes: {VI_ATTR_INTF_TYPE: 2, VI_ATTR_SLOT: 3, VI_ATTR_VXI_LA: 112}
    faults:
      commands:
        '^ROUT:CLOS \(@12\)': {timeout: true}
        '^ROUT:CLOS \(@13\)': {status: 0x3FFF0084}
        '^ROUT:CLOS \(@22\)': {error: ['-222,"Data out of range"', '-350,"Queue overflow"']}
        '^ROUT:OPEN \(@33\)': {status: 0xBFFF003E}
        '^ROUT:CLOS\? \(@00,01\)': {response: '1,x,0'}
        '^ROUT:CLOS\? \(@02\)': {delay_ms: 20}
  VXI0::9::INSTR:
    device: card
    faults:
      commands:
        '^\*IDN\?': {response: 'OTHER,METER,1,2.0'}
        '^\*TST\?': {response: 'passed'}
        '^SYST:ERR\?': {timeout: true}
        '^\*OPC\?$': {response: '7'}
  VXI0::11::INSTR:
    device: card
    faults:
      commands:
        '^\*IDN\?': {response: 'KV,M4410'}
  VXI0::10::INSTR:
    device: card
    faults:
      commands:
        '^\*IDN\?': {response: 'KV,M4410,0,1.0,and a great deal more than any caller would keep: )yaml"
    "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
    "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
    "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx'}"
    R"yaml(
        '^SYST:ERR\?': {response: '-300,"Relay ""K12"" stuck: )yaml"
    "MMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMM"
    "MMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMM"
    "MMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMM\"'}"
    R"yaml(
        '^\*TST\?': {response: ')yaml"
    "%s"
    R"yaml('}
)yaml";

// The rack above, with the self-test answer of VXI0::10 made longer than anything the driver keeps.
std::string CardRack()
{
    // Nearly three times the 1024 bytes that the driver reads at once, so this answer cannot fit.
    const std::string huge(3000, '9');
    // The length of the format counts the two characters of %s, which the output does not contain,
    // so text and final zero fit with two bytes to spare.
    std::vector<char> text(std::strlen(kCardRack) + huge.size() + 1);
    std::snprintf(text.data(), text.size(), kCardRack, huge.c_str());
    return text.data();
}

// Gives each test a rack of its own, so relays closed in one test are open again in the next.
// Sessions opened through Open() are closed at the end without the test's help.
class DriverTest : public testing::Test {
protected:
    // Built here and not in a constructor, because only once the object is complete does the
    // virtual call reach a derived fixture's Description().
    void SetUp() override { m_rack = std::make_unique<Rack>(Description()); }
    virtual std::string Description() const { return CardRack(); }
    void TearDown() override
    {
        // The sessions go first, while the rack they were opened on still exists. The statuses are
        // not checked, so a test that cares about close() calls it itself.
        for (ViSession vi : m_open) D().close(vi);
        m_rack.reset();
    }

    // Each call makes a new session, also for a resource that is open already. The checks are
    // EXPECT and not ASSERT, since ASSERT returns without a value and would not compile here. The
    // time-out set below must stay above the 20 ms by which the rack delays the answer for channel
    // 02, which InjectedFaults expects to arrive.
    ViSession Open(const char* resource, ViBoolean idQuery = VI_FALSE, ViBoolean reset = VI_FALSE)
    {
        ViSession vi = 12345;
        EXPECT_EQ(D().init(resource, idQuery, reset, &vi), VI_SUCCESS) << resource;
        EXPECT_NE(vi, static_cast<ViSession>(VI_NULL));
        m_open.push_back(vi);
        // Small, so that the injected time-outs stay quick.
        EXPECT_EQ(D().timeOut(vi, 40), VI_SUCCESS);
        return vi;
    }

    // Returns the card's answer as it stands: one 0 or 1 per channel, comma-separated, in the
    // order of the list. The default list covers all sixteen channels row by row.
    std::string Closed(ViSession vi, const char* list = "00:33")
    {
        char result[KVM4410_TEXT_SIZE];
        EXPECT_EQ(D().routClosListQ(vi, list, result), VI_SUCCESS) << list;
        return result;
    }

    std::unique_ptr<Rack> m_rack;
    // What TearDown() closes. A test that closes such a session itself has to take it out first.
    std::vector<ViSession> m_open;
};

TEST_F(DriverTest, InitCloseAndTheSessionsLife)
{
    const ViSession vi = Open("VXI0::112::INSTR", VI_TRUE, VI_FALSE);
    // The driver's session is a VISA session of the library the program uses.
    ViUInt32 timeout = 0;
    // Asks VISA directly with the driver's handle, so it proves that timeOut() changed the VISA
    // session and not just a value kept in the driver.
    EXPECT_EQ(simvisa_test::Visa::Get().getAttribute(vi, VI_ATTR_TMO_VALUE, &timeout), VI_SUCCESS);
    EXPECT_EQ(timeout, 40u);
    EXPECT_EQ(D().timeOut(vi, 2000), VI_SUCCESS);
    EXPECT_EQ(simvisa_test::Visa::Get().getAttribute(vi, VI_ATTR_TMO_VALUE, &timeout), VI_SUCCESS);
    EXPECT_EQ(timeout, 2000u);
    // This test closes the session itself, so TearDown() must not find it again.
    m_open.clear();
    EXPECT_EQ(D().close(vi), VI_SUCCESS);
    // A closed handle is refused as an invalid object, by a second close as well as by a routing
    // call.
    EXPECT_EQ(D().close(vi), VI_ERROR_INV_OBJECT);
    EXPECT_EQ(D().routClos(vi, 12), VI_ERROR_INV_OBJECT);
    // VISA does not know the handle any more either: close() ended the VISA session rather than
    // merely forgetting it.
    EXPECT_EQ(simvisa_test::Visa::Get().getAttribute(vi, VI_ATTR_TMO_VALUE, &timeout), VI_ERROR_INV_OBJECT);
}

TEST_F(DriverTest, InitFailuresLeaveNoSession)
{
    // One row per way to fail. The values 2 and 7 are neither VI_FALSE nor VI_TRUE, and the
    // parameter statuses count the arguments of init from 1. VXI0::9 exists and answers, but names
    // itself OTHER,METER, so only the identity check turns it down.
    struct {
        const char* resource;
        ViBoolean idQuery, reset;
        bool sessionPointer;
        ViStatus status;
    } const cases[] = {
        {"VXI0::77::INSTR", VI_FALSE, VI_FALSE, true, VI_ERROR_RSRC_NFOUND},
        {"no resource", VI_FALSE, VI_FALSE, true, VI_ERROR_INV_RSRC_NAME},
        {nullptr, VI_FALSE, VI_FALSE, true, VI_ERROR_PARAMETER1},
        {"VXI0::112::INSTR", 2, VI_FALSE, true, VI_ERROR_PARAMETER2},
        {"VXI0::112::INSTR", VI_FALSE, 7, true, VI_ERROR_PARAMETER3},
        {"VXI0::112::INSTR", VI_FALSE, VI_FALSE, false, VI_ERROR_PARAMETER4},
        {"VXI0::9::INSTR", VI_TRUE, VI_FALSE, true, VI_ERROR_FAIL_ID_QUERY},
    };
    for (const auto& entry : cases) {
        // Any value but VI_NULL will do: the check below then shows that a failing init overwrites
        // it.
        ViSession vi = 4242;
        EXPECT_EQ(D().init(entry.resource, entry.idQuery, entry.reset, entry.sessionPointer ? &vi : nullptr),
                  entry.status)
            << (entry.resource ? entry.resource : "null");
        if (entry.sessionPointer) {
            EXPECT_EQ(vi, static_cast<ViSession>(VI_NULL));
        }
    }
    // Without the identity check the other instrument opens.
    Open("VXI0::9::INSTR");
}

TEST_F(DriverTest, InitCanResetTheCard)
{
    const ViSession first = Open("VXI0::112::INSTR");
    ASSERT_EQ(D().routClos(first, 21), VI_SUCCESS);
    // Opened without a reset, this second session sees the relay that the first one closed, since
    // the relays belong to the card and not to the session. Without this step the 0 after the
    // reset below would prove less.
    const ViSession kept = Open("VXI0::112::INSTR");
    EXPECT_EQ(Closed(kept, "21"), "1");
    const ViSession reset = Open("VXI0::112::INSTR", VI_FALSE, VI_TRUE);
    EXPECT_EQ(Closed(reset, "21"), "0");
}

TEST_F(DriverTest, RoutesAndReadsTheMatrixBack)
{
    const ViSession vi = Open("VXI0::112::INSTR");
    // A channel is 10 x row + column, so these are row 0 columns 0 and 3, row 2 column 1, and row
    // 3 column 3.
    for (ViInt32 channel : {0, 3, 21, 33}) EXPECT_EQ(D().routClos(vi, channel), VI_SUCCESS) << channel;
    // Channel 21 stands at index 4 x 2 + 1 = 9, the tenth value, and 33 at index 15, the last.
    EXPECT_EQ(Closed(vi), "1,0,0,1,0,0,0,0,0,1,0,0,0,0,0,1");
    // The answer follows the list, not the matrix. The range 03:00 runs backwards, so after the
    // ones for 21 and 33 come channels 03, 02, 01 and 00 as 1,0,0,1.
    EXPECT_EQ(Closed(vi, "21,33,03:00"), "1,1,1,0,0,1");
    EXPECT_EQ(D().routOpen(vi, 3), VI_SUCCESS);
    EXPECT_EQ(Closed(vi, "03"), "0");
    // The range takes in rows 2 and 3 whole, which opens 21 and 33. As 03 was opened before, only
    // 00 stays closed.
    EXPECT_EQ(D().routOpenList(vi, "20:33"), VI_SUCCESS);
    EXPECT_EQ(Closed(vi), "1,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0");
    EXPECT_EQ(D().reset(vi), VI_SUCCESS);
    EXPECT_EQ(Closed(vi), "0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0");
}

TEST_F(DriverTest, SelfTestErrorQueryOperationCompleteRevision)
{
    const ViSession vi = Open("VXI0::112::INSTR");
    // This and the other results start at a value the card should not give, so a call that writes
    // nothing is noticed.
    ViInt16 result = -1;
    char message[KVM4410_TEXT_SIZE];
    EXPECT_EQ(D().selfTest(vi, &result, message), VI_SUCCESS);
    EXPECT_EQ(result, 0);
    EXPECT_STREQ(message, "Self test passed.");
    ViInt32 code = -1;
    EXPECT_EQ(D().errorQuery(vi, &code, message), VI_SUCCESS);
    EXPECT_EQ(code, 0);
    EXPECT_STREQ(message, "No error");
    ViInt16 complete = 0;
    EXPECT_EQ(D().opcQ(vi, &complete), VI_SUCCESS);
    EXPECT_EQ(complete, 1);
    char driverRevision[KVM4410_TEXT_SIZE], instrumentRevision[KVM4410_TEXT_SIZE];
    EXPECT_EQ(D().revisionQuery(vi, driverRevision, instrumentRevision), VI_SUCCESS);
    EXPECT_STREQ(driverRevision, KVM4410_DRIVER_REVISION);
    // The last field of the card's *IDN? answer.
    EXPECT_STREQ(instrumentRevision, "1.0");
}

TEST_F(DriverTest, ArgumentErrorsNeverReachTheCard)
{
    const ViSession vi = Open("VXI0::112::INSTR");
    // Both digits must be 0 to 3. Channels 4, 14 and 34 have a column of 4, channel 40 a row of 4
    // and 44 both; the rest are negative or far beyond the matrix.
    for (ViInt32 channel : {-1, 4, 14, 34, 40, 44, 100, 2147483647}) {
        EXPECT_EQ(D().routClos(vi, channel), VI_ERROR_PARAMETER2) << channel;
        EXPECT_EQ(D().routOpen(vi, channel), VI_ERROR_PARAMETER2) << channel;
    }
    // A valid channel followed by blanks, 302 characters in all.
    const std::string longList = "00" + std::string(300, ' ');
    std::string tooMany = "00:33";
    // Nine times sixteen channels make 144, whose answer would need 144 digits and 143 commas, 287
    // characters.
    for (int i = 0; i < 8; ++i) tooMany += ",00:33";
    // The lists with ;*RST and with a line break would each carry a second command to the card if
    // they were passed on unchecked.
    for (const char* list : {static_cast<const char*>(nullptr), "", "44", "1a", "12,", "(@12)", "12;*RST",
                             "12\n*RST", longList.c_str(), tooMany.c_str()}) {
        // Filled beforehand, so that the empty string below shows that a refused query clears the
        // caller's text.
        char result[KVM4410_TEXT_SIZE] = "unchanged";
        EXPECT_EQ(D().routClosListQ(vi, list, result), VI_ERROR_PARAMETER2) << (list ? list : "null");
        EXPECT_STREQ(result, "");
        // What rules this list out is the length of its answer, and opening relays has none, so
        // only the query is tried with it. Comparing pointers is enough, as the loop holds the
        // very pointer that c_str() gave.
        if (list != tooMany.c_str()) {
            EXPECT_EQ(D().routOpenList(vi, list), VI_ERROR_PARAMETER2) << (list ? list : "null");
        }
    }
    // The parameter statuses count the session as parameter 1, which makes the list 2 and the
    // result 3.
    EXPECT_EQ(D().routClosListQ(vi, "00:33", nullptr), VI_ERROR_PARAMETER3);
    ViInt16 result = 0;
    ViInt32 code = 0;
    char text[KVM4410_TEXT_SIZE];
    EXPECT_EQ(D().selfTest(vi, nullptr, text), VI_ERROR_PARAMETER2);
    EXPECT_EQ(D().selfTest(vi, &result, nullptr), VI_ERROR_PARAMETER3);
    EXPECT_EQ(D().errorQuery(vi, nullptr, text), VI_ERROR_PARAMETER2);
    EXPECT_EQ(D().errorQuery(vi, &code, nullptr), VI_ERROR_PARAMETER3);
    EXPECT_EQ(D().opcQ(vi, nullptr), VI_ERROR_PARAMETER2);
    EXPECT_EQ(D().revisionQuery(vi, nullptr, text), VI_ERROR_PARAMETER2);
    EXPECT_EQ(D().revisionQuery(vi, text, nullptr), VI_ERROR_PARAMETER3);
    EXPECT_EQ(D().errorMessage(vi, VI_ERROR_TMO, nullptr), VI_ERROR_PARAMETER3);
    EXPECT_EQ(D().timeOut(vi, -1), VI_ERROR_PARAMETER2);
    // 128 channels is the most whose answer fits.
    std::string most = "00:33";
    for (int i = 0; i < 7; ++i) most += ",00:33";
    // 8 x 16 = 128 channels give 128 digits and 127 commas, 255 characters before the final zero.
    EXPECT_EQ(Closed(vi, most.c_str()).size(), 255u);
    // None of it reached the card: it has nothing to complain about.
    EXPECT_EQ(D().errorQuery(vi, &code, text), VI_SUCCESS);
    EXPECT_EQ(code, 0);
}

TEST_F(DriverTest, InjectedFaults)
{
    const ViSession vi = Open("VXI0::112::INSTR");
    // A time-out passes through as VISA's own status.
    EXPECT_EQ(D().routClos(vi, 12), VI_ERROR_TMO);
    // A warning completes the call and is its status.
    EXPECT_EQ(D().routClos(vi, 13), kWarning);
    // The command that timed out did not close its relay, while the one that ended in a warning
    // did.
    EXPECT_EQ(Closed(vi, "12,13"), "0,1");
    // A VISA failure passes through.
    EXPECT_EQ(D().routOpen(vi, 33), VI_ERROR_IO);
    // A late answer within the time-out is just late.
    EXPECT_EQ(Closed(vi, "02"), "0");
    char result[KVM4410_TEXT_SIZE];
    // The injected 1,x,0 is wrong twice over: three values for two channels, and one of them
    // neither 0 nor 1. No part of it is handed out.
    EXPECT_EQ(D().routClosListQ(vi, "00,01", result), VI_ERROR_INV_RESPONSE);
    EXPECT_STREQ(result, "");
    // The instrument's own errors, two of them, read back one by one.
    EXPECT_EQ(D().routClos(vi, 22), KVM4410_ERROR_INSTRUMENT);
    // The rack queues -222 and then -350 for the one command. routClos reports only that there
    // were errors and leaves them in the queue, so each errorQuery takes the oldest one, until the
    // third finds the queue empty and gives 0.
    ViInt32 code = 0;
    char message[KVM4410_TEXT_SIZE];
    EXPECT_EQ(D().errorQuery(vi, &code, message), VI_SUCCESS);
    EXPECT_EQ(code, -222);
    EXPECT_STREQ(message, "Data out of range");
    EXPECT_EQ(D().errorQuery(vi, &code, message), VI_SUCCESS);
    EXPECT_EQ(code, -350);
    EXPECT_STREQ(message, "Queue overflow");
    EXPECT_EQ(D().errorQuery(vi, &code, message), VI_SUCCESS);
    EXPECT_EQ(code, 0);
    // The card's event status was read and cleared: the next command is clean.
    EXPECT_EQ(D().routClos(vi, 23), VI_SUCCESS);
}

TEST_F(DriverTest, AnswersThatMakeNoSense)
{
    // Opens because Open() does not ask for the identity check, which this instrument would fail.
    const ViSession vi = Open("VXI0::9::INSTR");
    ViInt16 result = 5;
    char message[KVM4410_TEXT_SIZE] = "unchanged";
    // The self-test answer is the word passed, where a number is expected.
    EXPECT_EQ(D().selfTest(vi, &result, message), VI_ERROR_INV_RESPONSE);
    EXPECT_STREQ(message, "");
    ViInt16 complete = 0;
    // The only sensible answer to *OPC? is 1, and this instrument says 7.
    EXPECT_EQ(D().opcQ(vi, &complete), VI_ERROR_INV_RESPONSE);
    ViInt32 code = 77;
    EXPECT_EQ(D().errorQuery(vi, &code, message), VI_ERROR_TMO);
    // A query that fails on its way leaves the caller's code as it was.
    EXPECT_EQ(code, 77);
    char driverRevision[KVM4410_TEXT_SIZE], instrumentRevision[KVM4410_TEXT_SIZE];
    EXPECT_EQ(D().revisionQuery(vi, driverRevision, instrumentRevision), VI_SUCCESS);
    // The fourth field of OTHER,METER,1,2.0. The revision is read whoever made the instrument.
    EXPECT_STREQ(instrumentRevision, "2.0");
    // An identity without its serial number and revision names no revision.
    const ViSession shortIdentity = Open("VXI0::11::INSTR");
    EXPECT_EQ(D().revisionQuery(shortIdentity, driverRevision, instrumentRevision), VI_ERROR_INV_RESPONSE);
    // The driver's own revision does not depend on the card, yet it is cleared too: the call fills
    // in both texts or neither.
    EXPECT_STREQ(driverRevision, "");
    EXPECT_STREQ(instrumentRevision, "");
}

TEST_F(DriverTest, TextsNeverOverrunTheCallersBuffer)
{
    const ViSession vi = Open("VXI0::10::INSTR");
    // The bytes past KVM4410_TEXT_SIZE are filled with this value. The long texts run on in x, M
    // and 9, none of which equals it, so even one byte written too far shows.
    constexpr unsigned char kPattern = 0x5A;
    std::vector<char> first(KVM4410_TEXT_SIZE + 64, static_cast<char>(kPattern));
    std::vector<char> second(first);
    // Looks only at the 64 bytes behind the size that callers are told to provide; what lies
    // before them may change freely.
    const auto untouchedBeyond = [&](const std::vector<char>& buffer) {
        return std::all_of(buffer.begin() + KVM4410_TEXT_SIZE, buffer.end(),
                           [](char c) { return static_cast<unsigned char>(c) == kPattern; });
    };
    ViInt32 code = 0;
    EXPECT_EQ(D().errorQuery(vi, &code, first.data()), VI_SUCCESS);
    EXPECT_EQ(code, -300);
    // A text too long is cut to leave room for its final zero, and the call still succeeds.
    EXPECT_EQ(std::strlen(first.data()), KVM4410_TEXT_SIZE - 1u);
    // Inside the quoted text of a SCPI error a quote is written twice, so the ""K12"" of the rack
    // must come out with single ones.
    EXPECT_EQ(std::string(first.data()).substr(0, 20), "Relay \"K12\" stuck: M");
    EXPECT_TRUE(untouchedBeyond(first));
    EXPECT_EQ(D().revisionQuery(vi, first.data(), second.data()), VI_SUCCESS);
    // The injected identity goes on after 1.0 with a comma and more text. A full buffer shows that
    // the revision is not ended by that comma.
    EXPECT_EQ(std::strlen(second.data()), KVM4410_TEXT_SIZE - 1u);
    EXPECT_TRUE(untouchedBeyond(second));
    // An answer longer than the driver takes in is refused, and the session stays usable.
    ViInt16 result = 0;
    EXPECT_EQ(D().selfTest(vi, &result, first.data()), VI_ERROR_INV_RESPONSE);
    EXPECT_TRUE(untouchedBeyond(first));
    // Had the rest of the long answer stayed behind, this call or the query after it would read it
    // in place of its own.
    EXPECT_EQ(D().routClos(vi, 11), VI_SUCCESS);
    EXPECT_EQ(Closed(vi, "11"), "1");
    // One status from VISA, one of the driver's own and one that nobody defines, all asked for
    // without a session.
    for (ViStatus status : {VI_ERROR_TMO, KVM4410_ERROR_INSTRUMENT, static_cast<ViStatus>(0x12345678)}) {
        std::vector<char> text(KVM4410_TEXT_SIZE + 64, static_cast<char>(kPattern));
        EXPECT_EQ(D().errorMessage(VI_NULL, status, text.data()), VI_SUCCESS);
        EXPECT_GT(std::strlen(text.data()), 0u);
        EXPECT_TRUE(untouchedBeyond(text));
    }
}

TEST_F(DriverTest, ErrorMessages)
{
    char text[KVM4410_TEXT_SIZE];
    // The first text is the driver's own. A status without a text is printed as eight hexadecimal
    // digits.
    struct {
        ViStatus status;
        const char* message;
    } const cases[] = {
        {KVM4410_ERROR_INSTRUMENT, "The instrument reported errors; read them with kvm4410_error_query."},
        {VI_ERROR_PARAMETER2, "Parameter 2 out of range."},
        {VI_ERROR_FAIL_ID_QUERY, "Instrument identification query failed."},
        {VI_ERROR_TMO, "Timeout expired before operation completed."},  // VISA's own text
        {static_cast<ViStatus>(0xBFFC0999u), "Unknown status 0xBFFC0999."},
    };
    for (const auto& entry : cases) {
        EXPECT_EQ(D().errorMessage(VI_NULL, entry.status, text), VI_SUCCESS);
        EXPECT_STREQ(text, entry.message);
    }
    // With an open session the text is the same as with VI_NULL above.
    const ViSession vi = Open("VXI0::112::INSTR");
    EXPECT_EQ(D().errorMessage(vi, VI_ERROR_TMO, text), VI_SUCCESS);
    EXPECT_STREQ(text, "Timeout expired before operation completed.");
}

// The same fixture on a rack whose instruments answer too late. Sessions still start with the 40
// ms of Open(), which is what makes those answers late.
class LateAnswerTest : public DriverTest {
protected:
    std::string Description() const override { return late_answers::kLateRack; }
};

TEST_F(LateAnswerTest, EveryCallAfterwardsReportsItsOwnAnswer)
{
    // The device clear overtakes the late answer on its way.
    late_answers::ExpectEveryCallAfterwardsReportsItsOwnAnswer(Open("VXI0::3::INSTR"),
                                                               std::chrono::milliseconds(0));
}

TEST_F(LateAnswerTest, AClearOrFlushThatFailsIsDoneWithout)
{
    // The last field is the state of channels 11 and 12 at the end, which tells whether each
    // command was sent: 0,1 means that the first one never reached the card.
    struct {
        const char* resource;
        ViStatus rightAfter;  // the next call, while the late answer is still on its way
        const char* closed;
    } const cases[] = {
        // Without the clear the late answer, and the check behind it, come too late for the next
        // call, which fails and sends nothing; the call after it reads past the late answer.
        {"VXI0::4::INSTR", VI_ERROR_TMO, "0,1"},
        // The clear alone drops the late answer.
        {"VXI0::5::INSTR", VI_SUCCESS, "1,1"},
    };
    for (const auto& entry : cases) {
        const ViSession vi = Open(entry.resource);
        ViInt16 result = 0;
        char text[KVM4410_TEXT_SIZE];
        // Leaves the session with an answer still owed, the starting point for the calls that
        // follow.
        EXPECT_EQ(D().selfTest(vi, &result, text), VI_ERROR_TMO) << entry.resource;
        EXPECT_EQ(D().routClos(vi, 11), entry.rightAfter) << entry.resource;
        // By now the late answer has arrived, so the next call can read past it. Without the wait,
        // VXI0::4 could fail a second time.
        std::this_thread::sleep_for(late_answers::kLongLateAnswerDue);
        EXPECT_EQ(D().routClos(vi, 12), VI_SUCCESS) << entry.resource;
        EXPECT_EQ(Closed(vi, "11,12"), entry.closed) << entry.resource;
    }
}

TEST_F(LateAnswerTest, ASessionThatCannotBeBroughtInStepSendsNothing)
{
    // The card answers the check wrong: its own answer never comes.
    const ViSession vi = Open("VXI0::6::INSTR");
    ViInt16 result = 0;
    char text[KVM4410_TEXT_SIZE];
    EXPECT_EQ(D().selfTest(vi, &result, text), VI_ERROR_TMO);
    // Both calls fail at the check that comes before the command, so neither command goes out. The
    // second shows that the session does not count as mended after one failed attempt.
    EXPECT_EQ(D().routClos(vi, 11), VI_ERROR_TMO);
    EXPECT_EQ(D().routClos(vi, 12), VI_ERROR_TMO);
    // The card, seen through a session of its own, has no relay closed.
    EXPECT_EQ(Closed(Open("VXI0::6::INSTR"), "11,12"), "0,0");
}

TEST_F(LateAnswerTest, TheCheckAndTheCallShareOneTimeOut)
{
    // The check after a late answer takes 200 ms of the 400 that the call has in all.
    const ViSession vi = Open("VXI0::7::INSTR");
    // Replaces the 40 ms of Open(), which would be over before the check is answered.
    ASSERT_EQ(D().timeOut(vi, 400), VI_SUCCESS);
    char text[KVM4410_TEXT_SIZE];
    // The first case needs 200 + 300 = 500 ms and must fail, though each part alone would fit into
    // 400. The other two need little more than the 200 ms of the check. The calls are lambdas, so
    // that they run in the loop and not while the table is built.
    const late_answers::Call cases[] = {
        {"a query that needs 300 ms more", [&] { return D().routClosListQ(vi, "02", text); }, VI_ERROR_TMO},
        {"a query answered at once", [&] { return D().routClosListQ(vi, "03", text); }, VI_SUCCESS},
        {"a command", [&] { return D().routClos(vi, 11); }, VI_SUCCESS},
    };
    for (const auto& entry : cases) {
        ViInt16 result = 0;
        // Repeated for each case, since a call that succeeds has brought the session back in step
        // and there would be no check left to time.
        EXPECT_EQ(D().selfTest(vi, &result, text), VI_ERROR_TMO) << "before " << entry.what;
        EXPECT_EQ(entry.call(), entry.status) << entry.what;
    }
    // The command was sent after its check, not just reported as done.
    EXPECT_EQ(Closed(vi, "11"), "1");
}

TEST(DriverOnATricklingDevice, AQueryEndsWithinTheTimeOut)
{
    // About 3 bytes a millisecond, never a line end: a read of 256 bytes fills before a time-out
    // of 100 ms runs out, the driver's 1024 only after it.
    const TricklingDevice device(std::string(64, '9'), std::chrono::milliseconds(20));
    ViSession vi = VI_NULL;
    // Without the identity check or a reset, as this device never completes an answer.
    ASSERT_EQ(D().init(device.Socket().c_str(), VI_FALSE, VI_FALSE, &vi), VI_SUCCESS);
    // 64 bytes every 20 ms fill 256 bytes in about 80 ms, but 1024 only in about 320. The 100 ms
    // lie between the two, so a driver that started the time-out afresh for each read of 256 bytes
    // would not stop in time.
    ASSERT_EQ(D().timeOut(vi, 100), VI_SUCCESS);
    ViInt16 result = 0;
    char message[KVM4410_TEXT_SIZE];
    EXPECT_EQ(D().selfTest(vi, &result, message), VI_ERROR_TMO);
    // Nor does it acknowledge a clear: the next call fails in time too, and sends nothing.
    EXPECT_EQ(D().reset(vi), VI_ERROR_TMO);
    // A session that is out of step can still be closed.
    EXPECT_EQ(D().close(vi), VI_SUCCESS);
}

TEST(DriverOverTcp, DrivesTheSimulator)
{
    simvisa_test::Simulator simulator;
    // The VISA name stays that of a VXI card, while the rack passes its traffic to the simulator's
    // port.
    Rack rack("resources:\n  VXI0::112::INSTR: {tcp: '127.0.0.1:" + std::to_string(simulator.Port()) +
              "'}\n");
    ViSession vi = VI_NULL;
    ASSERT_EQ(D().init("VXI0::112::INSTR", VI_TRUE, VI_TRUE, &vi), VI_SUCCESS);
    EXPECT_EQ(D().routClos(vi, 31), VI_SUCCESS);
    char result[KVM4410_TEXT_SIZE];
    EXPECT_EQ(D().routClosListQ(vi, "30:32", result), VI_SUCCESS);
    EXPECT_STREQ(result, "0,1,0");
    ViSession direct = VI_NULL;
    // A second way to the same card, by the simulator's socket name instead of the rack's entry.
    // It sees relay 31, which the first session closed.
    ASSERT_EQ(D().init(simulator.Socket().c_str(), VI_TRUE, VI_FALSE, &direct), VI_SUCCESS);
    EXPECT_EQ(D().routClosListQ(direct, "31", result), VI_SUCCESS);
    EXPECT_STREQ(result, "1");
    // SIGKILL cannot be caught, so the simulator gets no chance to end its connections in an
    // orderly way. Each session then finds the loss out for itself at its next call.
    simulator.Stop(SIGKILL);
    EXPECT_EQ(D().routClos(vi, 31), VI_ERROR_CONN_LOST);
    EXPECT_EQ(D().routClos(direct, 31), VI_ERROR_CONN_LOST);
    // Back on its address: both sessions work again, on the new simulator's card.
    simvisa_test::Simulator again({"--listen", "127.0.0.1:" + std::to_string(simulator.Port())});
    // No new init: the session connects again by itself, which needs the new simulator to listen
    // on the old port.
    EXPECT_EQ(D().routClos(vi, 32), VI_SUCCESS);
    EXPECT_EQ(D().routClosListQ(direct, "30:32", result), VI_SUCCESS);
    // Relay 31 is open, as its state went with the old simulator and the command that failed in
    // between was not sent again later.
    EXPECT_STREQ(result, "0,0,1");
    EXPECT_EQ(D().close(vi), VI_SUCCESS);
    EXPECT_EQ(D().close(direct), VI_SUCCESS);
}

TEST(DriverLibrary, ExportsOnlyItsFunctions)
{
    // The whole list is compared, order included, so a new function has to be entered here in its
    // alphabetical place, and a helper that becomes visible by accident fails the test.
    const std::vector<std::string> expected = {
        "kvm4410_close",          "kvm4410_error_message", "kvm4410_error_query",    "kvm4410_init",
        "kvm4410_opc_Q",          "kvm4410_reset",         "kvm4410_revision_query", "kvm4410_routClos",
        "kvm4410_routClosList_Q", "kvm4410_routOpen",      "kvm4410_routOpenList",   "kvm4410_self_test",
        "kvm4410_timeOut"};
    EXPECT_EQ(simvisa_test::ExportedNames("libkvm4410_32.so"), expected);
}

}  // namespace
