#pragma once
// An instrument that lives inside the library. Sessions to the same resource share one device,
// as clients of a real instrument share it; each session keeps its own unread answers.
// Calls are serialised by the caller (Session holds the device's lock).

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "CardModel.h"

namespace simvisa {

class SimulatedDevice {
public:
    virtual ~SimulatedDevice() = default;

    // One message, its terminator removed; the answer without its terminator, if there is one.
    virtual std::optional<std::string> Receive(std::string_view message) = 0;
    // A message too long to be taken in.
    virtual std::optional<std::string> ReceiveOverlong() = 0;
    // A read found no answer waiting.
    virtual void NothingToRead() {}
    // Whether a new message makes it forget the answers that were not read, as an IEEE 488.2
    // instrument's output queue is cleared when a command interrupts a query.
    virtual bool NewMessageDropsAnswers() const { return false; }
    // Whether QueueError means anything to this device.
    virtual bool HasErrorQueue() const = 0;
    virtual void QueueError(const kvm4410::ScpiError& error) = 0;
    // The IEEE 488.2 status byte as the device keeps it, message available aside.
    virtual int StatusByte() const = 0;
    // How many service requests the device has made; one that has none never makes one.
    virtual unsigned ServiceRequests() const { return 0; }
    // Whether it has made one since the last call.
    bool TakeServiceRequest()
    {
        const unsigned made = ServiceRequests();
        return std::exchange(m_serviceRequestsSeen, made) != made;
    }

    std::mutex m_mutex;

private:
    unsigned m_serviceRequestsSeen = 0;
};

}  // namespace simvisa
