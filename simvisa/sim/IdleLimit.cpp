/*
 * Bounds how long a connection's blocking calls may wait, through the socket's own time-outs. The
 * send time-out is set once, while Arm adjusts the receive one before each receive to the time
 * left.
 */
#include "IdleLimit.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/time.h>

namespace kvm4410 {

namespace {

void SetTimeout(int socket, int option, std::chrono::milliseconds timeout)
{
    const auto count = timeout.count();
    // 1500 ms becomes 1 s and 500000 µs.
    const timeval value{static_cast<time_t>(count / 1000), static_cast<suseconds_t>(count % 1000 * 1000)};
    setsockopt(socket, SOL_SOCKET, option, &value, sizeof value);
}

}  // namespace

IdleLimit::IdleLimit(int socket, std::chrono::milliseconds limit) : m_socket(socket), m_limit(limit)
{
    fcntl(socket, F_SETFL, fcntl(socket, F_GETFL) & ~O_NONBLOCK);
    if (m_limit.count() > 0) SetTimeout(socket, SO_SNDTIMEO, m_limit);
}

bool IdleLimit::Arm(std::optional<Clock::time_point> since)
{
    if (m_limit.count() <= 0) return true;
    if (!since) {
        // A time-out set before stays until it passes: a receive that ends early costs one more.
        if (m_timedOut) {
            SetTimeout(m_socket, SO_RCVTIMEO, std::chrono::milliseconds(0));
            m_armed = std::chrono::milliseconds(0);
            m_timedOut = false;
        }
        return true;
    }
    // Rounded up, so that a remaining 0.3 ms becomes 1 ms and not 0, which would count as passed
    // here and as no time-out on the socket.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*since + m_limit - Clock::now());
    if (left.count() <= 0) return false;
    if (m_armed.count() == 0 || left < m_armed || m_timedOut) {
        SetTimeout(m_socket, SO_RCVTIMEO, left);
        m_armed = left;
        m_timedOut = false;
    }
    return true;
}

}  // namespace kvm4410
