#include "transports/MessageInstrument.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>

#include "CardModel.h"

namespace simvisa {

namespace {

bool IsQuery(std::string_view message)
{
    return message.find('?') != std::string_view::npos;
}

// A status to return from a call that did its work: an error ends it, a warning is kept unless
// an error or an earlier warning comes first.
void Keep(ViStatus& result, ViStatus status)
{
    if (result == VI_SUCCESS) result = status;
}

}  // namespace

MessageInstrument::MessageInstrument(std::shared_ptr<const Resource> resource)
    : m_resource(std::move(resource)),
      m_framer(m_resource->terminators.query, kvm4410::CardModel::kMaxMessage)
{
}

ViStatus MessageInstrument::Write(const unsigned char* buffer, ViUInt32 count, const IoSettings& settings,
                                  ViUInt32& written)
{
    const Clock::time_point deadline = settings.Deadline();
    ViStatus result = VI_SUCCESS;
    bool emitted = false;
    const kvm4410::LineFramer::Sink sink = [&](std::string_view message, bool overlong) {
        emitted = true;
        const ViStatus status = Pass(message, overlong, deadline);
        if (status < 0)
            result = status;
        else
            Keep(result, status);
    };
    // Fed up to each place where a message can end (the terminator's last character), so that a
    // piece completes one message at most and a failing message stops the write at its own first
    // byte.
    const std::string_view bytes(reinterpret_cast<const char*>(buffer), count);
    const std::string& terminator = m_resource->terminators.query;
    std::size_t messageStart = 0;
    for (std::size_t from = 0; from < bytes.size() && result >= 0;) {
        const std::size_t end =
            terminator.empty() ? std::string_view::npos : bytes.find(terminator.back(), from);
        const std::size_t to = end == std::string_view::npos ? bytes.size() : end + 1;
        emitted = false;
        m_framer.Feed(bytes.substr(from, to - from), sink);
        if (emitted && result >= 0) messageStart = to;
        from = to;
    }
    // VISA sends END with the last byte unless the session says otherwise.
    if (result >= 0 && EndEndsMessage() && settings.sendEnd) {
        m_framer.End(sink);
        if (result >= 0) messageStart = bytes.size();
    }
    if (result < 0) {
        m_framer.Clear();
        written = static_cast<ViUInt32>(messageStart);
        return result;
    }
    written = count;
    return result;
}

// The resource's faults decide whether and how a message reaches the instrument.
ViStatus MessageInstrument::Pass(std::string_view message, bool overlong, Clock::time_point deadline)
{
    const CommandFault* fault = overlong ? nullptr : m_resource->FaultFor(message);
    if (!fault) return Deliver(message, overlong, deadline, {});
    switch (fault->kind) {
        case CommandFault::Kind::Status:
            if (fault->status < 0) return fault->status;
            if (const ViStatus delivered = Deliver(message, false, deadline, {}); delivered < 0)
                return delivered;
            return fault->status;
        case CommandFault::Kind::Response:
            Answer(fault->response, Clock::now());
            return VI_SUCCESS;
        case CommandFault::Kind::Timeout:
            // A query is taken but never answered, so its read times out; any other command is never taken.
            if (IsQuery(message)) return VI_SUCCESS;
            std::this_thread::sleep_until(deadline);
            return VI_ERROR_TMO;
        case CommandFault::Kind::Delay:
            if (IsQuery(message)) return Deliver(message, false, deadline, Clock::now() + fault->delay);
            if (Clock::now() + fault->delay > deadline) {
                std::this_thread::sleep_until(deadline);
                return VI_ERROR_TMO;
            }
            std::this_thread::sleep_for(fault->delay);
            return Deliver(message, false, deadline, {});
        case CommandFault::Kind::Error: {
            bool serviceRequest = false;
            {
                std::lock_guard lock(m_resource->device->m_mutex);
                for (const kvm4410::ScpiError& error : fault->errors) m_resource->device->QueueError(error);
                serviceRequest = m_resource->device->TakeServiceRequest();
            }
            // The errors may raise a request as the instrument's own would.
            if (serviceRequest) RequestService();
            return VI_SUCCESS;
        }
    }
    return VI_ERROR_SYSTEM_ERROR;
}

// Answers come in order: one cannot overtake a delayed one before it.
void MessageInstrument::Answer(std::string text, Clock::time_point arrives)
{
    if (!m_answers.empty()) arrives = std::max(arrives, m_answers.back().arrives);
    m_answers.push_back({std::move(text) + m_resource->terminators.response, arrives});
}

void MessageInstrument::DropAnswers()
{
    m_answers.clear();
    m_answerOffset = 0;
}

// An answer still on its way is not available yet.
bool MessageInstrument::AnswerAvailable() const
{
    return !m_answers.empty() && m_answers.front().arrives <= Clock::now();
}

void MessageInstrument::RequestService() const
{
    if (m_serviceRequestSink) m_serviceRequestSink();
}

bool MessageInstrument::WaitUntil(Clock::time_point from, Clock::time_point deadline)
{
    if (from <= Clock::now()) return true;
    std::this_thread::sleep_until(std::min(from, deadline));
    return from <= deadline;
}

ViStatus MessageInstrument::Read(unsigned char* buffer, ViUInt32 count, const IoSettings& settings,
                                 ViUInt32& read)
{
    const Clock::time_point deadline = settings.Deadline();
    if (!m_answers.empty()) return ReadAnswers(buffer, count, settings, read, deadline);
    return ReadInstrument(buffer, count, read, deadline);
}

// A read ends at the end of an answer (END) unless the session suppresses END, at the
// termination character where the session enables it, or when the count runs out.
ViStatus MessageInstrument::ReadAnswers(unsigned char* buffer, ViUInt32 count, const IoSettings& settings,
                                        ViUInt32& read, Clock::time_point deadline)
{
    while (!m_answers.empty()) {
        const PendingAnswer& answer = m_answers.front();
        if (!WaitUntil(answer.arrives, deadline)) return VI_ERROR_TMO;
        const std::string_view rest = std::string_view(answer.text).substr(m_answerOffset);
        std::size_t take = std::min<std::size_t>(count - read, rest.size());
        bool termChar = false;
        if (settings.termCharEnabled) {
            const std::size_t at = rest.substr(0, take).find(static_cast<char>(settings.termChar));
            termChar = at != std::string_view::npos;
            if (termChar) take = at + 1;
        }
        if (take > 0) std::memcpy(buffer + read, rest.data(), take);
        read += static_cast<ViUInt32>(take);
        m_answerOffset += take;
        const bool ended = take == rest.size();
        if (ended) {
            m_answers.pop_front();
            m_answerOffset = 0;
            if (!settings.suppressEnd) return VI_SUCCESS;
        }
        if (termChar) return VI_SUCCESS_TERM_CHAR;
        if (read == count) return VI_SUCCESS_MAX_CNT;
    }
    std::this_thread::sleep_until(deadline);
    return VI_ERROR_TMO;
}

ViStatus MessageInstrument::Clear(const IoSettings& settings)
{
    DropAnswers();
    m_framer.Clear();
    return ClearInstrument(settings);
}

ViStatus MessageInstrument::Flush(ViUInt16 mask)
{
    // A simulated INSTR resource's answers wait in the instrument, as they would in a real one,
    // until a read asks for them: no buffer of the session holds them, so no flush drops them.
    // Over TCP, a socket or a serial line they come into the session as they are sent, so the
    // read buffer never waits for the end of one: both read flushes drop the answers that have
    // arrived. Those still on their way stay.
    if ((mask & (VI_READ_BUF | VI_READ_BUF_DISCARD)) && AnswersWaitHere()) {
        while (AnswerAvailable()) {
            m_answers.pop_front();
            m_answerOffset = 0;
        }
    }
    FlushReceived(mask);
    // Writes go out as they are made, so VI_WRITE_BUF and VI_IO_OUT_BUF have nothing to send;
    // what waits is a TCP message without its terminator.
    if (mask & VI_WRITE_BUF_DISCARD) m_framer.Clear();
    return VI_SUCCESS;
}

ViStatus MessageInstrument::Trigger(const IoSettings&)
{
    // The simulated instruments take a trigger and do nothing with it; a socket carries none.
    return m_resource->parsed.IsSocket() ? VI_ERROR_NSUP_OPER : VI_SUCCESS;
}

ViStatus MessageInstrument::ControlRen(ViUInt16 mode, const IoSettings&)
{
    if (m_resource->parsed.interfaceType != VI_INTF_GPIB) return VI_ERROR_NSUP_OPER;
    switch (mode) {
        case VI_GPIB_REN_DEASSERT:
        case VI_GPIB_REN_DEASSERT_GTL:
            m_renState = VI_STATE_UNASSERTED;
            return VI_SUCCESS;
        case VI_GPIB_REN_ASSERT:
        case VI_GPIB_REN_ASSERT_ADDRESS:
        case VI_GPIB_REN_ASSERT_LLO:
        case VI_GPIB_REN_ASSERT_ADDRESS_LLO:
            m_renState = VI_STATE_ASSERTED;
            return VI_SUCCESS;
        case VI_GPIB_REN_ADDRESS_GTL:
            return VI_SUCCESS;
        default:
            return VI_ERROR_INV_MODE;
    }
}

}  // namespace simvisa
