#pragma once
// libsimvisa_vxi11.so, beside libsimvisa.so, loaded at the first VXI-11 open; its three entry
// points. Without it, VXI-11 resources do not open (VI_ERROR_RSRC_NFOUND, the reason once in
// simvisa's messages). An open that fails says why in `failure`, one line that names the host.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "vxi11link/Vxi11Device.h"

namespace simvisa {

// The module's entry points, C names for dlsym.
// Each step of the open waits up to `timeout`, none past `limit`.
using Vxi11OpenFunction = ViStatus (*)(const Vxi11Device::Address& address, ViUInt32 timeout,
                                       Vxi11Device::Clock::time_point limit,
                                       std::unique_ptr<Vxi11Device>& link, std::string& failure);
// A token for `sink`, called on the interrupt channel's thread when a device reports a service
// request with it as its handle; and its end.
using Vxi11RegisterFunction = std::uint32_t (*)(std::function<void()> sink);
using Vxi11UnregisterFunction = void (*)(std::uint32_t token);

namespace vxi11_module {

inline constexpr const char* kFile = "libsimvisa_vxi11.so";
inline constexpr const char* kOpen = "simvisa_vxi11_open";
inline constexpr const char* kRegister = "simvisa_vxi11_register";
inline constexpr const char* kUnregister = "simvisa_vxi11_unregister";

ViStatus Open(const Vxi11Device::Address& address, ViUInt32 timeout, Vxi11Device::Clock::time_point limit,
              std::unique_ptr<Vxi11Device>& link, std::string& failure);
std::uint32_t Register(std::function<void()> sink);
void Unregister(std::uint32_t token);

}  // namespace vxi11_module

}  // namespace simvisa
