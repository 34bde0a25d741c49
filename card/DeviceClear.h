#pragma once
// A device clear over the card's TCP socket, which has no bus line to carry one. The client sends
// kDeviceClear, a byte that no SCPI message holds; the card drops the message that it was taking
// in from that client and the answers that it still owes it, and sends kDeviceClearDone. What the
// client reads before that line is stale; what it reads after it answers what it sends next.
// Relays, the error queue and the event status stay, as a device clear leaves them.

#include <string_view>

namespace kvm4410 {

inline constexpr char kDeviceClear = '\x18';  // ASCII CAN
inline constexpr std::string_view kDeviceClearDone = "\x18\n";

}  // namespace kvm4410
