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
      m_given(timeout)
{
}

Exchange::~Exchange()
{
    if (m_given != m_timeout) m_visa.setAttribute(m_vi, VI_ATTR_TMO_VALUE, m_timeout);
}

bool Exchange::Limit(bool mayBeLate)
{
    if (m_timeout == VI_TMO_INFINITE) return true;
    const auto left = std::max<long long>(
        0, std::chrono::ceil<std::chrono::milliseconds>(m_deadline - Clock::now()).count());
    // An immediate time-out is the caller's choice: every operation then takes only what is there.
    if (left == 0 && !mayBeLate && m_timeout > 0) return Note(VI_ERROR_TMO);
    if (left >= m_given) return true;
    if (!Note(m_visa.setAttribute(m_vi, VI_ATTR_TMO_VALUE, static_cast<ViAttrState>(left)))) return false;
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

// Reads until the answer ends. The first read takes an answer that is there already even when the
// call's time has run out; a card that trickles bytes and never ends its answer gets no more.
bool Exchange::ReadAnswer(std::string& answer)
{
    for (bool first = true;; first = false) {
        if (!Limit(first)) return false;
        unsigned char chunk[256];
        ViUInt32 count = 0;
        const ViStatus status = m_visa.read(m_vi, chunk, sizeof chunk, &count);
        if (status < 0) return Note(status);
        if (answer.size() + count > kMaxAnswer) return Note(VI_ERROR_INV_RESPONSE);
        answer.append(reinterpret_cast<const char*>(chunk), count);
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
    if (!m_visa.clear || !m_visa.flush) return true;
    if (!Limit(false) || !Note(m_visa.clear(m_vi)) || !Note(m_visa.flush(m_vi, kDiscardEverything)))
        return false;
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
    std::string answer;
    return Ask(message, answer) && (answer == expected || Note(VI_ERROR_INV_RESPONSE));
}

}  // namespace kvm4410
