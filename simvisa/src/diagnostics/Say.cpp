#include "diagnostics/Say.h"

#include <cstdio>
#include <mutex>

#include "MessageSink.h"
#include "diagnostics/Trace.h"

namespace simvisa {

namespace {

struct SinkState {
    std::mutex mutex;
    SimvisaMessageSink sink = nullptr;
    void* context = nullptr;
};

// Never destroyed: the library may still be called while the program's statics go away.
SinkState& State()
{
    static SinkState* state = new SinkState;
    return *state;
}

void Deliver(MessageKind kind, const std::string& message)
{
    {
        // Under the lock, so that a sink once replaced is never called again.
        SinkState& state = State();
        const std::lock_guard lock(state.mutex);
        if (state.sink) {
            state.sink(static_cast<int>(kind), message.c_str(), state.context);
        } else {
            std::fprintf(stderr, "%s\n", message.c_str());
        }
    }
    Trace::Note(message);
}

}  // namespace

void Say(const std::string& line, MessageKind kind)
{
    Deliver(kind, "simvisa: " + line);
}

void SetMessageSink(SimvisaMessageSink sink, void* context)
{
    {
        SinkState& state = State();
        const std::lock_guard lock(state.mutex);
        state.sink = sink;
        state.context = context;
    }
    // The card's messages follow simvisa's; set outside the lock, which a card message takes.
    if (sink) {
        kvm4410::SetCardMessageSink([](const std::string& line) { Deliver(MessageKind::Notice, line); });
    } else {
        kvm4410::SetCardMessageSink({});
    }
}

}  // namespace simvisa
