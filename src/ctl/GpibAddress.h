#pragma once
// The GPIB address that a LAN gateway's resource name gives, TCPIP0::HOST::gpib0,PAD[,SAD]::INSTR:
// VISA tells no slot or logical address of such a card, but the name says where it is. A card
// behind a VXI command module answers at SAD = logical address / 8, so 8 x SAD is the first of
// the eight logical addresses that its secondary address stands for.

#include <optional>
#include <string_view>

struct GpibAddress {
    int primary = 0;
    std::optional<int> secondary;
    std::optional<int> LogicalAddress() const
    {
        return secondary ? std::optional<int>(8 * *secondary) : std::nullopt;
    }
};

// None when `resource` is no TCPIP INSTR name of a gpib device (case aside), or its addresses are
// out of GPIB's range (primary 0 to 30, secondary 0 to 31).
std::optional<GpibAddress> GpibAddressOf(std::string_view resource);
