// Runs with QT_LOGGING_RULES turning on sfp.connect alone, and Qt's messages forced to stderr
// (see CMakeLists.txt).

#include <gtest/gtest.h>

#include <string>

#include "core/Log.h"

namespace {

// The outcome hangs on the environment the test is started with: run without the rules, the first
// expectation fails, as Connect is then off like the other areas.
TEST(Log, AreasAreOffUnlessTheRulesTurnThemOn)
{
    EXPECT_TRUE(AfxLogEnabled(LogArea::Connect));
    for (LogArea area : {LogArea::MessageBox, LogArea::Instrument, LogArea::Labels, LogArea::Framework}) {
        EXPECT_FALSE(AfxLogEnabled(area)) << "area " << static_cast<int>(area) << " is on by default";
    }
}

TEST(Log, AnAreaThatIsOnLogsUnderItsCategoryName)
{
    // Both messages go into one capture, so the first proves that logging reaches stderr and the
    // absence of the second means its area is off.
    testing::internal::CaptureStderr();
    AfxLog(LogArea::Connect, "found VXI0::112::INSTR");
    AfxLog(LogArea::Labels, "kvm4410.lbl opened");
    const std::string output = testing::internal::GetCapturedStderr();
    EXPECT_NE(output.find("sfp.connect: found VXI0::112::INSTR"), std::string::npos) << output;
    EXPECT_EQ(output.find("kvm4410.lbl"), std::string::npos) << "sfp.labels is off: " << output;
}

TEST(Log, WarningsShowInEveryArea)
{
    testing::internal::CaptureStderr();
    // The first test shows this area to be off, so the line gets out by being a warning.
    AfxLogWarning(LogArea::Instrument, "kvm4410_init failed");
    const std::string output = testing::internal::GetCapturedStderr();
    EXPECT_NE(output.find("sfp.instrument: kvm4410_init failed"), std::string::npos)
        << "sfp.instrument is off for information, not for warnings: " << output;
}

}  // namespace
