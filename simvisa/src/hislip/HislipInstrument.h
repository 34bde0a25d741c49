#pragma once
// A LAN instrument named by a HiSLIP device name (TCPIP::host::hislip0::INSTR) as a session's
// instrument: simvisa does not speak HiSLIP, so its open fails with VI_ERROR_NSUP_OPER and says
// why, rather than asking the host's VXI-11 server for a device it cannot have.

#include <string>

#include "rack/Rack.h"
#include "transports/Instrument.h"

namespace simvisa {

class HislipInstrument : public Instrument {
public:
    // HiSLIP's device names, hislip0 and on, which VXI-11 does not serve.
    static bool Names(const std::string& device);

    explicit HislipInstrument(const Resource& resource) : m_device(resource.vxi11Device) {}

    ViStatus Open(const IoSettings& settings, std::string& failure) override;
    std::string ReachedAt() const override { return {}; }
    ViStatus Write(const unsigned char*, ViUInt32, const IoSettings&, ViUInt32&) override
    {
        return VI_ERROR_NSUP_OPER;
    }
    ViStatus Read(unsigned char*, ViUInt32, const IoSettings&, ViUInt32&) override
    {
        return VI_ERROR_NSUP_OPER;
    }
    ViStatus Clear(const IoSettings&) override { return VI_ERROR_NSUP_OPER; }
    ViStatus ReadStatusByte(const IoSettings&, ViUInt16&) override { return VI_ERROR_NSUP_OPER; }

private:
    std::string m_device;
};

}  // namespace simvisa
