/*
 * Carries out the operations of one open session by joining its described resource, its own
 * settings and the Instrument that does the transport. Connect comes first, since it settles which
 * instrument the locks are on; the manager then sets the handle, by which events are reported and
 * the destructor knows whether to release locks. I/O calls pass straight to the instrument with
 * the current settings. Attribute reads prefer the description's values to the live ones, and
 * locks are taken in the LockRegistry before the device's own.
 */
#include "api/Session.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "api/ResourceManager.h"
#include "diagnostics/Say.h"
#include "names/Attributes.h"

namespace simvisa {

namespace {

// What the library says of itself: its maker (the card's), its version and VISA's that it follows.
constexpr const char* kManufacturerName = "KV simvisa";
constexpr std::int64_t kManufacturerId = 0xFC1;
// Major goes from bit 20 up, minor from bit 8 and patch in the low 8 bits: parts 1, 2 and 3 would
// give 0x00100203. The specification version below is laid out the same way.
constexpr std::int64_t kImplementationVersion =
    (SIMVISA_VERSION_MAJOR << 20) | (SIMVISA_VERSION_MINOR << 8) | SIMVISA_VERSION_PATCH;
constexpr std::int64_t kSpecificationVersion = 0x00500800;  // VISA 5.8

// Every bit that Flush accepts; a mask with any other bit is refused.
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
    // A failure of the work outranks the fault, but the fault replaces a success: work that
    // returns VI_SUCCESS under a positive fault reports the fault's value.
    return status < 0 || !fault ? status : *fault;
}

}  // namespace

Session::Session(std::shared_ptr<const Rack> rack, std::shared_ptr<const Resource> resource,
                 ViSession manager, std::unique_ptr<Instrument> instrument)
    : m_rack(std::move(rack)),
      m_resource(std::move(resource)),
      m_manager(manager),
      m_instrument(std::move(instrument))
{
    // A first identity, taken from the description; Connect replaces it if the instrument reports
    // where it was really reached.
    m_lockHolder.instrument = m_resource->instrument;
    m_lockHolder.acrossProcesses = m_resource->shared;
    // The instrument tells how many locks went with a lost link, and the registry is unlocked once
    // for each, since a session may hold nested ones. Capturing `this` works because the session
    // owns the instrument.
    m_instrument->SetLockLossSink([this](unsigned locks) {
        for (; locks > 0; --locks) LockRegistry::Instance().Unlock(m_lockHolder);
    });
}

Session::~Session()
{
    // Open sets the handle before it locks, so a session that has none, because connecting failed
    // or its manager closed, holds nothing to release.
    if (m_lockHolder.session != VI_NULL) LockRegistry::Instance().Release(m_lockHolder);
}

// Must run before the first Lock: it may change the identity in m_lockHolder, and a lock taken
// under the old one would not be found under the new. Two names that reach the same place then
// compete for the same lock. An empty ReachedAt leaves the description's identity in force.
ViStatus Session::Connect()
{
    std::string failure;
    const ViStatus status = m_instrument->Open(m_settings, failure);
    if (status < 0) {
        Say(m_resource->name + " does not open: " + failure, MessageKind::OpenFailure);
        return status;
    }
    // The locks are on the instrument as reached, whatever name the resource gave its host.
    if (std::string reached = m_instrument->ReachedAt(); !reached.empty())
        m_lockHolder.instrument = std::move(reached);
    return status;
}

ViStatus Session::FollowEvents()
{
    // The callback keeps the handle and not `this`, so a request that arrives after the session
    // has closed finds no entry in the manager's table and is ignored.
    const ViSession handle = m_lockHolder.session;
    return m_instrument->FollowServiceRequests(
        m_events.Wanted(),
        [handle] {
            // Raising only queues the handlers on the current thread, so the callback has to run
            // them itself, on the thread it was called on.
            ResourceManager::Instance().SessionServiceRequest(handle);
            ResourceManager::Instance().RunHandlers();
        },
        m_settings);
}

ViStatus Session::Write(const unsigned char* buffer, ViUInt32 count, ViUInt32& written)
{
    // Zeroed first, so a transfer that fails before moving anything reports no bytes; Read and
    // ReadStatusByte do likewise.
    written = 0;
    return m_instrument->Write(buffer, count, m_settings, written);
}

