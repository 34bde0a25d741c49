/*
 * Runs a session's operations on a VXI-11 link and replaces the link when it is lost. I/O goes
 * through WithLink, which has ReachLink provide a standing link before the call is made. A new
 * link starts without the lock and service requests of the old one, so ReachLink reports the lost
 * lock and has Follow ask for the requests again. Nested locks are counted here, and the device
 * sees only the outermost.
 */
#include "vxi11link/Vxi11Instrument.h"

#include <utility>

#include "net/PeerAddress.h"
#include "rack/ResourceName.h"
#include "vxi11link/Vxi11Module.h"

namespace simvisa {

// The body runs before the members are destroyed, so the callback is unregistered while the link
// still exists.
Vxi11Instrument::~Vxi11Instrument()
{
    if (m_interruptToken != 0) vxi11_module::Unregister(m_interruptToken);
}

ViStatus Vxi11Instrument::Open(const IoSettings& settings, std::string& failure)
{
    // At the open, each step has the session's time-out of its own.
    return ReachLink(settings.timeout, Vxi11Device::Clock::time_point::max(), &failure);
}

// Device names are VISA's, whose names know no case.
std::string Vxi11Instrument::ReachedAt() const
{
    const std::string address = m_link ? PeerAddress(m_link->Socket()) : std::string();
    // A name is read only when an address was found, and that takes a link, so m_link is not null
    // here.
    return address.empty() ? address : "vxi11 " + address + " " + UpperCase(m_link->DeviceName());
}

ViStatus Vxi11Instrument::ReachLink(ViUInt32 timeout, Vxi11Device::Clock::time_point limit,
                                    std::string* failure)
{
    if (m_link && !m_link->IsLost()) return VI_SUCCESS;
    // The device let go of a lost link's lock with it, and forgot its service requests.
    m_link.reset();
    // Done before the open, so the loss is recorded even if no new link can be made.
    LetLostLockGo();
    // The interrupt token is kept: it belongs to the process's channel, not to the link, and
    // serves the next one too.
    m_requestsOnLink = false;
    std::string why;
    const ViStatus status = vxi11_module::Open({m_resource->host, m_resource->port, m_resource->vxi11Device},
                                               timeout, limit, m_link, why);
    if (failure) *failure = why;
    if (status < 0) return status;
    // A session that wants them still does: the new link is asked as well.
    Follow(timeout);
    // Reports a lost lock once, although the new link stands: the operation that relied on the
    // lock is not sent, and the next one goes ahead.
    if (std::exchange(m_lockLost, false)) return VI_ERROR_SESN_NLOCKED;
    return status;
}

void Vxi11Instrument::LetLostLockGo()
{
    // Keeps an earlier loss, so a second call with the count at zero changes nothing. With three
    // nested locks the sink is told 3, and then the count drops to 0.
    m_lockLost = m_lockLost || m_exclusiveLocks > 0;
    if (m_exclusiveLocks > 0 && m_lockLossSink) m_lockLossSink(m_exclusiveLocks);
    m_exclusiveLocks = 0;
}

ViStatus Vxi11Instrument::WithLink(ViUInt32 timeout, const std::function<ViStatus(Vxi11Device&)>& call)
{
    // Bounds only the making of a new link; the call itself then starts its own time-out.
    const Vxi11Device::Clock::time_point deadline =
        Vxi11Device::Clock::now() + std::chrono::milliseconds(timeout);
    // The session was open before, so a device that cannot be found or reached in time now is a
    // lost connection. Other errors, the lost lock among them, pass unchanged.
    if (const ViStatus reached = ReachLink(timeout, deadline); reached < 0)
        return reached == VI_ERROR_RSRC_NFOUND || reached == VI_ERROR_TMO ? VI_ERROR_CONN_LOST : reached;
    const ViStatus status = call(*m_link);
    // A lock lost during the call is reported at once, not at the next I/O.
    if (m_exclusiveLocks > 0 && m_link->IsLost()) LetLostLockGo();
    return status;
}

ViStatus Vxi11Instrument::FollowServiceRequests(bool wanted, const std::function<void()>& report,
                                                const IoSettings& settings)
{
    // Stored before anything is sent, since ReachLink reads them again for every new link.
    m_requestsWanted = wanted;
    m_report = report;
    return Follow(settings.timeout);
}

ViStatus Vxi11Instrument::Follow(ViUInt32 timeout)
{
    if (m_requestsOnLink || !m_requestsWanted) return VI_SUCCESS;
    // ReachLink calls Follow itself once it has a link, so there is nothing to add after it.
    if (!m_link || m_link->IsLost())
        return ReachLink(timeout, Vxi11Device::Clock::now() + std::chrono::milliseconds(timeout));
    if (m_interruptToken == 0) {
        m_interruptToken = vxi11_module::Register(m_report);
        if (m_interruptToken == 0) return VI_ERROR_SYSTEM_ERROR;
    }
    const ViStatus status = m_link->EnableServiceRequests(m_interruptToken, timeout);
    // Stays false after a failure, so the next Follow asks again.
    m_requestsOnLink = status >= 0;
    return status;
}

ViStatus Vxi11Instrument::Write(const unsigned char* buffer, ViUInt32 count, const IoSettings& settings,
                                ViUInt32& written)
{
    return WithLink(settings.timeout, [&](Vxi11Device& link) {
        return link.Write(buffer, count, settings.sendEnd, settings.timeout, written);
    });
}

ViStatus Vxi11Instrument::Read(unsigned char* buffer, ViUInt32 count, const IoSettings& settings,
                               ViUInt32& read)
{
    // -1 is no termination character; an enabled 10 ends the read at a line feed.
    const int termChar = settings.termCharEnabled ? settings.termChar : -1;
    return WithLink(settings.timeout, [&](Vxi11Device& link) {
        return link.Read(buffer, count, termChar, settings.timeout, read);
    });
}

ViStatus Vxi11Instrument::Clear(const IoSettings& settings)
{
    return WithLink(settings.timeout, [&](Vxi11Device& link) {
        return link.Do(Vxi11Device::Operation::Clear, settings.timeout);
    });
}

ViStatus Vxi11Instrument::ReadStatusByte(const IoSettings& settings, ViUInt16& status)
{
    return WithLink(settings.timeout,
                    [&](Vxi11Device& link) { return link.ReadStatusByte(status, settings.timeout); });
}

ViStatus Vxi11Instrument::Trigger(const IoSettings& settings)
{
    return WithLink(settings.timeout, [&](Vxi11Device& link) {
        return link.Do(Vxi11Device::Operation::Trigger, settings.timeout);
    });
}

ViStatus Vxi11Instrument::ControlRen(ViUInt16 mode, const IoSettings& settings)
{
    // The gateway's remote and local: REN asserted or not, with go-to-local where asked.
    const bool remote = mode == VI_GPIB_REN_ASSERT || mode == VI_GPIB_REN_ASSERT_ADDRESS ||
                        mode == VI_GPIB_REN_ASSERT_LLO || mode == VI_GPIB_REN_ASSERT_ADDRESS_LLO;
    const bool local =
        mode == VI_GPIB_REN_DEASSERT || mode == VI_GPIB_REN_DEASSERT_GTL || mode == VI_GPIB_REN_ADDRESS_GTL;
    // An unknown mode is turned down before the link is touched or made anew.
    if (!remote && !local) return VI_ERROR_INV_MODE;
    return WithLink(settings.timeout, [&](Vxi11Device& link) {
        return link.Do(remote ? Vxi11Device::Operation::Remote : Vxi11Device::Operation::Local,
                       settings.timeout);
    });
}

ViStatus Vxi11Instrument::Lock(ViUInt32 timeout, const IoSettings& settings)
{
    // Three Locks send one device_lock, and of the three Unlocks only the last sends
    // device_unlock.
    if (m_exclusiveLocks > 0) {
        ++m_exclusiveLocks;
        return VI_SUCCESS;
    }
    const ViStatus device = WithLink(settings.timeout, [&](Vxi11Device& link) { return link.Lock(timeout); });
    if (device < 0) return device;
    m_exclusiveLocks = 1;
    return device;
}

ViStatus Vxi11Instrument::Unlock(const IoSettings& settings)
{
    // The zero test comes first, so the count cannot go below zero. From 2 it drops to 1 and
    // returns; from 1 it drops to 0 and the device is told.
    if (m_exclusiveLocks == 0 || --m_exclusiveLocks > 0) return VI_SUCCESS;
    return WithLink(settings.timeout, [](Vxi11Device& link) { return link.Unlock(); });
}

std::optional<std::string> Vxi11Instrument::DeviceName() const
{
    // With a link, the spelling the device accepted, which may be the lower-case one; without, the
    // resource's own.
    return m_link ? m_link->DeviceName() : m_resource->vxi11Device;
}

}  // namespace simvisa
