/*
 * Connects simvisa's C message callback to a handler of the program's own type, recognising
 * simvisa by its extra entry point.
 */
#include "core/SimvisaMessages.h"

#include <atomic>

#include "core/Log.h"
#include "simvisa_messages.h"

namespace {

void Deliver(int kind, const char* text, void* context)
{
    // Loaded at each message, so a handler routed later takes effect at once.
    const SimvisaMessageHandler handler =
        static_cast<const std::atomic<SimvisaMessageHandler>*>(context)->load();
    handler({kind == SIMVISA_MESSAGE_OPEN_FAILURE, text != nullptr ? text : ""});
}

}  // namespace

bool RouteSimvisaMessages(HMODULE visaLibrary, SimvisaMessageHandler handler)
{
    const auto setSink = GetProc<SimvisaSetMessageSinkFn>(visaLibrary, SIMVISA_SET_MESSAGE_SINK);
    if (setSink == nullptr) {
        return false;
    }
    // One handler for the process, as simvisa has one sink; libraries are never unloaded.
    static std::atomic<SimvisaMessageHandler> current = nullptr;
    // Stored before the sink is set, so Deliver cannot find a null handler from the start value.
    current = handler;
    setSink(Deliver, &current);
    return true;
}

void LogSimvisaMessage(const SimvisaMessage& message)
{
    AfxLogWarning(LogArea::Connect, message.text);
}
