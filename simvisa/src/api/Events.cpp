#include "api/Events.h"

#include <algorithm>

namespace simvisa {

namespace {

constexpr ViUInt16 kMechanisms = VI_QUEUE | VI_HNDLR | VI_SUSPEND_HNDLR;

// An event type that names the service request, or all enabled events where `all` allows it.
bool Names(ViEventType type, bool all)
{
    return type == VI_EVENT_SERVICE_REQ || (all && type == VI_ALL_ENABLED_EVENTS);
}

// Mechanisms to disable or discard: any of the three, or VI_ALL_MECH.
bool NamesMechanisms(ViUInt16 mechanism)
{
    return mechanism != 0 && (mechanism == VI_ALL_MECH || (mechanism & ~kMechanisms) == 0);
}

}  // namespace

ViStatus Events::Enable(ViEventType type, ViUInt16 mechanism)
{
    std::lock_guard lock(m_mutex);
    if (!Names(type, false)) return VI_ERROR_INV_EVENT;
    // The queue and one handler mechanism at most; handlers only once one is installed.
    if (mechanism == 0 || (mechanism & ~kMechanisms) ||
        (mechanism & VI_HNDLR && mechanism & VI_SUSPEND_HNDLR))
        return VI_ERROR_INV_MECH;
    if ((mechanism & (VI_HNDLR | VI_SUSPEND_HNDLR)) && m_handlers.empty()) return VI_ERROR_HNDLR_NINSTALLED;
    const bool already = (m_enabled & mechanism) == mechanism;
    if (mechanism & (VI_HNDLR | VI_SUSPEND_HNDLR))
        m_enabled &= static_cast<ViUInt16>(~(VI_HNDLR | VI_SUSPEND_HNDLR));
    m_enabled |= mechanism;
    return already ? VI_SUCCESS_EVENT_EN : VI_SUCCESS;
}

ViStatus Events::Disable(ViEventType type, ViUInt16 mechanism)
{
    std::lock_guard lock(m_mutex);
    if (!Names(type, true)) return VI_ERROR_INV_EVENT;
    if (!NamesMechanisms(mechanism)) return VI_ERROR_INV_MECH;
    const bool already = (m_enabled & mechanism) == 0;
    m_enabled = static_cast<ViUInt16>(m_enabled & ~mechanism);
    m_arrived.notify_all();  // a wait on a queue no longer enabled ends
    return already ? VI_SUCCESS_EVENT_DIS : VI_SUCCESS;
}

ViStatus Events::Discard(ViEventType type, ViUInt16 mechanism)
{
    std::lock_guard lock(m_mutex);
    if (!Names(type, true)) return VI_ERROR_INV_EVENT;
    if (!NamesMechanisms(mechanism)) return VI_ERROR_INV_MECH;
    // Nothing is kept for handlers, so only the queue has events to discard.
    const bool empty = m_queue.empty();
    if (mechanism & VI_QUEUE) m_queue.clear();
    return empty ? VI_SUCCESS_QUEUE_EMPTY : VI_SUCCESS;
}

ViStatus Events::Wait(ViEventType type, ViUInt32 timeout, ViEventType& received)
{
    std::unique_lock lock(m_mutex);
    if (!Names(type, true)) return VI_ERROR_INV_EVENT;
    if (!(m_enabled & VI_QUEUE)) return VI_ERROR_NENABLED;
    const auto ready = [&] { return !m_queue.empty() || !(m_enabled & VI_QUEUE); };
    if (timeout == VI_TMO_INFINITE) {
        m_arrived.wait(lock, ready);
    } else {
        m_arrived.wait_for(lock, std::chrono::milliseconds(timeout), ready);
    }
    if (m_queue.empty()) return (m_enabled & VI_QUEUE) ? VI_ERROR_TMO : VI_ERROR_NENABLED;
    received = m_queue.front();
    m_queue.pop_front();
    return m_queue.empty() ? VI_SUCCESS : VI_SUCCESS_QUEUE_NEMPTY;
}

std::vector<std::pair<ViHndlr, ViAddr>> Events::ServiceRequest()
{
    std::lock_guard lock(m_mutex);
    if ((m_enabled & VI_QUEUE) && m_queue.size() < kMaxQueued) {
        m_queue.push_back(VI_EVENT_SERVICE_REQ);
        m_arrived.notify_all();
    }
    // Suspended handlers miss the occurrence.
    return m_enabled & VI_HNDLR ? m_handlers : std::vector<std::pair<ViHndlr, ViAddr>>();
}

bool Events::Wanted()
{
    std::lock_guard lock(m_mutex);
    return m_enabled != 0;
}

ViStatus Events::Install(ViEventType type, ViHndlr handler, ViAddr userHandle)
{
    std::lock_guard lock(m_mutex);
    if (!Names(type, false)) return VI_ERROR_INV_EVENT;
    if (!handler) return VI_ERROR_INV_HNDLR_REF;
    m_handlers.emplace_back(handler, userHandle);
    return VI_SUCCESS;
}

ViStatus Events::Uninstall(ViEventType type, ViHndlr handler, ViAddr userHandle)
{
    std::lock_guard lock(m_mutex);
    if (!Names(type, true)) return VI_ERROR_INV_EVENT;
    // A null handler uninstalls every handler of the event.
    const std::size_t removed = std::erase_if(m_handlers, [&](const auto& installed) {
        return !handler || (installed.first == handler && installed.second == userHandle);
    });
    if (removed == 0) return VI_ERROR_INV_HNDLR_REF;
    if (m_handlers.empty()) m_enabled = static_cast<ViUInt16>(m_enabled & VI_QUEUE);
    return VI_SUCCESS;
}

}  // namespace simvisa
