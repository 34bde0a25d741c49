#pragma once
// A VXI-11 link (Vxi11Device.h) to one device of a host (an instrument's inst0, a gateway's
// gpib0,9,14): its core channel, found through the host's portmapper unless the port is given,
// and the link that create_link made on it. Every call ends within the time-out it is given: the
// device is told to wait a little less (DeviceWait), so that its own time-out comes back in time,
// and the reply is waited for no longer than the time-out (at least kShortestReplyWait, a round
// trip's worth). Part of libsimvisa_vxi11.so.
//
// The calls go through RpcClient, which holds whatever the server sends within the deadline and
// the bounds of each reply: a read's reply carries no more than the read asked for, or it is
// VI_ERROR_IO, decoded no further.
//
// A call that fails in transport (no reply in time, the connection gone) leaves the link out of
// step with the device, and so does a server that hangs up or sends anything while no call is in
// flight: IsLost() says so, and the session makes a new one before its next I/O.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "visa_types.h"
#include "vxi11/RpcClient.h"
#include "vxi11link/Vxi11Device.h"

namespace simvisa {

class Vxi11Link final : public Vxi11Device {
public:
    static constexpr std::chrono::milliseconds kShortestReplyWait{20};
    // The io_timeout and lock_timeout the device gets for a call of `timeout`: a fifth less, at
    // most 100 ms less, for its reply to travel.
    static ViUInt32 DeviceWait(ViUInt32 timeout);

    // The connections and each reply (the portmapper's, create_link's) wait up to `timeout`, and
    // none past `limit` (an I/O's own time-out when it makes a lost link anew).
    // The device name goes as the address has it; a device that refuses it (error 3 or 21) is
    // asked once more in lower case, the spelling most gateways take. A failure is the VISA
    // status nearest its cause (VI_ERROR_RSRC_NFOUND: no such host, device or server;
    // VI_ERROR_TMO: no answer in time; VI_ERROR_RSRC_BUSY: no link to spare) and `failure`
    // says it in one line that names the host.
    static ViStatus Open(const Address& address, ViUInt32 timeout, Clock::time_point limit,
                         std::unique_ptr<Vxi11Device>& link, std::string& failure);
    // The same on a core channel connection already made to `peer` (its words for `failure`):
    // the socket is the link's from then on, closed with it, or at once when none is made.
    static ViStatus OpenOn(int socket, const std::string& peer, const std::string& device, ViUInt32 timeout,
                           Clock::time_point limit, std::unique_ptr<Vxi11Device>& link, std::string& failure);
    // destroy_link, when the link still stands.
    ~Vxi11Link() override;
    Vxi11Link(const Vxi11Link&) = delete;
    Vxi11Link& operator=(const Vxi11Link&) = delete;

    bool IsLost() const override;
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
    explicit Vxi11Link(int socket);
    // create_link of `device`; `outcome` the call's transport's.
    int CreateLink(const std::string& device, Clock::time_point deadline, RpcClient::Outcome& outcome);
    // The VISA status of a call: its transport's, else the device's error code.
    ViStatus Outcome(RpcClient::Outcome outcome, int error);
    // A call of the link, with a small result, its reply awaited until the deadline.
    template <typename Arguments, typename Result>
    ViStatus Call(std::uint32_t procedure, bool_t (*encode)(XDR*, Arguments*), Arguments* arguments,
                  bool_t (*decode)(XDR*, Result*), Result* result, Clock::time_point deadline);

    int m_socket;
    RpcClient m_rpc;
    int m_link = 0;
    std::string m_device;
    unsigned m_maxRecvSize = 0;
    bool m_lost = false;
};

}  // namespace simvisa
