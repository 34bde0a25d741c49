/*
 * Passes each message straight to the simulated device, whose mutex guards every call made on it
 * here. What the device gives back, an answer or a service request, is handed to the session only
 * after that mutex is released. The device itself never has bytes to fetch, so a read that gets
 * this far can only run out its time.
 */
#include "simulated/SimulatedInstrument.h"

#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace simvisa {

namespace {

constexpr int kMessageAvailable = 0x10;  // the status byte's MAV bit

}  // namespace

ViStatus SimulatedInstrument::Deliver(std::string_view message, bool overlong, Clock::time_point,
                                      Clock::time_point arrives)
{
    std::optional<std::string> answer;
    bool serviceRequest = false;
    {
        std::lock_guard lock(m_resource->device->m_mutex);
        if (m_resource->device->NewMessageDropsAnswers()) DropAnswers();
        answer = overlong ? m_resource->device->ReceiveOverlong() : m_resource->device->Receive(message);
        serviceRequest = m_resource->device->TakeServiceRequest();
    }
    if (answer) Answer(std::move(*answer), arrives);
    if (serviceRequest) RequestService();
    return VI_SUCCESS;
}

ViStatus SimulatedInstrument::ReadInstrument(unsigned char*, ViUInt32, ViUInt32&, Clock::time_point deadline)
{
    {
        std::lock_guard lock(m_resource->device->m_mutex);
        m_resource->device->NothingToRead();
    }
    std::this_thread::sleep_until(deadline);
    return VI_ERROR_TMO;
}

ViStatus SimulatedInstrument::ReadStatusByte(const IoSettings&, ViUInt16& status)
{
    // Asked before the mutex is taken, so the two are not nested. The message available bit comes
    // from the session's answers, the others from the device: 0x40 with an answer waiting gives
    // 0x50.
    const bool available = AnswerAvailable();
    std::lock_guard lock(m_resource->device->m_mutex);
    status = static_cast<ViUInt16>(m_resource->device->StatusByte() | (available ? kMessageAvailable : 0));
    return VI_SUCCESS;
}

}  // namespace simvisa
