#include "vxi11/InterruptChannel.h"

#include <netinet/in.h>
#include <poll.h>
#include <rpc/rpc.h>
#include <rpc/rpc_com.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

#include "vxi11.h"

namespace simvisa {

namespace {

// xdr_void as the XDR routine type, through the generic function type, since it takes no XDR.
xdrproc_t XdrVoid()
{
    return reinterpret_cast<xdrproc_t>(reinterpret_cast<void (*)()>(xdr_void));
}

// The most devices' connections served at once: each costs a descriptor and libtirpc's buffers.
constexpr long kMaxConnections = 64;

// The longest call record taken: a device_intr_srq with its 40-byte handle, and its header with
// the largest credentials. A longer record ends its connection.
constexpr int kMaxRecord = 1024;

// A device_intr_srq's handle, no longer than device_enable_srq allows: a length on the wire
// never decides what is allocated.
bool_t DecodeServiceRequest(XDR* xdr, Device_SrqParms* parameters)
{
    return xdr_bytes(xdr, &parameters->handle.handle_val, &parameters->handle.handle_len,
                     VXI11_MAX_SRQ_HANDLE);
}

void Dispatch(svc_req* request, SVCXPRT* transport)
{
    if (request->rq_proc == NULLPROC) {
        svc_sendreply(transport, XdrVoid(), nullptr);
        return;
    }
    if (request->rq_proc != device_intr_srq) {
        svcerr_noproc(transport);
        return;
    }
    Device_SrqParms parameters{};
    if (!svc_getargs(transport, reinterpret_cast<xdrproc_t>(DecodeServiceRequest),
                     reinterpret_cast<char*>(&parameters))) {
        svcerr_decode(transport);
        return;
    }
    std::uint32_t token = 0;
    const bool ours = parameters.handle.handle_len == sizeof token;
    if (ours) std::memcpy(&token, parameters.handle.handle_val, sizeof token);
    svc_freeargs(transport, reinterpret_cast<xdrproc_t>(DecodeServiceRequest),
                 reinterpret_cast<char*>(&parameters));
    // Answered first: the device need not wait for what the handlers do.
    svc_sendreply(transport, XdrVoid(), nullptr);
    if (ours) InterruptChannel::Instance().Requested(token);
}

}  // namespace

InterruptChannel& InterruptChannel::Instance()
{
    // Never destroyed: its thread serves for the life of the process.
    static InterruptChannel* instance = new InterruptChannel;
    return *instance;
}

unsigned InterruptChannel::Port()
{
    std::lock_guard lock(m_mutex);
    if (m_started) return m_port;
    m_started = true;
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    socklen_t length = sizeof address;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        listen(fd, SOMAXCONN) != 0 || getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (fd >= 0) close(fd);
        return 0;
    }
    // Connections read without blocking, each record no longer than kMaxRecord.
    int maxRecord = kMaxRecord;
    rpc_control(RPC_SVC_CONNMAXREC_SET, &maxRecord);
    SVCXPRT* transport = svc_vc_create(fd, 0, 0);
    // No netconfig: the channel is told to the device, never registered with the portmapper.
    if (!transport || !svc_reg(transport, DEVICE_INTR, DEVICE_INTR_VERSION, Dispatch, nullptr)) {
        if (transport) svc_destroy(transport);
        close(fd);
        return 0;
    }
    m_listener = fd;
    m_port = ntohs(address.sin_port);
    std::thread([this] { Serve(); }).detach();
    return m_port;
}

// Only this thread runs libtirpc's server side, so its table of descriptors is this thread's.
// The table is polled through a copy, as libtirpc's own svc_run does: a connection that
// svc_getreq_poll accepts or closes grows or shrinks the table, which may move it.
void InterruptChannel::Serve()
{
    std::vector<pollfd> entries;
    while (true) {
        entries.assign(svc_pollfd, svc_pollfd + svc_max_pollfd);
        int ready = poll(entries.data(), static_cast<nfds_t>(entries.size()), -1);
        if (ready < 0 && errno != EINTR) return;
        if (ready <= 0) continue;
        const auto connections = std::count_if(entries.begin(), entries.end(), [this](const pollfd& entry) {
            return entry.fd >= 0 && entry.fd != m_listener;
        });
        // Over the limit, a new connection is hung up on at once, before libtirpc takes it.
        for (pollfd& entry : entries) {
            if (connections < kMaxConnections || entry.fd != m_listener || entry.revents == 0) continue;
            const int refused = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (refused >= 0) close(refused);
            entry.revents = 0;
            --ready;
        }
        if (ready > 0) svc_getreq_poll(entries.data(), ready);
    }
}

std::uint32_t InterruptChannel::Register(std::function<void()> sink)
{
    std::lock_guard lock(m_mutex);
    const std::uint32_t token = m_nextToken++;
    m_sinks.emplace(token, std::move(sink));
    return token;
}

void InterruptChannel::Unregister(std::uint32_t token)
{
    std::lock_guard lock(m_mutex);
    m_sinks.erase(token);
}

void InterruptChannel::Requested(std::uint32_t token)
{
    std::function<void()> sink;
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_sinks.find(token);
        if (found == m_sinks.end()) return;
        sink = found->second;
    }
    // Outside the lock: a handler may close its session, which unregisters.
    sink();
}

}  // namespace simvisa
