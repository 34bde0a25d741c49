#pragma once
// The VISA attributes that this library knows, by number and by name, with the type of value that
// a read writes and where the value comes from.

#include <optional>
#include <string_view>

#include "visa_types.h"

namespace simvisa {

enum class AttributeType { UInt8, UInt16, Int16, UInt32, Text };

enum class AttributeSource {
    Described,  // given per resource in a description (some also follow from the resource's name)
    Library,    // kept by the library, read-only
    Session,    // each session's own, settable
};

struct AttributeInfo {
    std::string_view name;
    ViAttr id;
    AttributeType type;
    AttributeSource source;
};

const AttributeInfo* FindAttribute(std::string_view name);
const AttributeInfo* FindAttribute(ViAttr id);

}  // namespace simvisa
