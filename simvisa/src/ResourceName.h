#pragma once
// VISA resource names, e.g. "VXI0::112::INSTR", "GPIB0::9::14::INSTR", "TCPIP0::host::5025::SOCKET".

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace simvisa {

struct ResourceName {
    std::string interface;  // upper case, without the board number: "VXI", "TCPIP", "GPIB-VXI"
    unsigned board = 0;
    std::string resourceClass;       // upper case: "INSTR" when the name leaves it out
    std::vector<std::string> parts;  // every "::"-separated part, as written

    // The key of pyvisa-sim's terminator table: "TCPIP SOCKET", "GPIB INSTR".
    std::string TerminatorKey() const { return interface + " " + resourceClass; }
    bool IsSocket() const { return interface == "TCPIP" && resourceClass == "SOCKET" && parts.size() == 4; }
    const std::string& SocketHost() const { return parts[1]; }
    const std::string& SocketPort() const { return parts[2]; }
};

std::optional<ResourceName> ParseResourceName(std::string_view name);
bool SameResourceName(std::string_view a, std::string_view b);

}  // namespace simvisa
