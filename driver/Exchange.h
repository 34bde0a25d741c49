#pragma once
// One driver call's conversation with the card: commands, queries and the event-status check,
// each step run only while the ones before it succeeded. The call's status is the first error,
// else the first warning, else VI_SUCCESS.

#include <cstddef>
#include <string>
#include <string_view>

#include "VisaLibrary.h"
#include "visa_types.h"

namespace kvm4410 {

class Exchange {
public:
    // The longest answer taken in; anything longer is read and dropped, and is an invalid response.
    static constexpr std::size_t kMaxAnswer = 1024;

    Exchange(const VisaFunctions& visa, ViSession vi) : m_visa(visa), m_vi(vi) {}

    bool Ok() const { return m_status >= 0; }
    ViStatus Status() const { return m_status; }
    // Records a failure (or a warning) found by the caller; false for an error.
    bool Note(ViStatus status);

    bool Send(std::string_view command);
    bool Ask(std::string_view query, std::string& answer);
    bool AskInteger(std::string_view query, long& value);
    // "*ESR?": an error bit makes the status KVM4410_ERROR_INSTRUMENT.
    bool CheckEvents();

private:
    const VisaFunctions& m_visa;
    ViSession m_vi;
    ViStatus m_status = VI_SUCCESS;
};

// A whole decimal integer, blanks around it allowed.
bool ParseInteger(std::string_view text, long& value);

}  // namespace kvm4410
