#pragma once
// One driver call's conversation with the card: commands, queries and the event-status check,
// each step run only while the ones before it succeeded. The call's status is the first error,
// else the first warning, else VI_SUCCESS.
//
// The whole conversation, a clear and check that bring the session back in step included, ends
// within one session time-out, whatever the card sends meanwhile: each VISA operation may wait
// only for what is left of that time.

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "VisaLibrary.h"
#include "visa_types.h"

namespace kvm4410 {

class Exchange {
public:
    using Clock = std::chrono::steady_clock;
    // The longest answer taken in; a longer one is an invalid response, and the rest of it is
    // left for the next call's clear.
    static constexpr std::size_t kMaxAnswer = 1024;

    // `timeout` is the session's VI_ATTR_TMO_VALUE in milliseconds; the call's time starts now.
    Exchange(const VisaFunctions& visa, ViSession vi, ViUInt32 timeout);
    // Gives the session its own time-out back if an operation was given less.
    ~Exchange();
    Exchange(const Exchange&) = delete;
    Exchange& operator=(const Exchange&) = delete;

    bool Ok() const { return m_status >= 0; }
    ViStatus Status() const { return m_status; }
    // Records a failure (or a warning) found by the caller; false for an error.
    bool Note(ViStatus status);
    // The call failed in a way that may leave an answer, or part of a message, between the
    // driver and the card: a time-out, a failed read or write, an answer that makes no sense.
    // The card's own errors (its event status) leave the session in step.
    bool LeftOutOfStep() const;

    bool Send(std::string_view command);
    bool Ask(std::string_view query, std::string& answer);
    bool AskInteger(std::string_view query, long& value);
    // "*ESR?": an error bit makes the status KVM4410_ERROR_INSTRUMENT.
    bool CheckEvents();
    // Brings a session that was left out of step back in step: a device clear and VISA's buffers
    // discarded where the library can, then a check whose answer only it can have (`check` makes
    // it differ from the checks before it), everything before that answer read and dropped.
    bool Resynchronise(unsigned check);

private:
    // Gives the next VISA operation what is left of the call's time as its time-out; false, with
    // a time-out noted, once nothing is left and `mayBeLate` is false. Where the library cannot
    // set the time-out, each operation waits the library's own, and none starts once the call's
    // time is spent.
    bool Limit(bool mayBeLate);
    // One VISA read into `bytes`, its status in `status`; false, the failure noted, when it fails.
    bool Read(bool first, std::string& bytes, ViStatus& status);
    // Reads until the answer ends.
    bool ReadAnswer(std::string& answer);
    // Reads and drops whole answers until one is `expected`.
    bool SkipUntil(std::string_view expected);

    const VisaFunctions& m_visa;
    ViSession m_vi;
    ViUInt32 m_timeout;
    Clock::time_point m_deadline;
    ViUInt32 m_given;  // the time-out the session has now: m_timeout, or what was left of it
    bool m_fixed;      // the library cannot set the session's time-out
    ViStatus m_status = VI_SUCCESS;
};

// A whole decimal integer, blanks around it allowed.
bool ParseInteger(std::string_view text, long& value);

}  // namespace kvm4410
