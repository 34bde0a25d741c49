#include "CardServer.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "DeviceClear.h"
#include "SerialPoll.h"
#include "SocketRefusal.h"

namespace kvm4410 {

namespace {

std::string Describe(const sockaddr* address)
{
    char host[INET6_ADDRSTRLEN] = "?";
    unsigned port = 0;
    if (address->sa_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(address);
        inet_ntop(AF_INET, &in->sin_addr, host, sizeof host);
        port = ntohs(in->sin_port);
        return std::string(host) + ":" + std::to_string(port);
    }
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(address);
    inet_ntop(AF_INET6, &in6->sin6_addr, host, sizeof host);
    port = ntohs(in6->sin6_port);
    return "[" + std::string(host) + "]:" + std::to_string(port);
}

}  // namespace

CardServer::CardServer(const std::string& host, const std::string& port, const std::string& stateFile,
                       std::chrono::milliseconds idleTimeout)
    : m_card(stateFile), m_idleTimeout(idleTimeout)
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
    for (addrinfo* address = addresses; address && m_listener < 0; address = address->ai_next) {
        const int fd = socket(address->ai_family, address->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                              address->ai_protocol);
        if (fd < 0) continue;
        const int yes = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        // A backlog shorter than a burst of clients drops handshakes, which come again a second
        // later and out of order: a client over the limit could then take a place and be kept.
        if (bind(fd, address->ai_addr, address->ai_addrlen) == 0 && listen(fd, SOMAXCONN) == 0) {
            m_listener = fd;
            break;
        }
        failure = std::strerror(errno);
        close(fd);
    }
    freeaddrinfo(addresses);
    if (m_listener < 0) throw std::runtime_error("cannot listen on " + host + ":" + port + ": " + failure);
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    getsockname(m_listener, reinterpret_cast<sockaddr*>(&bound), &length);
    m_address = Describe(reinterpret_cast<const sockaddr*>(&bound));
}

CardServer::~CardServer()
{
    for (const auto& client : m_clients) close(client->socket);
    if (m_listener >= 0) close(m_listener);
}

void CardServer::Run(int stopDescriptor)
{
    while (true) {
        const int wait = DropIdle();
        std::vector<pollfd> entries;
        entries.push_back({stopDescriptor, POLLIN, 0});
        entries.push_back({m_listener, POLLIN, 0});
        for (const auto& client : m_clients) {
            short events = 0;
            // A client that does not read its answers is not read from until it does.
            if (!client->closing && !client->ended && client->output.size() < kMaxPendingOutput)
                events |= POLLIN;
            if (!client->output.empty()) events |= POLLOUT;
            entries.push_back({client->socket, events, 0});
        }
        if (poll(entries.data(), entries.size(), wait) < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error(std::string("poll failed: ") + std::strerror(errno));
        }
        if (entries[0].revents) return;
        for (std::size_t i = 0; i < m_clients.size(); ++i) {
            Client& client = *m_clients[i];
            const short revents = entries[i + 2].revents;
            if (revents & (POLLIN | POLLHUP | POLLERR)) Receive(client);
            if (!client.closing && (revents & POLLOUT)) Send(client);
        }
        std::erase_if(m_clients, [](const std::unique_ptr<Client>& client) {
            if (!client->closing) return false;
            close(client->socket);
            return true;
        });
        if (entries[1].revents & POLLIN) Accept();
    }
}

int CardServer::DropIdle()
{
    if (m_idleTimeout.count() <= 0) return -1;
    const Clock::time_point now = Clock::now();
    std::erase_if(m_clients, [&](const std::unique_ptr<Client>& client) {
        if (now - client->heard < m_idleTimeout) return false;
        std::fprintf(stderr, "kvm4410-sim: dropped %s, silent for %g s\n", client->peer.c_str(),
                     std::chrono::duration<double>(m_idleTimeout).count());
        close(client->socket);
        return true;
    });
    Clock::time_point next = Clock::time_point::max();
    for (const auto& client : m_clients) next = std::min(next, client->heard + m_idleTimeout);
    if (next == Clock::time_point::max()) return -1;
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - now).count();
    return static_cast<int>(std::clamp<long long>(wait, 0, 1'000'000'000));
}

// Every connection waiting, so that a burst of clients is taken in one turn of the loop.
void CardServer::Accept()
{
    while (true) {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        const int fd =
            accept4(m_listener, reinterpret_cast<sockaddr*>(&address), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return;
        const std::string peer = Describe(reinterpret_cast<const sockaddr*>(&address));
        if (m_clients.size() >= kMaxClients) {
            // Told why, then hung up on: simvisa takes a connection closed at once for a refusal.
            const std::string refusal = std::string(kSocketRefusal) + ", already serving " +
                                        std::to_string(kMaxClients) + " clients\n";
            [[maybe_unused]] const ssize_t ignored = send(fd, refusal.data(), refusal.size(), MSG_NOSIGNAL);
            close(fd);
            std::fprintf(stderr, "kvm4410-sim: refused %s, already serving %zu clients\n", peer.c_str(),
                         kMaxClients);
            continue;
        }
        auto client = std::make_unique<Client>();
        client->socket = fd;
        client->peer = peer;
        client->heard = Clock::now();
        m_clients.push_back(std::move(client));
    }
}

void CardServer::Receive(Client& client)
{
    char chunk[4096];
    const ssize_t got = recv(client.socket, chunk, sizeof chunk, 0);
    if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (got < 0) {
        client.closing = true;
        return;
    }
    client.heard = Clock::now();
    if (got == 0) {
        // It stops sending, perhaps in the middle of a command: what it had sent of that is
        // dropped, and what it asked before is still answered.
        client.ended = true;
        client.closing = client.output.empty();
        return;
    }
    const LineFramer::Sink execute = [&](std::string_view line, bool overlong) {
        if (overlong) {
            m_card.RefuseOverlong();
            return;
        }
        if (std::optional<std::string> answer = m_card.Execute(line)) client.output += *answer + "\n";
    };
    std::string_view bytes(chunk, static_cast<std::size_t>(got));
    constexpr char kControls[] = {kDeviceClear, kSerialPoll};
    for (std::size_t at = bytes.find_first_of(std::string_view(kControls, 2)); at != std::string_view::npos;
         at = bytes.find_first_of(std::string_view(kControls, 2))) {
        client.framer.Feed(bytes.substr(0, at), execute);
        if (bytes[at] == kSerialPoll) {
            // After the answers owed, which stay: the poll takes none of them.
            client.output += kSerialPoll + std::to_string(m_card.StatusByte()) + "\n";
        } else {
            // The device clear: the message being taken in and the answers not yet sent are dropped.
            client.framer.Clear();
            client.output = kDeviceClearDone;
        }
        bytes.remove_prefix(at + 1);
    }
    client.framer.Feed(bytes, execute);
}

void CardServer::Send(Client& client)
{
    const ssize_t sent = send(client.socket, client.output.data(), client.output.size(), MSG_NOSIGNAL);
    if (sent > 0) {
        client.output.erase(0, static_cast<std::size_t>(sent));
        client.closing = client.ended && client.output.empty();
    } else if (sent < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
        client.closing = true;
    }
}

}  // namespace kvm4410
