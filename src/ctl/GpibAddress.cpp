/*
 * Splits a VISA resource name at "::" and reads the GPIB addresses from its third part, so that
 * "TCPIP0::rack1::gpib0,9,2::INSTR" gives primary 9 and secondary 2, and any other form gives
 * none.
 */
#include "ctl/GpibAddress.h"

#include <string>
#include <vector>

#include "core/AsciiCase.h"

namespace {

constexpr int kMaxPrimary = 30;
constexpr int kMaxSecondary = 31;

std::optional<int> Number(std::string_view text, int max)
{
    // Two digits at most: "07" is 7, but "007" is refused.
    if (text.empty() || text.size() > 2 || text.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    const int value = std::stoi(std::string(text));
    return value <= max ? std::optional<int>(value) : std::nullopt;
}

}  // namespace

std::optional<GpibAddress> GpibAddressOf(std::string_view resource)
{
    // The parts below are views into this string, so it must outlive them.
    const std::string name = AsciiLowerCase(std::string(resource));
    std::vector<std::string_view> parts;
    for (std::string_view rest = name;;) {
        const std::size_t separator = rest.find("::");
        parts.push_back(rest.substr(0, separator));
        if (separator == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(separator + 2);
    }
    if (parts.size() != 4 || !parts[0].starts_with("tcpip") || parts[3] != "instr" ||
        !parts[2].starts_with("gpib")) {
        return std::nullopt;
    }
    // "gpibN,PAD[,SAD]"
    const std::string_view device = parts[2];
    const std::size_t first = device.find(',');
    if (first == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view addresses = device.substr(first + 1);
    const std::size_t second = addresses.find(',');
    GpibAddress address;
    const std::optional<int> primary = Number(addresses.substr(0, second), kMaxPrimary);
    if (!primary) {
        return std::nullopt;
    }
    address.primary = *primary;
    // "gpib0,9" leaves the secondary empty, which is valid. A comma with nothing behind it, as in
    // "gpib0,9,", is refused, because Number takes no empty text.
    if (second != std::string_view::npos) {
        address.secondary = Number(addresses.substr(second + 1), kMaxSecondary);
        if (!address.secondary) {
            return std::nullopt;
        }
    }
    return address;
}
