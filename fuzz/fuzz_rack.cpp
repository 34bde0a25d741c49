// A rack description, a search expression and a message, all from any bytes: the first line is
// the expression, the second the message, the rest the description. The description loads or is
// refused with a DescriptionError; the expression compiles or is refused; every match ends, in
// time linear in its text, and nothing may crash, hang or grow without bound.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "rack/FindExpression.h"
#include "rack/Rack.h"
#include "rack/ResourceName.h"
#include "yaml/YamlReading.h"

namespace {

std::string_view NextLine(std::string_view& input)
{
    const std::size_t end = input.find('\n');
    const std::string_view line = input.substr(0, end);
    input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
    return line;
}

// A card with a state file reads a file of the input's choosing: such descriptions, and the
// escapes that could spell the key another way, are left out.
bool NamesAStateFile(std::string_view description)
{
    for (std::string_view risky : {"state_file", "\\x", "\\u", "\\U"}) {
        if (description.find(risky) != std::string_view::npos) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string_view expression = NextLine(input);
    const std::string_view message = NextLine(input);
    if (NamesAStateFile(input)) return 0;
    const std::optional<simvisa::LinearRegex> pattern = simvisa::CompileFindExpression(expression);
    if (pattern) {
        pattern->Matches(message);
        simvisa::ParseResourceName(message);
    }
    try {
        const auto rack = simvisa::Rack::Load(std::string(input), "/nonexistent");
        for (const auto& resource : rack->m_resources) resource->FaultFor(message);
        if (pattern) rack->NamesMatching(*pattern);
    } catch (const simvisa::DescriptionError&) {
        // A description that does not load says why; that is all it must do.
    }
    return 0;
}
