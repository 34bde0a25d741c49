/*
 * Runs each operation on the card under one mutex. Execute and RefuseOverlong go through Locked,
 * which compares the count of service requests before and after the step; StatusByte only takes
 * the mutex.
 */
#include "SharedCard.h"

namespace kvm4410 {

template <typename Step>
auto SharedCard::Locked(Step step)
{
    std::unique_lock lock(m_mutex);
    const unsigned requestsBefore = m_card.ServiceRequests();
    auto result = step();
    const bool requested = m_card.ServiceRequests() != requestsBefore;
    // Released first, so that a listener using the card again does not deadlock.
    lock.unlock();
    if (requested && m_listener) m_listener();
    return result;
}

std::optional<std::string> SharedCard::Execute(std::string_view message, Client client)
{
    return Locked([&] {
        const bool keptOut = client == Client::RawSocket && m_linkLock;
        return m_card.Execute(message, keptOut ? CardModel::Access::ReadOnly : CardModel::Access::Full);
    });
}

void SharedCard::RefuseOverlong()
{
    Locked([&] {
        m_card.RefuseOverlong();
        return true;
    });
}

int SharedCard::StatusByte()
{
    const std::lock_guard lock(m_mutex);
    return m_card.StatusByte();
}

}  // namespace kvm4410
