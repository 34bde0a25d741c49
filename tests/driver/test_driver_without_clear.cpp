// The driver on a VISA library that has only what VISA cannot do without (LimitedVisa.cpp): no
// viClear, viFlush or viStatusDesc, a time-out of its own (40 ms here) that cannot be set, and
// warnings for the null session. The driver works as on simvisa itself, and after a late answer
// brings the session back in step by reading past it to the answer of its own check.

#include <chrono>
#include <string>
#include <thread>

#include "support/Driver.h"
#include "support/LateAnswers.h"
#include "support/SimVisa.h"

namespace {

using driver_test::Driver;
using late_answers::Closed;

const Driver& D()
{
    return Driver::Get();
}

class LimitedVisaTest : public testing::Test {
protected:
    ViSession Open(const char* resource)
    {
        ViSession vi = VI_NULL;
        EXPECT_EQ(D().init(resource, VI_FALSE, VI_FALSE, &vi), VI_SUCCESS) << resource;
        m_open.push_back(vi);
        return vi;
    }
    void TearDown() override
    {
        for (ViSession vi : m_open) EXPECT_EQ(D().close(vi), VI_SUCCESS);
    }

    // And a card whose self test answers more than the driver takes in, in many reads.
    const simvisa_test::Rack m_rack{
        std::string(late_answers::kLateRack) +
        "  VXI0::12::INSTR:\n    device: card\n    faults:\n      commands: {'^\\*TST\\?': "
        "{response: '" +
        std::string(3000, '9') + "'}}\n"};
    std::vector<ViSession> m_open;
};

TEST_F(LimitedVisaTest, WorksWithTheLibrarysOwnTimeOutAndTexts)
{
    ViSession vi = VI_NULL;
    ASSERT_EQ(D().init("VXI0::3::INSTR", VI_TRUE, VI_TRUE, &vi), VI_SUCCESS);
    m_open.push_back(vi);
    // The library's status, and every call goes on with the library's own time-out.
    EXPECT_EQ(D().timeOut(vi, 2000), VI_ERROR_NSUP_ATTR);
    EXPECT_EQ(D().routClos(vi, 12), VI_SUCCESS);
    EXPECT_EQ(Closed(vi, "12,13"), "1,0");
    ViInt16 complete = 0;
    EXPECT_EQ(D().opcQ(vi, &complete), VI_SUCCESS);
    EXPECT_EQ(complete, 1);
    // The library's time-out is what bounds a late answer: 40 ms, not the 2000 asked for.
    ViInt16 result = 0;
    char text[KVM4410_TEXT_SIZE];
    EXPECT_EQ(D().selfTest(vi, &result, text), VI_ERROR_TMO);
    // Without viStatusDesc, VISA's words as the driver has them.
    EXPECT_EQ(D().errorMessage(vi, VI_ERROR_TMO, text), VI_SUCCESS);
    EXPECT_STREQ(text, "Timeout expired before operation completed.");
    EXPECT_EQ(D().errorMessage(vi, static_cast<ViStatus>(0xBFFF0999u), text), VI_SUCCESS);
    EXPECT_STREQ(text, "Unknown status 0xBFFF0999.");
}

TEST_F(LimitedVisaTest, EveryCallAfterALateAnswerReportsItsOwnAnswer)
{
    // Nothing drops the late answer: the next call reads past it, once it has come.
    late_answers::ExpectEveryCallAfterwardsReportsItsOwnAnswer(Open("VXI0::3::INSTR"),
                                                               late_answers::kLateAnswerDue);
}

TEST_F(LimitedVisaTest, TheRestOfAnAnswerTooLongIsReadPast)
{
    const ViSession vi = Open("VXI0::12::INSTR");
    ViInt16 result = 0;
    char text[KVM4410_TEXT_SIZE];
    EXPECT_EQ(D().selfTest(vi, &result, text), VI_ERROR_INV_RESPONSE);
    EXPECT_EQ(D().routClos(vi, 11), VI_SUCCESS);
    EXPECT_EQ(Closed(vi, "11"), "1");
}

TEST_F(LimitedVisaTest, UntilTheLateAnswerHasComeEachCallFailsAndSendsNothing)
{
    const ViSession vi = Open("VXI0::8::INSTR");
    ASSERT_EQ(D().routClos(vi, 21), VI_SUCCESS);
    ViInt16 result = 0;
    char text[KVM4410_TEXT_SIZE];
    EXPECT_EQ(D().selfTest(vi, &result, text), VI_ERROR_TMO);
    // The late "0", and the checks behind it, are still on their way.
    EXPECT_EQ(D().routClosListQ(vi, "21", text), VI_ERROR_TMO);
    EXPECT_EQ(D().routClos(vi, 11), VI_ERROR_TMO);
    std::this_thread::sleep_for(late_answers::kLongLateAnswerDue);
    EXPECT_EQ(Closed(vi, "11,21"), "0,1");
}

TEST_F(LimitedVisaTest, ASessionThatCannotBeBroughtInStepSendsNothing)
{
    // The card answers the check wrong: its own answer never comes, however long the driver reads.
    const ViSession vi = Open("VXI0::6::INSTR");
    ViInt16 result = 0;
    char text[KVM4410_TEXT_SIZE];
    EXPECT_EQ(D().selfTest(vi, &result, text), VI_ERROR_TMO);
    std::this_thread::sleep_for(late_answers::kLateAnswerDue);
    EXPECT_EQ(D().routClos(vi, 11), VI_ERROR_TMO);
    EXPECT_EQ(D().routClos(vi, 12), VI_ERROR_TMO);
    EXPECT_EQ(Closed(Open("VXI0::6::INSTR"), "11,12"), "0,0");
}

}  // namespace
