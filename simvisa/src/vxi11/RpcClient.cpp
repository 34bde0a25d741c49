#include "vxi11/RpcClient.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "net/Connect.h"

namespace simvisa {

namespace {

constexpr std::uint32_t kLastFragment = 0x80000000u;
constexpr std::size_t kCallHeader = 40;  // xid to the verifier, with AUTH_NONE credentials

// Waits for the socket to be ready for `events` until the deadline; false when it is not.
bool WaitFor(int socket, short events, RpcClient::Clock::time_point deadline)
{
    while (true) {
        pollfd entry{socket, events, 0};
        const int ready = poll(&entry, 1, static_cast<int>(MillisecondsLeft(deadline)));
        if (ready > 0) return true;
        if (ready == 0 || errno != EINTR) return false;
    }
}

}  // namespace

RpcClient::RpcClient(int socket, std::uint32_t program, std::uint32_t version)
    : m_socket(socket),
      m_program(program),
      m_version(version),
      m_xid(static_cast<std::uint32_t>(Clock::now().time_since_epoch().count()) ^
            static_cast<std::uint32_t>(getpid()))
{
}

bool RpcClient::SendAll(const char* bytes, std::size_t length, Clock::time_point deadline, Outcome& failure)
{
    while (length > 0) {
        const ssize_t sent = send(m_socket, bytes, length, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0) {
            bytes += sent;
            length -= static_cast<std::size_t>(sent);
        } else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!WaitFor(m_socket, POLLOUT, deadline)) {
                failure = Outcome::TimedOut;
                return false;
            }
        } else if (!(sent < 0 && errno == EINTR)) {
            failure = Outcome::Lost;
            return false;
        }
    }
    return true;
}

bool RpcClient::Take(char* into, std::size_t length, Clock::time_point deadline, Outcome& failure)
{
    while (length > 0) {
        if (m_inputStart == m_inputEnd) {
            // A reply is seldom there at once: the wait first, then one recv.
            if (!WaitFor(m_socket, POLLIN, deadline)) {
                failure = Outcome::TimedOut;
                return false;
            }
            const ssize_t got = recv(m_socket, m_input, sizeof m_input, MSG_DONTWAIT);
            if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                failure = Outcome::Lost;
                return false;
            }
            if (got < 0) continue;
            m_inputStart = 0;
            m_inputEnd = static_cast<std::size_t>(got);
        }
        const std::size_t part = std::min(length, m_inputEnd - m_inputStart);
        if (into) {
            std::memcpy(into, m_input + m_inputStart, part);
            into += part;
        }
        m_inputStart += part;
        length -= part;
    }
    return true;
}

bool RpcClient::ReadRecord(std::size_t limit, bool& overlong, Clock::time_point deadline, Outcome& failure)
{
    m_recordLength = 0;
    overlong = false;
    for (bool last = false; !last;) {
        std::uint32_t mark = 0;
        if (!Take(reinterpret_cast<char*>(&mark), sizeof mark, deadline, failure)) return false;
        mark = ntohl(mark);
        last = (mark & kLastFragment) != 0;
        const std::size_t length = mark & ~kLastFragment;
        const std::size_t kept = std::min(length, limit - m_recordLength);
        // Room for what has come, no more: a length on the wire allocates nothing by itself.
        if (m_record.size() * 4 < m_recordLength + kept) m_record.resize((m_recordLength + kept + 3) / 4);
        if (!Take(reinterpret_cast<char*>(m_record.data()) + m_recordLength, kept, deadline, failure) ||
            !Take(nullptr, length - kept, deadline, failure))
            return false;
        m_recordLength += kept;
        overlong = overlong || kept < length;
    }
    return true;
}

bool RpcClient::StrayInput() const
{
    pollfd entry{m_socket, POLLIN | POLLRDHUP, 0};
    return m_inputStart < m_inputEnd || poll(&entry, 1, 0) != 0;
}

std::uint32_t RpcClient::Begin(std::uint32_t procedure, u_int argumentsSize, XDR& xdr)
{
    const std::uint32_t xid = ++m_xid;
    m_callLength = kCallHeader + argumentsSize;
    m_call.assign((4 + m_callLength + 3) / 4, 0);
    m_call.front() = htonl(kLastFragment | static_cast<std::uint32_t>(m_callLength));
    xdrmem_create(&xdr, reinterpret_cast<char*>(m_call.data()) + 4, static_cast<u_int>(m_callLength),
                  XDR_ENCODE);
    rpc_msg message{};
    message.rm_xid = xid;
    message.rm_direction = CALL;
    message.rm_call.cb_rpcvers = RPC_MSG_VERSION;
    message.rm_call.cb_prog = m_program;
    message.rm_call.cb_vers = m_version;
    message.rm_call.cb_proc = procedure;
    message.rm_call.cb_cred = _null_auth;
    message.rm_call.cb_verf = _null_auth;
    xdr_callmsg(&xdr, &message);
    return xid;
}

RpcClient::Outcome RpcClient::Exchange(std::uint32_t xid, std::size_t maxResult, Clock::time_point deadline,
                                       XDR& xdr)
{
    Outcome failure = Outcome::Lost;
    if (!SendAll(reinterpret_cast<const char*>(m_call.data()), 4 + m_callLength, deadline, failure))
        return failure;
    while (true) {
        bool overlong = false;
        if (!ReadRecord(kReplyHeader + maxResult, overlong, deadline, failure)) return failure;
        std::uint32_t replyXid = 0;
        if (m_recordLength >= 4) std::memcpy(&replyXid, m_record.data(), 4);
        // Another call's reply, or no reply at all: not this call's.
        if (ntohl(replyXid) != xid) continue;
        if (overlong) return Outcome::Broken;
        // The header word by word: its enums as the integers they are on the wire.
        xdrmem_create(&xdr, reinterpret_cast<char*>(m_record.data()), static_cast<u_int>(m_recordLength),
                      XDR_DECODE);
        u_int word[6] = {};  // xid, direction, reply status, verifier's flavour and length, accept status
        char verifier[MAX_AUTH_BYTES];
        if (!(xdr_u_int(&xdr, &word[0]) && xdr_u_int(&xdr, &word[1]) && word[1] == REPLY &&
              xdr_u_int(&xdr, &word[2]))) {
            xdr_destroy(&xdr);
            continue;
        }
        if (word[2] == MSG_ACCEPTED && xdr_u_int(&xdr, &word[3]) && xdr_u_int(&xdr, &word[4]) &&
            word[4] <= MAX_AUTH_BYTES && xdr_opaque(&xdr, verifier, word[4]) && xdr_u_int(&xdr, &word[5]) &&
            word[5] == SUCCESS)
            return Outcome::Done;
        xdr_destroy(&xdr);
        return Outcome::Refused;
    }
}

}  // namespace simvisa
