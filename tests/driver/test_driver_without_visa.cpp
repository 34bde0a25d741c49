// The driver where no VISA library it can use loads: SFP_VISA_LIBRARY names a missing file, then
// a library that lacks functions the driver cannot do without (PartialVisa.cpp).

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/BuildPaths.h"
#include "support/Driver.h"

namespace {

using driver_test::Driver;

TEST(DriverWithoutVisa, InitFailsWithItsOwnStatusNamingWhatIsMissingAndTheRestStillAnswers)
{
    const Driver& driver = Driver::Get();
    const std::string partial = LibraryPath("libvisa_partial.so");
    struct {
        std::string library;
        std::string message;
    } const cases[] = {
        {LibraryPath("libnothing-here.so"), "The VISA library could not be loaded."},
        {partial, "The VISA library " + partial + " lacks viWrite, viRead."},
    };
    for (const auto& entry : cases) {
        setenv("SFP_VISA_LIBRARY", entry.library.c_str(), 1);
        ViSession vi = 99;
        EXPECT_EQ(driver.init("VXI0::112::INSTR", VI_FALSE, VI_FALSE, &vi), KVM4410_ERROR_VISA_LIBRARY);
        EXPECT_EQ(vi, static_cast<ViSession>(VI_NULL));
        char text[KVM4410_TEXT_SIZE];
        EXPECT_EQ(driver.errorMessage(VI_NULL, KVM4410_ERROR_VISA_LIBRARY, text), VI_SUCCESS);
        EXPECT_EQ(text, entry.message);
        EXPECT_EQ(driver.routClos(1, 12), VI_ERROR_INV_OBJECT);
        EXPECT_EQ(driver.close(1), VI_ERROR_INV_OBJECT);
    }
}

}  // namespace
