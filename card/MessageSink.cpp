#include "MessageSink.h"

#include <cstdio>
#include <mutex>
#include <utility>

namespace kvm4410 {

namespace {

struct SinkState {
    std::mutex mutex;
    std::function<void(const std::string&)> sink;
};

// Never destroyed: a card may still speak while the program's statics go away.
SinkState& State()
{
    static SinkState* state = new SinkState;
    return *state;
}

}  // namespace

void SetCardMessageSink(std::function<void(const std::string& line)> sink)
{
    SinkState& state = State();
    const std::lock_guard lock(state.mutex);
    state.sink = std::move(sink);
}

void SayCardMessage(const std::string& text)
{
    const std::string line = "kvm4410 card: " + text;
    SinkState& state = State();
    std::function<void(const std::string&)> sink;
    {
        const std::lock_guard lock(state.mutex);
        sink = state.sink;
    }
    // Called outside the lock: the sink may take a lock of its own that is held while it is set.
    if (sink) {
        sink(line);
    } else {
        std::fprintf(stderr, "%s\n", line.c_str());
    }
}

}  // namespace kvm4410
