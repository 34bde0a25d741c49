#pragma once
// Serves one card to any number of TCP clients, one poll loop, one line per message.
//
// It faces a network: a message longer than the card's bound is refused as it arrives, a client
// whose answers pile up unread is not read from until it catches up, a client that stops sending
// still gets the answers it asked for, a client that goes away is forgotten, and SIGINT or
// SIGTERM (through Stop) ends the loop cleanly. A client can clear the device (DeviceClear.h).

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

    CardServer(const CardServer&) = delete;
    CardServer& operator=(const CardServer&) = delete;
    // Throws std::runtime_error when the address cannot be had or the state file not read.
    CardServer(const std::string& host, const std::string& port, const std::string& stateFile);
    ~CardServer();

    // "HOST:PORT" as bound, the port resolved when 0 was asked for.
    std::string Address() const { return m_address; }
    // Runs until Stop; the descriptor becomes readable when the loop should end.
    void Run(int stopDescriptor);

private:
    struct Client {
        int socket = -1;
        LineFramer framer{"\n", CardModel::kMaxMessage};
        std::string output;
        bool ended = false;  // it sends nothing more
        bool closing = false;
    };

    void Accept();
    void Receive(Client& client);
    void Send(Client& client);

    CardModel m_card;
    int m_listener = -1;
    std::string m_address;
    std::vector<std::unique_ptr<Client>> m_clients;
};

}  // namespace kvm4410
