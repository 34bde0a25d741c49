// A VISA library for tests that lacks viFindNext. Its other functions only count that they were
// called, and fail.

#include <cstdint>

#define PARTIAL_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

int g_calls = 0;
constexpr std::int32_t kSystemError = static_cast<std::int32_t>(0xBFFF0000u);

std::int32_t Called()
{
    ++g_calls;
    return kSystemError;
}

}  // namespace

PARTIAL_EXPORT std::int32_t viOpenDefaultRM(std::uint32_t*)
{
    return Called();
}
PARTIAL_EXPORT std::int32_t viFindRsrc(std::uint32_t, const char*, std::uint32_t*, std::uint32_t*, char*)
{
    return Called();
}
PARTIAL_EXPORT std::int32_t viOpen(std::uint32_t, const char*, std::uint32_t, std::uint32_t, std::uint32_t*)
{
    return Called();
}
PARTIAL_EXPORT std::int32_t viGetAttribute(std::uint32_t, std::uint32_t, void*)
{
    return Called();
}
PARTIAL_EXPORT std::int32_t viClose(std::uint32_t)
{
    return Called();
}

PARTIAL_EXPORT int partial_visa_call_count()
{
    return g_calls;
}
