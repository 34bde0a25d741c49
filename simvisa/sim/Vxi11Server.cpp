/*
 * Serves the shared card over VXI-11: a core channel for links and data, an abort channel beside
 * it, and an interrupt channel back to a client that asks for one. Run accepts on both listening
 * channels and gives each connection a worker, which loops over NextCall and a dispatch routine;
 * Serve decodes the arguments, runs the handler and replies. Link state lives in m_links, which
 * knows a core connection by its socket number, as m_channels does. What is filed under a number
 * must therefore be gone before the socket closes and the number can come back.
 */
#include "Vxi11Server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netconfig.h>
#include <netinet/in.h>
#include <poll.h>
#include <rpc/pmap_clnt.h>
#include <rpc/rpcb_clnt.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <thread>

#include "RpcConnection.h"
#include "Vxi11Arguments.h"
#include "Workers.h"

namespace kvm4410 {

namespace {

// How long the interrupt channel waits to connect, and to send a service request.
constexpr int kConnectTimeoutMs = 2000;

// Decodes the call's arguments, lets the handler fill the result and sends it; what decoding
// allocated is given back. False when the connection is to end.
template <typename Arguments, typename Result, typename Handler>
bool Serve(RpcConnection& rpc, bool_t (*decode)(XDR*, Arguments*), bool_t (*encode)(XDR*, Result*),
           Handler handler)
{
    // Zeroed, so that when decoding fails half way, Free finds each pointer either null or
    // allocated.
    Arguments arguments{};
    if (!rpc.Decode(decode, &arguments)) {
        RpcConnection::Free(decode, &arguments);
        return rpc.Refuse(GARBAGE_ARGS);
    }
    // Not passed to Free: what a handler points the result at, such as the bytes of a read, keeps
    // its own owner.
    Result result{};
    handler(arguments, result);
    const bool sent = rpc.Reply(encode, &result);
    RpcConnection::Free(decode, &arguments);
    return sent;
}

// Answers a call that is not for this program and version, and the null procedure; nullopt
// for a call the program serves.
std::optional<bool> Screen(RpcConnection& rpc, rpcprog_t program)
{
    // The inner bool says whether the answer went out, so an engaged false ends the connection;
    // only nullopt lets the call through to the dispatch.
    if (rpc.Program() != program) return rpc.Refuse(PROG_UNAVAIL);
    if (rpc.Version() != 1) return rpc.Refuse(PROG_MISMATCH);
    if (rpc.Procedure() == NULLPROC) return rpc.ReplyVoid();
    return std::nullopt;
}

sockaddr_in Loopback(unsigned short port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// Lists the core channel's TCP port with the portmapper, for any of this machine's addresses, as
// pmap_set does; libtirpc's pmap_set leaks the socket address that it builds for the call, so the
// address here is ours and lives on the stack.
bool ListWithPortmapper(unsigned port)
{
    netconfig* tcp = getnetconfigent("tcp");
    if (!tcp) return false;
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_port = htons(static_cast<unsigned short>(port));
    any.sin_addr.s_addr = htonl(INADDR_ANY);
    netbuf address{sizeof any, sizeof any, &any};
    const bool listed = rpcb_set(DEVICE_CORE, DEVICE_CORE_VERSION, tcp, &address);
    freenetconfigent(tcp);
    return listed;
}

// Whether a VXI-11 server answers a null call on this port of the machine's loopback address.
bool ServesOn(unsigned port)
{
    sockaddr_in address = Loopback(static_cast<unsigned short>(port));
    int socket = RPC_ANYSOCK;
    // With a port given, the library connects straight to it without asking the portmapper.
    // RPC_ANYSOCK has it open a socket of its own, which clnt_destroy closes too.
    CLIENT* client = clnttcp_create(&address, DEVICE_CORE, DEVICE_CORE_VERSION, &socket, 0, 0);
    if (!client) return false;
    timeval wait{kConnectTimeoutMs / 1000, 0};
    const bool answers =
        clnt_call(client, NULLPROC, XdrVoid(), nullptr, XdrVoid(), nullptr, wait) == RPC_SUCCESS;
    clnt_destroy(client);
    return answers;
}

// The IPv4 address of the socket's peer (IPv4-mapped too); nullopt for any other kind.
std::optional<in_addr_t> PeerAddress(int socket)
{
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    if (getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &length) != 0) return std::nullopt;
    if (peer.ss_family == AF_INET) return ntohl(reinterpret_cast<const sockaddr_in*>(&peer)->sin_addr.s_addr);
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&peer);
    if (peer.ss_family != AF_INET6 || !IN6_IS_ADDR_V4MAPPED(&in6->sin6_addr)) return std::nullopt;
    in_addr_t address = 0;
    // A mapped address carries the IPv4 one in its last four bytes, 12 to 15, in network order.
    // Both branches return host order, the form in which create_intr_chan's address is decoded, so
    // the two compare directly.
    std::memcpy(&address, in6->sin6_addr.s6_addr + 12, sizeof address);
    return ntohl(address);
}

// A TCP connection to the address, within kConnectTimeoutMs; -1 if none.
int Connect(const sockaddr_in& address)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    pollfd entry{fd, POLLOUT, 0};
    int error = 0;
    socklen_t length = sizeof error;
    // A non-blocking connect normally reports EINPROGRESS. The socket then turns writable on
    // failure as well as on success, so SO_ERROR has to tell which it was. The last step makes the
    // socket blocking again, which the send timeout set on it later needs to have an effect.
    const bool connected = (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 ||
                            (errno == EINPROGRESS && poll(&entry, 1, kConnectTimeoutMs) == 1 &&
                             getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0)) &&
                           fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0;
    if (connected) return fd;
    close(fd);
    return -1;
}

}  // namespace

