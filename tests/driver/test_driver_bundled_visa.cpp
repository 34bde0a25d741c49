// The driver where no system VISA loads and the user keeps a rack description of their own: it
// loads the simvisa beside it, which reads that description and nothing else.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/Driver.h"
#include "support/LoadedFiles.h"
#include "support/TempFolder.h"

namespace {

using driver_test::Driver;

// A file that cannot be opened reads as empty, which then shows up as a difference in the
// comparison.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(DriverOnTheBundledVisa, OpensTheCardOfTheUsersRackDescriptionAlone)
{
    // The test only means something where this load fails, so it skips itself elsewhere.
    if (dlopen("libvisa.so", RTLD_NOW) != nullptr) {
        GTEST_SKIP() << "this machine has a libvisa.so of its own, which comes first";
    }
    const TempFolder config;
    std::filesystem::create_directories(config.Path("kvm4410sfp"));
    config.Write("kvm4410sfp/rack.yaml",
                 "resources:\n"
                 "  VXI0::7::INSTR:\n"
                 "    device: card\n"
                 "    state_file: mine.state\n"
                 "    attributes: {VI_ATTR_INTF_TYPE: 2, VI_ATTR_VXI_LA: 7, VI_ATTR_MANF_ID: 0xFC1, "
                 "VI_ATTR_MODEL_CODE: 0xFF2}\n");
    // Values inherited from the shell must not steer the test, and XDG_CONFIG_HOME has to lead to
    // the temporary folder before the driver is first used below.
    unsetenv("SFP_VISA_LIBRARY");
    unsetenv("SIMVISA_CONFIG");
    setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);

    const Driver& driver = Driver::Get();
    ViSession vi = VI_NULL;
    ASSERT_EQ(driver.init("VXI0::7::INSTR", VI_FALSE, VI_FALSE, &vi), VI_SUCCESS);
    EXPECT_EQ(driver.routClos(vi, 12), VI_SUCCESS);
    // Read while the session is still open, so the state is on disk once routClos returns. The
    // relative name in the rack stands for a file beside rack.yaml.
    EXPECT_EQ(ReadAll(config.Path("kvm4410sfp/mine.state")), "0000\n0010\n0000\n0000\n")
        << "row 1, column 2 closed on the card of the user's description";
    ViSession bundledCard = VI_NULL;
    // VISA errors are negative, so any failure will do.
    EXPECT_LT(driver.init("VXI0::112::INSTR", VI_FALSE, VI_FALSE, &bundledCard), VI_SUCCESS)
        << "simvisa's built-in card is not in the user's rack";
    EXPECT_EQ(driver.close(vi), VI_SUCCESS);
    // Comparing the whole list also rules out a second copy loaded from elsewhere.
    // SFP_TEST_LIB_DIR must be set when this test runs.
    EXPECT_EQ(LoadedFiles("simvisa.so"),
              std::vector<std::string>{std::string(std::getenv("SFP_TEST_LIB_DIR")) + "/libsimvisa.so"})
        << "the simvisa beside the driver";
}

}  // namespace
