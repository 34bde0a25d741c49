/*
 * Answers lookups of VISA attributes, by spelling or by number, from one constant table. Both
 * overloads scan the same rows from the top and return a pointer into the table, so a caller reads
 * type and source in place and must not free the result. An attribute without a row is unknown to
 * both lookups, which then return null.
 */
#include "names/Attributes.h"

#include <array>

namespace simvisa {

namespace {

using enum AttributeType;
using enum AttributeSource;

// The # operator keeps the constant's spelling as written, so a row's text and number come from
// one token and cannot drift apart. The order must match AttributeInfo's fields.
#define SIMVISA_ATTRIBUTE(name, type, source) \
    {                                         \
#name, name, type, source             \
    }

// std::to_array counts the rows, so a new attribute needs only its own line.
constexpr std::array kAttributes = std::to_array<AttributeInfo>({
    SIMVISA_ATTRIBUTE(VI_ATTR_RSRC_CLASS, Text, Library),
    SIMVISA_ATTRIBUTE(VI_ATTR_RSRC_NAME, Text, Library),
    SIMVISA_ATTRIBUTE(VI_ATTR_RSRC_IMPL_VERSION, UInt32, Library),
    SIMVISA_ATTRIBUTE(VI_ATTR_RSRC_SPEC_VERSION, UInt32, Library),
    SIMVISA_ATTRIBUTE(VI_ATTR_RSRC_LOCK_STATE, UInt32, Library),
    SIMVISA_ATTRIBUTE(VI_ATTR_RSRC_MANF_NAME, Text, Library),
    SIMVISA_ATTRIBUTE(VI_ATTR_RSRC_MANF_ID, UInt16, Library),
    SIMVISA_ATTRIBUTE(VI_ATTR_INTF_NUM, UInt16, Library),
    SIMVISA_ATTRIBUTE(VI_ATTR_TCPIP_ADDR, Text, Library),
    SIMVISA_ATTRIBUTE(VI_ATTR_TCPIP_HOSTNAME, Text, Library),
    SIMVISA_ATTRIBUTE(VI_ATTR_TCPIP_PORT, UInt16, Library),
    SIMVISA_ATTRIBUTE(VI_ATTR_TCPIP_DEVICE_NAME, Text, Library),
    SIMVISA_ATTRIBUTE(VI_ATTR_GPIB_REN_STATE, Int16, Library),
    SIMVISA_ATTRIBUTE(VI_ATTR_TMO_VALUE, UInt32, Session),
    SIMVISA_ATTRIBUTE(VI_ATTR_TERMCHAR, UInt8, Session),
    SIMVISA_ATTRIBUTE(VI_ATTR_TERMCHAR_EN, UInt16, Session),
    SIMVISA_ATTRIBUTE(VI_ATTR_SEND_END_EN, UInt16, Session),
    SIMVISA_ATTRIBUTE(VI_ATTR_SUPPRESS_END_EN, UInt16, Session),
    SIMVISA_ATTRIBUTE(VI_ATTR_IO_PROT, UInt16, Session),
    SIMVISA_ATTRIBUTE(VI_ATTR_DMA_ALLOW_EN, UInt16, Session),
    SIMVISA_ATTRIBUTE(VI_ATTR_TCPIP_NODELAY, UInt16, Session),
    SIMVISA_ATTRIBUTE(VI_ATTR_TCPIP_KEEPALIVE, UInt16, Session),
    SIMVISA_ATTRIBUTE(VI_ATTR_INTF_TYPE, UInt16, Described),
    SIMVISA_ATTRIBUTE(VI_ATTR_MANF_ID, UInt16, Described),
    SIMVISA_ATTRIBUTE(VI_ATTR_MODEL_CODE, UInt16, Described),
    SIMVISA_ATTRIBUTE(VI_ATTR_SLOT, Int16, Described),
    SIMVISA_ATTRIBUTE(VI_ATTR_VXI_LA, Int16, Described),
    SIMVISA_ATTRIBUTE(VI_ATTR_GPIB_PRIMARY_ADDR, UInt16, Described),
    SIMVISA_ATTRIBUTE(VI_ATTR_GPIB_SECONDARY_ADDR, UInt16, Described),
});

#undef SIMVISA_ATTRIBUTE

}  // namespace

// The match is exact and case-sensitive: "VI_ATTR_SLOT" finds the Int16 row, "vi_attr_slot" gives
// null.
const AttributeInfo* FindAttribute(std::string_view name)
{
    for (const AttributeInfo& info : kAttributes) {
        if (info.name == name) return &info;
    }
    return nullptr;
}

// The first row with the number wins, so two rows must not share an id.
const AttributeInfo* FindAttribute(ViAttr id)
{
    for (const AttributeInfo& info : kAttributes) {
        if (info.id == id) return &info;
    }
    return nullptr;
}

}  // namespace simvisa
