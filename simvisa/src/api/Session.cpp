#include "api/Session.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>

#include "CardModel.h"
#include "api/ResourceManager.h"
#include "diagnostics/Say.h"
#include "names/Attributes.h"
#include "net/PeerAddress.h"
#include "transports/Vxi11Module.h"

namespace simvisa {

namespace {

bool IsQuery(std::string_view message)
{
    return message.find('?') != std::string_view::npos;
}

// What the library says of itself: its maker (the card's), its version and VISA's that it follows.
constexpr const char* kManufacturerName = "KV simvisa";
constexpr std::int64_t kManufacturerId = 0xFC1;
constexpr std::int64_t kImplementationVersion =
    (SIMVISA_VERSION_MAJOR << 20) | (SIMVISA_VERSION_MINOR << 8) | SIMVISA_VERSION_PATCH;
constexpr std::int64_t kSpecificationVersion = 0x00500800;  // VISA 5.8

constexpr int kMessageAvailable = 0x10;  // the status byte's MAV bit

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
    m_lockHolder.instrument = m_resource->instrument;
    m_lockHolder.acrossProcesses = m_resource->shared;
}

Session::~Session()
{
    if (m_lockHolder.session != VI_NULL) LockRegistry::Instance().Release(m_lockHolder);
    if (m_interruptToken != 0) vxi11_module::Unregister(m_interruptToken);
}

Session::Clock::time_point Session::Deadline() const
{
    return Clock::now() + std::chrono::milliseconds(m_settings.timeout);
}

ViStatus Session::Connect()
{
    // The locks are on the instrument as reached, whatever name the resource gave its host.
    const auto reachedAt = [this](int socket, const std::string& kind, const std::string& device) {
        if (const std::string address = PeerAddress(socket); !address.empty())
            m_lockHolder.instrument = kind + " " + address + device;
    };
    std::string failure;
    ViStatus status = VI_SUCCESS;
    if (OverVxi11()) {
        // Device names are VISA's, whose names know no case.
        // At the open, each step has the session's time-out of its own.
        status = ReachLink(Clock::time_point::max(), &failure);
        if (status >= 0) reachedAt(m_link->Socket(), "vxi11", " " + UpperCase(m_link->DeviceName()));
    } else if (OverTcp()) {
        status = Reach(Deadline(), false, &failure);
        if (status >= 0) reachedAt(m_tcp->Socket(), "tcp", "");
    }
    if (status < 0) Say(m_resource->name + " does not open: " + failure, MessageKind::OpenFailure);
    return status;
}

// A lost connection is made anew; one whose peer hung up cannot take a message and is made anew
// before one is sent. Answers owed on the old connection are gone with it.
ViStatus Session::Reach(Clock::time_point deadline, bool sending, std::string* failure)
{
    if (m_tcp && !(sending && m_tcp->HungUpWhileQuiet())) return VI_SUCCESS;
    m_tcpAnswersFrom = {};
    m_tcp = std::make_unique<TcpConnection>(m_resource->host, m_resource->port, deadline);
    if (m_tcp->IsOpen()) {
        m_tcp->SetOptions(m_settings.noDelay, m_settings.keepAlive);
        return VI_SUCCESS;
    }
    // At the open, why it failed; later, the connection is lost until it is had again.
    const ViStatus status = m_tcp->OpenStatus();
    if (failure) *failure = m_tcp->Failure();
    m_tcp.reset();
    return failure || status == VI_ERROR_RSRC_BUSY ? status : VI_ERROR_CONN_LOST;
}

ViStatus Session::ReachLink(Clock::time_point limit, std::string* failure)
{
    if (m_link && !m_link->IsLost()) return VI_SUCCESS;
    // The device let go of a lost link's lock with it, and forgot its service requests.
    m_link.reset();
    LetLostLockGo();
    m_requestsOnLink = false;
    std::string why;
    const ViStatus status = vxi11_module::Open({m_resource->host, m_resource->port, m_resource->vxi11Device},
                                               m_settings.timeout, limit, m_link, why);
    if (failure) *failure = why;
    if (status < 0) return status;
    // A session that wants them still does: the new link is asked as well.
    FollowEvents();
    if (std::exchange(m_lockLost, false)) return VI_ERROR_SESN_NLOCKED;
    return status;
}

void Session::LetLostLockGo()
{
    m_lockLost = m_lockLost || m_exclusiveLocks > 0;
    for (; m_exclusiveLocks > 0; --m_exclusiveLocks) LockRegistry::Instance().Unlock(m_lockHolder);
}

ViStatus Session::FollowEvents()
{
    if (!OverVxi11() || m_requestsOnLink || !m_events.Wanted()) return VI_SUCCESS;
    if (!m_link || m_link->IsLost()) return ReachLink(Deadline());
    if (m_interruptToken == 0) {
        const ViSession handle = m_lockHolder.session;
        m_interruptToken = vxi11_module::Register([handle] {
            ResourceManager::Instance().SessionServiceRequest(handle);
            ResourceManager::Instance().RunHandlers();
        });
        if (m_interruptToken == 0) return VI_ERROR_SYSTEM_ERROR;
    }
    const ViStatus status = m_link->EnableServiceRequests(m_interruptToken, m_settings.timeout);
    m_requestsOnLink = status >= 0;
    return status;
}

ViStatus Session::WithLink(const std::function<ViStatus(Vxi11Device&)>& call)
{
    if (const ViStatus reached = ReachLink(Deadline()); reached < 0)
        return reached == VI_ERROR_RSRC_NFOUND || reached == VI_ERROR_TMO ? VI_ERROR_CONN_LOST : reached;
    const ViStatus status = call(*m_link);
    if (m_exclusiveLocks > 0 && m_link->IsLost()) LetLostLockGo();
    return status;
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
    if (OverVxi11()) {
        return WithLink([&](Vxi11Device& link) {
            return link.Write(buffer, count, m_settings.sendEnd, m_settings.timeout, written);
        });
    }
    if (OverSocket()) return SocketWrite(buffer, count, written);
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
    if (result >= 0 && m_resource->kind != Resource::Kind::Tcp && m_settings.sendEnd) {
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
            bool serviceRequest = false;
            {
                std::lock_guard lock(m_resource->device->m_mutex);
                for (const kvm4410::ScpiError& error : fault->errors) m_resource->device->QueueError(error);
                serviceRequest = m_resource->device->TakeServiceRequest();
            }
            // The errors may raise a request as the instrument's own would.
            if (serviceRequest && m_serviceRequestSink) m_serviceRequestSink();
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
    bool serviceRequest = false;
    {
        std::lock_guard lock(m_resource->device->m_mutex);
        if (m_resource->device->NewMessageDropsAnswers()) {
            m_answers.clear();
            m_answerOffset = 0;
        }
        answer = overlong ? m_resource->device->ReceiveOverlong() : m_resource->device->Receive(message);
        serviceRequest = m_resource->device->TakeServiceRequest();
    }
    if (answer) Answer(std::move(*answer), arrives);
    if (serviceRequest && m_serviceRequestSink) m_serviceRequestSink();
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
    if (OverVxi11()) {
        const int termChar = m_settings.termCharEnabled ? m_settings.termChar : -1;
        return WithLink(
            [&](Vxi11Device& link) { return link.Read(buffer, count, termChar, m_settings.timeout, read); });
    }
    if (OverSocket()) return SocketRead(buffer, count, read);
    const Clock::time_point deadline = Deadline();
    if (!m_answers.empty()) return ReadAnswers(buffer, count, read, deadline);
    if (m_resource->kind == Resource::Kind::Tcp) {
        if (const ViStatus reached = Reach(deadline, false); reached < 0) return reached;
        if (!WaitUntil(m_tcpAnswersFrom, deadline)) return VI_ERROR_TMO;
        // kvm4410-sim ends each answer with its line feed.
        return Checked(m_tcp->Read(buffer, count, '\n', read, deadline));
    }
    {
        std::lock_guard lock(m_resource->device->m_mutex);
        m_resource->device->NothingToRead();
    }
    std::this_thread::sleep_until(deadline);
    return VI_ERROR_TMO;
}

// A read ends at the end of an answer (END) unless the session suppresses END, at the
// termination character where the session enables it, or when the count runs out.
ViStatus Session::ReadAnswers(unsigned char* buffer, ViUInt32 count, ViUInt32& read,
                              Clock::time_point deadline)
{
    while (!m_answers.empty()) {
        const PendingAnswer& answer = m_answers.front();
        if (!WaitUntil(answer.arrives, deadline)) return VI_ERROR_TMO;
        const std::string_view rest = std::string_view(answer.text).substr(m_answerOffset);
        std::size_t take = std::min<std::size_t>(count - read, rest.size());
        bool termChar = false;
        if (m_settings.termCharEnabled) {
            const std::size_t at = rest.substr(0, take).find(static_cast<char>(m_settings.termChar));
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
            if (!m_settings.suppressEnd) return VI_SUCCESS;
        }
        if (termChar) return VI_SUCCESS_TERM_CHAR;
        if (read == count) return VI_SUCCESS_MAX_CNT;
    }
    std::this_thread::sleep_until(deadline);
    return VI_ERROR_TMO;
}

ViStatus Session::ReadStatusByte(ViUInt16& status)
{
    status = 0;
    if (OverVxi11())
        return WithLink([&](Vxi11Device& link) { return link.ReadStatusByte(status, m_settings.timeout); });
    if (OverSocket()) return SocketStatusByte(status);
    if (m_resource->kind != Resource::Kind::Tcp) {
        // An answer still on its way is not available yet.
        const bool available = !m_answers.empty() && m_answers.front().arrives <= Clock::now();
        std::lock_guard lock(m_resource->device->m_mutex);
        status =
            static_cast<ViUInt16>(m_resource->device->StatusByte() | (available ? kMessageAvailable : 0));
        return VI_SUCCESS;
    }
    // The status byte comes after the answers owed, which stay to be read: they are the
    // message available, unless one held back by a delay is still on its way.
    const Clock::time_point deadline = Deadline();
    if (const ViStatus reached = Reach(deadline, true); reached < 0) return reached;
    bool answersWait = false;
    if (const ViStatus polled = Checked(m_tcp->Poll(status, answersWait, deadline)); polled < 0)
        return polled;
    if (answersWait && m_tcpAnswersFrom <= Clock::now()) status |= kMessageAvailable;
    return VI_SUCCESS;
}

ViStatus Session::AssertTrigger(ViUInt16 protocol)
{
    if (protocol != VI_TRIG_PROT_DEFAULT) return VI_ERROR_INV_PROT;
    if (OverVxi11()) {
        return WithLink(
            [&](Vxi11Device& link) { return link.Do(Vxi11Device::Operation::Trigger, m_settings.timeout); });
    }
    if (OverSocket()) return SocketTrigger();
    // The simulated instruments take a trigger and do nothing with it; a socket carries none.
    return m_resource->parsed.IsSocket() ? VI_ERROR_NSUP_OPER : VI_SUCCESS;
}

ViStatus Session::ControlRen(ViUInt16 mode)
{
    if (OverVxi11()) {
        // The gateway's remote and local: REN asserted or not, with go-to-local where asked.
        const bool remote = mode == VI_GPIB_REN_ASSERT || mode == VI_GPIB_REN_ASSERT_ADDRESS ||
                            mode == VI_GPIB_REN_ASSERT_LLO || mode == VI_GPIB_REN_ASSERT_ADDRESS_LLO;
        const bool local = mode == VI_GPIB_REN_DEASSERT || mode == VI_GPIB_REN_DEASSERT_GTL ||
                           mode == VI_GPIB_REN_ADDRESS_GTL;
        if (!remote && !local) return VI_ERROR_INV_MODE;
        return WithLink([&](Vxi11Device& link) {
            return link.Do(remote ? Vxi11Device::Operation::Remote : Vxi11Device::Operation::Local,
                           m_settings.timeout);
        });
    }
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

std::optional<Session::Value> Session::AttributeValue(ViAttr attribute) const
{
    if (const auto given = m_resource->attributes.find(attribute); given != m_resource->attributes.end())
        return Value{given->second, {}};
    const ResourceName& name = m_resource->parsed;
    const auto is = [&](ViUInt16 type, std::string_view resourceClass = {}) {
        return name.interfaceType == type && (resourceClass.empty() || name.resourceClass == resourceClass);
    };
    const bool gpib = is(VI_INTF_GPIB, "INSTR");
    const bool tcpip = is(VI_INTF_TCPIP);
    const auto number = [&](std::size_t field) -> std::optional<Value> {
        const std::string& text = name.address[field];
        char* end = nullptr;
        const long value = std::strtol(text.c_str(), &end, 10);
        if (text.empty() || *end != '\0') return std::nullopt;
        return Value{value, {}};
    };
    switch (attribute) {
        case VI_ATTR_RSRC_CLASS:
            return Value{0, name.resourceClass};
        case VI_ATTR_RSRC_NAME:
            return Value{0, m_resource->name};
        case VI_ATTR_RSRC_IMPL_VERSION:
            return Value{kImplementationVersion, {}};
        case VI_ATTR_RSRC_SPEC_VERSION:
            return Value{kSpecificationVersion, {}};
        case VI_ATTR_RSRC_LOCK_STATE:
            // The device let go of its lock with a lost link; simvisa's own goes at the next call.
            if (m_exclusiveLocks > 0 && m_link && m_link->IsLost()) return Value{VI_NO_LOCK, {}};
            return Value{LockRegistry::Instance().State(m_lockHolder), {}};
        case VI_ATTR_RSRC_MANF_NAME:
            return Value{0, kManufacturerName};
        case VI_ATTR_RSRC_MANF_ID:
            return Value{kManufacturerId, {}};
        case VI_ATTR_INTF_TYPE:
            return Value{name.interfaceType, {}};
        case VI_ATTR_INTF_NUM:
            return Value{name.board, {}};
        case VI_ATTR_TMO_VALUE:
            return Value{m_settings.timeout, {}};
        case VI_ATTR_TERMCHAR:
            return Value{m_settings.termChar, {}};
        case VI_ATTR_TERMCHAR_EN:
            return Value{m_settings.termCharEnabled, {}};
        case VI_ATTR_SEND_END_EN:
            return Value{m_settings.sendEnd, {}};
        case VI_ATTR_SUPPRESS_END_EN:
            return Value{m_settings.suppressEnd, {}};
        case VI_ATTR_IO_PROT:
            return Value{m_settings.ioProtocol, {}};
        case VI_ATTR_DMA_ALLOW_EN:
            return Value{m_settings.dmaAllowed, {}};
        case VI_ATTR_TCPIP_NODELAY:
            if (tcpip) return Value{m_settings.noDelay, {}};
            break;
        case VI_ATTR_TCPIP_KEEPALIVE:
            if (tcpip) return Value{m_settings.keepAlive, {}};
            break;
        case VI_ATTR_TCPIP_ADDR:
        case VI_ATTR_TCPIP_HOSTNAME:
            if (tcpip && !name.address.empty()) return Value{0, name.address[0]};
            break;
        case VI_ATTR_TCPIP_PORT:
            if (name.IsSocket()) return number(1);
            break;
        case VI_ATTR_TCPIP_DEVICE_NAME:
            // The name that the link was made with, as VISA has it; before a link, the name's.
            if (!is(VI_INTF_TCPIP, "INSTR")) break;
            if (m_link) return Value{0, m_link->DeviceName()};
            if (OverVxi11()) return Value{0, m_resource->vxi11Device};
            return Value{0, name.address.size() > 1 ? name.address[1] : "inst0"};
        case VI_ATTR_GPIB_PRIMARY_ADDR:
            if (gpib) return number(0);
            break;
        case VI_ATTR_GPIB_SECONDARY_ADDR:
            if (gpib) return name.address.size() > 1 ? number(1) : Value{VI_NO_SEC_ADDR, {}};
            break;
        case VI_ATTR_GPIB_REN_STATE:
            if (is(VI_INTF_GPIB)) return Value{m_renState, {}};
            break;
        default:
            break;
    }
    return std::nullopt;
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
    const std::optional<Value> value = info ? AttributeValue(attribute) : std::nullopt;
    if (!value) return VI_ERROR_NSUP_ATTR;
    // As many bytes as the attribute's type, never more.
    switch (info->type) {
        case AttributeType::UInt8:
            *static_cast<ViUInt8*>(state) = static_cast<ViUInt8>(value->number);
            break;
        case AttributeType::UInt16:
            *static_cast<ViUInt16*>(state) = static_cast<ViUInt16>(value->number);
            break;
        case AttributeType::Int16:
            *static_cast<ViInt16*>(state) = static_cast<ViInt16>(value->number);
            break;
        case AttributeType::UInt32:
            *static_cast<ViUInt32*>(state) = static_cast<ViUInt32>(value->number);
            break;
        case AttributeType::Text: {
            const std::size_t length = std::min<std::size_t>(value->text.size(), VI_FIND_BUFLEN - 1);
            std::memcpy(state, value->text.data(), length);
            static_cast<char*>(state)[length] = '\0';
            break;
        }
    }
    return result;
}

ViStatus Session::SetAttribute(ViAttr attribute, ViAttrState state)
{
    const AttributeInfo* info = FindAttribute(attribute);
    if (!info || !AttributeValue(attribute)) return VI_ERROR_NSUP_ATTR;
    if (info->source != AttributeSource::Session) return VI_ERROR_ATTR_READONLY;
    return SetSetting(attribute, state);
}

ViStatus Session::SetSetting(ViAttr attribute, ViAttrState state)
{
    const auto flag = [state](bool& setting) {
        if (state != VI_TRUE && state != VI_FALSE) return VI_ERROR_NSUP_ATTR_STATE;
        setting = state == VI_TRUE;
        return VI_SUCCESS;
    };
    switch (attribute) {
        case VI_ATTR_TMO_VALUE:
            if (state > VI_TMO_INFINITE) return VI_ERROR_NSUP_ATTR_STATE;
            m_settings.timeout = static_cast<ViUInt32>(state);
            return VI_SUCCESS;
        case VI_ATTR_TERMCHAR:
            if (state > 0xFF) return VI_ERROR_NSUP_ATTR_STATE;
            m_settings.termChar = static_cast<ViUInt8>(state);
            return VI_SUCCESS;
        case VI_ATTR_IO_PROT:
            // A socket's 488.2 strings stand in for the status byte, clear and trigger it lacks.
            if (state != VI_PROT_NORMAL && !(state == VI_PROT_4882_STRS && OverSocket()))
                return VI_ERROR_NSUP_ATTR_STATE;
            m_settings.ioProtocol = static_cast<ViUInt16>(state);
            return VI_SUCCESS;
        case VI_ATTR_TERMCHAR_EN:
            return flag(m_settings.termCharEnabled);
        case VI_ATTR_SEND_END_EN:
            return flag(m_settings.sendEnd);
        case VI_ATTR_SUPPRESS_END_EN:
            return flag(m_settings.suppressEnd);
        case VI_ATTR_DMA_ALLOW_EN:
            return flag(m_settings.dmaAllowed);
        default:
            break;
    }
    const ViStatus status =
        flag(attribute == VI_ATTR_TCPIP_NODELAY ? m_settings.noDelay : m_settings.keepAlive);
    if (status == VI_SUCCESS && m_tcp) m_tcp->SetOptions(m_settings.noDelay, m_settings.keepAlive);
    return status;
}

// Over VXI-11 an exclusive lock is the device's too (device_lock), so that clients of other
// libraries and machines respect it; a shared lock holds among simvisa's sessions only.
ViStatus Session::Lock(ViAccessMode type, ViUInt32 timeout, std::string& key)
{
    const ViStatus status = LockRegistry::Instance().Lock(m_lockHolder, type, key,
                                                          Clock::now() + std::chrono::milliseconds(timeout));
    if (status < 0 || !OverVxi11() || type != VI_EXCLUSIVE_LOCK) return status;
    if (m_exclusiveLocks > 0) {
        ++m_exclusiveLocks;
        return status;
    }
    const ViStatus device = WithLink([&](Vxi11Device& link) { return link.Lock(timeout); });
    if (device < 0) {
        LockRegistry::Instance().Unlock(m_lockHolder);
        return device;
    }
    m_exclusiveLocks = 1;
    return status;
}

ViStatus Session::Unlock()
{
    const ViStatus status = LockRegistry::Instance().Unlock(m_lockHolder);
    // The exclusive lock goes first, as the registry releases it.
    if (status < 0 || m_exclusiveLocks == 0 || --m_exclusiveLocks > 0) return status;
    const ViStatus device = WithLink([](Vxi11Device& link) { return link.Unlock(); });
    return device < 0 ? device : status;
}

ViStatus Session::WaitForAccess()
{
    return LockRegistry::Instance().WaitForAccess(m_lockHolder, Deadline());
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
        // A simulated INSTR resource's answers wait in the instrument, as they would in a real
        // one, until a read asks for them: no buffer of the session holds them, so no flush drops
        // them. Over TCP, a socket or a serial line they come into the session as they are sent, so
        // the read buffer never waits for the end of one: both read flushes drop the answers that
        // have arrived. Those still on their way stay. Over TCP, a delayed answer holds back what
        // came before it as well.
        const bool answersInSession =
            m_resource->kind == Resource::Kind::Tcp || m_resource->parsed.resourceClass != "INSTR";
        const bool tcpArrived = m_tcp && m_tcpAnswersFrom <= Clock::now();
        if ((mask & (VI_READ_BUF | VI_READ_BUF_DISCARD)) && answersInSession) {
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
        if (OverVxi11()) {
            return WithLink([&](Vxi11Device& link) {
                return link.Do(Vxi11Device::Operation::Clear, m_settings.timeout);
            });
        }
        if (OverSocket()) return SocketClear();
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

// A plain SCPI socket carries the bytes its user writes and nothing else: no terminator of its
// own, no in-band clear or poll. Its 488.2 strings (VI_PROT_4882_STRS) are the messages that
// stand in for the status byte, the clear and the trigger, each ended with VI_ATTR_TERMCHAR.

ViStatus Session::SocketWrite(const unsigned char* buffer, ViUInt32 count, ViUInt32& written)
{
    const Clock::time_point deadline = Deadline();
    if (const ViStatus reached = Reach(deadline, true); reached < 0) return reached;
    const ViStatus sent =
        Checked(m_tcp->Send(std::string_view(reinterpret_cast<const char*>(buffer), count), deadline));
    if (sent >= 0) written = count;
    return sent;
}

// A read ends at the termination character while VI_ATTR_TERMCHAR_EN is on, else at the count
// or the time-out.
ViStatus Session::SocketRead(unsigned char* buffer, ViUInt32 count, ViUInt32& read)
{
    const Clock::time_point deadline = Deadline();
    if (const ViStatus reached = Reach(deadline, false); reached < 0) return reached;
    const int termChar = m_settings.termCharEnabled ? m_settings.termChar : -1;
    return Checked(m_tcp->Read(buffer, count, termChar, read, deadline));
}

ViStatus Session::SendStrsCommand(std::string_view command, Clock::time_point deadline)
{
    if (const ViStatus reached = Reach(deadline, true); reached < 0) return reached;
    return Checked(m_tcp->Send(std::string(command) + static_cast<char>(m_settings.termChar), deadline));
}

ViStatus Session::SocketStatusByte(ViUInt16& status)
{
    if (m_settings.ioProtocol != VI_PROT_4882_STRS) return VI_ERROR_NSUP_OPER;
    const Clock::time_point deadline = Deadline();
    if (const ViStatus sent = SendStrsCommand("*STB?", deadline); sent < 0) return sent;
    unsigned char answer[32];
    ViUInt32 count = 0;
    const ViStatus read = Checked(m_tcp->Read(answer, sizeof answer, m_settings.termChar, count, deadline));
    if (read < 0) return read;
    std::string_view text(reinterpret_cast<const char*>(answer), count);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value > 255)
        return VI_ERROR_IO;
    status = static_cast<ViUInt16>(value);
    return VI_SUCCESS;
}

ViStatus Session::SocketClear()
{
    if (m_tcp) {
        m_tcp->DropReceived();
        m_tcp->DrainSocket();
    }
    if (m_settings.ioProtocol != VI_PROT_4882_STRS) return VI_SUCCESS;
    return SendStrsCommand("*CLS", Deadline());
}

ViStatus Session::SocketTrigger()
{
    if (m_settings.ioProtocol != VI_PROT_4882_STRS) return VI_ERROR_NSUP_OPER;
    return SendStrsCommand("*TRG", Deadline());
}

}  // namespace simvisa
