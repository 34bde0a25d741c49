#pragma once
// The address that a connected socket reached, numeric: "127.0.0.1:5025", "[::1]:5025". Two
// spellings of one host (localhost and 127.0.0.1) reach the same address.

#include <string>

namespace simvisa {

// Empty when the socket has no peer.
std::string PeerAddress(int socket);

}  // namespace simvisa
