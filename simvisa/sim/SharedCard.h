#pragma once
// The one card that every client of kvm4410-sim talks to, from whichever thread serves it.
//
// Every message runs under one lock, so the card goes from one consistent state to the next and
// each client's answers come in the order it sent its messages. When a message makes the card
// request service, the listener hears of it after the lock is released, on the thread that sent
// the message.

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "CardModel.h"

namespace kvm4410 {

class SharedCard {
public:
    explicit SharedCard(const std::string& stateFile,
                        StateFile::Durability durability = StateFile::Durability::Atomic)
        : m_card(stateFile, StateFile::Folder::MustExist, durability)
    {
    }
    SharedCard(const SharedCard&) = delete;
    SharedCard& operator=(const SharedCard&) = delete;

    // Set before any client is served.
    void OnServiceRequest(std::function<void()> listener) { m_listener = std::move(listener); }

    // While a VXI-11 link holds the card's lock, the card's other clients (the raw socket's) may
    // not change it: the protocol they speak has no lock, so the card keeps them out itself.
    void SetLinkLock(bool held) { m_linkLock = held; }
    enum class Client { Link, RawSocket };

    std::optional<std::string> Execute(std::string_view message, Client client);
    // A message longer than the card takes arrived and was dropped.
    void RefuseOverlong();
    int StatusByte();

private:
    // Runs the step under the lock, then tells the listener if the card came to request service.
    template <typename Step>
    auto Locked(Step step);

    std::mutex m_mutex;
    CardModel m_card;
    std::function<void()> m_listener;
    std::atomic<bool> m_linkLock{false};
};

}  // namespace kvm4410
