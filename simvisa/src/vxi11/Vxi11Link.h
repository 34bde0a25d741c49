#pragma once
// A VXI-11 link (Vxi11Device.h) to one device of a host (an instrument's inst0, a gateway's
// gpib0,9,14): its core channel, found through the host's portmapper unless the port is given,
// and the link that create_link made on it. Every call ends within the time-out it is given: the
// device is told to wait a little less (DeviceWait), so that its own time-out comes back in time,
// and the reply is waited for no longer than the time-out (at least kShortestReplyWait, a round
// trip's worth). Part of libsimvisa_vxi11.so.
//
// A call that fails in transport (no reply in time, the connection gone) leaves the link out of
// step with the device: IsLost() says so, and the session makes a new one at its next I/O.

#include <rpc/rpc.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "transports/Vxi11Device.h"
#include "visa_types.h"

namespace simvisa {

class Vxi11Link final : public Vxi11Device {
public:
    static constexpr std::chrono::milliseconds kShortestReplyWait{20};
    // The io_timeout and lock_timeout the device gets for a call of `timeout`: a fifth less, at
    // most 100 ms less, for its reply to travel.
    static ViUInt32 DeviceWait(ViUInt32 timeout);

    // The connections and each reply (the portmapper's, create_link's) wait up to `timeout`.
    // The device name goes as the address has it; a device that refuses it (error 3 or 21) is
    // asked once more in lower case, the spelling most gateways take. A failure is the VISA
    // status nearest its cause (VI_ERROR_RSRC_NFOUND: no such host, device or server;
    // VI_ERROR_TMO: no answer in time; VI_ERROR_RSRC_BUSY: no link to spare) and `failure`
    // says it in one line that names the host.
    static ViStatus Open(const Address& address, ViUInt32 timeout, std::unique_ptr<Vxi11Device>& link,
                         std::string& failure);
    // destroy_link, when the link still stands.
    ~Vxi11Link() override;
    Vxi11Link(const Vxi11Link&) = delete;
    Vxi11Link& operator=(const Vxi11Link&) = delete;

    bool IsLost() const override { return m_lost; }
    int Socket() const override { return m_socket; }
    const std::string& DeviceName() const override { return m_device; }
    ViStatus Write(const unsigned char* buffer, ViUInt32 count, bool end, ViUInt32 timeout,
                   ViUInt32& written) override;
    ViStatus Read(unsigned char* buffer, ViUInt32 count, int termChar, ViUInt32 timeout,
                  ViUInt32& read) override;
    ViStatus ReadStatusByte(ViUInt16& status, ViUInt32 timeout) override;
    ViStatus Do(Operation operation, ViUInt32 timeout) override;
    ViStatus Lock(ViUInt32 timeout) override;
    ViStatus Unlock() override;
    ViStatus EnableServiceRequests(std::uint32_t token, ViUInt32 timeout) override;

private:
    Vxi11Link() = default;
    // create_link of `device`; `rpc` the call's transport status.
    int CreateLink(const std::string& device, ViUInt32 timeout, int& rpc);
    // The VISA status of a call: its transport's, else the device's error code.
    ViStatus Outcome(int rpcStatus, int error);
    void WaitAtMost(ViUInt32 timeout);

    int m_socket = -1;
    CLIENT* m_client = nullptr;
    int m_link = 0;
    std::string m_device;
    unsigned m_maxRecvSize = 0;
    bool m_lost = false;
};

}  // namespace simvisa
