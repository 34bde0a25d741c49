/*
 * Runs ONC RPC calls over a blocking socket through one XDR record stream, which calls back into
 * ReadSome and WriteAll for its bytes. Each turn is NextCall, decoding the arguments, then one
 * reply, which needs the transaction id NextCall stored. The callbacks can only report failure as
 * -1, so the reason is kept in m_end.
 */
#include "RpcConnection.h"

#include <sys/socket.h>

#include <cerrno>

namespace kvm4410 {

namespace {

// Record buffers of libtirpc's usual size; a record longer than them is read in pieces.
constexpr u_int kBufferSize = 8800;

}  // namespace

RpcConnection::RpcConnection(int socket, std::chrono::milliseconds idleLimit)
    : m_socket(socket), m_idle(socket, idleLimit)
{
    // The stream keeps this pointer for its callbacks, so the object must stay at one address.
    xdrrec_create(&m_xdr, kBufferSize, kBufferSize, this, &RpcConnection::ReadSome, &RpcConnection::WriteAll);
}

RpcConnection::~RpcConnection()
{
    xdr_destroy(&m_xdr);
}

int RpcConnection::ReadSome(void* self, void* buffer, int length)
{
    auto& connection = *static_cast<RpcConnection*>(self);
    while (true) {
        // Checked at every pass against the last completed call, not the last bytes: a peer
        // sending one byte at a time gains no time by it.
        if (!connection.m_idle.Arm(connection.m_lastCall)) {
            connection.m_end = End::Idle;
            break;
        }
        const ssize_t got = recv(connection.m_socket, buffer, static_cast<std::size_t>(length), 0);
        if (got > 0) return static_cast<int>(got);
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            connection.m_idle.TimedOut();
        } else if (!(got < 0 && errno == EINTR)) {
            connection.m_end = End::Closed;
            break;
        }
    }
    // -1, never 0: the record stream would wait for more for ever.
    return -1;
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
    m_xdr.x_op = XDR_DECODE;
    // Drops what is left of the previous record, so that arguments a refused call left undecoded
    // are not taken for the next header.
    if (!xdrrec_skiprecord(&m_xdr)) {
        // A reason already set by ReadSome or WriteAll stands; only a failure with the connection
        // still open means bytes that are no call.
        if (m_end == End::Open) m_end = End::Garbage;
        return false;
    }
    m_call = {};
    // Given a buffer, the decoder fills it instead of allocating: the first half takes the
    // credentials, the second the verifier, each up to MAX_AUTH_BYTES.
    m_call.rm_call.cb_cred.oa_base = m_credentials;
    m_call.rm_call.cb_verf.oa_base = m_credentials + MAX_AUTH_BYTES;
    if (xdr_callmsg(&m_xdr, &m_call) && m_call.rm_direction == CALL) return true;
    if (m_end == End::Open) m_end = End::Garbage;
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
    if (status == SUCCESS) {
        reply.acpted_rply.ar_results.where = static_cast<caddr_t>(result);
        reply.acpted_rply.ar_results.proc = routine;
    } else if (status == PROG_MISMATCH) {
        reply.acpted_rply.ar_vers.low = 1;
        reply.acpted_rply.ar_vers.high = 1;
    }
    // Complete once answered: the reply's own sending gets a whole idle limit.
    m_lastCall = Clock::now();
    m_xdr.x_op = XDR_ENCODE;
    // TRUE sends the record now; otherwise it could sit in the buffer while the peer waits for it.
    return xdr_replymsg(&m_xdr, &reply) && xdrrec_endofrecord(&m_xdr, TRUE);
}

}  // namespace kvm4410
