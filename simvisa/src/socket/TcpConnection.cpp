/*
 * Moves bytes over one socket under a deadline. Receive is the one place that fills m_received;
 * Read, Clear and Poll search that buffer first and call Receive only when it does not yet hold
 * what they need. Bytes beyond what a call consumes stay there in order for the next one. Send and
 * Receive note the time in m_used, by which HungUpWhileQuiet decides whether the peer is worth
 * checking.
 */
#include "socket/TcpConnection.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "DeviceClear.h"
#include "SerialPoll.h"
#include "SocketRefusal.h"
#include "net/Connect.h"

namespace simvisa {

TcpConnection::TcpConnection(const std::string& host, const std::string& port, Clock::time_point deadline)
{
    // Taken before connecting uses up the time, so that the failure text gets the whole time
    // given.
    const long long given = MillisecondsLeft(deadline);
    const Connection made = ConnectWithin(host, port, deadline);
    m_socket = made.socket;
    if (m_socket < 0) {
        m_openStatus = made.Status();
        m_failure = made.Reason(host, port, given);
        return;
    }
    // A driver call sends a command and then its event-status query; Nagle's algorithm would
    // hold the second until the first is acknowledged, a delayed acknowledgement later.
    SetOptions(true, false);
    m_used = Clock::now();
    if (PeerHungUp()) {
        close(m_socket);
        // Makes IsOpen false and keeps the destructor from closing the same descriptor twice.
        m_socket = -1;
        m_openStatus = VI_ERROR_RSRC_BUSY;
        m_failure = host + " port " + port + ": the instrument hung up at once (busy)";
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

bool TcpConnection::LimitWait(int option, long long& current, Clock::time_point deadline)
{
    const long long left = MillisecondsLeft(deadline);
    // A zero time-out would tell the socket to block without limit, so no time left must end here.
    if (left == 0) return false;
    if (left == current) return true;
    // 2500 ms becomes 2 s and 500000 microseconds.
    const timeval wait{static_cast<time_t>(left / 1000), static_cast<suseconds_t>(left % 1000 * 1000)};
    if (setsockopt(m_socket, SOL_SOCKET, option, &wait, sizeof wait) != 0) return false;
    // Noted only after the socket took it, so that an equal wait next time can skip the system
    // call.
    current = left;
    return true;
}

ViStatus TcpConnection::Send(std::string_view bytes, Clock::time_point deadline)
{
    m_used = Clock::now();
    while (!bytes.empty()) {
        // Nothing left of the time: only what the socket takes at once goes.
        const int flags = MSG_NOSIGNAL | (LimitWait(SO_SNDTIMEO, m_sendWait, deadline) ? 0 : MSG_DONTWAIT);
        // send may take only part of the bytes, so the loop goes on with the rest. MSG_NOSIGNAL
        // turns a closed peer into EPIPE instead of a SIGPIPE that would end the process.
        const ssize_t sent = send(m_socket, bytes.data(), bytes.size(), flags);
        if (sent > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(sent));
            continue;
        }
        if (sent < 0 && errno == EINTR) continue;
        // An expired socket time-out shows up as EAGAIN too; the deadline decides whether to try
        // again.
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (MillisecondsLeft(deadline) == 0) return VI_ERROR_TMO;
            continue;
        }
        return errno == EPIPE || errno == ECONNRESET ? VI_ERROR_CONN_LOST : VI_ERROR_IO;
    }
    return VI_SUCCESS;
}

ViStatus TcpConnection::Read(unsigned char* buffer, ViUInt32 count, int termChar, ViUInt32& returned,
                             Clock::time_point deadline)
{
    returned = 0;
    while (true) {
        if (!m_received.empty()) {
            // With "12\n34" held, a count of 10 and '\n' as terminator, room is 5 and end is 2, so
            // three bytes go out and "34" stays. With a count of 2 the terminator lies outside the
            // room: the read ends at its count and '\n' waits for the next one.
            const std::size_t room = std::min<std::size_t>(count - returned, m_received.size());
            const std::size_t end =
                termChar < 0 ? std::string::npos : m_received.find(static_cast<char>(termChar));
            const bool ends = end < room;
            const std::size_t take = ends ? end + 1 : room;
            std::copy_n(m_received.begin(), take, buffer + returned);
            m_received.erase(0, take);
            returned += static_cast<ViUInt32>(take);
            if (ends) return VI_SUCCESS_TERM_CHAR;
        }
        // Tested before receiving, so a full buffer, or a count of 0, never waits for more bytes.
        if (returned == count) return VI_SUCCESS_MAX_CNT;
        if (const ViStatus status = Receive(deadline); status < 0) return status;
    }
}

ViStatus TcpConnection::Receive(Clock::time_point deadline)
{
    while (true) {
        const bool waits = LimitWait(SO_RCVTIMEO, m_receiveWait, deadline);
        char chunk[4096];
        const ssize_t got = recv(m_socket, chunk, sizeof chunk, waits ? 0 : MSG_DONTWAIT);
        m_used = Clock::now();
        if (got == 0) return VI_ERROR_CONN_LOST;
        if (got > 0) {
            m_received.append(chunk, static_cast<std::size_t>(got));
            if (!m_heard) {
                // kvm4410-sim's refusal comes first, if at all, and is no answer, in however many
                // pieces it comes: until the first bytes could still begin it, nothing is heard.
                const std::string_view start =
                    std::string_view(m_received).substr(0, kvm4410::kSocketRefusal.size());
                if (start == kvm4410::kSocketRefusal) return VI_ERROR_CONN_LOST;
                // The bytes stay in m_received while undecided, so an answer that merely starts
                // like the refusal is still read whole.
                if (kvm4410::kSocketRefusal.starts_with(start)) continue;
                m_heard = true;
            }
            return VI_SUCCESS;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (MillisecondsLeft(deadline) == 0) return VI_ERROR_TMO;
            continue;
        }
        if (errno != EINTR) return errno == ECONNRESET ? VI_ERROR_CONN_LOST : VI_ERROR_IO;
    }
}

ViStatus TcpConnection::Clear(Clock::time_point deadline)
{
    // Whatever is held now came before the clear, so it cannot contain the acknowledgement.
    m_received.clear();
    if (const ViStatus sent = Send(std::string_view(&kvm4410::kDeviceClear, 1), deadline); sent < 0)
        return sent;
    while (true) {
        const std::size_t done = m_received.find(kvm4410::kDeviceClearDone);
        if (done != std::string::npos) {
            // Bytes after the acknowledgement belong to what follows the clear and are kept.
            m_received.erase(0, done + kvm4410::kDeviceClearDone.size());
            return VI_SUCCESS;
        }
        // Only the bytes that may begin the acknowledgement are worth keeping.
        m_received.erase(
            0, m_received.size() - std::min(m_received.size(), kvm4410::kDeviceClearDone.size() - 1));
        if (const ViStatus status = Receive(deadline); status < 0) return status;
    }
}

ViStatus TcpConnection::Poll(ViUInt16& status, bool& answersWait, Clock::time_point deadline)
{
    // Where the reply can begin: answers that came before the poll stay in front of it.
    const std::size_t before = m_received.size();
    if (const ViStatus sent = Send(std::string_view(&kvm4410::kSerialPoll, 1), deadline); sent < 0)
        return sent;
    while (true) {
        // With "5\n" held, `before` is 2. If "7\n", the poll byte and "16\n" then arrive, the
        // reply starts at 4 and ends at 7; cutting those four bytes leaves "5\n7\n" to read and a
        // status of 16.
        const std::size_t at = m_received.find(kvm4410::kSerialPoll, before);
        const std::size_t end = at == std::string::npos ? at : m_received.find('\n', at);
        if (end != std::string::npos) {
            const std::string digits = m_received.substr(at + 1, end - at - 1);
            m_received.erase(at, end - at + 1);
            answersWait = !m_received.empty();
            char* last = nullptr;
            const long value = std::strtol(digits.c_str(), &last, 10);
            // strtol gives 0 for text without digits and ignores what follows a number, so
            // emptiness and the stopping point are checked as well as the range.
            if (digits.empty() || *last != '\0' || value < 0 || value > 255) return VI_ERROR_IO;
            status = static_cast<ViUInt16>(value);
            return VI_SUCCESS;
        }
        // The status byte is three digits at most: a reply that goes on, or more answers in front
        // of it than any socket holds, is no poll's.
        if ((at != std::string::npos && m_received.size() - at > kPollReplyLimit) ||
            m_received.size() > kAnswersHeldLimit)
            return VI_ERROR_IO;
        if (const ViStatus received = Receive(deadline); received < 0) return received;
    }
}

void TcpConnection::DrainSocket()
{
    char chunk[4096];
    // Stops when the socket is empty, closed or in error, without waiting; m_received is left
    // alone.
    while (recv(m_socket, chunk, sizeof chunk, MSG_DONTWAIT) > 0) {
    }
}

bool TcpConnection::PeerHungUp() const
{
    pollfd entry{m_socket, POLLRDHUP, 0};
    // The zero time-out only looks at the present state. POLLRDHUP tells of a closed peer without
    // reading, so unread bytes stay in place.
    return poll(&entry, 1, 0) > 0 && (entry.revents & (POLLRDHUP | POLLHUP | POLLERR));
}

bool TcpConnection::HungUpWhileQuiet() const
{
    // The clock comes first, so a connection in steady use is spared the poll call.
    return Clock::now() - m_used >= kQuietCheck && PeerHungUp();
}

}  // namespace simvisa
