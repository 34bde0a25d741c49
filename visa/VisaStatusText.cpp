/*
 * Turns a VISA status code into its symbolic name or its descriptive sentence. Both public
 * functions look the code up through Find in one constant table, and differ in what they do with a
 * code that is not there: VisaStatusName falls back to hexadecimal text, so it has something to
 * print for any value, while VisaStatusDescription returns null and leaves the choice to its
 * caller. Nothing here changes after compilation, so calls need no order and share no mutable
 * state. A new status needs just one more row in the table.
 */
#include "VisaStatusText.h"

#include <cstdio>

namespace {

// One row of the table. The rows are filled by position, so the order of these fields must match
// them. Both texts are string literals, which live as long as the program, so pointers to them can
// be handed out. The name is typed by hand beside the macro, and nothing checks that the two
// agree.
struct StatusInfo {
    ViStatus status;
    const char* name;
    const char* description;
};

// Every VISA status of visa_types.h: each one simvisa returns, and those a description's faults
// may give.
constexpr StatusInfo kStatuses[] = {
    {VI_SUCCESS, "VI_SUCCESS", "Operation completed successfully."},
    {VI_SUCCESS_EVENT_EN, "VI_SUCCESS_EVENT_EN",
     "The specified event is already enabled for at least one of the specified mechanisms."},
    {VI_SUCCESS_EVENT_DIS, "VI_SUCCESS_EVENT_DIS",
     "The specified event is already disabled for at least one of the specified mechanisms."},
    {VI_SUCCESS_QUEUE_EMPTY, "VI_SUCCESS_QUEUE_EMPTY",
     "Operation completed successfully, but the queue was already empty."},
    {VI_SUCCESS_TERM_CHAR, "VI_SUCCESS_TERM_CHAR", "The specified termination character was read."},
    {VI_SUCCESS_MAX_CNT, "VI_SUCCESS_MAX_CNT", "The number of bytes read is equal to the input count."},
    {VI_WARN_QUEUE_OVERFLOW, "VI_WARN_QUEUE_OVERFLOW", "The event queue overflowed: events were lost."},
    {VI_SUCCESS_QUEUE_NEMPTY, "VI_SUCCESS_QUEUE_NEMPTY",
     "Wait terminated successfully on receipt of an event; at least one more event of the type waits in the "
     "queue."},
    {VI_WARN_NULL_OBJECT, "VI_WARN_NULL_OBJECT", "The specified object reference is uninitialized."},
    {VI_WARN_NSUP_ATTR_STATE, "VI_WARN_NSUP_ATTR_STATE",
     "Although the specified attribute state is valid, it is not supported by this implementation."},
    {VI_SUCCESS_NESTED_SHARED, "VI_SUCCESS_NESTED_SHARED",
     "The shared lock was obtained; the session now holds nested shared locks."},
    {VI_SUCCESS_NESTED_EXCLUSIVE, "VI_SUCCESS_NESTED_EXCLUSIVE",
     "The exclusive lock was obtained; the session now holds nested exclusive locks."},
    {VI_SUCCESS_SYNC, "VI_SUCCESS_SYNC", "The asynchronous operation was actually performed synchronously."},
    {VI_ERROR_SYSTEM_ERROR, "VI_ERROR_SYSTEM_ERROR", "Unknown system error (miscellaneous error)."},
    {VI_ERROR_INV_OBJECT, "VI_ERROR_INV_OBJECT", "The given session or object reference is invalid."},
    {VI_ERROR_RSRC_LOCKED, "VI_ERROR_RSRC_LOCKED",
     "Specified type of lock cannot be obtained, or specified operation cannot be performed, because the "
     "resource is locked."},
    {VI_ERROR_INV_EXPR, "VI_ERROR_INV_EXPR", "Invalid expression specified for search."},
    {VI_ERROR_RSRC_NFOUND, "VI_ERROR_RSRC_NFOUND",
     "Insufficient location information or resource not present."},
    {VI_ERROR_INV_RSRC_NAME, "VI_ERROR_INV_RSRC_NAME",
     "Invalid resource reference specified. Parsing error."},
    {VI_ERROR_INV_ACC_MODE, "VI_ERROR_INV_ACC_MODE", "Invalid access mode."},
    {VI_ERROR_TMO, "VI_ERROR_TMO", "Timeout expired before operation completed."},
    {VI_ERROR_INV_JOB_ID, "VI_ERROR_INV_JOB_ID", "Specified job identifier is invalid."},
    {VI_ERROR_NSUP_ATTR, "VI_ERROR_NSUP_ATTR",
     "The specified attribute is not defined or not supported by the referenced resource."},
    {VI_ERROR_NSUP_ATTR_STATE, "VI_ERROR_NSUP_ATTR_STATE",
     "The specified state of the attribute is not valid, or is not supported as defined by the resource."},
    {VI_ERROR_ATTR_READONLY, "VI_ERROR_ATTR_READONLY", "The specified attribute is read-only."},
    {VI_ERROR_INV_LOCK_TYPE, "VI_ERROR_INV_LOCK_TYPE",
     "The specified type of lock is not supported by this resource."},
    {VI_ERROR_INV_ACCESS_KEY, "VI_ERROR_INV_ACCESS_KEY",
     "The access key to the resource associated with this session is invalid."},
    {VI_ERROR_INV_EVENT, "VI_ERROR_INV_EVENT", "Specified event type is not supported by the resource."},
    {VI_ERROR_INV_MECH, "VI_ERROR_INV_MECH", "Invalid mechanism specified."},
    {VI_ERROR_HNDLR_NINSTALLED, "VI_ERROR_HNDLR_NINSTALLED",
     "A handler is not currently installed for the specified event."},
    {VI_ERROR_INV_HNDLR_REF, "VI_ERROR_INV_HNDLR_REF", "The given handler reference is invalid."},
    {VI_ERROR_NENABLED, "VI_ERROR_NENABLED",
     "The session must be enabled for events of the specified type in order to receive them."},
    {VI_ERROR_ABORT, "VI_ERROR_ABORT", "User abort occurred during transfer."},
    {VI_ERROR_ALLOC, "VI_ERROR_ALLOC",
     "Insufficient system resources to perform necessary memory allocation."},
    {VI_ERROR_INV_MASK, "VI_ERROR_INV_MASK", "Invalid buffer mask specified."},
    {VI_ERROR_IO, "VI_ERROR_IO", "Could not perform operation because of I/O error."},
    {VI_ERROR_NSUP_OPER, "VI_ERROR_NSUP_OPER",
     "The given session or object reference does not support this operation."},
    {VI_ERROR_RSRC_BUSY, "VI_ERROR_RSRC_BUSY", "The resource is valid, but VISA cannot currently access it."},
    {VI_ERROR_INV_PARAMETER, "VI_ERROR_INV_PARAMETER", "The value of some parameter is invalid."},
    {VI_ERROR_INV_PROT, "VI_ERROR_INV_PROT", "The protocol specified is invalid."},
    {VI_ERROR_INV_MODE, "VI_ERROR_INV_MODE", "The value specified by the mode parameter is invalid."},
    {VI_ERROR_SESN_NLOCKED, "VI_ERROR_SESN_NLOCKED",
     "The current session did not have any lock on the resource."},
    {VI_ERROR_CONN_LOST, "VI_ERROR_CONN_LOST", "The connection for the given session has been lost."},
};

// A linear search that returns a pointer into the constant table, or null. The order of the rows
// has no effect on the result as long as each status has one row; with two, the first would win.
// The instrument drivers' statuses, such as VI_ERROR_PARAMETER1, have no row and so give null.
const StatusInfo* Find(ViStatus status)
{
    for (const StatusInfo& info : kStatuses) {
        if (info.status == status) return &info;
    }
    return nullptr;
}

}  // namespace

// VisaTrace relies on both forms when it reads a trace back: it takes a name that starts with
// VI_ERROR as a failure, and a text that starts with 0x as a number, which fails from 0x80000000
// up. A change to either form has to be made there too.
std::string VisaStatusName(ViStatus status)
{
    if (const StatusInfo* info = Find(status)) return info->name;
    // The text needs 11 characters: "0x", eight digits and the terminator.
    char text[16];
    // ViStatus is signed and %X takes an unsigned value; the cast keeps the 32 bits, so
    // VI_ERROR_PARAMETER1, which is -1074003967 as a number, prints as "0xBFFC0001".
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(status));
    return text;
}

// The caller must test for null before it copies the text, and must not free it. Every description
// in the table fits the VI_FIND_BUFLEN (256) characters of viStatusDesc's buffer, terminator
// included; a new one has to stay within that as well.
const char* VisaStatusDescription(ViStatus status)
{
    const StatusInfo* info = Find(status);
    return info ? info->description : nullptr;
}
