#pragma once
// A serial poll over the card's TCP socket, which has no bus to carry one. The client sends
// kSerialPoll, a byte that no SCPI message holds; once the card has taken in everything before
// it, it queues after the answers it owes the client the line kSerialPoll, the status byte in
// decimal, "\n". What the client reads before that line are answers in their order, still to be
// read: the poll neither takes one of them for the status byte nor drops them.

#include <string_view>

namespace kvm4410 {

inline constexpr char kSerialPoll = '\x05';  // ASCII ENQ

}  // namespace kvm4410
