#include "FindExpression.h"

#include <cctype>
#include <string>

namespace simvisa {

std::optional<std::regex> CompileFindExpression(std::string_view expression)
{
    std::string pattern = "^(?:";
    bool inSet = false;
    for (std::size_t i = 0; i < expression.size(); ++i) {
        const char c = expression[i];
        if (c == '\\') {
            if (++i == expression.size()) return std::nullopt;
            if (!std::isalnum(static_cast<unsigned char>(expression[i]))) pattern += '\\';
            pattern += expression[i];
        } else if (inSet) {
            if (c == ']') inSet = false;
            if (c == '[') pattern += '\\';
            pattern += c;
        } else if (c == '?') {
            pattern += '.';
        } else if (c == '[') {
            inSet = true;
            pattern += c;
            if (i + 1 < expression.size() && expression[i + 1] == '^') pattern += expression[++i];
        } else if (c == '*' || c == '+' || c == '(' || c == ')' || c == '|') {
            pattern += c;
        } else if (std::isalnum(static_cast<unsigned char>(c))) {
            pattern += c;
        } else {
            pattern += '\\';
            pattern += c;
        }
    }
    if (inSet) return std::nullopt;
    pattern += ")$";
    try {
        return std::regex(pattern, std::regex::ECMAScript | std::regex::icase);
    } catch (const std::regex_error&) {
        return std::nullopt;
    }
}

}  // namespace simvisa
