#pragma once
// A session's events, each type enabled for the queue or for handlers, and the handlers installed
// for them:
// - service requests: a device requests service when its status byte's request-service bit rises
//   (the card: a bit that *SRE enables comes on); each session of the resource then has the event;
// - I/O completions: an asynchronous transfer of the session ended;
// - exceptions: an operation of the session failed; for handlers only, as VISA has it.
// A raised event is queued, for a wait to take, or has its handlers called. Safe to call from any
// thread: events come from other sessions' writes and from asynchronous transfers.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "visa_types.h"

namespace simvisa {

// One occurrence of an event, with the attributes that its event object gives.
struct Occurrence {
    ViEventType type = 0;
    ViStatus status = VI_SUCCESS;  // I/O completion, exception: the operation's
    ViJobId jobId = 0;             // I/O completion
    ViAddr buffer = nullptr;       // I/O completion
    ViUInt64 count = 0;            // I/O completion
    std::string operation;         // I/O completion, exception: "viReadAsync", ...

    static Occurrence ServiceRequest()
    {
        Occurrence occurrence;
        occurrence.type = VI_EVENT_SERVICE_REQ;
        return occurrence;
    }
};

class Events {
public:
    static constexpr std::size_t kMaxQueued = 50;  // VI_ATTR_MAX_QUEUE_LENGTH's default

    struct Handler {
        ViEventType type;
        ViHndlr function;
        ViAddr userHandle;
    };

    ViStatus Enable(ViEventType type, ViUInt16 mechanism);
    ViStatus Disable(ViEventType type, ViUInt16 mechanism);
    ViStatus Discard(ViEventType type, ViUInt16 mechanism);
    // Takes the oldest queued event of the type (any, for VI_ALL_ENABLED_EVENTS), waiting up to
    // `timeout` for one: VI_SUCCESS, or VI_SUCCESS_QUEUE_NEMPTY when more wait; VI_ERROR_NENABLED
    // unless the queue is enabled for it.
    ViStatus Wait(ViEventType type, ViUInt32 timeout, Occurrence& received);
    ViStatus Install(ViEventType type, ViHndlr handler, ViAddr userHandle);
    ViStatus Uninstall(ViEventType type, ViHndlr handler, ViAddr userHandle);
    // The event happened: queued if the queue is enabled for it; the handlers to call, if
    // handlers are.
    std::vector<Handler> Raise(const Occurrence& occurrence);
    std::vector<Handler> ServiceRequest() { return Raise(Occurrence::ServiceRequest()); }
    // Whether the type is enabled for any mechanism: a device that reports its service requests
    // itself (over VXI-11) has to be asked to; an operation's failure is an exception only then.
    bool Wanted(ViEventType type = VI_EVENT_SERVICE_REQ);
    // Around the calls of exception handlers: false while they run already, so that a failure
    // inside one raises no exception of its own.
    bool BeginExceptionHandlers() { return !m_inExceptionHandlers.exchange(true); }
    void EndExceptionHandlers() { m_inExceptionHandlers = false; }

private:
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::map<ViEventType, ViUInt16> m_enabled;  // VI_QUEUE, VI_HNDLR or VI_SUSPEND_HNDLR, by type
    std::deque<Occurrence> m_queue;
    std::vector<Handler> m_handlers;
    std::atomic<bool> m_inExceptionHandlers{false};
};

}  // namespace simvisa
