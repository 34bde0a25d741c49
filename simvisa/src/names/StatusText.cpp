/*
 * Turns a VISA status into its name or its description through one table that both public
 * functions search with the same helper. They differ when the status has no row: the name falls
 * back to hexadecimal, so there is text to print, while the description is null and the caller has
 * to check for it.
 */
#include "names/StatusText.h"

#include <array>
#include <cstdio>

namespace simvisa {

namespace {

struct StatusInfo {
    ViStatus status;
    const char* name;
    const char* description;
};

// The size is written by hand and must follow the rows: one row too many does not compile, while
// one too few leaves a zeroed entry with null strings at the end. VI_SUCCESS is 0 as well, and
// being first it is found before such an entry.
constexpr std::array<StatusInfo, 18> kStatuses = {{
    {VI_SUCCESS, "VI_SUCCESS", "Operation completed successfully."},
    {VI_SUCCESS_TERM_CHAR, "VI_SUCCESS_TERM_CHAR", "The specified termination character was read."},
    {VI_SUCCESS_MAX_CNT, "VI_SUCCESS_MAX_CNT", "The number of bytes read is equal to the input count."},
    {VI_WARN_NSUP_ATTR_STATE, "VI_WARN_NSUP_ATTR_STATE",
     "Although the specified attribute state is valid, it is not supported by this implementation."},
    {VI_ERROR_SYSTEM_ERROR, "VI_ERROR_SYSTEM_ERROR", "Unknown system error (miscellaneous error)."},
    {VI_ERROR_INV_OBJECT, "VI_ERROR_INV_OBJECT", "The given session or object reference is invalid."},
    {VI_ERROR_INV_EXPR, "VI_ERROR_INV_EXPR", "Invalid expression specified for search."},
    {VI_ERROR_RSRC_NFOUND, "VI_ERROR_RSRC_NFOUND",
     "Insufficient location information or resource not present."},
    {VI_ERROR_INV_RSRC_NAME, "VI_ERROR_INV_RSRC_NAME",
     "Invalid resource reference specified. Parsing error."},
    {VI_ERROR_TMO, "VI_ERROR_TMO", "Timeout expired before operation completed."},
    {VI_ERROR_NSUP_ATTR, "VI_ERROR_NSUP_ATTR",
     "The specified attribute is not defined or not supported by the referenced resource."},
    {VI_ERROR_ALLOC, "VI_ERROR_ALLOC",
     "Insufficient system resources to perform necessary memory allocation."},
    {VI_ERROR_INV_MASK, "VI_ERROR_INV_MASK", "Invalid buffer mask specified."},
    {VI_ERROR_IO, "VI_ERROR_IO", "Could not perform operation because of I/O error."},
    {VI_ERROR_NSUP_OPER, "VI_ERROR_NSUP_OPER",
     "The given session or object reference does not support this operation."},
    {VI_ERROR_RSRC_BUSY, "VI_ERROR_RSRC_BUSY", "The resource is valid, but VISA cannot currently access it."},
    {VI_ERROR_INV_PARAMETER, "VI_ERROR_INV_PARAMETER", "The value of some parameter is invalid."},
    {VI_ERROR_CONN_LOST, "VI_ERROR_CONN_LOST", "The connection for the given session has been lost."},
}};

const StatusInfo* Find(ViStatus status)
{
    for (const StatusInfo& info : kStatuses) {
        if (info.status == status) return &info;
    }
    return nullptr;
}

}  // namespace

// The cast to unsigned prints a negative status as its 32-bit pattern: -1 gives "0xFFFFFFFF", and
// 5 gives "0x00000005". That is ten characters and the terminator, so 16 bytes are enough.
std::string StatusName(ViStatus status)
{
    if (const StatusInfo* info = Find(status)) return info->name;
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(status));
    return text;
}

// The text is a string literal: it stays valid for the whole run and is not the caller's to free.
const char* StatusDescription(ViStatus status)
{
    const StatusInfo* info = Find(status);
    return info ? info->description : nullptr;
}

}  // namespace simvisa
