#include "devices/CardDevice.h"

#include <utility>

namespace simvisa {

CardDevice::CardDevice(std::string stateFile, kvm4410::StateFile::Folder folder,
                       kvm4410::StateFile::Durability durability)
    : m_card(std::move(stateFile), folder, durability)
{
}

std::optional<std::string> CardDevice::Receive(std::string_view message)
{
    return m_card.Execute(message);
}

std::optional<std::string> CardDevice::ReceiveOverlong()
{
    m_card.RefuseOverlong();
    return std::nullopt;
}

void CardDevice::QueueError(const kvm4410::ScpiError& error)
{
    m_card.QueueError(error);
}

}  // namespace simvisa
