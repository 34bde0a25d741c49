#include "rack/LinearRegex.h"

#include <re2/re2.h>

#include <stdexcept>
#include <string>

namespace simvisa {

namespace {

// Ample for any pattern within kMaxPatternLength; RE2 refuses one that would need more.
constexpr std::int64_t kMaxMemory = 8 << 20;

RE2::Options Options()
{
    RE2::Options options;
    options.set_encoding(RE2::Options::EncodingLatin1);  // bytes, as messages and names are
    options.set_case_sensitive(false);
    options.set_log_errors(false);
    options.set_never_capture(true);
    options.set_max_mem(kMaxMemory);
    return options;
}

}  // namespace

LinearRegex::LinearRegex(std::string_view pattern)
    : m_regex(std::make_shared<const RE2>(re2::StringPiece(pattern.data(), pattern.size()), Options()))
{
    if (!m_regex->ok()) throw std::invalid_argument(m_regex->error());
}

bool LinearRegex::Matches(std::string_view text) const
{
    return RE2::FullMatch(re2::StringPiece(text.data(), text.size()), *m_regex);
}

bool LinearRegex::FoundIn(std::string_view text) const
{
    return RE2::PartialMatch(re2::StringPiece(text.data(), text.size()), *m_regex);
}

}  // namespace simvisa
