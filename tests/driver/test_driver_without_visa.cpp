// The driver where no VISA library can be loaded (SFP_VISA_LIBRARY names a missing file).

#include <gtest/gtest.h>

#include <cstring>

#include "support/Driver.h"

namespace {

using driver_test::Driver;

// With no VISA library to load, init reports a status of the driver's own and clears the session,
// while message texts and the refusal of unknown sessions still work.
TEST(DriverWithoutVisa, InitFailsWithItsOwnStatusAndTheRestStillAnswers)
{
    const Driver& driver = Driver::Get();
    ViSession vi = 99;
    EXPECT_EQ(driver.init("VXI0::112::INSTR", VI_FALSE, VI_FALSE, &vi), KVM4410_ERROR_VISA_LIBRARY);
    EXPECT_EQ(vi, static_cast<ViSession>(VI_NULL));
    char text[KVM4410_TEXT_SIZE];
    EXPECT_EQ(driver.errorMessage(VI_NULL, KVM4410_ERROR_VISA_LIBRARY, text), VI_SUCCESS);
    EXPECT_STREQ(text, "The VISA library could not be loaded or lacks a function.");
    // VISA's time-out text comes from the library, so here the hexadecimal fallback answers
    // instead.
    EXPECT_EQ(driver.errorMessage(VI_NULL, VI_ERROR_TMO, text), VI_SUCCESS);
    EXPECT_STREQ(text, "Unknown status 0xBFFF0015.");
    EXPECT_EQ(driver.routClos(1, 12), VI_ERROR_INV_OBJECT);
    EXPECT_EQ(driver.close(1), VI_ERROR_INV_OBJECT);
}

}  // namespace