// A core channel connection: its socket names it (DeviceLinkTable.h).
struct Vxi11Server::Connection {
    int socket;
    std::optional<in_addr_t> peerAddress;
};

// One connection to a client's interrupt server. The mutex keeps senders apart, as service
// requests can come from several threads at once. It is held by shared_ptr: taking it out of
// m_channels while a send is under way leaves it to the sender, and the last holder's release
// closes it.
struct Vxi11Server::InterruptChannel {
    std::mutex mutex;
    CLIENT* client = nullptr;
    int socket = -1;
    InterruptChannel() = default;
    InterruptChannel(const InterruptChannel&) = delete;
    InterruptChannel& operator=(const InterruptChannel&) = delete;
    ~InterruptChannel()
    {
        // This closes the socket as well, because CreateInterruptChannel hands it to the client.
        // With no client there is nothing to do: that method has closed the socket itself or never
        // got one.
        if (client) clnt_destroy(client);
    }
};

Vxi11Server::Vxi11Server(SharedCard& card, const std::string& host, const std::string& port,
                         int primaryAddress, int secondaryAddress, std::chrono::milliseconds idleTimeout)
    : m_card(card),
      m_core(host, port),
      m_abort(host, "0"),
      m_idleTimeout(idleTimeout),
      m_links(card, primaryAddress, secondaryAddress)
{
    // The listener runs on whichever thread sent the message that made the card request service,
    // which may belong to another server of the same card.
    m_card.OnServiceRequest([this] { ServiceRequested(); });
}

Vxi11Server::~Vxi11Server()
{
    // The listener holds this, and the card outlives the server, so it is taken back before the
    // members go.
    m_card.OnServiceRequest(nullptr);
    sockaddr_in portmapper = Loopback(PMAPPORT);
    // Unless a server started since has taken the registration over; the server this one took it
    // from has it back while it serves.
    if (m_registered &&
        pmap_getport(&portmapper, DEVICE_CORE, DEVICE_CORE_VERSION, IPPROTO_TCP) == m_core.Port()) {
        // pmap_unset names a program and version but no port, so it would remove another server's
        // entry just as readily; hence the comparison of ports above. The displaced server is
        // listed again only if it answers a null call now, so that clients are not sent to a dead
        // port.
        pmap_unset(DEVICE_CORE, DEVICE_CORE_VERSION);
        if (m_displaced != 0 && ServesOn(m_displaced)) ListWithPortmapper(m_displaced);
    }
}

