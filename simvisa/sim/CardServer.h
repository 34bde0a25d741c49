#pragma once
// Serves one card to any number of TCP clients, one poll loop, one line per message.
//
// It faces a network: a message longer than the card's bound is refused as it arrives, a client
// whose answers pile up unread is not read from until it catches up, a client that stops sending
// still gets the answers it asked for, a client that goes away is forgotten, a client that sends
// nothing for the idle time-out is dropped, a client over the limit is told so and turned away,
// and SIGINT or SIGTERM (through Stop) ends the loop cleanly. A client can clear the device
// (DeviceClear.h) and poll its status byte (SerialPoll.h).

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "CardModel.h"
#include "LineFramer.h"

namespace kvm4410 {

class CardServer {
public:
    static constexpr std::size_t kMaxClients = 32;
    static constexpr std::size_t kMaxPendingOutput = 64 * 1024;
    static constexpr std::chrono::milliseconds kDefaultIdleTimeout{60'000};
    using Clock = std::chrono::steady_clock;

    CardServer(const CardServer&) = delete;
    CardServer& operator=(const CardServer&) = delete;
    // Throws std::runtime_error when the address cannot be had. A state file that cannot be read
    // does not stop it: the card says so on standard error and starts open.
    // An idle time-out of zero keeps quiet clients for ever.
    CardServer(const std::string& host, const std::string& port, const std::string& stateFile,
               std::chrono::milliseconds idleTimeout = kDefaultIdleTimeout);
    ~CardServer();

    // "HOST:PORT" as bound, the port resolved when 0 was asked for.
    std::string Address() const { return m_address; }
    // Runs until Stop; the descriptor becomes readable when the loop should end.
    void Run(int stopDescriptor);

private:
    struct Client {
        int socket = -1;
        std::string peer;
        Clock::time_point heard;  // when it last sent anything
        LineFramer framer{"\n", CardModel::kMaxMessage};
        std::string output;
        bool ended = false;  // it sends nothing more
        bool closing = false;
    };

    void Accept();
    void Receive(Client& client);
    void Send(Client& client);
    // Drops the clients that have been quiet too long; the poll time-out until the next one would be.
    int DropIdle();

    CardModel m_card;
    int m_listener = -1;
    std::string m_address;
    std::chrono::milliseconds m_idleTimeout;
    std::vector<std::unique_ptr<Client>> m_clients;
};

}  // namespace kvm4410
