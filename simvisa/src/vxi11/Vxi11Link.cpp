#include "vxi11/Vxi11Link.h"

#include <netinet/in.h>
#include <rpc/pmap_prot.h>
#include <rpc/rpc.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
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

// The port of the host's VXI-11 core channel as its portmapper has it; empty when none answers
// or none is registered.
std::string CorePort(const std::string& host, Clock::time_point deadline)
{
    const int fd = ConnectWithin(host, kPortmapperPort, deadline);
    if (fd < 0) return {};
    std::string found;
    if (CLIENT* client = ClientOn(fd, PMAPPROG, PMAPVERS)) {
        pmap parameters{DEVICE_CORE, DEVICE_CORE_VERSION, IPPROTO_TCP, 0};
        unsigned long port = 0;
        if (clnt_call(client, PMAPPROC_GETPORT, reinterpret_cast<xdrproc_t>(xdr_pmap),
                      reinterpret_cast<char*>(&parameters), reinterpret_cast<xdrproc_t>(xdr_u_long),
                      reinterpret_cast<char*>(&port), Wait(MillisecondsLeft(deadline))) == RPC_SUCCESS &&
            port > 0 && port <= 65535) {
            found = std::to_string(port);
        }
        clnt_destroy(client);
    }
    close(fd);
    return found;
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

ViStatus Vxi11Link::Open(const Address& address, Clock::time_point deadline,
                         std::unique_ptr<Vxi11Device>& link)
{
    link.reset();
    const std::string port = address.port.empty() ? CorePort(address.host, deadline) : address.port;
    if (port.empty()) return VI_ERROR_RSRC_NFOUND;
    std::unique_ptr<Vxi11Link> made(new Vxi11Link);
    made->m_socket = ConnectWithin(address.host, port, deadline);
    if (made->m_socket < 0) return VI_ERROR_RSRC_NFOUND;
    made->m_client = ClientOn(made->m_socket, DEVICE_CORE, DEVICE_CORE_VERSION);
    if (!made->m_client) return VI_ERROR_RSRC_NFOUND;
    std::string device = address.device;
    Create_LinkParms parameters{};
    parameters.clientId = static_cast<int>(getpid());
    parameters.lockDevice = FALSE;
    parameters.lock_timeout = 0;
    parameters.device = device.data();
    Create_LinkResp reply{};
    made->WaitAtMost(static_cast<ViUInt32>(MillisecondsLeft(deadline)));
    const int rpc = create_link_1(&parameters, &reply, made->m_client);
    if (rpc != RPC_SUCCESS) return VI_ERROR_RSRC_NFOUND;
    if (reply.error != VXI11_ERR_NONE) {
        const ViStatus status = FromDeviceError(reply.error);
        made->m_lost = true;  // no link to destroy
        return status == VI_ERROR_CONN_LOST || status == VI_ERROR_IO ? VI_ERROR_RSRC_NFOUND : status;
    }
    made->m_link = reply.lid;
    // A device that names no limit takes what one record carries.
    made->m_maxRecvSize = reply.maxRecvSize > 0 ? reply.maxRecvSize : 1024;
    link = std::move(made);
    return VI_SUCCESS;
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
