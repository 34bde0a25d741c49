/*
 * Parses VISA resource names and writes them back in normalized forms. ParseResourceName cuts the
 * text at "::", takes interface and board from the first part, the class from the last and the
 * address from what lies between, then checks the number of fields. Join rebuilds the text for
 * Canonical, which keeps the address as written, and for the upper-case keys by which names are
 * compared.
 */
#include "rack/ResourceName.h"

#include <array>
#include <cctype>

namespace simvisa {

namespace {

struct Interface {
    std::string_view name;
    ViUInt16 type;
};

// Compared with the whole run of letters and hyphens at the start of a name, so "GPIB-VXI" is not
// mistaken for "GPIB".
constexpr std::array<Interface, 7> kInterfaces = {{
    {"GPIB", VI_INTF_GPIB},
    {"VXI", VI_INTF_VXI},
    {"GPIB-VXI", VI_INTF_GPIB_VXI},
    {"ASRL", VI_INTF_ASRL},
    {"PXI", VI_INTF_PXI},
    {"TCPIP", VI_INTF_TCPIP},
    {"USB", VI_INTF_USB},
}};

bool IsClass(const std::string& part)
{
    for (const char* name : {"INSTR", "SOCKET", "RAW", "BACKPLANE", "SERVANT", "INTFC", "MEMACC"}) {
        if (part == name) return true;
    }
    return false;
}

// How many address fields an interface's resource class takes; classes not listed take any.
bool AddressFits(const ResourceName& name)
{
    const std::size_t fields = name.address.size();
    const auto is = [&](ViUInt16 type, std::string_view resourceClass) {
        return name.interfaceType == type && name.resourceClass == resourceClass;
    };
    if (is(VI_INTF_GPIB, "INSTR")) return fields == 1 || fields == 2;
    if (is(VI_INTF_VXI, "INSTR") || is(VI_INTF_GPIB_VXI, "INSTR")) return fields == 1;
    // A serial port's number is its board, as in ASRL3::INSTR, so no address field is left.
    if (is(VI_INTF_ASRL, "INSTR")) return fields == 0;
    if (is(VI_INTF_TCPIP, "INSTR")) return fields == 1 || fields == 2;
    if (is(VI_INTF_TCPIP, "SOCKET")) return fields == 2;
    if (is(VI_INTF_USB, "INSTR") || is(VI_INTF_USB, "RAW")) return fields == 3 || fields == 4;
    if (is(VI_INTF_PXI, "INSTR")) return fields >= 1 && fields <= 3;
    return true;
}

// Writes the first `fields` address fields, which must not exceed address.size(). A TCPIP INSTR
// name with a host alone gets inst0 added, so it has the same key as one that spells inst0 out.
std::string Join(const ResourceName& name, std::size_t fields)
{
    std::string text = name.interface + std::to_string(name.board);
    for (std::size_t i = 0; i < fields; ++i) text += "::" + name.address[i];
    if (name.interfaceType == VI_INTF_TCPIP && name.resourceClass == "INSTR" && fields == 1)
        text += "::inst0";
    return text + "::" + name.resourceClass;
}

// The default that the last address field spells out, if it is one: a GPIB secondary address 0 or
// a USB interface number 0, which pyvisa writes where the name has none.
bool EndsWithSpelledDefault(const ResourceName& name)
{
    // The count of two keeps a primary address 0, as in GPIB0::0::INSTR, from being taken for a
    // secondary one.
    const bool gpib =
        name.interfaceType == VI_INTF_GPIB && name.resourceClass == "INSTR" && name.address.size() == 2;
    const bool usb = name.interfaceType == VI_INTF_USB && name.address.size() == 4;
    return (gpib || usb) && name.address.back() == "0";
}

}  // namespace

std::string UpperCase(std::string_view text)
{
    std::string upper(text);
    // The cast matters: toupper is undefined for a negative char, which a byte above 127 can be.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper;
}

std::string ResourceName::Canonical() const
{
    return Join(*this, address.size());
}

std::string ResourceName::Key() const
{
    return UpperCase(Canonical());
}

std::string ResourceName::KeyWithoutDefaults() const
{
    return EndsWithSpelledDefault(*this) ? UpperCase(Join(*this, address.size() - 1)) : std::string();
}

std::optional<ResourceName> ParseResourceName(std::string_view name)
{
    if (name.size() > kMaxResourceNameLength) return std::nullopt;
    std::vector<std::string> parts;
    while (true) {
        const std::size_t separator = name.find("::");
        const std::string_view part = name.substr(0, separator);
        // Refuses a doubled or trailing separator, as in "GPIB0::::INSTR" or "GPIB0::5::".
        if (part.empty()) return std::nullopt;
        for (char c : part) {
            if (!std::isgraph(static_cast<unsigned char>(c))) return std::nullopt;
        }
        parts.emplace_back(part);
        if (separator == std::string_view::npos) break;
        name.remove_prefix(separator + 2);
    }
    ResourceName result;
    const std::string& first = parts.front();
    std::size_t letters = 0;
    while (letters < first.size() &&
           (std::isalpha(static_cast<unsigned char>(first[letters])) || first[letters] == '-')) {
        ++letters;
    }
    // At most four digits, so the board is at most 9999 and the sum below cannot overflow. A name
    // without digits keeps the board's initial value.
    if (letters == 0 || first.size() - letters > 4) return std::nullopt;
    for (std::size_t i = letters; i < first.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(first[i]))) return std::nullopt;
        result.board = result.board * 10 + static_cast<unsigned>(first[i] - '0');
    }
    result.interface = UpperCase(first.substr(0, letters));
    for (const Interface& known : kInterfaces) {
        if (known.name == result.interface) result.interfaceType = known.type;
    }
    if (result.interfaceType == 0) return std::nullopt;
    const std::string last = UpperCase(parts.back());
    // A lone first part is never read as a class, which also keeps the address range below valid.
    // When the last part is no class it stays an address field and the class is INSTR: "GPIB0::5"
    // has the address 5.
    const bool classGiven = parts.size() > 1 && IsClass(last);
    result.resourceClass = classGiven ? last : "INSTR";
    result.address.assign(parts.begin() + 1, parts.end() - (classGiven ? 1 : 0));
    if (!AddressFits(result)) return std::nullopt;
    // Comes after the field count, which has made sure that a TCPIP socket name has a port field.
    if (result.IsSocket() && !IsPortNumber(result.SocketPort())) return std::nullopt;
    return result;
}

bool IsPortNumber(std::string_view text)
{
    // Five digits keep the value at 99999 or less, so it cannot overflow before the range test,
    // which refuses 0 and 70000.
    if (text.empty() || text.size() > 5) return false;
    unsigned value = 0;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return value >= 1 && value <= 65535;
}

}  // namespace simvisa