ViStatus Session::Read(unsigned char* buffer, ViUInt32 count, ViUInt32& read)
{
    read = 0;
    return m_instrument->Read(buffer, count, m_settings, read);
}

ViStatus Session::ReadStatusByte(ViUInt16& status)
{
    status = 0;
    return m_instrument->ReadStatusByte(m_settings, status);
}

ViStatus Session::AssertTrigger(ViUInt16 protocol)
{
    if (protocol != VI_TRIG_PROT_DEFAULT) return VI_ERROR_INV_PROT;
    return m_instrument->Trigger(m_settings);
}

ViStatus Session::ControlRen(ViUInt16 mode)
{
    return m_instrument->ControlRen(mode, m_settings);
}

// Gives the value as a number or as text, the other member being left at zero or empty. No value
// means that the attribute does not apply to this kind of resource, which SetAttribute also uses
// as its test for support.
std::optional<Session::Value> Session::AttributeValue(ViAttr attribute) const
{
    // A value given in the description wins over everything below, the session's settings
    // included.
    if (const auto given = m_resource->attributes.find(attribute); given != m_resource->attributes.end())
        return Value{given->second, {}};
    const ResourceName& name = m_resource->parsed;
    // Without a class the test is on the interface alone, so `tcpip` covers sockets as well as
    // INSTR resources.
    const auto is = [&](ViUInt16 type, std::string_view resourceClass = {}) {
        return name.interfaceType == type && (resourceClass.empty() || name.resourceClass == resourceClass);
    };
    const bool gpib = is(VI_INTF_GPIB, "INSTR");
    const bool tcpip = is(VI_INTF_TCPIP);
    // The whole field must be a decimal number: "7" gives 7, while "7a" and an empty field give no
    // value. `field` must be a valid index into the address, which is why optional parts are
    // checked for before the call.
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
            if (m_instrument->DeviceLockLost()) return Value{VI_NO_LOCK, {}};
            // The state comes from the registry, so it also reflects locks held by other sessions
            // on the same instrument.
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
            // In a socket's address, field 0 is the host and field 1 the port.
            if (name.IsSocket()) return number(1);
            break;
        case VI_ATTR_TCPIP_DEVICE_NAME:
            // The transport's own where it has one (a link's), else the name's.
            if (!is(VI_INTF_TCPIP, "INSTR")) break;
            if (std::optional<std::string> device = m_instrument->DeviceName())
                return Value{0, std::move(*device)};
            return Value{0, name.address.size() > 1 ? name.address[1] : "inst0"};
        case VI_ATTR_GPIB_PRIMARY_ADDR:
            if (gpib) return number(0);
            break;
        case VI_ATTR_GPIB_SECONDARY_ADDR:
            // A name without a second field has no secondary address, which is reported as
            // VI_NO_SEC_ADDR and not as unsupported.
            if (gpib) return name.address.size() > 1 ? number(1) : Value{VI_NO_SEC_ADDR, {}};
            break;
        case VI_ATTR_GPIB_REN_STATE:
            // Asked of any GPIB resource, whatever its class, unlike the two addresses above.
            if (is(VI_INTF_GPIB)) return Value{m_instrument->RenState(), {}};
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
    // Faults come before the test for support, so a negative one is returned even for an attribute
    // that this resource lacks. Any other is kept as the status of a read that still delivers its
    // value.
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
            // The caller's buffer is taken to hold VI_FIND_BUFLEN (256) bytes: a text of 300
            // characters is cut to 255, and the terminator takes the last byte.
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
    // Support is tested before writability, so a TCPIP option on a GPIB session is reported as
    // unsupported and not as read-only.
    if (!info || !AttributeValue(attribute)) return VI_ERROR_NSUP_ATTR;
    if (info->source != AttributeSource::Session) return VI_ERROR_ATTR_READONLY;
    return SetSetting(attribute, state);
}

