#pragma once
// An instrument that sends back what it was given, for testing VISA clients: "RECEIVE" makes it
// keep the next message and "SEND" sends that message back as its answer. "RCVSLOWSRQ" and
// "SENDSLOWSRQ" do the same, and the answer then comes with a service request, so that a client's
// event handling can be tested too. "*IDN?" gives the identity of its description. As an IEEE
// 488.2 instrument does, it forgets an answer not yet read when a new message comes.

#include <yaml-cpp/yaml.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "devices/SimulatedDevice.h"

namespace simvisa {

class LoopbackDevice : public SimulatedDevice {
public:
    struct Description {
        std::string identity = "simvisa,LOOPBACK,0,1.0";
    };

    // The contents of a description's `loopback:` key. Throws DescriptionError.
    static std::shared_ptr<const Description> Parse(const YAML::Node& loopback);

    explicit LoopbackDevice(std::shared_ptr<const Description> description);

    std::optional<std::string> Receive(std::string_view message) override;
    std::optional<std::string> ReceiveOverlong() override { return std::nullopt; }
    bool HasErrorQueue() const override { return false; }
    void QueueError(const kvm4410::ScpiError&) override {}
    // Request service (bit 6) from the moment it requests service until the next message.
    int StatusByte() const override { return m_requesting ? kRequestService : 0; }
    unsigned ServiceRequests() const override { return m_serviceRequests; }
    bool NewMessageDropsAnswers() const override { return true; }

private:
    static constexpr int kRequestService = 0x40;
    enum class Keep { No, Next, NextWithRequest };

    std::shared_ptr<const Description> m_description;
    Keep m_keep = Keep::No;
    bool m_withRequest = false;  // the kept message is sent back with a service request
    std::optional<std::string> m_kept;
    bool m_requesting = false;
    unsigned m_serviceRequests = 0;
};

}  // namespace simvisa
