#pragma once
// A session's events: service requests, the one event type that message-based resources have
// here, enabled for the queue or for handlers, and the handlers installed for them. A device
// requests service when its status byte's request-service bit rises (the card: a bit that *SRE
// enables comes on); each session of the resource then queues the event, for a wait to take, or
// has its handlers called. Safe to call from any thread: events come from other sessions' writes.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>
#include <vector>

#include "visa_types.h"

namespace simvisa {

class Events {
public:
    static constexpr std::size_t kMaxQueued = 50;  // VI_ATTR_MAX_QUEUE_LENGTH's default

    ViStatus Enable(ViEventType type, ViUInt16 mechanism);
    ViStatus Disable(ViEventType type, ViUInt16 mechanism);
    ViStatus Discard(ViEventType type, ViUInt16 mechanism);
    // Takes the oldest queued event, waiting up to `timeout` for one: VI_SUCCESS, or
    // VI_SUCCESS_QUEUE_NEMPTY when more wait; VI_ERROR_NENABLED unless the queue is enabled.
    ViStatus Wait(ViEventType type, ViUInt32 timeout, ViEventType& received);
    ViStatus Install(ViEventType type, ViHndlr handler, ViAddr userHandle);
    ViStatus Uninstall(ViEventType type, ViHndlr handler, ViAddr userHandle);
    // The device requested service: queued if the queue is enabled; the handlers to call, if
    // handlers are.
    std::vector<std::pair<ViHndlr, ViAddr>> ServiceRequest();
    // The queue or a handler mechanism is enabled: a device that reports its requests itself
    // (over VXI-11) has to be asked to.
    bool Wanted();

private:
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    ViUInt16 m_enabled = 0;  // VI_QUEUE, VI_HNDLR or VI_SUSPEND_HNDLR
    std::deque<ViEventType> m_queue;
    std::vector<std::pair<ViHndlr, ViAddr>> m_handlers;
};

}  // namespace simvisa
