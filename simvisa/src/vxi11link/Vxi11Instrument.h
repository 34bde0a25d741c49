#pragma once
// A network instrument, or a gateway's, over a VXI-11 link (Vxi11Device.h) as a session's
// instrument: END, the device's own clear, status byte, trigger, remote and local, exclusive lock
// and service requests go over the link. A link that was lost is made anew at the next call,
// each step waiting up to the session's time-out; the device let go of its lock and forgot its
// service requests with the old one.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "rack/Rack.h"
#include "transports/Instrument.h"
#include "vxi11link/Vxi11Device.h"

namespace simvisa {

class Vxi11Instrument : public Instrument {
public:
    explicit Vxi11Instrument(std::shared_ptr<const Resource> resource) : m_resource(std::move(resource)) {}
    ~Vxi11Instrument() override;
    Vxi11Instrument(const Vxi11Instrument&) = delete;
    Vxi11Instrument& operator=(const Vxi11Instrument&) = delete;

    ViStatus Open(const IoSettings& settings, std::string& failure) override;
    std::string ReachedAt() const override;
    ViStatus Write(const unsigned char* buffer, ViUInt32 count, const IoSettings& settings,
                   ViUInt32& written) override;
    ViStatus Read(unsigned char* buffer, ViUInt32 count, const IoSettings& settings, ViUInt32& read) override;
    ViStatus Clear(const IoSettings& settings) override;
    ViStatus ReadStatusByte(const IoSettings& settings, ViUInt16& status) override;
    ViStatus Trigger(const IoSettings& settings) override;
    ViStatus ControlRen(ViUInt16 mode, const IoSettings& settings) override;
    // VISA's nested exclusive locks: the first holds the device's, the last lets it go.
    ViStatus Lock(ViUInt32 timeout, const IoSettings& settings) override;
    ViStatus Unlock(const IoSettings& settings) override;
    void SetLockLossSink(const std::function<void(unsigned locks)>& sink) override { m_lockLossSink = sink; }
    bool DeviceLockLost() const override { return m_exclusiveLocks > 0 && m_link && m_link->IsLost(); }
    ViStatus FollowServiceRequests(bool wanted, const std::function<void()>& report,
                                   const IoSettings& settings) override;
    // The name that the link was made with, as VISA has it; before a link, the resource's.
    std::optional<std::string> DeviceName() const override;

private:
    // The link, made anew when there is none or it was lost; each step of making it waits up to
    // the session's time-out, none past `limit` (an I/O's deadline). `failure` as for Open. Where
    // a lock was held on the lost link, the first call after fails with VI_ERROR_SESN_NLOCKED.
    ViStatus ReachLink(ViUInt32 timeout, Vxi11Device::Clock::time_point limit,
                       std::string* failure = nullptr);
    ViStatus WithLink(ViUInt32 timeout, const std::function<ViStatus(Vxi11Device&)>& call);
    ViStatus Follow(ViUInt32 timeout);
    // The device let go of its lock with a lost link, so the session's exclusive locks go at
    // once too: the exclusion they stood for was broken.
    void LetLostLockGo();

    std::shared_ptr<const Resource> m_resource;
    std::unique_ptr<Vxi11Device> m_link;
    unsigned m_exclusiveLocks = 0;  // held by the session; the first holds the device's
    bool m_lockLost = false;        // with a lost link, not yet told
    std::function<void(unsigned locks)> m_lockLossSink;
    std::uint32_t m_interruptToken = 0;  // the handle of the session's service requests, 0 before any
    bool m_requestsWanted = false;
    std::function<void()> m_report;
    bool m_requestsOnLink = false;  // the link's device reports them
};

}  // namespace simvisa
