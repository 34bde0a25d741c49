#include "Events.h"

#include <algorithm>

namespace simvisa {

namespace {

constexpr ViUInt16 kMechanisms = VI_QUEUE | VI_HNDLR | VI_SUSPEND_HNDLR;

// An event type that names the service request, or all enabled events where `all` allows it.
bool Names(ViEventType type, bool all)
{
    return type == VI_EVENT_SERVICE_REQ || (all && type == VI_ALL_ENABLED_EVENTS);
}

}  // namespace

ViStatus Events::Enable(ViEventType type, ViUInt16 mechanism)
{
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
    if (!Names(type, true)) return VI_ERROR_INV_EVENT;
    if (mechanism == 0 || (mechanism != VI_ALL_MECH && (mechanism & ~kMechanisms))) return VI_ERROR_INV_MECH;
    const bool already = (m_enabled & mechanism) == 0;
    m_enabled = static_cast<ViUInt16>(m_enabled & ~mechanism);
    return already ? VI_SUCCESS_EVENT_DIS : VI_SUCCESS;
}

ViStatus Events::Discard(ViEventType type, ViUInt16 mechanism) const
{
    if (!Names(type, true)) return VI_ERROR_INV_EVENT;
    if (mechanism == 0 || (mechanism != VI_ALL_MECH && (mechanism & ~kMechanisms))) return VI_ERROR_INV_MECH;
    return VI_SUCCESS_QUEUE_EMPTY;
}

ViStatus Events::CheckWait(ViEventType type) const
{
    if (!Names(type, true)) return VI_ERROR_INV_EVENT;
    return m_enabled & VI_QUEUE ? VI_SUCCESS : VI_ERROR_NENABLED;
}

ViStatus Events::Install(ViEventType type, ViHndlr handler, ViAddr userHandle)
{
    if (!Names(type, false)) return VI_ERROR_INV_EVENT;
    if (!handler) return VI_ERROR_INV_HNDLR_REF;
    m_handlers.emplace_back(handler, userHandle);
    return VI_SUCCESS;
}

ViStatus Events::Uninstall(ViEventType type, ViHndlr handler, ViAddr userHandle)
{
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
