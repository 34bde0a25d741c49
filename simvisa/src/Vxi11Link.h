#pragma once
// A VXI-11 link to one device of a host (an instrument's inst0, a gateway's gpib0,9,14): its core
// channel, found through the host's portmapper unless the port is given, and the link that
// create_link made on it. Every call ends within the time-out it is given: the device is told to
// wait a little less (DeviceWait), so that its own time-out comes back in time, and the reply is
// waited for no longer than the time-out (at least kShortestReplyWait, a round trip's worth).
//
// A call that fails in transport (no reply in time, the connection gone) leaves the link out of
// step with the device: IsLost() says so, and the session makes a new one at its next I/O.

#include <rpc/rpc.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "visa_types.h"

namespace simvisa {

class Vxi11Link {
public:
    using Clock = std::chrono::steady_clock;

    static constexpr std::chrono::milliseconds kShortestReplyWait{20};
    // The io_timeout and lock_timeout the device gets for a call of `timeout`: a fifth less, at
    // most 100 ms less, for its reply to travel.
    static ViUInt32 DeviceWait(ViUInt32 timeout);

    struct Address {
        std::string host;
        std::string port;  // empty: asked of the host's portmapper
        std::string device;
    };

    // VI_ERROR_RSRC_NFOUND when the host, its portmapper or the device cannot be had before the
    // deadline, VI_ERROR_RSRC_BUSY when the device has no link to spare.
    static ViStatus Open(const Address& address, Clock::time_point deadline,
                         std::unique_ptr<Vxi11Link>& link);
    // destroy_link, when the link still stands.
    ~Vxi11Link();
    Vxi11Link(const Vxi11Link&) = delete;
    Vxi11Link& operator=(const Vxi11Link&) = delete;

    bool IsLost() const { return m_lost; }

    // Split at the device's maxRecvSize; `end` on the last part only.
    ViStatus Write(const unsigned char* buffer, ViUInt32 count, bool end, ViUInt32 timeout,
                   ViUInt32& written);
    // Ends on END (VI_SUCCESS), on `termChar` when it is 0 to 255 (VI_SUCCESS_TERM_CHAR), or
    // when the count is reached (VI_SUCCESS_MAX_CNT).
    ViStatus Read(unsigned char* buffer, ViUInt32 count, int termChar, ViUInt32 timeout, ViUInt32& read);
    ViStatus ReadStatusByte(ViUInt16& status, ViUInt32 timeout);
    enum class Operation { Trigger, Clear, Remote, Local };
    ViStatus Do(Operation operation, ViUInt32 timeout);
    // The device's exclusive lock, waited for up to `timeout`.
    ViStatus Lock(ViUInt32 timeout);
    ViStatus Unlock();
    // Asks the device to report its service requests over the interrupt channel
    // (InterruptChannel.h), with `token` as the handle.
    ViStatus EnableServiceRequests(std::uint32_t token, ViUInt32 timeout);

private:
    Vxi11Link() = default;
    // The VISA status of a call: its transport's, else the device's error code.
    ViStatus Outcome(int rpcStatus, int error);
    void WaitAtMost(ViUInt32 timeout);

    int m_socket = -1;
    CLIENT* m_client = nullptr;
    int m_link = 0;
    unsigned m_maxRecvSize = 0;
    bool m_lost = false;
};

}  // namespace simvisa
