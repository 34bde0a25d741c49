#pragma once
// The built-in card model behind a resource ("device: card").

#include <string>

#include "CardModel.h"
#include "devices/SimulatedDevice.h"

namespace simvisa {

class CardDevice : public SimulatedDevice {
public:
    explicit CardDevice(std::string stateFile = {},
                        kvm4410::StateFile::Folder folder = kvm4410::StateFile::Folder::MustExist,
                        kvm4410::StateFile::Durability durability = kvm4410::StateFile::Durability::Atomic);

    std::optional<std::string> Receive(std::string_view message) override;
    std::optional<std::string> ReceiveOverlong() override;
    bool HasErrorQueue() const override { return true; }
    void QueueError(const kvm4410::ScpiError& error) override;
    int StatusByte() const override { return m_card.StatusByte(); }
    unsigned ServiceRequests() const override { return m_card.ServiceRequests(); }

private:
    kvm4410::CardModel m_card;
};

}  // namespace simvisa
