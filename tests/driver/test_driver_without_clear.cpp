// The driver on a VISA library that lacks viClear and viFlush (simvisa behind a library that
// passes on every other function): it works as on any other, and after a late answer it sends
// the next command as it is, with nothing to bring the session back in step.

#include <string>

#include "support/Driver.h"
#include "support/SimVisa.h"

namespace {

using driver_test::Driver;

const Driver& D()
{
    return Driver::Get();
}

std::string Closed(ViSession vi, const char* list)
{
    char result[KVM4410_TEXT_SIZE] = "";
    EXPECT_EQ(D().routClosListQ(vi, list, result), VI_SUCCESS) << list;
    return result;
}

TEST(DriverWithoutClear, WorksAndSendsTheNextCommandAfterALateAnswer)
{
    const simvisa_test::Rack rack(
        "resources:\n  VXI0::3::INSTR:\n    device: card\n    faults:\n      commands: {'^\\*TST\\?': "
        "{delay_ms: 100}}\n");
    ViSession vi = VI_NULL;
    ASSERT_EQ(D().init("VXI0::3::INSTR", VI_TRUE, VI_TRUE, &vi), VI_SUCCESS);
    ASSERT_EQ(D().timeOut(vi, 40), VI_SUCCESS);
    EXPECT_EQ(D().routClos(vi, 12), VI_SUCCESS);
    EXPECT_EQ(Closed(vi, "12"), "1");
    ViInt16 result = 0;
    char message[KVM4410_TEXT_SIZE];
    EXPECT_EQ(D().selfTest(vi, &result, message), VI_ERROR_TMO);
    D().routClos(vi, 13);
    ViSession other = VI_NULL;
    ASSERT_EQ(D().init("VXI0::3::INSTR", VI_FALSE, VI_FALSE, &other), VI_SUCCESS);
    EXPECT_EQ(Closed(other, "12,13"), "1,1");
    EXPECT_EQ(D().close(other), VI_SUCCESS);
    EXPECT_EQ(D().close(vi), VI_SUCCESS);
}

}  // namespace
