#pragma once
// A session's events: service requests, the one event type that message-based resources have
// here, enabled for the queue or for handlers, and the handlers installed for them. The simulated
// instruments never request service, so none ever occurs: a wait on an enabled queue times out.

#include <utility>
#include <vector>

#include "visa_types.h"

namespace simvisa {

class Events {
public:
    ViStatus Enable(ViEventType type, ViUInt16 mechanism);
    ViStatus Disable(ViEventType type, ViUInt16 mechanism);
    ViStatus Discard(ViEventType type, ViUInt16 mechanism) const;
    // Whether a wait for the event may wait: VI_ERROR_NENABLED unless its queue is enabled.
    ViStatus CheckWait(ViEventType type) const;
    ViStatus Install(ViEventType type, ViHndlr handler, ViAddr userHandle);
    ViStatus Uninstall(ViEventType type, ViHndlr handler, ViAddr userHandle);

private:
    ViUInt16 m_enabled = 0;  // VI_QUEUE, VI_HNDLR or VI_SUSPEND_HNDLR
    std::vector<std::pair<ViHndlr, ViAddr>> m_handlers;
};

}  // namespace simvisa
