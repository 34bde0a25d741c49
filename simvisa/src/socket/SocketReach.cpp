/*
 * Keeps at most one TcpConnection, together with the host, port and options needed to make it
 * again. Open and Reach both end in Connect; Checked drops the connection after a fatal status,
 * which is what makes the next Reach connect anew. Connection() dereferences the pointer, so it
 * needs a successful Reach or a true Connected() first.
 */
#include "socket/SocketReach.h"

#include "net/PeerAddress.h"

namespace simvisa {

ViStatus SocketReach::Open(const IoSettings& settings, std::string& failure)
{
    m_noDelay = settings.noDelay;
    m_keepAlive = settings.keepAlive;
    return Connect(settings.Deadline(), &failure);
}

ViStatus SocketReach::Reach(Clock::time_point deadline, bool sending)
{
    if (Usable(sending)) return VI_SUCCESS;
    return Connect(deadline, nullptr);
}

ViStatus SocketReach::Connect(Clock::time_point deadline, std::string* failure)
{
    m_tcp = std::make_unique<TcpConnection>(m_host, m_port, deadline);
    if (m_tcp->IsOpen()) {
        m_tcp->SetOptions(m_noDelay, m_keepAlive);
        return VI_SUCCESS;
    }
    // At the open, why it failed; later, the connection is lost until it is had again.
    const ViStatus status = m_tcp->OpenStatus();
    // Copied before the reset below, which destroys the connection that holds the text.
    if (failure) *failure = m_tcp->Failure();
    m_tcp.reset();
    return failure || status == VI_ERROR_RSRC_BUSY ? status : VI_ERROR_CONN_LOST;
}

ViStatus SocketReach::Checked(ViStatus status)
{
    // A time-out keeps the connection, and with it the bytes received so far.
    if (status == VI_ERROR_CONN_LOST || status == VI_ERROR_IO) m_tcp.reset();
    return status;
}

std::string SocketReach::ReachedAt() const
{
    const std::string address = m_tcp ? PeerAddress(m_tcp->Socket()) : std::string();
    return address.empty() ? address : "tcp " + address;
}

void SocketReach::OptionsChanged(const IoSettings& settings)
{
    m_noDelay = settings.noDelay;
    m_keepAlive = settings.keepAlive;
    if (m_tcp) m_tcp->SetOptions(m_noDelay, m_keepAlive);
}

}  // namespace simvisa