void Vxi11Server::Register()
{
    sockaddr_in portmapper = Loopback(PMAPPORT);
    // A portmapper lists itself, so 0 for its own program means that none answers, not that an
    // entry is absent. Returning here leaves m_registered false, and the destructor then leaves
    // the portmapper alone.
    if (pmap_getport(&portmapper, PMAPPROG, PMAPVERS, IPPROTO_TCP) == 0) {
        std::fprintf(
            stderr,
            "kvm4410-sim: no portmapper answers on this machine (rpcbind): VXI-11 clients that ask it "
            "cannot find this server, only those told its port, %u\n",
            m_core.Port());
        return;
    }
    if (const unsigned other = pmap_getport(&portmapper, DEVICE_CORE, DEVICE_CORE_VERSION, IPPROTO_TCP)) {
        std::fprintf(
            stderr,
            "kvm4410-sim: the portmapper listed another VXI-11 server on port %u; clients that ask it "
            "find this one from now on\n",
            other);
        // The portmapper does not take a second port for a program and version already listed, so
        // the old entry has to go first. Its port is kept for the destructor.
        pmap_unset(DEVICE_CORE, DEVICE_CORE_VERSION);
        m_displaced = other;
    }
    m_registered = ListWithPortmapper(m_core.Port());
    if (!m_registered)
        std::fprintf(stderr, "kvm4410-sim: the portmapper refused to register the VXI-11 server\n");
}

void Vxi11Server::Run(int stopDescriptor)
{
    {
        // The block sets the order of the end: leaving it waits for the workers, and only then are
        // the interrupt channels cleared, when no worker is left to add one.
        Workers coreWorkers;
        Workers abortWorkers;
        const auto refuse = [](int socket, const std::string& peer, const char* channel) {
            close(socket);
            std::fprintf(stderr, "kvm4410-sim: refused %s, already serving %zu VXI-11 %s connections\n",
                         peer.c_str(), kMaxConnections, channel);
        };
        // The abort channel accepts on a thread of its own, as the core channel's loop keeps the
        // calling thread until the stop.
        std::thread abortChannel([&] {
            m_abort.AcceptUntil(stopDescriptor, [&](int socket, const std::string& peer) {
                if (!m_openAbort.Add(socket)) return refuse(socket, peer, "abort");
                abortWorkers.Start([this, socket, peer] { ServeAbort(socket, peer); });
            });
        });
        m_core.AcceptUntil(stopDescriptor, [&](int socket, const std::string& peer) {
            if (!m_openCore.Add(socket)) return refuse(socket, peer, "core");
            coreWorkers.Start([this, socket] {
                ServeCore(socket);
                // Off the list before the close: a closed descriptor's number can be given to a
                // new connection at once, and Remove would then strike out that one.
                m_openCore.Remove(socket);
                close(socket);
            });
        });
        // Both accept loops are over after this, so no connection can be added behind
        // ShutdownAll's back and keep its worker waiting.
        abortChannel.join();
        // Calls waiting for a lock or an answer end now, and every wait for a call; the workers
        // are joined as they go.
        m_links.Stop();
        m_openCore.ShutdownAll();
        m_openAbort.ShutdownAll();
    }
    // Another server's clients may still make the card request service, so the map needs its mutex
    // even with the workers gone.
    const std::lock_guard lock(m_channelsMutex);
    m_channels.clear();
}

