#include "rack/FindExpression.h"

#include <cctype>
#include <cstdio>
#include <stdexcept>
#include <string>

namespace simvisa {

namespace {

// Letters and digits as they are, anything else by its code, so that no character of a name can
// be read as RE2's own syntax.
void AppendLiteral(std::string& pattern, char c)
{
    if (std::isalnum(static_cast<unsigned char>(c))) {
        pattern += c;
        return;
    }
    char code[8];
    std::snprintf(code, sizeof code, "\\x%02X", static_cast<unsigned char>(c));
    pattern += code;
}

}  // namespace

std::optional<LinearRegex> CompileFindExpression(std::string_view expression)
{
    if (expression.size() > kMaxPatternLength) return std::nullopt;
    std::string pattern;
    bool inSet = false;
    std::size_t setStart = 0;
    for (std::size_t i = 0; i < expression.size(); ++i) {
        const char c = expression[i];
        if (c == '\\') {
            if (++i == expression.size()) return std::nullopt;
            AppendLiteral(pattern, expression[i]);
        } else if (inSet) {
            if (c == ']') {
                if (pattern.size() == setStart) return std::nullopt;  // a set of nothing
                inSet = false;
                pattern += c;
            } else if (c == '-') {
                pattern += c;
            } else {
                AppendLiteral(pattern, c);
            }
        } else if (c == '?') {
            pattern += '.';
        } else if (c == '[') {
            inSet = true;
            pattern += c;
            if (i + 1 < expression.size() && expression[i + 1] == '^') pattern += expression[++i];
            setStart = pattern.size();
        } else if (c == '*' || c == '+') {
            // VISA lets repetitions follow one another, RE2 does not: "x**" is "x*", "x++" is "x+",
            // and any mix of the two is "x*". Literals never end in a bare '*' or '+'.
            if (!pattern.empty() && (pattern.back() == '*' || pattern.back() == '+')) {
                if (c == '*') pattern.back() = '*';
            } else {
                pattern += c;
            }
        } else if (c == '(' || c == ')' || c == '|') {
            pattern += c;
        } else {
            AppendLiteral(pattern, c);
        }
    }
    if (inSet) return std::nullopt;
    try {
        return LinearRegex(pattern);
    } catch (const std::invalid_argument&) {
        return std::nullopt;
    }
}

}  // namespace simvisa
