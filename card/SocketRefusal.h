#pragma once
// How kvm4410-sim turns a TCP client away (over its client limit): it sends one line that begins
// with kSocketRefusal and hangs up. No answer of the card begins so, so a client that finds it
// first on a new connection knows that it was never served.

#include <string_view>

namespace kvm4410 {

inline constexpr std::string_view kSocketRefusal = "kvm4410-sim: refused";

}  // namespace kvm4410
