#pragma once
// The TCP connection of a socket instrument: made at the session's open and, once lost, anew at
// the next I/O; a connection that failed is not used again.

#include <chrono>
#include <memory>
#include <string>

#include "socket/TcpConnection.h"
#include "transports/Instrument.h"

namespace simvisa {

class SocketReach {
public:
    using Clock = std::chrono::steady_clock;

    SocketReach(std::string host, std::string port) : m_host(std::move(host)), m_port(std::move(port)) {}

    // At the open: `failure` is told why no connection could be had.
    ViStatus Open(const IoSettings& settings, std::string& failure);
    // Whether the connection there is can take the next I/O: one whose peer hung up while it
    // was quiet cannot take a message (`sending`).
    bool Usable(bool sending) const { return m_tcp && !(sending && m_tcp->HungUpWhileQuiet()); }
    // The connection, made anew unless it is Usable; a later failure to reach the instrument is
    // a lost connection (or VI_ERROR_RSRC_BUSY).
    ViStatus Reach(Clock::time_point deadline, bool sending);
    // A status of the connection's: one that lost it lets it go.
    ViStatus Checked(ViStatus status);
    TcpConnection& Connection() { return *m_tcp; }
    bool Connected() const { return m_tcp != nullptr; }
    // "tcp ADDRESS" of the peer reached, empty before.
    std::string ReachedAt() const;
    // VI_ATTR_TCPIP_NODELAY and VI_ATTR_TCPIP_KEEPALIVE, for this connection and the next.
    void OptionsChanged(const IoSettings& settings);

private:
    ViStatus Connect(Clock::time_point deadline, std::string* failure);

    std::string m_host;
    std::string m_port;
    std::unique_ptr<TcpConnection> m_tcp;
    bool m_noDelay = true;
    bool m_keepAlive = false;
};

}  // namespace simvisa
