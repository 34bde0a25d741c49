// The core's logging without the framework: warnings reach standard error under their area's
// name, information stays silent, and a sink set by the program takes every line.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Log.h"

namespace {

TEST(CoreLog, WithoutASinkWarningsGoToStandardErrorAndInformationIsSilent)
{
    EXPECT_FALSE(AfxLogEnabled(LogArea::Connect));
    testing::internal::CaptureStderr();
    AfxLog(LogArea::Connect, "found VXI0::112::INSTR");
    AfxLogWarning(LogArea::Instrument, "kvm4410_init failed");
    const std::string output = testing::internal::GetCapturedStderr();
    EXPECT_EQ(output, "sfp.instrument: kvm4410_init failed\n");
}

std::vector<std::string> g_lines;

TEST(CoreLog, ASinkSetByTheProgramTakesEveryLineWithItsArea)
{
    static constexpr LogSink kRecorder{
        [](LogArea area) { return area == LogArea::Labels; },
        [](LogArea area, std::string_view text) {
            g_lines.push_back("info " + std::string(LogAreaName(area)) + " " + std::string(text));
        },
        [](LogArea area, std::string_view text) {
            g_lines.push_back("warning " + std::string(LogAreaName(area)) + " " + std::string(text));
        },
    };
    AfxSetLogSink(kRecorder);
    AfxLog(LogArea::Labels, "kvm4410.lbl read");
    AfxLog(LogArea::Connect, "not wanted");
    AfxLogWarning(LogArea::Connect, "no VISA");
    EXPECT_EQ(g_lines, (std::vector<std::string>{"info labels kvm4410.lbl read", "warning connect no VISA"}));
}

}  // namespace
