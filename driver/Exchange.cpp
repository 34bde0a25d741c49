#include "Exchange.h"

#include <cerrno>
#include <cstdlib>

#include "kvm4410.h"

namespace kvm4410 {

namespace {

constexpr long kEventErrorBits = 0x04 | 0x08 | 0x10 | 0x20;  // query, device, execution, command error
constexpr int kMaxReads = 64;                                // bounds a read that never ends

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

bool Exchange::Note(ViStatus status)
{
    if (m_status < 0) return false;
    if (status < 0 || m_status == VI_SUCCESS) m_status = status;
    return status >= 0;
}

bool Exchange::Send(std::string_view command)
{
    if (!Ok()) return false;
    const std::string message = std::string(command) + "\n";
    ViUInt32 written = 0;
    const ViStatus status = m_visa.write(m_vi, reinterpret_cast<const unsigned char*>(message.data()),
                                         static_cast<ViUInt32>(message.size()), &written);
    if (!Note(status)) return false;
    // A VISA that reports success for half a message would leave the card with a wrong command.
    return written == message.size() || Note(VI_ERROR_IO);
}

bool Exchange::Ask(std::string_view query, std::string& answer)
{
    answer.clear();
    if (!Send(query)) return false;
    bool tooLong = false;
    for (int reads = 0; reads < kMaxReads; ++reads) {
        unsigned char chunk[256];
        ViUInt32 count = 0;
        const ViStatus status = m_visa.read(m_vi, chunk, sizeof chunk, &count);
        if (status < 0) return Note(status);
        if (answer.size() + count <= kMaxAnswer)
            answer.append(reinterpret_cast<const char*>(chunk), count);
        else
            tooLong = true;
        if (status == VI_SUCCESS_MAX_CNT) continue;
        // The end of the answer (END or the terminator) is a plain success; other warnings count.
        if (status != VI_SUCCESS_TERM_CHAR) Note(status);
        while (!answer.empty() && (answer.back() == '\n' || answer.back() == '\r')) answer.pop_back();
        return !tooLong || Note(VI_ERROR_INV_RESPONSE);
    }
    return Note(VI_ERROR_INV_RESPONSE);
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

}  // namespace kvm4410
