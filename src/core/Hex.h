#pragma once
// Statuses, handles and identities as the connection's log writes them.

#include <cstdint>
#include <string>

// "0x" and `digits` upper-case hexadecimal digits: eight for statuses and handles, three for the
// card's identities.
std::string Hex(std::uint32_t value, int digits = 8);