void Vxi11Server::ServeCore(int socket)
{
    const Connection connection{socket, PeerAddress(socket)};
    {
        RpcConnection rpc(socket, m_idleTimeout);
        // The loop ends when the stream does or when a reply cannot be sent. A refused call does
        // not end it, as long as the refusal goes out.
        while (rpc.NextCall() && DispatchCore(rpc, connection)) {
        }
        if (rpc.Ended() == RpcConnection::End::Idle) {
            sockaddr_storage peer{};
            socklen_t length = sizeof peer;
            getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &length);
            LogDropped(DescribeAddress(reinterpret_cast<const sockaddr*>(&peer)), m_idleTimeout);
        }
    }
    // Done while the socket is still open, since the caller closes it only after this returns.
    // Most of the time there may be no channel to destroy; the error for that is ignored.
    DestroyInterruptChannel(socket);
    m_links.DropConnection(socket);
}

void Vxi11Server::ServeAbort(int socket, const std::string& peer)
{
    {
        RpcConnection rpc(socket, m_idleTimeout);
        while (rpc.NextCall() && DispatchAbort(rpc)) {
        }
        if (rpc.Ended() == RpcConnection::End::Idle) LogDropped(peer, m_idleTimeout);
    }
    m_openAbort.Remove(socket);
    close(socket);
}

bool Vxi11Server::DispatchAbort(RpcConnection& rpc)
{
    if (const std::optional<bool> screened = Screen(rpc, DEVICE_ASYNC)) return *screened;
    if (rpc.Procedure() != device_abort) return rpc.Refuse(PROC_UNAVAIL);
    // An abort needs its own connection because the core connection's thread is busy in the very
    // call to be ended. Only the link identifies that call; no core socket is at hand to check it
    // against.
    return Serve(rpc, xdr_Device_Link, xdr_Device_Error, [&](const Device_Link& lid, Device_Error& out) {
        // A device_abort that decodes is enough to earn the place, whatever link it names.
        rpc.KeepPlace();
        out.error = m_links.Abort(lid);
    });
}

