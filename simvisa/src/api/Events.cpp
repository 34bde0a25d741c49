#include "api/Events.h"

#include <algorithm>

namespace simvisa {

namespace {

constexpr ViUInt16 kMechanisms = VI_QUEUE | VI_HNDLR | VI_SUSPEND_HNDLR;
constexpr ViEventType kTypes[] = {VI_EVENT_SERVICE_REQ, VI_EVENT_IO_COMPLETION, VI_EVENT_EXCEPTION};

// An event type that the sessions have, or all enabled events where `all` allows it.
bool Names(ViEventType type, bool all)
{
    return std::ranges::find(kTypes, type) != std::end(kTypes) || (all && type == VI_ALL_ENABLED_EVENTS);
}

// Whether `type`, as a call names it, covers the event type `one`.
bool Covers(ViEventType type, ViEventType one)
{
    return type == VI_ALL_ENABLED_EVENTS || type == one;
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
    // The queue and one handler mechanism at most; handlers only once one is installed; an
    // exception only for handlers, since the operation that failed is the one that would wait.
    if (mechanism == 0 || (mechanism & ~kMechanisms) ||
        (mechanism & VI_HNDLR && mechanism & VI_SUSPEND_HNDLR) ||
        (type == VI_EVENT_EXCEPTION && mechanism & VI_QUEUE))
        return VI_ERROR_INV_MECH;
    const bool installed =
        std::ranges::any_of(m_handlers, [type](const Handler& handler) { return handler.type == type; });
    if ((mechanism & (VI_HNDLR | VI_SUSPEND_HNDLR)) && !installed) return VI_ERROR_HNDLR_NINSTALLED;
    ViUInt16& enabled = m_enabled[type];
    const bool already = (enabled & mechanism) == mechanism;
    if (mechanism & (VI_HNDLR | VI_SUSPEND_HNDLR))
        enabled &= static_cast<ViUInt16>(~(VI_HNDLR | VI_SUSPEND_HNDLR));
    enabled |= mechanism;
    return already ? VI_SUCCESS_EVENT_EN : VI_SUCCESS;
}

ViStatus Events::Disable(ViEventType type, ViUInt16 mechanism)
{
    std::lock_guard lock(m_mutex);
    if (!Names(type, true)) return VI_ERROR_INV_EVENT;
    if (!NamesMechanisms(mechanism)) return VI_ERROR_INV_MECH;
    bool already = true;
    for (auto& [one, enabled] : m_enabled) {
        if (!Covers(type, one)) continue;
        already = already && (enabled & mechanism) == 0;
        enabled = static_cast<ViUInt16>(enabled & ~mechanism);
    }
    m_arrived.notify_all();  // a wait on a queue no longer enabled ends
    return already ? VI_SUCCESS_EVENT_DIS : VI_SUCCESS;
}

ViStatus Events::Discard(ViEventType type, ViUInt16 mechanism)
{
    std::lock_guard lock(m_mutex);
    if (!Names(type, true)) return VI_ERROR_INV_EVENT;
    if (!NamesMechanisms(mechanism)) return VI_ERROR_INV_MECH;
    // Nothing is kept for handlers, so only the queue has events to discard.
    const auto discarded = [type](const Occurrence& occurrence) { return Covers(type, occurrence.type); };
    const bool empty = std::ranges::none_of(m_queue, discarded);
    if (mechanism & VI_QUEUE) std::erase_if(m_queue, discarded);
    return empty ? VI_SUCCESS_QUEUE_EMPTY : VI_SUCCESS;
}

ViStatus Events::Wait(ViEventType type, ViUInt32 timeout, Occurrence& received)
{
    std::unique_lock lock(m_mutex);
    if (!Names(type, true)) return VI_ERROR_INV_EVENT;
    const auto queued = [&] {
        return std::ranges::any_of(m_enabled, [type](const auto& entry) {
            return Covers(type, entry.first) && (entry.second & VI_QUEUE);
        });
    };
    const auto matches = [type](const Occurrence& occurrence) { return Covers(type, occurrence.type); };
    if (!queued()) return VI_ERROR_NENABLED;
    const auto ready = [&] { return std::ranges::any_of(m_queue, matches) || !queued(); };
    if (timeout == VI_TMO_INFINITE) {
        m_arrived.wait(lock, ready);
    } else {
        m_arrived.wait_for(lock, std::chrono::milliseconds(timeout), ready);
    }
    const auto found = std::ranges::find_if(m_queue, matches);
    if (found == m_queue.end()) return queued() ? VI_ERROR_TMO : VI_ERROR_NENABLED;
    received = std::move(*found);
    m_queue.erase(found);
    return std::ranges::any_of(m_queue, matches) ? VI_SUCCESS_QUEUE_NEMPTY : VI_SUCCESS;
}

std::vector<Events::Handler> Events::Raise(const Occurrence& occurrence)
{
    std::lock_guard lock(m_mutex);
    const ViUInt16 enabled = m_enabled[occurrence.type];
    if ((enabled & VI_QUEUE) && m_queue.size() < kMaxQueued) {
        m_queue.push_back(occurrence);
        m_arrived.notify_all();
    }
    // Suspended handlers miss the occurrence.
    std::vector<Handler> calls;
    if (enabled & VI_HNDLR) {
        std::ranges::copy_if(m_handlers, std::back_inserter(calls),
                             [&](const Handler& handler) { return handler.type == occurrence.type; });
    }
    return calls;
}

bool Events::Wanted(ViEventType type)
{
    std::lock_guard lock(m_mutex);
    const auto found = m_enabled.find(type);
    return found != m_enabled.end() && found->second != 0;
}

ViStatus Events::Install(ViEventType type, ViHndlr handler, ViAddr userHandle)
{
    std::lock_guard lock(m_mutex);
    if (!Names(type, false)) return VI_ERROR_INV_EVENT;
    if (!handler) return VI_ERROR_INV_HNDLR_REF;
    m_handlers.push_back({type, handler, userHandle});
    return VI_SUCCESS;
}

ViStatus Events::Uninstall(ViEventType type, ViHndlr handler, ViAddr userHandle)
{
    std::lock_guard lock(m_mutex);
    if (!Names(type, true)) return VI_ERROR_INV_EVENT;
    // A null handler uninstalls every handler of the event.
    const std::size_t removed = std::erase_if(m_handlers, [&](const Handler& installed) {
        return Covers(type, installed.type) &&
               (!handler || (installed.function == handler && installed.userHandle == userHandle));
    });
    if (removed == 0) return VI_ERROR_INV_HNDLR_REF;
    // Not a structured binding: clang 14 cannot capture one.
    for (auto& entry : m_enabled) {
        const auto one = entry.first;
        const bool left = std::ranges::any_of(
            m_handlers, [one](const Handler& installed) { return installed.type == one; });
        if (!left) entry.second = static_cast<ViUInt16>(entry.second & VI_QUEUE);
    }
    return VI_SUCCESS;
}

}  // namespace simvisa
