#include "TcpConnection.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "DeviceClear.h"

namespace simvisa {

namespace {

int Remaining(TcpConnection::Clock::time_point deadline)
{
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - TcpConnection::Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 1'000'000'000));
}

}  // namespace

TcpConnection::TcpConnection(const std::string& host, const std::string& port, Clock::time_point deadline)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* addresses = nullptr;
    if (getaddrinfo(host.c_str(), port.c_str(), &hints, &addresses) != 0) return;
    for (addrinfo* address = addresses; address && m_socket < 0; address = address->ai_next) {
        const int fd = socket(address->ai_family, address->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                              address->ai_protocol);
        if (fd < 0) continue;
        m_socket = fd;
        if (connect(fd, address->ai_addr, address->ai_addrlen) == 0) break;
        int error = 0;
        socklen_t length = sizeof error;
        if (errno == EINPROGRESS && Wait(POLLOUT, deadline) &&
            getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0) {
            break;
        }
        close(fd);
        m_socket = -1;
    }
    freeaddrinfo(addresses);
    // A message goes out in two writes (the text, then the terminator, or a command and then
    // its event-status query); Nagle's algorithm would hold the second until the first is
    // acknowledged, a delayed acknowledgement later.
    const int yes = 1;
    if (m_socket >= 0) setsockopt(m_socket, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    if (m_socket >= 0 && HangsUpAtOnce(deadline)) {
        close(m_socket);
        m_socket = -1;
        m_refused = true;
    }
}

void TcpConnection::SetOptions(bool noDelay, bool keepAlive)
{
    const int delay = noDelay ? 1 : 0;
    const int alive = keepAlive ? 1 : 0;
    setsockopt(m_socket, IPPROTO_TCP, TCP_NODELAY, &delay, sizeof delay);
    setsockopt(m_socket, SOL_SOCKET, SO_KEEPALIVE, &alive, sizeof alive);
}

TcpConnection::~TcpConnection()
{
    if (m_socket >= 0) close(m_socket);
}

bool TcpConnection::Wait(short events, Clock::time_point deadline) const
{
    while (true) {
        pollfd entry{m_socket, events, 0};
        const int ready = poll(&entry, 1, Remaining(deadline));
        if (ready > 0) return true;
        if (ready == 0) return false;
        if (errno != EINTR) return false;
    }
}

ViStatus TcpConnection::Send(std::string_view bytes, Clock::time_point deadline)
{
    while (!bytes.empty()) {
        const ssize_t sent = send(m_socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(sent));
            continue;
        }
        if (sent < 0 && errno == EINTR) continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!Wait(POLLOUT, deadline)) return VI_ERROR_TMO;
            continue;
        }
        return errno == EPIPE || errno == ECONNRESET ? VI_ERROR_CONN_LOST : VI_ERROR_IO;
    }
    return VI_SUCCESS;
}

ViStatus TcpConnection::Read(unsigned char* buffer, ViUInt32 count, ViUInt32& returned,
                             Clock::time_point deadline)
{
    returned = 0;
    while (true) {
        if (!m_received.empty()) {
            const std::size_t room = std::min<std::size_t>(count - returned, m_received.size());
            const std::size_t newline = m_received.find('\n');
            // Without a newline, find gives npos, which is never below room. With "12\n34\n"
            // buffered and a count of 10, newline is 2, three bytes are taken and "34\n" waits for
            // the next Read.
            const bool ends = newline < room;
            const std::size_t take = ends ? newline + 1 : room;
            std::copy_n(m_received.begin(), take, buffer + returned);
            m_received.erase(0, take);
            returned += static_cast<ViUInt32>(take);
            if (ends) return VI_SUCCESS_TERM_CHAR;
        }
        // Tested after the newline, so an answer whose '\n' is exactly the last byte asked for
        // reports the termination character. A count of 0 returns here without touching the
        // socket.
        if (returned == count) return VI_SUCCESS_MAX_CNT;
        if (const ViStatus status = Receive(deadline); status < 0) return status;
    }
}

ViStatus TcpConnection::Receive(Clock::time_point deadline)
{
    while (true) {
        if (!Wait(POLLIN, deadline)) return VI_ERROR_TMO;
        char chunk[4096];
        const ssize_t got = recv(m_socket, chunk, sizeof chunk, 0);
        if (got == 0) return VI_ERROR_CONN_LOST;
        if (got > 0) {
            m_received.append(chunk, static_cast<std::size_t>(got));
            return VI_SUCCESS;
        }
        if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)
            return errno == ECONNRESET ? VI_ERROR_CONN_LOST : VI_ERROR_IO;
    }
}

// Whatever arrives before the window ends is kept for the first read: an instrument may greet.
bool TcpConnection::HangsUpAtOnce(Clock::time_point deadline)
{
    const Clock::time_point until = std::min(deadline, Clock::now() + kRefusalWindow);
    while (true) {
        const ViStatus status = Receive(until);
        if (status == VI_ERROR_TMO) return false;
        if (status < 0) return true;
    }
}

ViStatus TcpConnection::Clear(Clock::time_point deadline)
{
    // Dropped before sending, so that the search below sees only bytes taken from the socket after
    // the clear went out.
    m_received.clear();
    if (const ViStatus sent = Send(std::string_view(&kvm4410::kDeviceClear, 1), deadline); sent < 0)
        return sent;
    while (true) {
        const std::size_t done = m_received.find(kvm4410::kDeviceClearDone);
        if (done != std::string::npos) {
            m_received.erase(0, done + kvm4410::kDeviceClearDone.size());
            return VI_SUCCESS;
        }
        // Only the bytes that may begin the acknowledgement are worth keeping.
        m_received.erase(
            0, m_received.size() - std::min(m_received.size(), kvm4410::kDeviceClearDone.size() - 1));
        if (const ViStatus status = Receive(deadline); status < 0) return status;
    }
}

void TcpConnection::DrainSocket()
{
    char chunk[4096];
    // Stops once nothing is waiting, at the peer's close or on an error, without blocking.
    // m_received is left alone; DropReceived empties that.
    while (recv(m_socket, chunk, sizeof chunk, MSG_DONTWAIT) > 0) {
    }
}

bool TcpConnection::PeerHungUp() const
{
    // A zero time-out makes this a glance that consumes no data. POLLHUP and POLLERR are reported
    // without being asked for.
    pollfd entry{m_socket, POLLRDHUP, 0};
    return poll(&entry, 1, 0) > 0 && (entry.revents & (POLLRDHUP | POLLHUP | POLLERR));
}

}  // namespace simvisa
