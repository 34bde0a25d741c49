#pragma once
// Cards whose answers come late or wrong, and what every call after such an answer must hold,
// whatever the VISA library under the driver can do to bring the session back in step.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "support/Driver.h"

namespace late_answers {

inline const char* const kLateRack = R"yaml(
resources:
  VXI0::3::INSTR:
    device: card
    faults:
      commands:
        '^\*TST\?': {delay_ms: 150}
        '^ROUT:CLOS\? \(@02\)': {delay_ms: 150}
        '^ROUT:CLOS\? \(@03\)': {response: '1,1'}
        '^ROUT:CLOS \(@31\)': {timeout: true}
        '^ROUT:CLOS \(@23\)': {error: '-222,"Data out of range"'}
  VXI0::4::INSTR:
    device: card
    faults:
      viClear: 0xBFFF003E
      commands: {'^\*TST\?': {delay_ms: 600}}
  VXI0::5::INSTR:
    device: card
    faults:
      viFlush: 0xBFFF0000
      commands: {'^\*TST\?': {delay_ms: 600}}
  VXI0::8::INSTR:
    device: card
    faults:
      commands: {'^\*TST\?': {delay_ms: 600}}
  VXI0::6::INSTR:
    device: card
    faults:
      commands: {'^\*TST\?': {delay_ms: 150}, '^\*OPC\?;': {response: '1'}}
  VXI0::7::INSTR:
    device: card
    faults:
      commands:
        '^\*TST\?': {delay_ms: 800}
        '^\*OPC\?;': {delay_ms: 200}
        '^ROUT:CLOS\? \(@02\)': {delay_ms: 300}
)yaml";

// By when the late answers in the rack above have come, after the call that timed out: those of
// VXI0::3 and VXI0::6, and those of the others, long enough after that the call right after one
// is sure to begin before it.
constexpr std::chrono::milliseconds kLateAnswerDue{150};
constexpr std::chrono::milliseconds kLongLateAnswerDue{600};

// A driver call, said in words, and the status it must give.
struct Call {
    const char* what;
    std::function<ViStatus()> call;
    ViStatus status;
};

inline std::string Closed(ViSession vi, const char* list = "00:33")
{
    char result[KVM4410_TEXT_SIZE];
    EXPECT_EQ(driver_test::Driver::Get().routClosListQ(vi, list, result), VI_SUCCESS) << list;
    return result;
}

// On `vi`, a session on VXI0::3 whose time-out is shorter than the delays: each call that leaves
// the session out of step, then, after `settle`, calls that must each report their own answer.
// With `settle` 0 the late answer is still on its way when the next call begins.
inline void ExpectEveryCallAfterwardsReportsItsOwnAnswer(ViSession vi, std::chrono::milliseconds settle)
{
    const driver_test::Driver& d = driver_test::Driver::Get();
    ViInt16 result = 0;
    char text[KVM4410_TEXT_SIZE];
    const Call cases[] = {
        {"a late self test", [&] { return d.selfTest(vi, &result, text); }, VI_ERROR_TMO},
        {"a late relay query", [&] { return d.routClosListQ(vi, "02", text); }, VI_ERROR_TMO},
        {"an answer that makes no sense", [&] { return d.routClosListQ(vi, "03", text); },
         VI_ERROR_INV_RESPONSE},
        {"a command never taken", [&] { return d.routClos(vi, 31); }, VI_ERROR_TMO},
    };
    for (const auto& entry : cases) {
        EXPECT_EQ(entry.call(), entry.status) << entry.what;
        std::this_thread::sleep_for(settle);
        // A command that the card refuses is reported so, with the card's own error.
        EXPECT_EQ(d.routClos(vi, 23), KVM4410_ERROR_INSTRUMENT) << "after " << entry.what;
        ViInt32 code = 0;
        EXPECT_EQ(d.errorQuery(vi, &code, text), VI_SUCCESS) << "after " << entry.what;
        EXPECT_EQ(code, -222) << "after " << entry.what;
        EXPECT_EQ(d.routClos(vi, 11), VI_SUCCESS) << "after " << entry.what;
        EXPECT_EQ(Closed(vi, "11,23"), "1,0") << "after " << entry.what;
        EXPECT_EQ(d.reset(vi), VI_SUCCESS) << "after " << entry.what;
        EXPECT_EQ(Closed(vi), "0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0") << "after " << entry.what;
    }
    // Long after they were due, no late answer is taken for the answer of a later call.
    std::this_thread::sleep_for(kLateAnswerDue + std::chrono::milliseconds(50));
    ViInt16 complete = 0;
    EXPECT_EQ(d.opcQ(vi, &complete), VI_SUCCESS);
    EXPECT_EQ(complete, 1);
    EXPECT_EQ(Closed(vi, "00:03"), "0,0,0,0");
}

}  // namespace late_answers
