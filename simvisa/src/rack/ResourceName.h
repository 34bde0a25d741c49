#pragma once
// VISA resource names, e.g. "VXI0::112::INSTR", "GPIB0::9::14::INSTR", "TCPIP0::host::5025::SOCKET",
// parsed as VISA reads them: case aside, board 0 where the name leaves the board out, INSTR where
// it leaves the class out, and each interface's own address fields.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "visa_types.h"

namespace simvisa {

// The longest name that viFindRsrc and VI_ATTR_RSRC_NAME can hand back whole.
inline constexpr std::size_t kMaxResourceNameLength = VI_FIND_BUFLEN - 1;

struct ResourceName {
    std::string interface;  // upper case, without the board number: "VXI", "TCPIP", "GPIB-VXI"
    ViUInt16 interfaceType = 0;
    unsigned board = 0;
    std::string resourceClass;         // upper case: "INSTR" when the name leaves it out
    std::vector<std::string> address;  // the parts between the board and the class, as written

    // The name with its board, class and defaults spelled out: "GPIB0::9::INSTR",
    // "TCPIP0::host::inst0::INSTR".
    std::string Canonical() const;
    // The canonical name in upper case: the names that VISA takes for one resource share it.
    std::string Key() const;
    // The key that a client's name has when it spells out a default that a description may leave
    // out (pyvisa writes GPIB0::9::INSTR as GPIB0::9::0::INSTR); empty when the name spells none.
    std::string KeyWithoutDefaults() const;

    // The key of pyvisa-sim's terminator table: "TCPIP SOCKET", "GPIB INSTR".
    std::string TerminatorKey() const { return interface + " " + resourceClass; }
    bool IsSocket() const { return interfaceType == VI_INTF_TCPIP && resourceClass == "SOCKET"; }
    // A TCPIP INSTR: a VXI-11 device of a host.
    bool IsVxi11() const { return interfaceType == VI_INTF_TCPIP && resourceClass == "INSTR"; }
    const std::string& SocketHost() const { return address[0]; }
    const std::string& SocketPort() const { return address[1]; }
};

// Nothing when `name` is none, is longer than kMaxResourceNameLength, or is a socket's with a
// port outside 1 to 65535.
std::optional<ResourceName> ParseResourceName(std::string_view name);
std::string UpperCase(std::string_view text);
// Decimal digits for a port from 1 to 65535, as is, so that none wraps round to another port.
bool IsPortNumber(std::string_view text);

}  // namespace simvisa
