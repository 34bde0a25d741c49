#pragma once
// JSON text for kvm4410ctl's --json output.

#include <string>
#include <string_view>

// `text` as a JSON string, quotes included: quotes, backslashes and control characters escaped.
std::string JsonString(std::string_view text);
