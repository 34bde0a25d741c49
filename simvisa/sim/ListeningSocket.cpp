/*
 * Binds the first usable address a name resolves to, then hands accepted descriptors to a handler,
 * which from then on has to close them. The set of open connections holds the same descriptor
 * numbers without owning them. Its mutex lets the accepting thread add and shut down while serving
 * threads remove their own.
 */
#include "ListeningSocket.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace kvm4410 {

std::string DescribeAddress(const sockaddr* address)
{
    char host[INET6_ADDRSTRLEN] = "?";
    if (address->sa_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(address);
        inet_ntop(AF_INET, &in->sin_addr, host, sizeof host);
        return std::string(host) + ":" + std::to_string(ntohs(in->sin_port));
    }
    // Any family but AF_INET is read as IPv6, so callers pass these two only.
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(address);
    inet_ntop(AF_INET6, &in6->sin6_addr, host, sizeof host);
    return "[" + std::string(host) + "]:" + std::to_string(ntohs(in6->sin6_port));
}

ListeningSocket::ListeningSocket(const std::string& host, const std::string& port)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE;
    addrinfo* addresses = nullptr;
    if (const int error = getaddrinfo(host.c_str(), port.c_str(), &hints, &addresses); error != 0) {
        throw std::runtime_error("cannot resolve " + host + ":" + port + ": " + gai_strerror(error));
    }
    std::string failure = "no address";
    for (addrinfo* address = addresses; address && m_socket < 0; address = address->ai_next) {
        // Non-blocking, because AcceptUntil accepts until the call fails: a blocking listener
        // would hold it there, deaf to the stop descriptor.
        const int fd = socket(address->ai_family, address->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                              address->ai_protocol);
        if (fd < 0) continue;
        const int yes = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        // A backlog shorter than a burst of clients drops handshakes, which come again a second
        // later and out of order: a client over the limit could then take a place and be kept.
        if (bind(fd, address->ai_addr, address->ai_addrlen) == 0 && listen(fd, SOMAXCONN) == 0) {
            m_socket = fd;
            break;
        }
        // Taken before close, which may change errno. The text of the last address that failed is
        // the one thrown.
        failure = std::strerror(errno);
        close(fd);
    }
    freeaddrinfo(addresses);
    if (m_socket < 0) throw std::runtime_error("cannot listen on " + host + ":" + port + ": " + failure);
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    getsockname(m_socket, reinterpret_cast<sockaddr*>(&bound), &length);
    m_address = DescribeAddress(reinterpret_cast<const sockaddr*>(&bound));
    // The last colon splits off the port, since an IPv6 host has its own: "[::1]:5025" gives 5025.
    m_port = static_cast<unsigned>(std::stoul(m_address.substr(m_address.rfind(':') + 1)));
}

ListeningSocket::~ListeningSocket()
{
    close(m_socket);
}

void ListeningSocket::AcceptUntil(int stopDescriptor,
                                  const std::function<void(int socket, const std::string& peer)>& handler)
{
    while (true) {
        pollfd entries[] = {{stopDescriptor, POLLIN, 0}, {m_socket, POLLIN, 0}};
        if (poll(entries, 2, -1) < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error(std::string("poll failed: ") + std::strerror(errno));
        }
        // Any event counts, an error or hang-up too. The descriptor is not read, so another loop
        // polling it is stopped by the same byte.
        if (entries[0].revents) return;
        // Every connection waiting, so that a burst of clients is taken in one turn.
        while (true) {
            sockaddr_storage address{};
            socklen_t length = sizeof address;
            const int fd = accept4(m_socket, reinterpret_cast<sockaddr*>(&address), &length,
                                   SOCK_NONBLOCK | SOCK_CLOEXEC);
            // Usually EAGAIN, the queue being empty; other failures also just go back to poll.
            if (fd < 0) break;
            handler(fd, DescribeAddress(reinterpret_cast<const sockaddr*>(&address)));
        }
    }
}

bool OpenConnections::Add(int socket)
{
    const std::lock_guard lock(m_mutex);
    // Below the limit no poll is made. At it, one poll with a zero time-out asks the kernel which
    // peers have hung up, without waiting while the lock is held.
    if (m_sockets.size() >= m_limit) {
        std::vector<pollfd> entries;
        entries.reserve(m_sockets.size());
        for (const int open : m_sockets) entries.push_back({open, POLLRDHUP, 0});
        poll(entries.data(), entries.size(), 0);
        const auto closed = std::count_if(entries.begin(), entries.end(), [](const pollfd& entry) {
            return (entry.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
        });
        // With a limit of 32 and 32 sockets held, one of them closed by its peer, 31 count and the
        // new one gets in. The list then holds 33 until the closed one's thread removes it.
        if (m_sockets.size() - static_cast<std::size_t>(closed) >= m_limit) return false;
    }
    m_sockets.push_back(socket);
    return true;
}

void OpenConnections::Remove(int socket)
{
    const std::lock_guard lock(m_mutex);
    // To be called before the socket is closed: once closed, its number may be given to a new
    // connection, whose entry would be erased instead.
    std::erase(m_sockets, socket);
}

void OpenConnections::ShutdownAll()
{
    const std::lock_guard lock(m_mutex);
    // Shut down, not closed: each serving thread still uses its descriptor and closes it itself.
    for (const int socket : m_sockets) shutdown(socket, SHUT_RDWR);
}

void LogDropped(const std::string& peer, std::chrono::milliseconds idle)
{
    std::fprintf(stderr, "kvm4410-sim: dropped %s, silent for %g s\n", peer.c_str(),
                 std::chrono::duration<double>(idle).count());
}

}  // namespace kvm4410
