#pragma once
// The search for VXI-11 hosts on the local networks, as lxi-tools makes it: one PMAPPROC_GETPORT
// call for the VXI-11 core program (TCP), sent by UDP to the portmapper port of the broadcast
// address of every IPv4 interface that has one (loopback has none), and every portmapper that
// answers with a port within the time given is a host. Nothing is sent unless asked: a search
// broadcasts only where the description's `broadcast_ms` or SIMVISA_BROADCAST_MS turns it on.

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace simvisa {

// The wait that SIMVISA_BROADCAST_MS asks for (milliseconds, 1 to 60000), else `described`
// (the description's own); none (no broadcast) when neither gives one, or the variable is 0.
std::optional<std::chrono::milliseconds> BroadcastWait(std::optional<std::chrono::milliseconds> described);

// The numeric IPv4 addresses of the hosts whose portmapper answered within `wait`, in the order
// of their first answers, each once. Empty when nothing answers or no socket can be had.
std::vector<std::string> BroadcastForVxi11Hosts(std::chrono::milliseconds wait);

// The call that is broadcast, with transaction id `xid`.
std::vector<std::uint8_t> GetPortCall(std::uint32_t xid);
// The port that a reply to the call `xid` gives; none when `reply` is no accepted reply to it, or
// gives port 0 (no such program).
std::optional<std::uint16_t> GetPortReply(std::span<const std::uint8_t> reply, std::uint32_t xid);

}  // namespace simvisa
