#pragma once
// The VISA attributes that this library knows, by number and by name, with the type of value
// that a read writes.

#include <optional>
#include <string_view>

#include "visa_types.h"

namespace simvisa {

enum class AttributeType { UInt16, Int16, UInt32, Text };

struct AttributeInfo {
    std::string_view name;
    ViAttr id;
    AttributeType type;
    bool described;  // given per resource in a description, rather than kept by the library itself
};

const AttributeInfo* FindAttribute(std::string_view name);
const AttributeInfo* FindAttribute(ViAttr id);

}  // namespace simvisa
