#pragma once
// Serves the card to TCP clients over the raw SCPI socket, one line per message, each client on a
// thread of its own.
//
// It faces a network: a message longer than the card's bound is refused as it arrives, a client
// whose answers pile up unread is not read from until it catches up, a client that stops sending
// still gets the answers it asked for, a client that goes away is forgotten, a client that sends
// no complete message within the idle time-out of connecting, or leaves a message incomplete for
// that long, is dropped (bytes that never end a message keep no one's place; a client that has
// spoken keeps its place however quiet), a client over the limit of open connections is told so
// and turned away, and
// SIGINT or SIGTERM (through the stop descriptor) ends every thread cleanly. A client can clear
// the device (DeviceClear.h) and poll its status byte (SerialPoll.h).

#include <chrono>
#include <cstddef>
#include <string>

#include "ListeningSocket.h"
#include "SharedCard.h"

namespace kvm4410 {

class CardServer {
public:
    static constexpr std::size_t kMaxClients = 32;
    static constexpr std::chrono::milliseconds kDefaultIdleTimeout{60'000};

    CardServer(const CardServer&) = delete;
    CardServer& operator=(const CardServer&) = delete;
    // Throws std::runtime_error when the address cannot be had. An idle time-out of zero keeps
    // quiet clients for ever.
    CardServer(SharedCard& card, const std::string& host, const std::string& port,
               std::chrono::milliseconds idleTimeout = kDefaultIdleTimeout);

    // "HOST:PORT" as bound, the port resolved when 0 was asked for.
    std::string Address() const { return m_listener.Address(); }
    // Serves until the descriptor becomes readable, then waits for every client's thread.
    void Run(int stopDescriptor);

private:
    void Serve(int socket, const std::string& peer);

    SharedCard& m_card;
    ListeningSocket m_listener;
    std::chrono::milliseconds m_idleTimeout;
    OpenConnections m_open{kMaxClients};
};

}  // namespace kvm4410
