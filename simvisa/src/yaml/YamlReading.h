#pragma once
// Reading a rack description: scalars, integers and statuses with the line they came from, so
// that every complaint names the place in the file.

#include <yaml-cpp/yaml.h>

#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>

namespace simvisa {

class DescriptionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

[[noreturn]] void Fail(const YAML::Node& node, const std::string& message);

// Refuses a key that the format does not know, so that a misspelt key is not silently ignored.
void CheckKeys(const YAML::Node& map, std::string_view where,
               std::initializer_list<std::string_view> allowed);
void CheckMap(const YAML::Node& node, std::string_view what);
std::string Scalar(const YAML::Node& node, std::string_view what);
// Decimal or 0x-prefixed hexadecimal, optionally signed.
std::int64_t Integer(const YAML::Node& node, std::string_view what, std::int64_t min, std::int64_t max);
// A 32-bit status: a signed value, or its unsigned hexadecimal form such as 0xBFFF0015.
std::int32_t Status(const YAML::Node& node, std::string_view what);
bool Boolean(const YAML::Node& node, std::string_view what);

}  // namespace simvisa
