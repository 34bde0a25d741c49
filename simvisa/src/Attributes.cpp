#include "Attributes.h"

#include <array>

namespace simvisa {

namespace {

constexpr std::array<AttributeInfo, 10> kAttributes = {{
    {"VI_ATTR_RSRC_NAME", VI_ATTR_RSRC_NAME, AttributeType::Text, false},
    {"VI_ATTR_TMO_VALUE", VI_ATTR_TMO_VALUE, AttributeType::UInt32, false},
    {"VI_ATTR_INTF_NUM", VI_ATTR_INTF_NUM, AttributeType::UInt16, false},
    {"VI_ATTR_INTF_TYPE", VI_ATTR_INTF_TYPE, AttributeType::UInt16, true},
    {"VI_ATTR_MANF_ID", VI_ATTR_MANF_ID, AttributeType::UInt16, true},
    {"VI_ATTR_MODEL_CODE", VI_ATTR_MODEL_CODE, AttributeType::UInt16, true},
    {"VI_ATTR_SLOT", VI_ATTR_SLOT, AttributeType::Int16, true},
    {"VI_ATTR_VXI_LA", VI_ATTR_VXI_LA, AttributeType::Int16, true},
    {"VI_ATTR_GPIB_PRIMARY_ADDR", VI_ATTR_GPIB_PRIMARY_ADDR, AttributeType::UInt16, true},
    {"VI_ATTR_GPIB_SECONDARY_ADDR", VI_ATTR_GPIB_SECONDARY_ADDR, AttributeType::UInt16, true},
}};

}  // namespace

// The name must match in full and in case.
const AttributeInfo* FindAttribute(std::string_view name)
{
    for (const AttributeInfo& info : kAttributes) {
        if (info.name == name) return &info;
    }
    return nullptr;
}

// The first row with the number wins, so numbers should stay unique in the table.
const AttributeInfo* FindAttribute(ViAttr id)
{
    for (const AttributeInfo& info : kAttributes) {
        if (info.id == id) return &info;
    }
    return nullptr;
}

}  // namespace simvisa
