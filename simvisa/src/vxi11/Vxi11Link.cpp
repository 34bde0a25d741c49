#include "vxi11/Vxi11Link.h"

#include <netinet/in.h>
#include <rpc/pmap_prot.h>
#include <rpc/rpc.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>

#include "net/Connect.h"
#include "vxi11.h"
#include "vxi11/InterruptChannel.h"

namespace simvisa {

namespace {

using Clock = Vxi11Link::Clock;

constexpr const char* kPortmapperPort = "111";
// The VXI-11 flag that makes a call wait up to its lock_timeout for another link's lock: every
// VISA I/O waits so, within its time-out.
constexpr int kWaitLock = VXI11_FLAG_WAITLOCK;

timeval Wait(long long milliseconds)
{
    return {static_cast<time_t>(milliseconds / 1000), static_cast<suseconds_t>(milliseconds % 1000 * 1000)};
}

long long ReplyWait(ViUInt32 timeout)
{
    if (timeout == VI_TMO_INFINITE) return 1'000'000'000LL;
    return std::max<long long>(timeout, Vxi11Link::kShortestReplyWait.count());
}

// An RPC client on a connected socket; the socket stays the caller's to close.
CLIENT* ClientOn(int fd, unsigned long program, unsigned long version)
{
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0) return nullptr;
    netbuf address{length, length, &peer};
    return clnt_vc_create(fd, &address, program, version, 0, 0);
}

// The deadline of one step of an open (a connection, a reply), which has `timeout`.
Clock::time_point StepDeadline(ViUInt32 timeout)
{
    return Clock::now() + std::chrono::milliseconds(ReplyWait(timeout));
}

// The port of the host's VXI-11 core channel as its portmapper has it.
ViStatus CorePort(const std::string& host, ViUInt32 timeout, std::string& port, std::string& failure)
{
    const Connection made = ConnectWithin(host, kPortmapperPort, StepDeadline(timeout));
    if (made.socket < 0) {
        failure = made.failure == Connection::Failure::Refused
                      ? host + ": no portmapper answers (port 111 refuses the connection)"
                      : made.Reason(host, kPortmapperPort, ReplyWait(timeout));
        return made.Status();
    }
    CLIENT* client = ClientOn(made.socket, PMAPPROG, PMAPVERS);
    if (!client) {
        close(made.socket);
        failure = host + ": no RPC client for its portmapper";
        return VI_ERROR_SYSTEM_ERROR;
    }
    pmap parameters{DEVICE_CORE, DEVICE_CORE_VERSION, IPPROTO_TCP, 0};
    unsigned long found = 0;
    const int rpc = clnt_call(client, PMAPPROC_GETPORT, reinterpret_cast<xdrproc_t>(xdr_pmap),
                              reinterpret_cast<char*>(&parameters), reinterpret_cast<xdrproc_t>(xdr_u_long),
                              reinterpret_cast<char*>(&found), Wait(ReplyWait(timeout)));
    clnt_destroy(client);
    close(made.socket);
    if (rpc == RPC_TIMEDOUT) {
        failure =
            host + ": its portmapper gives no answer within " + std::to_string(ReplyWait(timeout)) + " ms";
        return VI_ERROR_TMO;
    }
    if (rpc != RPC_SUCCESS) {
        failure = host + ": its portmapper does not answer as one (" +
                  clnt_sperrno(static_cast<clnt_stat>(rpc)) + ")";
        return VI_ERROR_RSRC_NFOUND;
    }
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

bool RefusesName(int error)
{
    return error == VXI11_ERR_NOT_ACCESSIBLE || error == VXI11_ERR_INVALID_ADDRESS;
}

std::string LowerCase(std::string text)
{
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The VISA status for a device's error code, as VISA libraries report them.
ViStatus FromDeviceError(int error)
{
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

}  // namespace

ViStatus Vxi11Link::Open(const Address& address, ViUInt32 timeout, std::unique_ptr<Vxi11Device>& link,
                         std::string& failure)
{
    link.reset();
    failure.clear();
    std::string port = address.port;
    if (port.empty()) {
        if (const ViStatus found = CorePort(address.host, timeout, port, failure); found < 0) return found;
    }
    const std::string where = address.host + " port " + port + ": ";
    const Connection core = ConnectWithin(address.host, port, StepDeadline(timeout));
    if (core.socket < 0) {
        failure = core.Reason(address.host, port, ReplyWait(timeout));
        return core.Status();
    }
    std::unique_ptr<Vxi11Link> made(new Vxi11Link);
    made->m_socket = core.socket;
    made->m_lost = true;  // no link to destroy until create_link makes one
    made->m_client = ClientOn(made->m_socket, DEVICE_CORE, DEVICE_CORE_VERSION);
    if (!made->m_client) {
        failure = where + "no RPC client on the connection";
        return VI_ERROR_SYSTEM_ERROR;
    }
    int rpc = RPC_SUCCESS;
    int error = made->CreateLink(address.device, timeout, rpc);
    std::string refused = "the device name \"" + address.device + "\" is refused";
    if (const std::string lower = LowerCase(address.device);
        rpc == RPC_SUCCESS && RefusesName(error) && lower != address.device) {
        error = made->CreateLink(lower, timeout, rpc);
        refused = "the device names \"" + address.device + "\" and \"" + lower + "\" are refused";
    }
    if (rpc == RPC_TIMEDOUT) {
        failure = where + "create_link gets no answer within " + std::to_string(ReplyWait(timeout)) + " ms";
        return VI_ERROR_TMO;
    }
    if (rpc != RPC_SUCCESS) {
        failure = where + "create_link fails (" + clnt_sperrno(static_cast<clnt_stat>(rpc)) + ")";
        return VI_ERROR_RSRC_NFOUND;
    }
    if (error != VXI11_ERR_NONE) {
        const std::string code = "VXI-11 error " + std::to_string(error) + ": " + DeviceErrorName(error);
        if (error == VXI11_ERR_OUT_OF_RESOURCES) {
            failure = where + "no link to spare for \"" + address.device + "\" (" + code + ")";
            return VI_ERROR_RSRC_BUSY;
        }
        failure = where + refused + " (" + code + ")";
        const ViStatus status = FromDeviceError(error);
        return status == VI_ERROR_CONN_LOST || status == VI_ERROR_IO ? VI_ERROR_RSRC_NFOUND : status;
    }
    made->m_lost = false;
    link = std::move(made);
    return VI_SUCCESS;
}

int Vxi11Link::CreateLink(const std::string& device, ViUInt32 timeout, int& rpc)
{
    std::string name = device;
    Create_LinkParms parameters{};
    parameters.clientId = static_cast<int>(getpid());
    parameters.lockDevice = FALSE;
    parameters.lock_timeout = 0;
    parameters.device = name.data();
    Create_LinkResp reply{};
    WaitAtMost(timeout);
    rpc = create_link_1(&parameters, &reply, m_client);
    if (rpc != RPC_SUCCESS) return VXI11_ERR_NONE;
    if (reply.error != VXI11_ERR_NONE) return reply.error;
    m_link = reply.lid;
    m_device = device;
    // A device that names no limit takes what one record carries.
    m_maxRecvSize = reply.maxRecvSize > 0 ? reply.maxRecvSize : 1024;
    return VXI11_ERR_NONE;
}

ViUInt32 Vxi11Link::DeviceWait(ViUInt32 timeout)
{
    if (timeout == VI_TMO_INFINITE) return timeout;
    return timeout - std::min<ViUInt32>(timeout / 5, 100);
}

Vxi11Link::~Vxi11Link()
{
    if (m_client) {
        if (!m_lost) {
            Device_Link id = m_link;
            Device_Error reply{};
            WaitAtMost(0);
            destroy_link_1(&id, &reply, m_client);
        }
        clnt_destroy(m_client);
    }
    if (m_socket >= 0) close(m_socket);
}

void Vxi11Link::WaitAtMost(ViUInt32 timeout)
{
    timeval wait = Wait(ReplyWait(timeout));
    clnt_control(m_client, CLSET_TIMEOUT, reinterpret_cast<char*>(&wait));
}

ViStatus Vxi11Link::Outcome(int rpcStatus, int error)
{
    if (rpcStatus == RPC_TIMEDOUT) {
        // The reply may still come, and would be taken for the next call's.
        m_lost = true;
        return VI_ERROR_TMO;
    }
    if (rpcStatus != RPC_SUCCESS) {
        m_lost = true;
        return VI_ERROR_CONN_LOST;
    }
    const ViStatus status = FromDeviceError(error);
    if (status == VI_ERROR_CONN_LOST) m_lost = true;
    return status;
}

ViStatus Vxi11Link::Write(const unsigned char* buffer, ViUInt32 count, bool end, ViUInt32 timeout,
                          ViUInt32& written)
{
    written = 0;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout);
    do {
        const ViUInt32 part = std::min<ViUInt32>(count - written, m_maxRecvSize);
        const bool last = written + part == count;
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
        WaitAtMost(left);
        const int rpc = device_write_1(&parameters, &reply, m_client);
        const ViStatus status = Outcome(rpc, reply.error);
        written += std::min(reply.size, part);
        if (status < 0) return status;
        if (reply.size == 0 && part > 0)
            return VI_ERROR_IO;  // a device that takes nothing would hold us for ever
    } while (written < count);
    return VI_SUCCESS;
}

ViStatus Vxi11Link::Read(unsigned char* buffer, ViUInt32 count, int termChar, ViUInt32 timeout,
                         ViUInt32& read)
{
    read = 0;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout);
    while (true) {
        const auto left =
            static_cast<ViUInt32>(timeout == VI_TMO_INFINITE ? timeout : MillisecondsLeft(deadline));
        Device_ReadParms parameters{};
        parameters.lid = m_link;
        parameters.requestSize = count - read;
        parameters.io_timeout = DeviceWait(left);
        parameters.lock_timeout = DeviceWait(left);
        parameters.flags = kWaitLock | (termChar >= 0 ? VXI11_FLAG_TERMCHRSET : 0);
        parameters.termChar = termChar >= 0 ? termChar : 0;
        Device_ReadResp reply{};
        WaitAtMost(left);
        const int rpc = device_read_1(&parameters, &reply, m_client);
        const ViStatus status = Outcome(rpc, reply.error);
        // Never more than was asked for, whatever the device sends.
        const ViUInt32 got = std::min<ViUInt32>(rpc == RPC_SUCCESS ? reply.data.data_len : 0, count - read);
        if (got > 0) std::memcpy(buffer + read, reply.data.data_val, got);
        read += got;
        if (rpc == RPC_SUCCESS)
            xdr_free(reinterpret_cast<xdrproc_t>(xdr_Device_ReadResp), reinterpret_cast<char*>(&reply));
        if (status < 0) return status;
        if (reply.reason & VXI11_REASON_END) return VI_SUCCESS;
        if (reply.reason & VXI11_REASON_CHR) return VI_SUCCESS_TERM_CHAR;
        if ((reply.reason & VXI11_REASON_REQCNT) || read == count) return VI_SUCCESS_MAX_CNT;
        if (got == 0 && MillisecondsLeft(deadline) == 0) return VI_ERROR_TMO;
    }
}

ViStatus Vxi11Link::ReadStatusByte(ViUInt16& status, ViUInt32 timeout)
{
    Device_GenericParms parameters{m_link, kWaitLock, DeviceWait(timeout), DeviceWait(timeout)};
    Device_ReadStbResp reply{};
    WaitAtMost(timeout);
    const int rpc = device_readstb_1(&parameters, &reply, m_client);
    const ViStatus result = Outcome(rpc, reply.error);
    if (result >= 0) status = static_cast<ViUInt16>(reply.stb & 0xFF);
    return result;
}

ViStatus Vxi11Link::Do(Operation operation, ViUInt32 timeout)
{
    Device_GenericParms parameters{m_link, kWaitLock, DeviceWait(timeout), DeviceWait(timeout)};
    Device_Error reply{};
    WaitAtMost(timeout);
    int rpc = RPC_SUCCESS;
    switch (operation) {
        case Operation::Trigger:
            rpc = device_trigger_1(&parameters, &reply, m_client);
            break;
        case Operation::Clear:
            rpc = device_clear_1(&parameters, &reply, m_client);
            break;
        case Operation::Remote:
            rpc = device_remote_1(&parameters, &reply, m_client);
            break;
        case Operation::Local:
            rpc = device_local_1(&parameters, &reply, m_client);
            break;
    }
    return Outcome(rpc, reply.error);
}

ViStatus Vxi11Link::Lock(ViUInt32 timeout)
{
    Device_LockParms parameters{m_link, kWaitLock, DeviceWait(timeout)};
    Device_Error reply{};
    WaitAtMost(timeout);
    const int rpc = device_lock_1(&parameters, &reply, m_client);
    return Outcome(rpc, reply.error);
}

ViStatus Vxi11Link::Unlock()
{
    Device_Link id = m_link;
    Device_Error reply{};
    WaitAtMost(0);
    const int rpc = device_unlock_1(&id, &reply, m_client);
    return Outcome(rpc, reply.error);
}

ViStatus Vxi11Link::EnableServiceRequests(std::uint32_t token, ViUInt32 timeout)
{
    // The channel is a connection back to this host, at the address the device sees it by.
    sockaddr_in local{};
    socklen_t length = sizeof local;
    if (getsockname(m_socket, reinterpret_cast<sockaddr*>(&local), &length) != 0 ||
        local.sin_family != AF_INET)
        return VI_ERROR_NSUP_OPER;
    const unsigned port = InterruptChannel::Instance().Port();
    if (port == 0) return VI_ERROR_SYSTEM_ERROR;
    Device_RemoteFunc channel{ntohl(local.sin_addr.s_addr), port, DEVICE_INTR, DEVICE_INTR_VERSION,
                              DEVICE_TCP};
    Device_Error reply{};
    WaitAtMost(timeout);
    int rpc = create_intr_chan_1(&channel, &reply, m_client);
    // One channel serves every link of the connection; another link's may be there already.
    if (rpc == RPC_SUCCESS && reply.error == VXI11_ERR_CHANNEL_ESTABLISHED) reply.error = VXI11_ERR_NONE;
    if (const ViStatus status = Outcome(rpc, reply.error); status < 0) return status;
    Device_EnableSrqParms parameters{};
    parameters.lid = m_link;
    parameters.enable = TRUE;
    parameters.handle.handle_len = sizeof token;
    parameters.handle.handle_val = reinterpret_cast<char*>(&token);
    reply = {};
    WaitAtMost(timeout);
    rpc = device_enable_srq_1(&parameters, &reply, m_client);
    return Outcome(rpc, reply.error);
}

}  // namespace simvisa
