#include "CardServer.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "DeviceClear.h"
#include "IdleLimit.h"
#include "LineFramer.h"
#include "SerialPoll.h"
#include "SocketRefusal.h"
#include "Workers.h"

namespace kvm4410 {

namespace {

using Clock = std::chrono::steady_clock;

// One client's side of the conversation.
struct Client {
    explicit Client(int fd) : socket(fd) {}
    int socket;
    LineFramer framer{"\n", CardModel::kMaxMessage};
    std::string output;
    const Clock::time_point connected = Clock::now();
    bool spoken = false;                            // it has completed a message
    std::optional<Clock::time_point> partialSince;  // a message it has not yet ended
    bool ended = false;                             // it sends nothing more
    bool closing = false;
};

bool Transient(ssize_t result)
{
    return result < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK);
}

// Blocks until bytes come; false when the receive time-out passed first.
bool Receive(Client& client, SharedCard& card)
{
    char chunk[4096];
    const ssize_t got = recv(client.socket, chunk, sizeof chunk, 0);
    if (Transient(got)) return errno == EINTR;
    if (got <= 0) {
        // It stops sending, perhaps in the middle of a command: what it had sent of that is
        // dropped, and what it asked before is still answered.
        client.ended = true;
        client.closing = got < 0;
        return true;
    }
    const LineFramer::Sink execute = [&](std::string_view line, bool overlong) {
        client.spoken = true;
        client.partialSince.reset();
        if (overlong) {
            card.RefuseOverlong();
            return;
        }
        if (std::optional<std::string> answer = card.Execute(line, SharedCard::Client::RawSocket))
            client.output += *answer + "\n";
    };
    std::string_view bytes(chunk, static_cast<std::size_t>(got));
    constexpr char kControls[] = {kDeviceClear, kSerialPoll};
    for (std::size_t at = bytes.find_first_of(std::string_view(kControls, 2)); at != std::string_view::npos;
         at = bytes.find_first_of(std::string_view(kControls, 2))) {
        client.framer.Feed(bytes.substr(0, at), execute);
        if (bytes[at] == kSerialPoll) {
            // After the answers owed, which stay: the poll takes none of them.
            client.output += kSerialPoll + std::to_string(card.StatusByte()) + "\n";
        } else {
            // The device clear: the message being taken in and the answers not yet sent are dropped.
            client.framer.Clear();
            client.output = kDeviceClearDone;
        }
        // A clear or a poll is complete in itself.
        client.spoken = true;
        client.partialSince.reset();
        bytes.remove_prefix(at + 1);
    }
    client.framer.Feed(bytes, execute);
    if (!client.framer.HoldsPartial()) {
        client.partialSince.reset();
    } else if (!client.partialSince) {
        client.partialSince = Clock::now();
    }
    return true;
}

// Blocks until every answer is sent; a client that reads none for the send time-out is gone.
void Send(Client& client)
{
    while (!client.output.empty()) {
        const ssize_t sent = send(client.socket, client.output.data(), client.output.size(), MSG_NOSIGNAL);
        if (sent > 0) {
            client.output.erase(0, static_cast<std::size_t>(sent));
        } else if (!(sent < 0 && errno == EINTR)) {
            client.closing = true;
            return;
        }
    }
}

}  // namespace

CardServer::CardServer(SharedCard& card, const std::string& host, const std::string& port,
                       std::chrono::milliseconds idleTimeout)
    : m_card(card), m_listener(host, port), m_idleTimeout(idleTimeout)
{
}

void CardServer::Run(int stopDescriptor)
{
    Workers workers;
    m_listener.AcceptUntil(stopDescriptor, [&](int socket, const std::string& peer) {
        if (!m_open.Add(socket)) {
            // Told why, then hung up on: simvisa takes a connection closed at once for a refusal.
            const std::string refusal = std::string(kSocketRefusal) + ", already serving " +
                                        std::to_string(kMaxClients) + " clients\n";
            [[maybe_unused]] const ssize_t ignored =
                send(socket, refusal.data(), refusal.size(), MSG_NOSIGNAL);
            close(socket);
            std::fprintf(stderr, "kvm4410-sim: refused %s, already serving %zu clients\n", peer.c_str(),
                         kMaxClients);
            return;
        }
        workers.Start([this, socket, peer] { Serve(socket, peer); });
    });
    // Every client's wait ends; the workers are joined as they go.
    m_open.ShutdownAll();
}

void CardServer::Serve(int socket, const std::string& peer)
{
    Client client(socket);
    // Each answer goes out as it is made: Nagle's algorithm would hold a short one, such as a
    // device clear's acknowledgement, until the client acknowledged the answer before it, which
    // a client that is not reading may delay by tens of milliseconds.
    const int noDelay = 1;
    setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
    IdleLimit idle(socket, m_idleTimeout);
    while (!client.closing && !(client.ended && client.output.empty())) {
        if (!idle.Arm(client.spoken ? client.partialSince : std::optional(client.connected))) {
            LogDropped(peer, m_idleTimeout);
            break;
        }
        if (!client.ended && !Receive(client, m_card)) idle.TimedOut();
        // The answers go out at once: most clients wait for them.
        Send(client);
    }
    m_open.Remove(socket);
    close(socket);
}

}  // namespace kvm4410
