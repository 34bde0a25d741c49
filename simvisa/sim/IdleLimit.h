#pragma once
// The idle limit of a connection served on a thread of its own with blocking calls, so that a
// message costs one recv and one send: the limit is the socket's own receive and send time-out,
// set again only when the time left is shorter than the one set, or a receive timed out, not at
// every message. The server's end shuts the socket down, which ends any wait on it.
//
// The limit counts from a moment that the server chooses (the connection's start, or the start of
// a message that is still incomplete), or not at all: a client that has spoken and sits quiet
// between messages keeps its place for as long as it likes.

#include <chrono>
#include <optional>

namespace kvm4410 {

class IdleLimit {
public:
    using Clock = std::chrono::steady_clock;

    // Makes the socket blocking; a limit of zero waits for ever.
    IdleLimit(int socket, std::chrono::milliseconds limit);

    // Before a receive: false when the limit has passed since `since`; none applies without it.
    bool Arm(std::optional<Clock::time_point> since);
    // The receive ended with EAGAIN: its time-out passed.
    void TimedOut() { m_timedOut = true; }

private:
    int m_socket;
    std::chrono::milliseconds m_limit;
    std::chrono::milliseconds m_armed{0};  // the receive time-out set, 0 for none
    bool m_timedOut = false;
};

}  // namespace kvm4410
