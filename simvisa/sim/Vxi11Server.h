#pragma once
// Serves the card over VXI-11: the core channel on HOST:PORT, the abort channel on a port of the
// system's choice on the same host (create_link tells it), and service requests to the clients
// that open an interrupt channel and enable them. Each connection is served on a thread of its
// own; what the calls mean is DeviceLinkTable's. The core program is registered with the machine's
// portmapper when one answers; at the end, a registration that is still this server's goes, and
// the server it took the registration from, if that one still serves, is listed again.
//
// At most kMaxConnections connections at once on each channel (the links have their own limit):
// one over it is hung up on at once. A connection keeps its place for as long as it stays,
// quiet or not, once it has made a link (a call on the abort channel); before, or while a record
// of it is incomplete, the idle limit applies (RpcConnection.h). An interrupt channel goes back
// to the host that the core connection comes from, never elsewhere.

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "DeviceLinkTable.h"
#include "ListeningSocket.h"
#include "SharedCard.h"

namespace kvm4410 {

class Vxi11Server {
public:
    static constexpr std::size_t kMaxConnections = 2 * DeviceLinkTable::kMaxLinks;

    // Throws std::runtime_error when an address cannot be had. The card's service requests go to
    // this server's clients from then on.
    Vxi11Server(SharedCard& card, const std::string& host, const std::string& port, int primaryAddress,
                int secondaryAddress, std::chrono::milliseconds idleTimeout);
    ~Vxi11Server();
    Vxi11Server(const Vxi11Server&) = delete;
    Vxi11Server& operator=(const Vxi11Server&) = delete;

    std::string Address() const { return m_core.Address(); }
    unsigned AbortPort() const { return m_abort.Port(); }
    // With the portmapper, if one answers; says on standard error what came of it otherwise.
    void Register();
    // Serves until the descriptor becomes readable, then ends every call and waits for every
    // connection's thread.
    void Run(int stopDescriptor);
    // Serves the core channel's calls on a connected socket, on the calling thread, until the
    // connection ends; the socket stays the caller's to close. Run serves each connection so.
    void ServeCore(int socket);

private:
    struct InterruptChannel;
    struct Connection;

    void ServeAbort(int socket, const std::string& peer);
    // One call; false when the connection is to end.
    bool DispatchCore(class RpcConnection& rpc, const Connection& connection);
    bool DispatchAbort(class RpcConnection& rpc);
    int CreateInterruptChannel(const Connection& connection, unsigned address, unsigned port,
                               unsigned program, unsigned version, int family);
    int DestroyInterruptChannel(int connection);
    // Tells every client that enabled service requests that the card requests service.
    void ServiceRequested();

    SharedCard& m_card;
    ListeningSocket m_core;
    ListeningSocket m_abort;
    std::chrono::milliseconds m_idleTimeout;
    DeviceLinkTable m_links;
    OpenConnections m_openCore{kMaxConnections};
    OpenConnections m_openAbort{kMaxConnections};
    std::mutex m_channelsMutex;
    std::map<int, std::shared_ptr<InterruptChannel>> m_channels;  // by connection
    bool m_registered = false;
    unsigned m_displaced = 0;  // the port listed before this server took the registration
};

}  // namespace kvm4410
