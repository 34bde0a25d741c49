#include "Session.h"

#include <algorithm>
#include <cstring>
#include <thread>
#include <utility>

#include "Attributes.h"
#include "CardModel.h"

namespace simvisa {

namespace {

bool IsQuery(std::string_view message)
{
    return message.find('?') != std::string_view::npos;
}

constexpr ViUInt16 kFlushMaskBits = VI_READ_BUF | VI_WRITE_BUF | VI_READ_BUF_DISCARD | VI_WRITE_BUF_DISCARD |
                                    VI_IO_IN_BUF | VI_IO_OUT_BUF | VI_IO_IN_BUF_DISCARD |
                                    VI_IO_OUT_BUF_DISCARD;

// A call with a fault: a negative one fails it before it does anything; any other lets it work
// and is its status, unless the work itself failed.
template <class Work>
ViStatus WithFault(const std::optional<ViStatus>& fault, Work&& work)
{
    if (fault && *fault < 0) return *fault;
    const ViStatus status = work();
    return status < 0 || !fault ? status : *fault;
}

// A status to return from a call that did its work: an error ends it, a warning is kept unless
// an error or an earlier warning comes first.
void Keep(ViStatus& result, ViStatus status)
{
    if (result == VI_SUCCESS) result = status;
}

}  // namespace

Session::Session(std::shared_ptr<const Rack> rack, std::shared_ptr<const Resource> resource,
                 ViSession manager)
    : m_rack(std::move(rack)),
      m_resource(std::move(resource)),
      m_manager(manager),
      m_framer(m_resource->terminators.query, kvm4410::CardModel::kMaxMessage)
{
}

Session::Clock::time_point Session::Deadline() const
{
    return Clock::now() + std::chrono::milliseconds(m_timeout);
}

ViStatus Session::Connect()
{
    if (m_resource->kind != Resource::Kind::Tcp) return VI_SUCCESS;
    const ViStatus reached = Reach(Deadline(), false);
    return reached == VI_ERROR_CONN_LOST ? VI_ERROR_RSRC_NFOUND : reached;
}

// A lost connection is made anew; one whose peer hung up cannot take a message and is made anew
// before one is sent. Answers owed on the old connection are gone with it.
ViStatus Session::Reach(Clock::time_point deadline, bool sending)
{
    if (m_tcp && !(sending && m_tcp->PeerHungUp())) return VI_SUCCESS;
    m_tcpAnswersFrom = {};
    m_tcp = std::make_unique<TcpConnection>(m_resource->host, m_resource->port, deadline);
    if (m_tcp->IsOpen()) return VI_SUCCESS;
    const bool refused = m_tcp->Refused();
    m_tcp.reset();
    return refused ? VI_ERROR_RSRC_BUSY : VI_ERROR_CONN_LOST;
}

// A connection that failed is not used again; the next I/O makes a new one.
ViStatus Session::Checked(ViStatus status)
{
    if (status == VI_ERROR_CONN_LOST || status == VI_ERROR_IO) m_tcp.reset();
    return status;
}

ViStatus Session::Write(const unsigned char* buffer, ViUInt32 count, ViUInt32& written)
{
    written = 0;
    const Clock::time_point deadline = Deadline();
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
    // Fed a byte at a time, so that a failing message stops the write at its own first byte.
    const std::string_view bytes(reinterpret_cast<const char*>(buffer), count);
    std::size_t messageStart = 0;
    for (std::size_t i = 0; i < bytes.size() && result >= 0; ++i) {
        emitted = false;
        m_framer.Feed(bytes.substr(i, 1), sink);
        if (emitted && result >= 0) messageStart = i + 1;
    }
    if (result >= 0 && m_resource->kind != Resource::Kind::Tcp) {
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
ViStatus Session::Pass(std::string_view message, bool overlong, Clock::time_point deadline)
{
    const CommandFault* fault = overlong ? nullptr : m_resource->FaultFor(message);
    if (!fault) return Deliver(message, overlong, deadline);
    switch (fault->kind) {
        case CommandFault::Kind::Status:
            if (fault->status < 0) return fault->status;
            if (const ViStatus delivered = Deliver(message, false, deadline); delivered < 0) return delivered;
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
            return Deliver(message, false, deadline);
        case CommandFault::Kind::Error: {
            std::lock_guard lock(m_resource->device->m_mutex);
            for (const kvm4410::ScpiError& error : fault->errors) m_resource->device->QueueError(error);
            return VI_SUCCESS;
        }
    }
    return VI_ERROR_SYSTEM_ERROR;
}

ViStatus Session::Deliver(std::string_view message, bool overlong, Clock::time_point deadline,
                          Clock::time_point arrives)
{
    if (m_resource->kind == Resource::Kind::Tcp) {
        if (overlong) return VI_ERROR_IO;
        if (const ViStatus reached = Reach(deadline, true); reached < 0) return reached;
        m_tcpAnswersFrom = std::max(m_tcpAnswersFrom, arrives);
        return Checked(m_tcp->Send(std::string(message) + m_resource->terminators.query, deadline));
    }
    std::optional<std::string> answer;
    {
        std::lock_guard lock(m_resource->device->m_mutex);
        answer = overlong ? m_resource->device->ReceiveOverlong() : m_resource->device->Receive(message);
    }
    if (answer) Answer(std::move(*answer), arrives);
    return VI_SUCCESS;
}

// Answers come in order: one cannot overtake a delayed one before it.
void Session::Answer(std::string text, Clock::time_point arrives)
{
    if (!m_answers.empty()) arrives = std::max(arrives, m_answers.back().arrives);
    m_answers.push_back({std::move(text) + m_resource->terminators.response, arrives});
}

// Waits until `from`, within the deadline; false when the deadline comes first.
bool Session::WaitUntil(Clock::time_point from, Clock::time_point deadline)
{
    if (from <= Clock::now()) return true;
    std::this_thread::sleep_until(std::min(from, deadline));
    return from <= deadline;
}

ViStatus Session::Read(unsigned char* buffer, ViUInt32 count, ViUInt32& read)
{
    read = 0;
    const Clock::time_point deadline = Deadline();
    if (!m_answers.empty()) {
        const PendingAnswer& answer = m_answers.front();
        if (!WaitUntil(answer.arrives, deadline)) return VI_ERROR_TMO;
        const std::size_t take = std::min<std::size_t>(count, answer.text.size() - m_answerOffset);
        if (take > 0) std::memcpy(buffer, answer.text.data() + m_answerOffset, take);
        read = static_cast<ViUInt32>(take);
        m_answerOffset += take;
        if (m_answerOffset < answer.text.size()) return VI_SUCCESS_MAX_CNT;
        m_answers.pop_front();
        m_answerOffset = 0;
        return VI_SUCCESS;
    }
    if (m_resource->kind == Resource::Kind::Tcp) {
        if (const ViStatus reached = Reach(deadline, false); reached < 0) return reached;
        if (!WaitUntil(m_tcpAnswersFrom, deadline)) return VI_ERROR_TMO;
        return Checked(m_tcp->Read(buffer, count, read, deadline));
    }
    {
        std::lock_guard lock(m_resource->device->m_mutex);
        m_resource->device->NothingToRead();
    }
    std::this_thread::sleep_until(deadline);
    return VI_ERROR_TMO;
}

ViStatus Session::GetAttribute(ViAttr attribute, void* state) const
{
    const AttributeInfo* info = FindAttribute(attribute);
    const auto fault = m_resource->attributeFaults.find(attribute);
    ViStatus result = VI_SUCCESS;
    if (fault != m_resource->attributeFaults.end()) {
        if (fault->second < 0) return fault->second;
        result = fault->second;
    }
    if (!info) return VI_ERROR_NSUP_ATTR;
    std::int64_t value = 0;
    if (attribute == VI_ATTR_RSRC_NAME) {
        const std::size_t length = std::min<std::size_t>(m_resource->name.size(), VI_FIND_BUFLEN - 1);
        std::memcpy(state, m_resource->name.data(), length);
        static_cast<char*>(state)[length] = '\0';
        return result;
    }
    if (attribute == VI_ATTR_TMO_VALUE) {
        value = m_timeout;
    } else if (attribute == VI_ATTR_INTF_NUM) {
        value = m_resource->parsed.board;
    } else if (const auto given = m_resource->attributes.find(attribute);
               given != m_resource->attributes.end()) {
        value = given->second;
    } else {
        return VI_ERROR_NSUP_ATTR;
    }
    // As many bytes as the attribute's type, never more.
    switch (info->type) {
        case AttributeType::UInt16:
            *static_cast<ViUInt16*>(state) = static_cast<ViUInt16>(value);
            break;
        case AttributeType::Int16:
            *static_cast<ViInt16*>(state) = static_cast<ViInt16>(value);
            break;
        case AttributeType::UInt32:
            *static_cast<ViUInt32*>(state) = static_cast<ViUInt32>(value);
            break;
        case AttributeType::Text:
            return VI_ERROR_NSUP_ATTR;
    }
    return result;
}

ViStatus Session::SetAttribute(ViAttr attribute, ViAttrState state)
{
    if (attribute != VI_ATTR_TMO_VALUE) return VI_ERROR_NSUP_ATTR;
    if (state > 0xFFFFFFFFu) return VI_ERROR_INV_PARAMETER;
    m_timeout = static_cast<ViUInt32>(state);
    return VI_SUCCESS;
}

ViStatus Session::Flush(ViUInt16 mask)
{
    const auto both = [mask](ViUInt16 one, ViUInt16 other) { return (mask & one) && (mask & other); };
    if ((mask & ~kFlushMaskBits) || both(VI_READ_BUF, VI_READ_BUF_DISCARD) ||
        both(VI_WRITE_BUF, VI_WRITE_BUF_DISCARD) || both(VI_IO_IN_BUF, VI_IO_IN_BUF_DISCARD) ||
        both(VI_IO_OUT_BUF, VI_IO_OUT_BUF_DISCARD)) {
        return VI_ERROR_INV_MASK;
    }
    return WithFault(m_resource->flushFault, [&] {
        // Answers arrive whole, so the read buffer never waits for the end of one: both read
        // flushes drop the answers that have arrived. Those still on their way stay.
        // Over TCP, a delayed answer holds back what came before it as well.
        const bool tcpArrived = m_tcp && m_tcpAnswersFrom <= Clock::now();
        if (mask & (VI_READ_BUF | VI_READ_BUF_DISCARD)) {
            while (!m_answers.empty() && m_answers.front().arrives <= Clock::now()) {
                m_answers.pop_front();
                m_answerOffset = 0;
            }
            if (tcpArrived) m_tcp->DropReceived();
        }
        if ((mask & (VI_IO_IN_BUF | VI_IO_IN_BUF_DISCARD)) && tcpArrived) m_tcp->DrainSocket();
        // Writes go out as they are made, so VI_WRITE_BUF and VI_IO_OUT_BUF have nothing to send;
        // what waits is a TCP message without its terminator.
        if (mask & VI_WRITE_BUF_DISCARD) m_framer.Clear();
        return VI_SUCCESS;
    });
}

ViStatus Session::Clear()
{
    return WithFault(m_resource->clearFault, [&] {
        m_answers.clear();
        m_answerOffset = 0;
        m_framer.Clear();
        m_tcpAnswersFrom = {};
        if (m_resource->kind != Resource::Kind::Tcp) return VI_SUCCESS;
        const Clock::time_point deadline = Deadline();
        if (const ViStatus reached = Reach(deadline, true); reached < 0) return reached;
        return Checked(m_tcp->Clear(deadline));
    });
}

}  // namespace simvisa
