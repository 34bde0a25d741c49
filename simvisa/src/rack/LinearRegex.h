#pragma once
// A regular expression in RE2's syntax, matched on bytes, case aside, in time linear in the text
// whatever the pattern: RE2 never backtracks, and its memory for one pattern is capped. Callers
// bound the length of the texts they compile (kMaxPatternLength), so a compiled pattern stays
// small and a hostile one is refused, never a crash.

#include <memory>
#include <string_view>

namespace re2 {
class RE2;
}

namespace simvisa {

// The longest search expression or fault pattern that a caller may give.
inline constexpr std::size_t kMaxPatternLength = 1024;

class LinearRegex {
public:
    // Throws std::invalid_argument with RE2's reason when `pattern` does not compile.
    explicit LinearRegex(std::string_view pattern);

    bool Matches(std::string_view text) const;  // the whole text
    bool FoundIn(std::string_view text) const;  // anywhere in it

private:
    std::shared_ptr<const re2::RE2> m_regex;  // shared: RE2 is immutable and thread-safe once built
};

}  // namespace simvisa