bool Vxi11Server::DispatchCore(RpcConnection& rpc, const Connection& connection)
{
    if (const std::optional<bool> screened = Screen(rpc, DEVICE_CORE)) return *screened;
    const int socket = connection.socket;
    // For the calls that take the generic parameters and return only an error. Their io_timeout is
    // not passed on.
    const auto generic = [&](auto operation) {
        return Serve(rpc, xdr_Device_GenericParms, xdr_Device_Error,
                     [&](const Device_GenericParms& in, Device_Error& out) {
                         out.error = operation(in.lid, in.flags, in.lock_timeout);
                     });
    };
    std::string data;  // what a read returns, until it is sent
    switch (rpc.Procedure()) {
        case create_link:
            return Serve(rpc, DecodeCreateLink, xdr_Create_LinkResp,
                         [&](const CreateLinkArguments& in, Create_LinkResp& out) {
                             // A client, not a probe: the connection keeps its place from now on.
                             rpc.KeepPlace();
                             // The fields below are filled in even if this fails, so a client has
                             // to look at the error first.
                             out.error =
                                 m_links.CreateLink(socket, std::string_view(in.device, in.deviceLength),
                                                    in.lockDevice != 0, in.lockTimeout, out.lid);
                             out.abortPort = m_abort.Port();
                             // The same limit that DecodeWrite enforces: a device_write with more
                             // data is refused as GARBAGE_ARGS and never reaches Write.
                             out.maxRecvSize = DeviceLinkTable::kMaxRecvSize;
                         });
        case device_write:
            return Serve(rpc, DecodeWrite, xdr_Device_WriteResp,
                         [&](const Device_WriteParms& in, Device_WriteResp& out) {
                             out.error = m_links.Write(socket, in.lid, in.flags, in.lock_timeout,
                                                       std::string_view(in.data.data_val, in.data.data_len),
                                                       out.size);
                         });
        case device_read:
            return Serve(rpc, xdr_Device_ReadParms, xdr_Device_ReadResp,
                         [&](const Device_ReadParms& in, Device_ReadResp& out) {
                             // The only call here whose io_timeout is handed on to the links.
                             out.error =
                                 m_links.Read(socket, in.lid, in.flags, in.lock_timeout, in.io_timeout,
                                              in.requestSize, in.termChar, out.reason, data);
                             // The result borrows the string's bytes. Serve encodes it after this
                             // handler has returned, which is why data is declared outside the
                             // switch and not in here.
                             out.data.data_len = static_cast<u_int>(data.size());
                             out.data.data_val = data.data();
                         });
        case device_readstb:
            return Serve(rpc, xdr_Device_GenericParms, xdr_Device_ReadStbResp,
                         [&](const Device_GenericParms& in, Device_ReadStbResp& out) {
                             out.error =
                                 m_links.ReadStatusByte(socket, in.lid, in.flags, in.lock_timeout, out.stb);
                         });
        case device_clear:
            return generic([&](int lid, int flags, unsigned lockTimeout) {
                return m_links.Clear(socket, lid, flags, lockTimeout);
            });
        case device_trigger:
        case device_remote:
        case device_local:
            // All three go to the same method, which is not told which of them was called.
            return generic([&](int lid, int flags, unsigned lockTimeout) {
                return m_links.Accept(socket, lid, flags, lockTimeout);
            });
        case device_lock:
            return Serve(rpc, xdr_Device_LockParms, xdr_Device_Error,
                         [&](const Device_LockParms& in, Device_Error& out) {
                             out.error = m_links.Lock(socket, in.lid, in.flags, in.lock_timeout);
                         });
        case device_unlock:
            return Serve(
                rpc, xdr_Device_Link, xdr_Device_Error,
                [&](const Device_Link& lid, Device_Error& out) { out.error = m_links.Unlock(socket, lid); });
        case device_enable_srq:
            return Serve(rpc, xdr_Device_EnableSrqParms, xdr_Device_Error,
                         [&](const Device_EnableSrqParms& in, Device_Error& out) {
                             // The handle is counted bytes of the client's choosing, not text. The
                             // view points into the decoded arguments, which Serve frees once the
                             // reply is sent.
                             out.error = m_links.EnableServiceRequest(
                                 socket, in.lid, in.enable != 0,
                                 std::string_view(in.handle.handle_val, in.handle.handle_len));
                         });
        case device_docmd:
            // The arguments are decoded though unused, so a malformed call is refused as garbage
            // and only a well-formed one is told that the operation is not supported.
            return Serve(rpc, DecodeDocmd, xdr_Device_DocmdResp,
                         [&](const Device_DocmdParms&, Device_DocmdResp& out) {
                             out.error = VXI11_ERR_NOT_SUPPORTED;
                         });
        case destroy_link:
            return Serve(rpc, xdr_Device_Link, xdr_Device_Error,
                         [&](const Device_Link& lid, Device_Error& out) {
                             // Ends the link, not the connection, which goes on taking calls.
                             out.error = m_links.DestroyLink(socket, lid);
                         });
        case create_intr_chan:
            return Serve(rpc, DecodeRemoteFunc, xdr_Device_Error,
                         [&](const RemoteFuncArguments& in, Device_Error& out) {
                             out.error = CreateInterruptChannel(connection, in.hostAddr, in.hostPort,
                                                                in.progNum, in.progVers, in.progFamily);
                         });
        case destroy_intr_chan: {
            // There are no arguments to decode, so this replies directly instead of through Serve.
            Device_Error out{DestroyInterruptChannel(socket)};
            return rpc.Reply(xdr_Device_Error, &out);
        }
        default:
            return rpc.Refuse(PROC_UNAVAIL);
    }
}

