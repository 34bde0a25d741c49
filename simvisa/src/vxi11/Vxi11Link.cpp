/*
 * Speaks the VXI-11 core channel for one link: it finds the port through the portmapper when none
 * is given, connects, creates the link, and turns each VISA operation into RPC calls through
 * m_rpc. An open runs Open, CorePort if needed, then OpenOn, which owns the socket. Once open, an
 * operation sets its deadline, tells the device a shorter wait and passes the result through
 * Outcome, which yields a VISA status and sets m_lost when the link can no longer be used. That
 * flag is what IsLost reports and what keeps the destructor from sending destroy_link.
 */
#include "vxi11/Vxi11Link.h"

#include <netinet/in.h>
#include <rpc/pmap_prot.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <string_view>

#include "net/Connect.h"
#include "vxi11.h"
#include "vxi11/InterruptChannel.h"

namespace simvisa {

namespace {

using Clock = Vxi11Link::Clock;

// Text, because ConnectWithin takes the port as a string, just as CorePort hands back the one it
// finds.
constexpr const char* kPortmapperPort = "111";
// The VXI-11 flag that makes a call wait up to its lock_timeout for another link's lock: every
// VISA I/O waits so, within its time-out.
constexpr int kWaitLock = VXI11_FLAG_WAITLOCK;
// The most a result other than a read's takes: create_link's four words, and room to spare.
constexpr std::size_t kSmallResult = 64;

// The host's own wait in milliseconds. An infinite time-out becomes a billion, about 11.6 days, a
// finite number that can be added to the clock's now without overflow. A time-out of 5 is raised
// to 20, and 2000 stays 2000.
long long ReplyWait(ViUInt32 timeout)
{
    if (timeout == VI_TMO_INFINITE) return 1'000'000'000LL;
    return std::max<long long>(timeout, Vxi11Link::kShortestReplyWait.count());
}

// When the reply to a call of `timeout` must have come; the deadline of one step of an open (a
// connection, a reply) too, at `limit` at the latest.
Clock::time_point StepDeadline(ViUInt32 timeout, Clock::time_point limit = Clock::time_point::max())
{
    // The limit can only bring the deadline forward: with a time-out of 2000 ms and a limit 500 ms
    // away, the step ends in 500 ms. Each call counts from now, so steps that each ask for a
    // deadline get a full time-out apiece until the limit cuts in.
    return std::min(Clock::now() + std::chrono::milliseconds(ReplyWait(timeout)), limit);
}

// How a call failed in transport, in words.
std::string TransportFailure(RpcClient::Outcome outcome)
{
    // Callers deal with TimedOut and Done before they ask for words, so the default stands for
    // Lost.
    switch (outcome) {
        case RpcClient::Outcome::Refused:
            return "the call is refused";
        case RpcClient::Outcome::Broken:
            return "the reply breaks the protocol";
        default:
            return "the connection is lost";
    }
}

// The port of the host's VXI-11 core channel as its portmapper has it.
ViStatus CorePort(const std::string& host, ViUInt32 timeout, Clock::time_point limit, std::string& port,
                  std::string& failure)
{
    // The connection and the GETPORT call below each get a deadline of their own: a time-out of
    // 2000 ms may take nearly 4000 here when the limit is further off.
    const Connection made = ConnectWithin(host, kPortmapperPort, StepDeadline(timeout, limit));
    if (made.socket < 0) {
        failure = made.failure == Connection::Failure::Refused
                      ? host + ": no portmapper answers (port 111 refuses the connection)"
                      : made.Reason(host, kPortmapperPort, ReplyWait(timeout));
        return made.Status();
    }
    RpcClient portmapper(made.socket, PMAPPROG, PMAPVERS);
    // A GETPORT query names program, version and protocol, and leaves the port field zero; the
    // answer is the bare port number.
    pmap parameters{DEVICE_CORE, DEVICE_CORE_VERSION, IPPROTO_TCP, 0};
    u_long found = 0;
    const RpcClient::Outcome outcome = portmapper.Call(PMAPPROC_GETPORT, xdr_pmap, &parameters, xdr_u_long,
                                                       &found, kSmallResult, StepDeadline(timeout, limit));
    // RpcClient does not close the socket, so it is closed here, before the outcome is looked at,
    // and the returns below need not care.
    close(made.socket);
    if (outcome == RpcClient::Outcome::TimedOut) {
        failure =
            host + ": its portmapper gives no answer within " + std::to_string(ReplyWait(timeout)) + " ms";
        return VI_ERROR_TMO;
    }
    if (outcome != RpcClient::Outcome::Done) {
        failure = host + ": its portmapper does not answer as one (" + TransportFailure(outcome) + ")";
        return VI_ERROR_RSRC_NFOUND;
    }
    // A portmapper answers 0 for a program that is not registered, and nothing above 65535 can be
    // a TCP port, so both count as no server.
    if (found == 0 || found > 65535) {
        failure = host + ": its portmapper has no VXI-11 server (program 0x0607AF over TCP)";
        return VI_ERROR_RSRC_NFOUND;
    }
    port = std::to_string(found);
    return VI_SUCCESS;
}

// The words for a VXI-11 error code.
std::string DeviceErrorName(int error)
{
    switch (error) {
        case VXI11_ERR_SYNTAX:
            return "syntax error";
        case VXI11_ERR_NOT_ACCESSIBLE:
            return "device not accessible";
        case VXI11_ERR_INVALID_LINK:
            return "invalid link identifier";
        case VXI11_ERR_PARAMETER:
            return "parameter error";
        case VXI11_ERR_NO_CHANNEL:
            return "channel not established";
        case VXI11_ERR_NOT_SUPPORTED:
            return "operation not supported";
        case VXI11_ERR_OUT_OF_RESOURCES:
            return "out of resources";
        case VXI11_ERR_LOCKED:
            return "device locked by another link";
        case VXI11_ERR_NO_LOCK:
            return "no lock held by this link";
        case VXI11_ERR_IO_TIMEOUT:
            return "I/O timeout";
        case VXI11_ERR_IO:
            return "I/O error";
        case VXI11_ERR_INVALID_ADDRESS:
            return "invalid address";
        case VXI11_ERR_ABORT:
            return "abort";
        case VXI11_ERR_CHANNEL_ESTABLISHED:
            return "channel already established";
        default:
            return "unknown error";
    }
}

// The codes that turn down the name itself. Only for these does OpenOn try another spelling, since
// the other errors do not depend on how the name is written.
bool RefusesName(int error)
{
    return error == VXI11_ERR_NOT_ACCESSIBLE || error == VXI11_ERR_INVALID_ADDRESS;
}

std::string LowerCase(std::string text)
{
    // Through unsigned char first: tolower is undefined for a negative value, which a char above
    // 127 can be.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The VISA status for a device's error code, as VISA libraries report them.
ViStatus FromDeviceError(int error)
{
    // Codes with no case here, such as a syntax error, a parameter error or an abort, become
    // VI_ERROR_IO. An invalid link becomes VI_ERROR_CONN_LOST, which Outcome takes as the sign
    // that the link is gone and OpenOn rewrites, as no link stood yet.
    switch (error) {
        case VXI11_ERR_NONE:
            return VI_SUCCESS;
        case VXI11_ERR_LOCKED:
            return VI_ERROR_RSRC_LOCKED;
        case VXI11_ERR_NO_LOCK:
            return VI_ERROR_SESN_NLOCKED;
        case VXI11_ERR_IO_TIMEOUT:
            return VI_ERROR_TMO;
        case VXI11_ERR_NOT_SUPPORTED:
            return VI_ERROR_NSUP_OPER;
        case VXI11_ERR_NOT_ACCESSIBLE:
        case VXI11_ERR_INVALID_ADDRESS:
            return VI_ERROR_RSRC_NFOUND;
        case VXI11_ERR_OUT_OF_RESOURCES:
            return VI_ERROR_RSRC_BUSY;
        case VXI11_ERR_INVALID_LINK:
            return VI_ERROR_CONN_LOST;
        default:
            return VI_ERROR_IO;
    }
}

// device_read's reply, its data decoded straight into the caller's buffer and no longer than
// the room there: a reply that claims more does not decode.
struct ReadReply {
    // Where the data goes, set before the call: xdr_bytes allocates only when this pointer is
    // null, so the data needs no copy and nothing has to be freed.
    char* into;
    // The bytes still free at `into`, which xdr_bytes takes as its upper bound.
    u_int room;
    u_int length;
    int error;
    int reason;
};

bool_t DecodeReadReply(XDR* xdr, ReadReply* reply)
{
    // The order is that of the fields in the reply. xdr_bytes checks the claimed length before it
    // copies: with room for 100, a claim of 101 fails with the buffer untouched, and the call ends
    // as Broken.
    return xdr_int(xdr, &reply->error) && xdr_int(xdr, &reply->reason) &&
           xdr_bytes(xdr, &reply->into, &reply->length, reply->room);
}

}  // namespace

// The link takes the socket over and closes it in its destructor; m_rpc only uses it.
Vxi11Link::Vxi11Link(int socket) : m_socket(socket), m_rpc(socket, DEVICE_CORE, DEVICE_CORE_VERSION) {}

ViStatus Vxi11Link::Open(const Address& address, ViUInt32 timeout, Clock::time_point limit,
                         std::unique_ptr<Vxi11Device>& link, std::string& failure)
{
    link.reset();
    failure.clear();
    std::string port = address.port;
    if (port.empty()) {
        // VISA errors are negative, while success and its variants are zero or more, so a test
        // below zero is the failure test throughout.
        if (const ViStatus found = CorePort(address.host, timeout, limit, port, failure); found < 0)
            return found;
    }
    const Connection core = ConnectWithin(address.host, port, StepDeadline(timeout, limit));
    if (core.socket < 0) {
        failure = core.Reason(address.host, port, ReplyWait(timeout));
        return core.Status();
    }
    // The socket passes to OpenOn here, so it must not be closed in this method, whatever OpenOn
    // returns.
    return OpenOn(core.socket, address.host + " port " + port, address.device, timeout, limit, link, failure);
}

ViStatus Vxi11Link::OpenOn(int socket, const std::string& peer, const std::string& device, ViUInt32 timeout,
                           Clock::time_point limit, std::unique_ptr<Vxi11Device>& link, std::string& failure)
{
    link.reset();
    const std::string where = peer + ": ";
    // The constructor is private, out of reach of std::make_unique. From here on an early return
    // destroys `made`, and that closes the socket.
    std::unique_ptr<Vxi11Link> made(new Vxi11Link(socket));
    made->m_lost = true;  // no link to destroy until create_link makes one
    RpcClient::Outcome outcome = RpcClient::Outcome::Done;
    int error = made->CreateLink(device, StepDeadline(timeout, limit), outcome);
    std::string refused = "the device name \"" + device + "\" is refused";
    // A second try only when the device answered, turned the name down, and the lower case
    // differs: \"GPIB0,9\" is asked again as \"gpib0,9\", but \"inst0\" is not asked twice. The
    // second call has a fresh deadline, and its outcome and error replace the first's for the
    // checks below.
    if (const std::string lower = LowerCase(device);
        outcome == RpcClient::Outcome::Done && RefusesName(error) && lower != device) {
        error = made->CreateLink(lower, StepDeadline(timeout, limit), outcome);
        refused = "the device names \"" + device + "\" and \"" + lower + "\" are refused";
    }
    if (outcome == RpcClient::Outcome::TimedOut) {
        failure = where + "create_link gets no answer within " + std::to_string(ReplyWait(timeout)) + " ms";
        return VI_ERROR_TMO;
    }
    if (outcome != RpcClient::Outcome::Done) {
        failure = where + "create_link fails (" + TransportFailure(outcome) + ")";
        return VI_ERROR_RSRC_NFOUND;
    }
    // The error counts only now that the outcome is Done: CreateLink returns VXI11_ERR_NONE for a
    // transport failure too.
    if (error != VXI11_ERR_NONE) {
        const std::string code = "VXI-11 error " + std::to_string(error) + ": " + DeviceErrorName(error);
        if (error == VXI11_ERR_OUT_OF_RESOURCES) {
            failure = where + "no link to spare for \"" + device + "\" (" + code + ")";
            return VI_ERROR_RSRC_BUSY;
        }
        failure = where + refused + " (" + code + ")";
        const ViStatus status = FromDeviceError(error);
        // A lost connection or an I/O error would mislead where no link ever stood, so both become
        // VI_ERROR_RSRC_NFOUND: a syntax error goes from VI_ERROR_IO to that, while an unsupported
        // operation stays VI_ERROR_NSUP_OPER.
        return status == VI_ERROR_CONN_LOST || status == VI_ERROR_IO ? VI_ERROR_RSRC_NFOUND : status;
    }
    // From here the device holds a link, and the destructor must send destroy_link.
    made->m_lost = false;
    link = std::move(made);
    return VI_SUCCESS;
}

int Vxi11Link::CreateLink(const std::string& device, Clock::time_point deadline, RpcClient::Outcome& outcome)
{
    // The RPC structure wants a char pointer that is not const, so it gets a copy that lives until
    // the call returns.
    std::string name = device;
    Create_LinkParms parameters{};
    parameters.clientId = static_cast<int>(getpid());
    // The link is created without a lock; Lock asks for one later, in a call of its own.
    parameters.lockDevice = FALSE;
    parameters.lock_timeout = 0;
    parameters.device = name.data();
    Create_LinkResp reply{};
    outcome = m_rpc.Call(create_link, xdr_Create_LinkParms, &parameters, xdr_Create_LinkResp, &reply,
                         kSmallResult, deadline);
    // The caller must look at `outcome` first, as this value says nothing about a call that failed
    // in transport.
    if (outcome != RpcClient::Outcome::Done) return VXI11_ERR_NONE;
    if (reply.error != VXI11_ERR_NONE) return reply.error;
    // Set only when the device accepts, so after a refused first spelling m_device holds the name
    // that worked.
    m_link = reply.lid;
    m_device = device;
    // A device that names no limit takes what one record carries.
    m_maxRecvSize = reply.maxRecvSize > 0 ? reply.maxRecvSize : 1024;
    return VXI11_ERR_NONE;
}

// 2000 gives 1900 (a fifth would be 400, capped at 100), 200 gives 160, and 4 stays 4, as its
// fifth rounds down to zero. An infinite time-out goes to the device unchanged, though the host
// still stops at ReplyWait's bound.
ViUInt32 Vxi11Link::DeviceWait(ViUInt32 timeout)
{
    if (timeout == VI_TMO_INFINITE) return timeout;
    return timeout - std::min<ViUInt32>(timeout / 5, 100);
}

Vxi11Link::~Vxi11Link()
{
    if (!IsLost()) {
        Device_Link id = m_link;
        Device_Error reply{};
        // Must come before the close, while the connection still carries calls. StepDeadline(0)
        // gives the reply 20 ms, so a silent device hardly delays the destructor, and the status
        // is dropped because nothing is left to act on it.
        Call(destroy_link, xdr_Device_Link, &id, xdr_Device_Error, &reply, StepDeadline(0));
    }
    // Closed whether or not the link stood, since the link owns the socket from its construction.
    close(m_socket);
}

bool Vxi11Link::IsLost() const
{
    // The flag goes first, so the socket is not looked at once a call has failed. Nothing clears
    // the flag after the open: a link marked lost stays so and has to be replaced.
    return m_lost || m_rpc.StrayInput();
}

// `error` counts only when the outcome is Done; otherwise the reply may not have been decoded, and
// the value is ignored.
ViStatus Vxi11Link::Outcome(RpcClient::Outcome outcome, int error)
{
    switch (outcome) {
        case RpcClient::Outcome::Done:
            break;
        case RpcClient::Outcome::TimedOut:
            // The reply may still come, and would be taken for the next call's.
            m_lost = true;
            return VI_ERROR_TMO;
        case RpcClient::Outcome::Broken:
            // Read whole and dropped: the stream is still in step.
            return VI_ERROR_IO;
        case RpcClient::Outcome::Lost:
        case RpcClient::Outcome::Refused:
            m_lost = true;
            return VI_ERROR_CONN_LOST;
    }
    const ViStatus status = FromDeviceError(error);
    // The connection still works, but the device no longer knows the link identifier, so later
    // calls would fail alike until a new link is made.
    if (status == VI_ERROR_CONN_LOST) m_lost = true;
    return status;
}

// For replies that have an `error` field and fit in kSmallResult. Read goes to m_rpc itself,
// because the size of its reply depends on the bytes asked for.
template <typename Arguments, typename Result>
ViStatus Vxi11Link::Call(std::uint32_t procedure, bool_t (*encode)(XDR*, Arguments*), Arguments* arguments,
                         bool_t (*decode)(XDR*, Result*), Result* result, Clock::time_point deadline)
{
    const RpcClient::Outcome outcome =
        m_rpc.Call(procedure, encode, arguments, decode, result, kSmallResult, deadline);
    return Outcome(outcome, result->error);
}

ViStatus Vxi11Link::Write(const unsigned char* buffer, ViUInt32 count, bool end, ViUInt32 timeout,
                          ViUInt32& written)
{
    written = 0;
    // One deadline for the whole write, not one for each part.
    const Clock::time_point deadline = StepDeadline(timeout);
    // The body runs at least once, so a count of zero still sends one empty device_write, with END
    // if asked.
    do {
        // However little the device takes at a time, the write ends at its time-out.
        if (written > 0 && Clock::now() >= deadline) return VI_ERROR_TMO;
        // With a count of 2500 and a device limit of 1024 the parts are 1024, 1024 and 452, and
        // only the third can carry END. If the device takes just 1000 of the first, the next part
        // starts at byte 1000.
        const ViUInt32 part = std::min<ViUInt32>(count - written, m_maxRecvSize);
        const bool last = written + part == count;
        // Worked out anew for each part, so the device is never told to wait longer than what
        // remains: 500 ms into a write of 2000, about 1500 are left and DeviceWait makes that
        // 1400.
        const auto left =
            static_cast<ViUInt32>(timeout == VI_TMO_INFINITE ? timeout : MillisecondsLeft(deadline));
        Device_WriteParms parameters{};
        parameters.lid = m_link;
        parameters.io_timeout = DeviceWait(left);
        parameters.lock_timeout = DeviceWait(left);
        parameters.flags = kWaitLock | (last && end ? VXI11_FLAG_END : 0);
        parameters.data.data_len = part;
        parameters.data.data_val = const_cast<char*>(reinterpret_cast<const char*>(buffer + written));
        Device_WriteResp reply{};
        const ViStatus status =
            Call(device_write, xdr_Device_WriteParms, &parameters, xdr_Device_WriteResp, &reply, deadline);
        // `written` keeps what the earlier parts delivered.
        if (status < 0) return status;
        // A reply that claims more than was sent must not push `written` past the count, or the
        // unsigned subtraction above would wrap.
        written += std::min(reply.size, part);
        if (reply.size == 0 && part > 0)
            return VI_ERROR_IO;  // a device that takes nothing would hold us for ever
    } while (written < count);
    return VI_SUCCESS;
}

ViStatus Vxi11Link::Read(unsigned char* buffer, ViUInt32 count, int termChar, ViUInt32 timeout,
                         ViUInt32& read)
{
    read = 0;
    // The deadline covers all the replies that make up this read.
    const Clock::time_point deadline = StepDeadline(timeout);
    while (true) {
        const auto left =
            static_cast<ViUInt32>(timeout == VI_TMO_INFINITE ? timeout : MillisecondsLeft(deadline));
        Device_ReadParms parameters{};
        parameters.lid = m_link;
        // Each pass asks only for what still fits, the same figure that the reply's room is set to
        // below.
        parameters.requestSize = count - read;
        parameters.io_timeout = DeviceWait(left);
        parameters.lock_timeout = DeviceWait(left);
        // A negative termChar means none: the flag stays off and the device is not to look at the
        // zero in the field.
        parameters.flags = kWaitLock | (termChar >= 0 ? VXI11_FLAG_TERMCHRSET : 0);
        parameters.termChar = termChar >= 0 ? termChar : 0;
        ReadReply reply{reinterpret_cast<char*>(buffer) + read, count - read, 0, 0, 0};
        // Room for the data asked for, padded, beside the error and the reason.
        const std::size_t maxResult = 12 + std::size_t{reply.room} + 3;
        // The arguments to Outcome may be evaluated in either order, yet a failed call is still
        // judged rightly only by its outcome; on success the error must come from the decoded
        // reply.
        const ViStatus status = Outcome(m_rpc.Call(device_read, xdr_Device_ReadParms, &parameters,
                                                   DecodeReadReply, &reply, maxResult, deadline),
                                        reply.error);
        if (status < 0) return status;
        read += reply.length;
        // The order decides when several reasons are set: END with the termination character gives
        // VI_SUCCESS, not VI_SUCCESS_TERM_CHAR. A full buffer also ends the read when the device
        // gives no reason at all, and so does a count of zero.
        if (reply.reason & VXI11_REASON_END) return VI_SUCCESS;
        if (reply.reason & VXI11_REASON_CHR) return VI_SUCCESS_TERM_CHAR;
        if ((reply.reason & VXI11_REASON_REQCNT) || read == count) return VI_SUCCESS_MAX_CNT;
        // However little each reply carries, the read ends at its time-out.
        if (Clock::now() >= deadline) return VI_ERROR_TMO;
    }
}

ViStatus Vxi11Link::ReadStatusByte(ViUInt16& status, ViUInt32 timeout)
{
    Device_GenericParms parameters{m_link, kWaitLock, DeviceWait(timeout), DeviceWait(timeout)};
    Device_ReadStbResp reply{};
    const ViStatus result = Call(device_readstb, xdr_Device_GenericParms, &parameters, xdr_Device_ReadStbResp,
                                 &reply, StepDeadline(timeout));
    // The caller's variable is written only on success, with the low eight bits: a reply of 0x140
    // gives 0x40.
    if (result >= 0) status = static_cast<ViUInt16>(reply.stb & 0xFF);
    return result;
}

ViStatus Vxi11Link::Do(Operation operation, ViUInt32 timeout)
{
    Device_GenericParms parameters{m_link, kWaitLock, DeviceWait(timeout), DeviceWait(timeout)};
    Device_Error reply{};
    // Starts as the trigger, so that the procedure has a value whichever way the switch goes.
    std::uint32_t procedure = device_trigger;
    switch (operation) {
        case Operation::Trigger:
            break;
        case Operation::Clear:
            procedure = device_clear;
            break;
        case Operation::Remote:
            procedure = device_remote;
            break;
        case Operation::Local:
            procedure = device_local;
            break;
    }
    return Call(procedure, xdr_Device_GenericParms, &parameters, xdr_Device_Error, &reply,
                StepDeadline(timeout));
}

ViStatus Vxi11Link::Lock(ViUInt32 timeout)
{
    // With the wait flag the device holds the call until the lock is free or its wait runs out: a
    // time-out of 2000 ms lets it wait 1900, which leaves its answer 100 ms to arrive.
    Device_LockParms parameters{m_link, kWaitLock, DeviceWait(timeout)};
    Device_Error reply{};
    return Call(device_lock, xdr_Device_LockParms, &parameters, xdr_Device_Error, &reply,
                StepDeadline(timeout));
}

ViStatus Vxi11Link::Unlock()
{
    Device_Link id = m_link;
    Device_Error reply{};
    // The reply gets 20 ms; without one by then the status is VI_ERROR_TMO and the link counts as
    // lost.
    return Call(device_unlock, xdr_Device_Link, &id, xdr_Device_Error, &reply, StepDeadline(0));
}

ViStatus Vxi11Link::EnableServiceRequests(std::uint32_t token, ViUInt32 timeout)
{
    // The channel is a connection back to this host, at the address the device sees it by.
    sockaddr_in local{};
    socklen_t length = sizeof local;
    // The request below carries the host's address in 32 bits, so only an IPv4 connection can be
    // described.
    if (getsockname(m_socket, reinterpret_cast<sockaddr*>(&local), &length) != 0 ||
        local.sin_family != AF_INET)
        return VI_ERROR_NSUP_OPER;
    const unsigned port = InterruptChannel::Instance().Port();
    if (port == 0) return VI_ERROR_SYSTEM_ERROR;
    // The address is turned to host order because XDR puts integers into network order itself; the
    // port is in host order already.
    Device_RemoteFunc channel{ntohl(local.sin_addr.s_addr), port, DEVICE_INTR, DEVICE_INTR_VERSION,
                              DEVICE_TCP};
    Device_Error reply{};
    // Goes to m_rpc directly, to see the device's raw code: through Call, a channel that already
    // exists would come back as VI_ERROR_IO.
    const RpcClient::Outcome outcome =
        m_rpc.Call(create_intr_chan, xdr_Device_RemoteFunc, &channel, xdr_Device_Error, &reply, kSmallResult,
                   StepDeadline(timeout));
    // One channel serves every link of the connection; another link's may be there already.
    if (outcome == RpcClient::Outcome::Done && reply.error == VXI11_ERR_CHANNEL_ESTABLISHED)
        reply.error = VXI11_ERR_NONE;
    // The channel has to stand before the device is told to report on it, so a failure ends here.
    if (const ViStatus status = Outcome(outcome, reply.error); status < 0) return status;
    Device_EnableSrqParms parameters{};
    parameters.lid = m_link;
    parameters.enable = TRUE;
    // The handle is the token's own bytes as they lie in memory. The device sends them back with
    // each service request, which is how a request finds its sink. The pointer is to the
    // parameter, which outlives the call.
    parameters.handle.handle_len = sizeof token;
    parameters.handle.handle_val = reinterpret_cast<char*>(&token);
    reply = {};
    return Call(device_enable_srq, xdr_Device_EnableSrqParms, &parameters, xdr_Device_Error, &reply,
                StepDeadline(timeout));
}

}  // namespace simvisa
