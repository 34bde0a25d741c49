// The entry points of libsimvisa_vxi11.so (Vxi11Module.h); nothing else leaves the module.

#include <type_traits>

#include "vxi11/InterruptChannel.h"
#include "vxi11/Vxi11Link.h"
#include "vxi11link/Vxi11Module.h"

// Gives the module its C entry points: one opens a link through Vxi11Link, the others add and
// remove a callback on the process's InterruptChannel. C linkage keeps the names unmangled, so
// they can be looked up as written, and default visibility exports them even where the rest is
// hidden.
#define SIMVISA_VXI11_EXPORT extern "C" __attribute__((visibility("default")))

SIMVISA_VXI11_EXPORT ViStatus simvisa_vxi11_open(const simvisa::Vxi11Device::Address& address,
                                                 ViUInt32 timeout,
                                                 simvisa::Vxi11Device::Clock::time_point limit,
                                                 std::unique_ptr<simvisa::Vxi11Device>& link,
                                                 std::string& failure)
{
    return simvisa::Vxi11Link::Open(address, timeout, limit, link, failure);
}

// The token returned is the one to unregister with; Vxi11Instrument takes zero as a failure.
SIMVISA_VXI11_EXPORT std::uint32_t simvisa_vxi11_register(std::function<void()> sink)
{
    return simvisa::InterruptChannel::Instance().Register(std::move(sink));
}

SIMVISA_VXI11_EXPORT void simvisa_vxi11_unregister(std::uint32_t token)
{
    simvisa::InterruptChannel::Instance().Unregister(token);
}

// Each entry point has the loader's pointer type, so that the two cannot drift apart.
static_assert(std::is_same_v<decltype(&simvisa_vxi11_open), simvisa::Vxi11OpenFunction>);
// C linkage leaves parameter types out of the symbol, so a mismatch would otherwise show only at
// run time.
static_assert(std::is_same_v<decltype(&simvisa_vxi11_register), simvisa::Vxi11RegisterFunction>);
static_assert(std::is_same_v<decltype(&simvisa_vxi11_unregister), simvisa::Vxi11UnregisterFunction>);
