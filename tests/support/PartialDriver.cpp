// A driver library for tests that exports only some of the kvm4410_* functions: close, self test
// and relay closing. It records what it is asked, and answers the test's probes.

#include <cstdint>
#include <cstring>

#define PARTIAL_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

int g_closeCount = 0;
std::uint32_t g_closedSession = 0;

}  // namespace

PARTIAL_EXPORT std::int32_t kvm4410_close(std::uint32_t session)
{
    ++g_closeCount;
    g_closedSession = session;
    return 0;
}

// Fills the whole 256-character message, as a driver may.
PARTIAL_EXPORT std::int32_t kvm4410_self_test(std::uint32_t, std::int16_t* result, char* message)
{
    *result = -32768;
    std::memset(message, 'x', 255);
    message[255] = '\0';
    return 0;
}

// A warning for channel 13, success for any other.
PARTIAL_EXPORT std::int32_t kvm4410_routClos(std::uint32_t, std::int32_t channel)
{
    return channel == 13 ? 0x3FFF0084 : 0;
}

PARTIAL_EXPORT int partial_driver_close_count()
{
    return g_closeCount;
}
PARTIAL_EXPORT std::uint32_t partial_driver_closed_session()
{
    return g_closedSession;
}
