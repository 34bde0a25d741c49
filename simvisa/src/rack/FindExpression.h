#pragma once
// VISA's search expressions for viFindRsrc: '?' is any one character, '*' and '+' repeat what
// precedes them zero or more and one or more times, "[...]" and "[^...]" are sets, '(' ')' group,
// '|' separates alternatives, '\' takes the next character literally. The whole name must match,
// regardless of case. So "?*INSTR" is every INSTR resource and "?*" every resource.
//
// An expression is translated into RE2's syntax, every other character as a literal, so it
// matches in time linear in the name however it nests.

#include <optional>
#include <string_view>

#include "rack/LinearRegex.h"

namespace simvisa {

// Nothing when `expression` is not one, or is longer than kMaxPatternLength.
std::optional<LinearRegex> CompileFindExpression(std::string_view expression);

}  // namespace simvisa
