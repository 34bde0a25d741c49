#include "ResourceName.h"

#include <cctype>

namespace simvisa {

namespace {

std::string Upper(std::string_view text)
{
    std::string upper(text);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper;
}

// Compares exactly, so the caller passes the part in upper case.
bool IsClass(const std::string& part)
{
    for (const char* name : {"INSTR", "SOCKET", "RAW", "BACKPLANE", "SERVANT", "INTFC", "MEMACC"}) {
        if (part == name) return true;
    }
    return false;
}

}  // namespace

std::optional<ResourceName> ParseResourceName(std::string_view name)
{
    ResourceName result;
    while (true) {
        const std::size_t separator = name.find("::");
        const std::string_view part = name.substr(0, separator);
        if (part.empty()) return std::nullopt;
        for (char c : part) {
            if (!std::isgraph(static_cast<unsigned char>(c))) return std::nullopt;
        }
        result.parts.emplace_back(part);
        if (separator == std::string_view::npos) break;
        name.remove_prefix(separator + 2);
    }
    if (result.parts.size() < 2) return std::nullopt;
    const std::string& first = result.parts.front();
    std::size_t letters = 0;
    while (letters < first.size() &&
           (std::isalpha(static_cast<unsigned char>(first[letters])) || first[letters] == '-')) {
        ++letters;
    }
    if (letters == 0 || first.size() - letters > 4) return std::nullopt;
    for (std::size_t i = letters; i < first.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(first[i]))) return std::nullopt;
        result.board = result.board * 10 + static_cast<unsigned>(first[i] - '0');
    }
    result.interface = Upper(first.substr(0, letters));
    const std::string last = Upper(result.parts.back());
    result.resourceClass = result.parts.size() > 1 && IsClass(last) ? last : "INSTR";
    return result;
}

bool SameResourceName(std::string_view a, std::string_view b)
{
    return Upper(a) == Upper(b);
}

}  // namespace simvisa
