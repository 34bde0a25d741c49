/*
 * Turns a TCP byte stream into ONC RPC calls and sends the replies back. NextCall has ReadRecord
 * join the fragments of one record through Take, which draws on an input buffer that Fill tops up
 * from the socket; it then decodes the call's header and leaves m_arguments standing at the
 * arguments. Send encodes a reply into libtirpc's record stream, which passes its bytes to
 * WriteAll. Record, credentials and header are overwritten by the next call, so each call must be
 * finished with before NextCall runs again.
 */
#include "RpcConnection.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace kvm4410 {

namespace {

constexpr std::uint32_t kLastFragment = 0x80000000u;
// The reply stream's buffer; a longer reply goes out in pieces.
constexpr u_int kSendBuffer = 8800;

// The reply stream never reads.
int ReadNothing(void*, void*, int)
{
    return -1;
}

}  // namespace

RpcConnection::RpcConnection(int socket, std::chrono::milliseconds idleLimit)
    : m_socket(socket), m_idle(socket, idleLimit)
{
    // The stream keeps this for WriteAll, so the object must stay where it was built. The receive
    // size of 0 takes the library's default.
    xdrrec_create(&m_output, kSendBuffer, 0, this, &ReadNothing, &RpcConnection::WriteAll);
    m_output.x_op = XDR_ENCODE;
}

RpcConnection::~RpcConnection()
{
    // Frees the stream's buffers only; the socket stays open for its owner to close.
    xdr_destroy(&m_output);
}

bool RpcConnection::Fill()
{
    while (true) {
        // Until it has earned its place, a connection's time counts from its start; after, only
        // while a record is incomplete.
        if (!m_idle.Arm(m_keepsPlace ? m_recordStarted : m_connected)) {
            m_end = End::Idle;
            return false;
        }
        const ssize_t got = recv(m_socket, m_input.data(), m_input.size(), 0);
        if (got > 0) {
            m_inputStart = 0;
            m_inputEnd = static_cast<std::size_t>(got);
            // Set only by a record's first bytes, so that a peer trickling the rest cannot restart
            // the clock.
            if (!m_recordStarted) m_recordStarted = Clock::now();
            return true;
        }
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // A wait that ran out ends nothing by itself: the loop goes back to Arm, which
            // decides.
            m_idle.TimedOut();
        } else if (!(got < 0 && errno == EINTR)) {
            m_end = End::Closed;
            return false;
        }
    }
}

bool RpcConnection::Take(char* into, std::size_t length)
{
    while (length > 0) {
        if (m_inputStart == m_inputEnd && !Fill()) return false;
        const std::size_t part = std::min(length, m_inputEnd - m_inputStart);
        if (into) {
            std::memcpy(into, m_input.data() + m_inputStart, part);
            into += part;
        }
        m_inputStart += part;
        length -= part;
    }
    return true;
}

bool RpcConnection::ReadRecord()
{
    char* const record = reinterpret_cast<char*>(m_record.data());
    m_recordLength = 0;
    m_overlong = false;
    for (bool last = false; !last;) {
        std::uint32_t mark = 0;
        if (!Take(reinterpret_cast<char*>(&mark), sizeof mark)) return false;
        mark = ntohl(mark);
        last = (mark & kLastFragment) != 0;
        const std::size_t length = mark & ~kLastFragment;
        // With 8000 bytes held, a fragment of 500 keeps 192 and drops 308. Once the record is
        // full, kept is 0, so the subtraction never goes below zero.
        const std::size_t kept = std::min(length, kMaxRecord - m_recordLength);
        if (!Take(record + m_recordLength, kept) || !Take(nullptr, length - kept)) return false;
        m_recordLength += kept;
        m_overlong = m_overlong || kept < length;
    }
    // Bytes already here are the next record's start.
    m_recordStarted = m_inputStart < m_inputEnd ? std::optional(Clock::now()) : std::nullopt;
    return true;
}

// Blocks until all is sent; a peer that reads nothing for the idle limit is gone.
int RpcConnection::WriteAll(void* self, void* buffer, int length)
{
    auto& connection = *static_cast<RpcConnection*>(self);
    const char* bytes = static_cast<const char*>(buffer);
    int written = 0;
    while (written < length) {
        const ssize_t sent = send(connection.m_socket, bytes + written,
                                  static_cast<std::size_t>(length - written), MSG_NOSIGNAL);
        if (sent > 0) {
            written += static_cast<int>(sent);
        } else if (!(sent < 0 && errno == EINTR)) {
            connection.m_end = End::Closed;
            return -1;
        }
    }
    return written;
}

bool RpcConnection::NextCall()
{
    if (!ReadRecord()) return false;
    xdrmem_create(&m_arguments, reinterpret_cast<char*>(m_record.data()), static_cast<u_int>(m_recordLength),
                  XDR_DECODE);
    m_call = {};
    // Clearing m_call nulled these pointers, and on null xdr_callmsg would allocate. Credentials
    // and verifier get half of the array each.
    m_call.rm_call.cb_cred.oa_base = m_credentials;
    m_call.rm_call.cb_verf.oa_base = m_credentials + MAX_AUTH_BYTES;
    if (xdr_callmsg(&m_arguments, &m_call) && m_call.rm_direction == CALL) return true;
    m_end = End::Garbage;
    return false;
}

bool RpcConnection::Send(accept_stat status, xdrproc_t routine, void* result)
{
    rpc_msg reply{};
    reply.rm_xid = m_call.rm_xid;
    reply.rm_direction = REPLY;
    reply.rm_reply.rp_stat = MSG_ACCEPTED;
    reply.acpted_rply.ar_verf = _null_auth;
    reply.acpted_rply.ar_stat = status;
    // Results and versions share a union, so only the one that the status selects is filled.
    if (status == SUCCESS) {
        reply.acpted_rply.ar_results.where = static_cast<caddr_t>(result);
        reply.acpted_rply.ar_results.proc = routine;
    } else if (status == PROG_MISMATCH) {
        reply.acpted_rply.ar_vers.low = 1;
        reply.acpted_rply.ar_vers.high = 1;
    }
    // TRUE flushes the record now, or the client would wait for a reply still in the buffer.
    return xdr_replymsg(&m_output, &reply) && xdrrec_endofrecord(&m_output, TRUE);
}

}  // namespace kvm4410
