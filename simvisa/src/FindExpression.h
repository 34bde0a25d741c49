#pragma once
// VISA's search expressions for viFindRsrc: '?' is any one character, '*' and '+' repeat what
// precedes them zero or more and one or more times, "[...]" and "[^...]" are sets, '(' ')' group,
// '|' separates alternatives, '\' takes the next character literally. The whole name must match,
// regardless of case. So "?*INSTR" is every INSTR resource and "?*" every resource.

#include <optional>
#include <regex>
#include <string_view>

namespace simvisa {

std::optional<std::regex> CompileFindExpression(std::string_view expression);

}  // namespace simvisa
