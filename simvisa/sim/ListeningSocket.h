#pragma once
// A TCP socket listening on HOST:PORT, and the network plumbing that kvm4410-sim's servers
// share: naming a peer, accepting until told to stop, and telling connections that are still
// open from those their peer has already closed.

#include <sys/socket.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace kvm4410 {

// "HOST:PORT", "[HOST]:PORT" for IPv6.
std::string DescribeAddress(const sockaddr* address);

class ListeningSocket {
public:
    // Throws std::runtime_error when the address cannot be had; port "0" takes a free one.
    ListeningSocket(const std::string& host, const std::string& port);
    ~ListeningSocket();
    ListeningSocket(const ListeningSocket&) = delete;
    ListeningSocket& operator=(const ListeningSocket&) = delete;

    // As bound, the port resolved.
    const std::string& Address() const { return m_address; }
    unsigned Port() const { return m_port; }

    // Hands each new connection (non-blocking, close-on-exec) and its peer to the handler until
    // stopDescriptor becomes readable.
    void AcceptUntil(int stopDescriptor,
                     const std::function<void(int socket, const std::string& peer)>& handler);

private:
    int m_socket = -1;
    std::string m_address;
    unsigned m_port = 0;
};

// The connections a server is serving, for its limit. A connection whose peer has closed it
// counts no more, even before its thread has noticed: a burst of connect-and-close probes must
// not fill the places.
class OpenConnections {
public:
    explicit OpenConnections(std::size_t limit) : m_limit(limit) {}
    // Takes a place for the socket; false when the limit is reached by connections still open.
    bool Add(int socket);
    void Remove(int socket);
    // Shuts every connection down, which ends any wait on it, for the server's end.
    void ShutdownAll();
    std::size_t Limit() const { return m_limit; }

private:
    std::mutex m_mutex;
    std::vector<int> m_sockets;
    std::size_t m_limit;
};

// What both servers say when they hang up on a client that has been quiet for the idle limit.
void LogDropped(const std::string& peer, std::chrono::milliseconds idle);

}  // namespace kvm4410
