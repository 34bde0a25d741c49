#pragma once
// A connection to an instrument that speaks SCPI over TCP, as a VISA session sees it: writes go
// out whole and at once (no Nagle delay, as VISA's TCPIP resources have it), reads end at the
// answer's terminator ('\n'), at the caller's count, or at the deadline, whatever the instrument
// sends meanwhile.

#include <chrono>
#include <string>
#include <string_view>

#include "visa_types.h"

namespace simvisa {

class TcpConnection {
public:
    using Clock = std::chrono::steady_clock;

    TcpConnection(const TcpConnection&) = delete;
    TcpConnection& operator=(const TcpConnection&) = delete;
    ~TcpConnection();

    // How long a new connection waits for a server that turns clients away to hang up on it.
    static constexpr std::chrono::milliseconds kRefusalWindow{100};

    // Null-like (not IsOpen) when the host cannot be reached before the deadline, or when it
    // refuses the connection: hangs up within kRefusalWindow (kvm4410-sim over its client limit
    // says why first, then closes).
    TcpConnection(const std::string& host, const std::string& port, Clock::time_point deadline);
    bool IsOpen() const { return m_socket >= 0; }
    bool Refused() const { return m_refused; }

    ViStatus Send(std::string_view bytes, Clock::time_point deadline);
    ViStatus Read(unsigned char* buffer, ViUInt32 count, ViUInt32& returned, Clock::time_point deadline);
    // The device clear of kvm4410-sim (card/DeviceClear.h): sent, then everything before its
    // acknowledgement dropped.
    ViStatus Clear(Clock::time_point deadline);
    // Drops what has been taken from the socket and not yet read.
    void DropReceived() { m_received.clear(); }
    // Drops what waits in the socket itself.
    void DrainSocket();
    // The instrument closed its side: nothing sent now would be answered.
    bool PeerHungUp() const;
    // VI_ATTR_TCPIP_NODELAY and VI_ATTR_TCPIP_KEEPALIVE.
    void SetOptions(bool noDelay, bool keepAlive);

private:
    bool Wait(short events, Clock::time_point deadline) const;
    // Takes what has arrived into m_received, waiting for it until the deadline.
    ViStatus Receive(Clock::time_point deadline);
    bool HangsUpAtOnce(Clock::time_point deadline);

    int m_socket = -1;
    bool m_refused = false;
    std::string m_received;  // arrived, not yet read
};

}  // namespace simvisa