ViStatus Session::SetSetting(ViAttr attribute, ViAttrState state)
{
    // Accepts exactly VI_TRUE and VI_FALSE; any other state leaves the setting as it was.
    const auto flag = [state](bool& setting) {
        if (state != VI_TRUE && state != VI_FALSE) return VI_ERROR_NSUP_ATTR_STATE;
        setting = state == VI_TRUE;
        return VI_SUCCESS;
    };
    switch (attribute) {
        case VI_ATTR_TMO_VALUE:
            // The state can be wider than 32 bits, so the range is checked before the cast could
            // cut it. VI_TMO_INFINITE is the largest value allowed.
            if (state > VI_TMO_INFINITE) return VI_ERROR_NSUP_ATTR_STATE;
            m_settings.timeout = static_cast<ViUInt32>(state);
            return VI_SUCCESS;
        case VI_ATTR_TERMCHAR:
            if (state > 0xFF) return VI_ERROR_NSUP_ATTR_STATE;
            m_settings.termChar = static_cast<ViUInt8>(state);
            return VI_SUCCESS;
        case VI_ATTR_IO_PROT:
            // A socket's 488.2 strings stand in for the status byte, clear and trigger it lacks.
            if (state > 0xFFFF || !m_instrument->TakesIoProtocol(static_cast<ViUInt16>(state)))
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
    // Whatever has no case above ends here and is taken for keep-alive unless it is
    // VI_ATTR_TCPIP_NODELAY, so a new settable attribute needs its own case.
    const ViStatus status =
        flag(attribute == VI_ATTR_TCPIP_NODELAY ? m_settings.noDelay : m_settings.keepAlive);
    // These two are options of the connection itself, which is already open, so the instrument is
    // told of the change; the other settings go along with each call.
    if (status == VI_SUCCESS) m_instrument->OptionsChanged(m_settings);
    return status;
}

// An exclusive lock is the device's too where it has one of its own (VXI-11's device_lock), so
// that clients of other libraries and machines respect it; a shared lock holds among simvisa's
// sessions only.
ViStatus Session::Lock(ViAccessMode type, ViUInt32 timeout, std::string& key)
{
    // The registry comes first, so simvisa's own sessions settle their turn before the device is
    // asked.
    const ViStatus status = LockRegistry::Instance().Lock(m_lockHolder, type, key,
                                                          Clock::now() + std::chrono::milliseconds(timeout));
    if (status < 0 || type != VI_EXCLUSIVE_LOCK) return status;
    if (const ViStatus device = m_instrument->Lock(timeout, m_settings); device < 0) {
        // Undone so that the registry does not go on showing a lock that the device refused.
        LockRegistry::Instance().Unlock(m_lockHolder);
        return device;
    }
    return status;
}

ViStatus Session::Unlock()
{
    const ViStatus status = LockRegistry::Instance().Unlock(m_lockHolder);
    // The exclusive lock goes first, as the registry releases it.
    if (status < 0) return status;
    const ViStatus device = m_instrument->Unlock(m_settings);
    // The registry's status is passed on unless the device fails; by then the registry has let go,
    // so a device error does not mean that the session still holds this lock.
    return device < 0 ? device : status;
}

ViStatus Session::WaitForAccess()
{
    // The wait is bounded by the session's own time-out setting, unlike Lock, whose caller gives
    // one.
    return LockRegistry::Instance().WaitForAccess(m_lockHolder, m_settings.Deadline());
}

ViStatus Session::Flush(ViUInt16 mask)
{
    // Flushing and discarding the same buffer contradict each other, so such a pair is refused.
    // VI_READ_BUF with VI_WRITE_BUF_DISCARD passes, as they concern different buffers.
    const auto both = [mask](ViUInt16 one, ViUInt16 other) { return (mask & one) && (mask & other); };
    if ((mask & ~kFlushMaskBits) || both(VI_READ_BUF, VI_READ_BUF_DISCARD) ||
        both(VI_WRITE_BUF, VI_WRITE_BUF_DISCARD) || both(VI_IO_IN_BUF, VI_IO_IN_BUF_DISCARD) ||
        both(VI_IO_OUT_BUF, VI_IO_OUT_BUF_DISCARD)) {
        return VI_ERROR_INV_MASK;
    }
    // The mask is judged before the described fault, so a bad mask gives VI_ERROR_INV_MASK even
    // where a flush fault is set.
    return WithFault(m_resource->flushFault, [&] { return m_instrument->Flush(mask); });
}

ViStatus Session::Clear()
{
    // With a negative clear fault the instrument is not touched, so it keeps whatever a clear
    // would have dropped.
    return WithFault(m_resource->clearFault, [&] { return m_instrument->Clear(m_settings); });
}

}  // namespace simvisa
