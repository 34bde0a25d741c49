#include "Exchange.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "kvm4410.h"

namespace kvm4410 {

namespace {

constexpr long kEventErrorBits = 0x04 | 0x08 | 0x10 | 0x20;  // query, device, execution, command error
constexpr ViUInt16 kDiscardEverything =
    VI_READ_BUF_DISCARD | VI_WRITE_BUF_DISCARD | VI_IO_IN_BUF_DISCARD | VI_IO_OUT_BUF_DISCARD;
// The check's size: 2 to 9 queries, never the one query of an ordinary call.
constexpr unsigned kCheckSizes = 8;

// The library keeps its own time-out: it has no such attribute, or not that value.
bool CannotSetTimeout(ViStatus status)
{
    return status == VI_ERROR_NSUP_ATTR || status == VI_ERROR_NSUP_ATTR_STATE;
}

}  // namespace

bool ParseInteger(std::string_view text, long& value)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    if (text.empty() || text.size() > 20) return false;
    const std::string copy(text);
    char* end = nullptr;
    errno = 0;
    value = std::strtol(copy.c_str(), &end, 10);
    return errno == 0 && end == copy.c_str() + copy.size() &&
           copy.find_first_of("0123456789") != std::string::npos;
}

Exchange::Exchange(const VisaFunctions& visa, ViSession vi, ViUInt32 timeout)
    : m_visa(visa),
      m_vi(vi),
      m_timeout(timeout),
      m_deadline(Clock::now() + std::chrono::milliseconds(timeout)),
      m_given(timeout),
      m_fixed(visa.setAttribute == nullptr)
{
}

Exchange::~Exchange()
{
    // Only a time-out that was set differs from the session's own.
    if (m_given != m_timeout) m_visa.setAttribute(m_vi, VI_ATTR_TMO_VALUE, m_timeout);
}

bool Exchange::Limit(bool mayBeLate)
{
    if (m_timeout == VI_TMO_INFINITE) return true;
    const auto left = std::max<long long>(
        0, std::chrono::ceil<std::chrono::milliseconds>(m_deadline - Clock::now()).count());
    // An immediate time-out is the caller's choice: every operation then takes only what is there.
    if (left == 0 && !mayBeLate && m_timeout > 0) return Note(VI_ERROR_TMO);
    if (m_fixed || left >= m_given) return true;
    const ViStatus set = m_visa.setAttribute(m_vi, VI_ATTR_TMO_VALUE, static_cast<ViAttrState>(left));
    if (CannotSetTimeout(set)) {
        m_fixed = true;
        return true;
    }
    if (!Note(set)) return false;
    m_given = static_cast<ViUInt32>(left);
    return true;
}

bool Exchange::Note(ViStatus status)
{
    if (m_status < 0) return false;
    if (status < 0 || m_status == VI_SUCCESS) m_status = status;
    return status >= 0;
}

bool Exchange::Send(std::string_view command)
{
    if (!Ok() || !Limit(false)) return false;
    const std::string message = std::string(command) + "\n";
    ViUInt32 written = 0;
    const ViStatus status = m_visa.write(m_vi, reinterpret_cast<const unsigned char*>(message.data()),
                                         static_cast<ViUInt32>(message.size()), &written);
    if (!Note(status)) return false;
    // A VISA that reports success for half a message would leave the card with a wrong command.
    return written == message.size() || Note(VI_ERROR_IO);
}

bool Exchange::LeftOutOfStep() const
{
    return m_status < 0 && m_status != KVM4410_ERROR_INSTRUMENT;
}

bool Exchange::Ask(std::string_view query, std::string& answer)
{
    answer.clear();
    return Send(query) && ReadAnswer(answer);
}

// The first read of an answer takes what is there already even when the call's time has run out;
// a card that trickles bytes and never ends its answer gets no more.
bool Exchange::Read(bool first, std::string& bytes, ViStatus& status)
{
    bytes.clear();
    if (!Limit(first)) return false;
    unsigned char chunk[256];
    ViUInt32 count = 0;
    status = m_visa.read(m_vi, chunk, sizeof chunk, &count);
    if (status < 0) return Note(status);
    // A library that counts more than it was given room for is believed only as far as the room.
    bytes.assign(reinterpret_cast<const char*>(chunk), std::min<std::size_t>(count, sizeof chunk));
    return true;
}

bool Exchange::ReadAnswer(std::string& answer)
{
    std::string bytes;
    for (bool first = true;; first = false) {
        ViStatus status = VI_SUCCESS;
        if (!Read(first, bytes, status)) return false;
        if (answer.size() + bytes.size() > kMaxAnswer) return Note(VI_ERROR_INV_RESPONSE);
        answer += bytes;
        if (status == VI_SUCCESS_MAX_CNT) continue;
        // The end of the answer (END or the terminator) is a plain success; other warnings count.
        if (status != VI_SUCCESS_TERM_CHAR) Note(status);
        while (!answer.empty() && (answer.back() == '\n' || answer.back() == '\r')) answer.pop_back();
        return true;
    }
}

bool Exchange::AskInteger(std::string_view query, long& value)
{
    std::string answer;
    if (!Ask(query, answer)) return false;
    return ParseInteger(answer, value) || Note(VI_ERROR_INV_RESPONSE);
}

bool Exchange::CheckEvents()
{
    long events = 0;
    if (!AskInteger("*ESR?", events)) return false;
    return (events & kEventErrorBits) == 0 || Note(KVM4410_ERROR_INSTRUMENT);
}

bool Exchange::Resynchronise(unsigned check)
{
    if (!Limit(false)) return false;
    // A device clear makes the card drop what it still owes, a flush makes VISA drop what it holds,
    // so that the check's answer comes first. Neither is needed: whatever comes before that answer
    // is read and dropped. A library without them, a clear that fails, or a socket whose clear
    // reaches only VISA's buffers, only make that take longer.
    if (m_visa.clear) m_visa.clear(m_vi);
    if (m_visa.flush) {
        if (!Limit(false)) return false;
        m_visa.flush(m_vi, kDiscardEverything);
    }
    // The card answers "*OPC?" with 1 and joins the answers of one message with ';': n of them
    // answer n ones. No other call asks more than one thing at once, and the checks just before
    // this one asked a different number, so this answer can be this check's alone.
    const unsigned queries = 2 + check % kCheckSizes;
    std::string message = "*OPC?";
    std::string expected = "1";
    for (unsigned i = 1; i < queries; ++i) {
        message += ";*OPC?";
        expected += ";1";
    }
    return Send(message) && SkipUntil(expected);
}

// What the card still owed comes before the check's answer: dropped, however long and whatever it
// holds. An answer ends at a line end, or where VISA's read ends it (END, the termination character).
bool Exchange::SkipUntil(std::string_view expected)
{
    std::string answer;   // the answer being read, as far as it can still be `expected`
    bool longer = false;  // it is longer than `expected`
    const auto ends = [&] {
        while (!answer.empty() && answer.back() == '\r') answer.pop_back();
        const bool found = !longer && answer == expected;
        answer.clear();
        longer = false;
        return found;
    };
    std::string bytes;
    for (bool first = true;; first = false) {
        ViStatus status = VI_SUCCESS;
        if (!Read(first, bytes, status)) return false;
        bool lineEnded = false;
        for (const char c : bytes) {
            lineEnded = c == '\n';
            if (lineEnded) {
                if (ends()) return true;
            } else if (answer.size() <= expected.size()) {
                answer += c;
            } else {
                longer = true;
            }
        }
        if (status != VI_SUCCESS_MAX_CNT && !lineEnded && ends()) return true;
    }
}

}  // namespace kvm4410
