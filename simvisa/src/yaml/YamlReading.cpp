/*
 * Turns YAML nodes into checked text, numbers and truth values, or throws DescriptionError through
 * Fail. The number and boolean readers start from the node's text as Scalar returns it, and Status
 * narrows what Integer has parsed.
 */
#include "yaml/YamlReading.h"

#include <cctype>
#include <limits>

namespace simvisa {

void Fail(const YAML::Node& node, const std::string& message)
{
    const YAML::Mark mark = node.Mark();
    if (mark.is_null()) throw DescriptionError(message);
    throw DescriptionError("line " + std::to_string(mark.line + 1) + ": " + message);
}

void CheckMap(const YAML::Node& node, std::string_view what)
{
    if (!node.IsMap()) Fail(node, std::string(what) + " must be a mapping");
}

void CheckKeys(const YAML::Node& map, std::string_view where, std::initializer_list<std::string_view> allowed)
{
    CheckMap(map, where);
    for (const auto& entry : map) {
        const std::string key = Scalar(entry.first, "a key");
        bool known = false;
        for (std::string_view name : allowed) known = known || key == name;
        // Names are compared exactly, case included, and the complaint carries the key's line, not
        // the map's.
        if (!known) Fail(entry.first, "unknown key \"" + key + "\" in " + std::string(where));
    }
}

std::string Scalar(const YAML::Node& node, std::string_view what)
{
    // A key with nothing behind it holds a null node, which is refused here too.
    if (!node.IsScalar()) Fail(node, std::string(what) + " must be a single value");
    return node.Scalar();
}

std::int64_t Integer(const YAML::Node& node, std::string_view what, std::int64_t min, std::int64_t max)
{
    const std::string text = Scalar(node, what);
    std::size_t at = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) at = 1;
    int base = 10;
    // Only the 0x prefix changes the base: "010" is ten.
    if (text.size() > at + 1 && text[at] == '0' && (text[at + 1] == 'x' || text[at + 1] == 'X')) {
        base = 16;
        at += 2;
    }
    // Catches text with no digits: "", "-" and "0x".
    if (at >= text.size()) Fail(node, std::string(what) + " must be an integer, not \"" + text + "\"");
    std::uint64_t value = 0;
    for (; at < text.size(); ++at) {
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[at])));
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        if (digit < 0) Fail(node, std::string(what) + " must be an integer, not \"" + text + "\"");
        // Up to this bound, 2^60 - 1, even times 16 plus 15 still fits 64 bits. A larger value
        // with one more digit, decimal or hexadecimal, would pass the signed limit anyway.
        if (value > (std::numeric_limits<std::uint64_t>::max() >> 4)) {
            Fail(node, std::string(what) + " is out of range: " + text);
        }
        value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
    }
    // The magnitude is capped before the sign is applied, so neither the cast nor the negation can
    // overflow.
    if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        Fail(node, std::string(what) + " is out of range: " + text);
    }
    const std::int64_t signedValue =
        negative ? -static_cast<std::int64_t>(value) : static_cast<std::int64_t>(value);
    if (signedValue < min || signedValue > max) {
        Fail(node, std::string(what) + " must lie in " + std::to_string(min) + " to " + std::to_string(max) +
                       ", not " + text);
    }
    return signedValue;
}

std::int32_t Status(const YAML::Node& node, std::string_view what)
{
    const std::int64_t value = Integer(node, what, std::numeric_limits<std::int32_t>::min(),
                                       std::numeric_limits<std::uint32_t>::max());
    // Keeps the 32 bits and reads them as signed: 0xBFFF0015 is 3221159957, less 2^32 gives
    // -1073807339, the same status as that number written out.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

bool Boolean(const YAML::Node& node, std::string_view what)
{
    const std::string text = Scalar(node, what);
    // Only these two lower-case spellings count; "True" or "yes" is refused.
    if (text == "true") return true;
    if (text == "false") return false;
    Fail(node, std::string(what) + " must be true or false");
}

}  // namespace simvisa