int Vxi11Server::CreateInterruptChannel(const Connection& connection, unsigned address, unsigned port,
                                        unsigned program, unsigned version, int family)
{
    if (family != DEVICE_TCP) return VXI11_ERR_NOT_SUPPORTED;
    // To the client's own host only: the server connects nowhere that a peer names.
    if (port == 0 || port > 65535 || !connection.peerAddress || *connection.peerAddress != address)
        return VXI11_ERR_PARAMETER;
    {
        // The mutex is let go before connecting, which may take two seconds while ServiceRequested
        // needs the map. No entry for this socket can appear meanwhile, since a connection's calls
        // run one after the other on its own thread.
        const std::lock_guard lock(m_channelsMutex);
        if (m_channels.contains(connection.socket)) return VXI11_ERR_CHANNEL_ESTABLISHED;
    }
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(static_cast<unsigned short>(port));
    target.sin_addr.s_addr = htonl(address);
    auto channel = std::make_shared<InterruptChannel>();
    channel->socket = Connect(target);
    if (channel->socket < 0) return VXI11_ERR_NO_CHANNEL;
    // A client whose interrupt server reads nothing must not hold the sender for ever.
    const timeval sendLimit{kConnectTimeoutMs / 1000, 0};
    setsockopt(channel->socket, SOL_SOCKET, SO_SNDTIMEO, &sendLimit, sizeof sendLimit);
    // Given a socket that is already connected, the library uses it as it is, so Connect's time
    // limit holds. The client's own program and version are called, not fixed ones.
    channel->client = clnttcp_create(&target, program, version, &channel->socket, 0, 0);
    if (!channel->client) {
        close(channel->socket);
        return VXI11_ERR_NO_CHANNEL;
    }
    // A client built on a socket it was given leaves that open when destroyed. This hands the
    // socket over, so from here on only clnt_destroy may close it.
    clnt_control(channel->client, CLSET_FD_CLOSE, nullptr);
    const std::lock_guard lock(m_channelsMutex);
    // Entered only when complete, so ServiceRequested never finds a channel without a client.
    m_channels[connection.socket] = std::move(channel);
    return VXI11_ERR_NONE;
}

int Vxi11Server::DestroyInterruptChannel(int connection)
{
    const std::lock_guard lock(m_channelsMutex);
    return m_channels.erase(connection) ? VXI11_ERR_NONE : VXI11_ERR_NO_CHANNEL;
}

void Vxi11Server::ServiceRequested()
{
    for (DeviceLinkTable::ServiceRequestTarget& target : m_links.ServiceRequestTargets()) {
        std::shared_ptr<InterruptChannel> channel;
        {
            const std::lock_guard lock(m_channelsMutex);
            const auto found = m_channels.find(target.connection);
            // A link may have service requests enabled while its connection has no interrupt
            // channel; the other targets still get theirs.
            if (found == m_channels.end()) continue;
            // A share of its own lets the map's mutex go before the send, which can block up to
            // the send limit, and keeps the channel alive if it is destroyed meanwhile.
            channel = found->second;
        }
        const std::lock_guard lock(channel->mutex);
        // Sent without waiting for the reply, as the interrupt channel's calls are: the replies
        // that came meanwhile are read and dropped, so that they never fill the socket.
        char replies[512];
        // The socket is blocking, so MSG_DONTWAIT is what ends the loop once nothing is left to
        // read.
        while (recv(channel->socket, replies, sizeof replies, MSG_DONTWAIT) > 0) {
        }
        Device_SrqParms parms{};
        parms.handle.handle_len = static_cast<u_int>(target.handle.size());
        parms.handle.handle_val = target.handle.data();
        timeval noWait{0, 0};
        // With a zero timeout the library returns right after sending and reports a timeout, so
        // the status says nothing of use here. The result routine must not be null: with none and
        // no time to wait, the library would only batch the call in its buffer.
        clnt_call(channel->client, device_intr_srq, reinterpret_cast<xdrproc_t>(xdr_Device_SrqParms),
                  reinterpret_cast<char*>(&parms), XdrVoid(), nullptr, noWait);
    }
}

}  // namespace kvm4410
