/*
 * Pads with zeros: 0x2A with three digits becomes "0x02A".
 */
#include "core/Hex.h"

#include <cstdio>

std::string Hex(std::uint32_t value, int digits)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", digits, static_cast<unsigned>(value));
    return text;
}
