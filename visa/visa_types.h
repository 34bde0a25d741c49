#ifndef VISA_TYPES_H
#define VISA_TYPES_H
/* VISA's C interface as this project uses it, declared once for simvisa (which exports the
 * functions), the card's driver and the program (which look them up by name in whatever VISA
 * library they load): the types, the standard values, the functions' prototypes and a pointer
 * type for each. C++ code checks at compile time that each pointer type is its prototype's, and
 * names a function to look up with LOOKUP_NAME, which compiles only for a declared function.
 *
 * Sessions: viOpenDefaultRM opens a resource-manager session; viOpen opens an instrument session
 * through it; viFindRsrc opens a find list. viClose closes any of them; closing a resource-manager
 * session also closes every session and find list opened through it.
 *
 * I/O: viWrite sends a message, viRead takes an answer; viFlush sends or discards the buffers
 * that its mask names; viClear clears the device (it discards its pending input and output) and
 * discards whatever the library has buffered for the session, answers on their way included.
 *
 * Statuses: 0 is success, a positive value a warning or a qualified success, a negative value an
 * error. Text buffers passed to viFindRsrc, viFindNext, viStatusDesc and to viGetAttribute for
 * VI_ATTR_RSRC_NAME hold VI_FIND_BUFLEN characters, terminator included. */

#include <stdint.h>

#if defined(_WIN32) && !defined(_WIN64)
#define VI_FUNC __stdcall
#else
#define VI_FUNC
#endif

typedef int32_t ViStatus;
typedef uint32_t ViUInt32;
typedef int32_t ViInt32;
typedef uint16_t ViUInt16;
typedef int16_t ViInt16;
typedef ViUInt16 ViBoolean;
typedef ViUInt32 ViObject;
typedef ViObject ViSession;
typedef ViObject ViFindList;
typedef ViUInt32 ViAttr;
typedef ViUInt32 ViAccessMode;
#if UINTPTR_MAX > 0xFFFFFFFFu
typedef uint64_t ViAttrState;
#else
typedef uint32_t ViAttrState;
#endif

#define VI_NULL 0
#define VI_TRUE 1
#define VI_FALSE 0
#define VI_FIND_BUFLEN 256

/* viFlush's mask bits: which buffers to flush (send on) or discard. */
#define VI_READ_BUF 1
#define VI_WRITE_BUF 2
#define VI_READ_BUF_DISCARD 4
#define VI_WRITE_BUF_DISCARD 8
#define VI_IO_IN_BUF 16
#define VI_IO_OUT_BUF 32
#define VI_IO_IN_BUF_DISCARD 64
#define VI_IO_OUT_BUF_DISCARD 128

/* Attributes, with the type of the value that viGetAttribute writes. */
#define VI_ATTR_RSRC_NAME ((ViAttr)0xBFFF0002u)           /* text, VI_FIND_BUFLEN characters */
#define VI_ATTR_TMO_VALUE ((ViAttr)0x3FFF001Au)           /* ViUInt32, milliseconds */
#define VI_ATTR_VXI_LA ((ViAttr)0x3FFF00D5u)              /* ViInt16 */
#define VI_ATTR_MANF_ID ((ViAttr)0x3FFF00D9u)             /* ViUInt16 */
#define VI_ATTR_MODEL_CODE ((ViAttr)0x3FFF00DFu)          /* ViUInt16 */
#define VI_ATTR_SLOT ((ViAttr)0x3FFF00E8u)                /* ViInt16 */
#define VI_ATTR_INTF_TYPE ((ViAttr)0x3FFF0171u)           /* ViUInt16 */
#define VI_ATTR_GPIB_PRIMARY_ADDR ((ViAttr)0x3FFF0172u)   /* ViUInt16 */
#define VI_ATTR_GPIB_SECONDARY_ADDR ((ViAttr)0x3FFF0173u) /* ViUInt16 */
#define VI_ATTR_INTF_NUM ((ViAttr)0x3FFF0176u)            /* ViUInt16 */

/* Interface types (VI_ATTR_INTF_TYPE). */
#define VI_INTF_GPIB 1
#define VI_INTF_VXI 2
#define VI_INTF_GPIB_VXI 3
#define VI_INTF_ASRL 4
#define VI_INTF_PXI 5
#define VI_INTF_TCPIP 6
#define VI_INTF_USB 7

/* Statuses. */
#define VI_SUCCESS ((ViStatus)0)
#define VI_SUCCESS_TERM_CHAR ((ViStatus)0x3FFF0005)
#define VI_SUCCESS_MAX_CNT ((ViStatus)0x3FFF0006)
#define VI_WARN_NSUP_ATTR_STATE ((ViStatus)0x3FFF0084)
#define VI_ERROR_SYSTEM_ERROR ((ViStatus)0xBFFF0000u)
#define VI_ERROR_INV_OBJECT ((ViStatus)0xBFFF000Eu)
#define VI_ERROR_INV_EXPR ((ViStatus)0xBFFF0010u)
#define VI_ERROR_RSRC_NFOUND ((ViStatus)0xBFFF0011u)
#define VI_ERROR_INV_RSRC_NAME ((ViStatus)0xBFFF0012u)
#define VI_ERROR_TMO ((ViStatus)0xBFFF0015u)
#define VI_ERROR_NSUP_ATTR ((ViStatus)0xBFFF001Du)
#define VI_ERROR_ALLOC ((ViStatus)0xBFFF003Cu)
#define VI_ERROR_INV_MASK ((ViStatus)0xBFFF003Du)
#define VI_ERROR_IO ((ViStatus)0xBFFF003Eu)
#define VI_ERROR_NSUP_OPER ((ViStatus)0xBFFF0067u)
#define VI_ERROR_RSRC_BUSY ((ViStatus)0xBFFF0072u)
#define VI_ERROR_INV_PARAMETER ((ViStatus)0xBFFF0078u)
#define VI_ERROR_CONN_LOST ((ViStatus)0xBFFF00A6u)

/* Statuses of instrument drivers. */
#define VI_ERROR_PARAMETER1 ((ViStatus)0xBFFC0001u)
#define VI_ERROR_PARAMETER2 ((ViStatus)0xBFFC0002u)
#define VI_ERROR_PARAMETER3 ((ViStatus)0xBFFC0003u)
#define VI_ERROR_PARAMETER4 ((ViStatus)0xBFFC0004u)
#define VI_ERROR_PARAMETER5 ((ViStatus)0xBFFC0005u)
#define VI_ERROR_PARAMETER6 ((ViStatus)0xBFFC0006u)
#define VI_ERROR_PARAMETER7 ((ViStatus)0xBFFC0007u)
#define VI_ERROR_PARAMETER8 ((ViStatus)0xBFFC0008u)
#define VI_ERROR_FAIL_ID_QUERY ((ViStatus)0xBFFC0011u)
#define VI_ERROR_INV_RESPONSE ((ViStatus)0xBFFC0012u)
#define VI_INSTR_ERROR_OFFSET ((ViStatus)0xBFFC0800u) /* a driver's own errors: offset + 0 to 0x7FF */

/* The functions. */
#ifdef __cplusplus
extern "C" {
#endif
ViStatus VI_FUNC viOpenDefaultRM(ViSession* rm);
ViStatus VI_FUNC viFindRsrc(ViSession rm, const char* expr, ViFindList* findList, ViUInt32* count,
                            char description[VI_FIND_BUFLEN]);
ViStatus VI_FUNC viFindNext(ViFindList findList, char description[VI_FIND_BUFLEN]);
ViStatus VI_FUNC viOpen(ViSession rm, const char* resource, ViAccessMode mode, ViUInt32 openTimeout,
                        ViSession* vi);
ViStatus VI_FUNC viClose(ViObject object);
ViStatus VI_FUNC viGetAttribute(ViObject object, ViAttr attribute, void* state);
ViStatus VI_FUNC viSetAttribute(ViObject object, ViAttr attribute, ViAttrState state);
ViStatus VI_FUNC viWrite(ViSession vi, const unsigned char* buffer, ViUInt32 count, ViUInt32* returnCount);
ViStatus VI_FUNC viRead(ViSession vi, unsigned char* buffer, ViUInt32 count, ViUInt32* returnCount);
ViStatus VI_FUNC viFlush(ViSession vi, ViUInt16 mask);
ViStatus VI_FUNC viClear(ViSession vi);
ViStatus VI_FUNC viStatusDesc(ViObject object, ViStatus status, char description[VI_FIND_BUFLEN]);
#ifdef __cplusplus
}
#endif

/* The same, as pointer types for callers that look them up by name. */
typedef ViStatus(VI_FUNC* ViOpenDefaultRMFn)(ViSession* rm);
typedef ViStatus(VI_FUNC* ViFindRsrcFn)(ViSession rm, const char* expr, ViFindList* findList, ViUInt32* count,
                                        char description[VI_FIND_BUFLEN]);
typedef ViStatus(VI_FUNC* ViFindNextFn)(ViFindList findList, char description[VI_FIND_BUFLEN]);
typedef ViStatus(VI_FUNC* ViOpenFn)(ViSession rm, const char* resource, ViAccessMode mode,
                                    ViUInt32 openTimeout, ViSession* vi);
typedef ViStatus(VI_FUNC* ViCloseFn)(ViObject object);
typedef ViStatus(VI_FUNC* ViGetAttributeFn)(ViObject object, ViAttr attribute, void* state);
typedef ViStatus(VI_FUNC* ViSetAttributeFn)(ViObject object, ViAttr attribute, ViAttrState state);
typedef ViStatus(VI_FUNC* ViWriteFn)(ViSession vi, const unsigned char* buffer, ViUInt32 count,
                                     ViUInt32* returnCount);
typedef ViStatus(VI_FUNC* ViReadFn)(ViSession vi, unsigned char* buffer, ViUInt32 count,
                                    ViUInt32* returnCount);
typedef ViStatus(VI_FUNC* ViFlushFn)(ViSession vi, ViUInt16 mask);
typedef ViStatus(VI_FUNC* ViClearFn)(ViSession vi);
typedef ViStatus(VI_FUNC* ViStatusDescFn)(ViObject object, ViStatus status, char description[VI_FIND_BUFLEN]);

#ifdef __cplusplus
#include <type_traits>

#define VISA_CHECK_POINTER_TYPE(function, pointer) \
    static_assert(std::is_same_v<decltype(&function), pointer>, #pointer " is not " #function "'s type")
VISA_CHECK_POINTER_TYPE(viOpenDefaultRM, ViOpenDefaultRMFn);
VISA_CHECK_POINTER_TYPE(viFindRsrc, ViFindRsrcFn);
VISA_CHECK_POINTER_TYPE(viFindNext, ViFindNextFn);
VISA_CHECK_POINTER_TYPE(viOpen, ViOpenFn);
VISA_CHECK_POINTER_TYPE(viClose, ViCloseFn);
VISA_CHECK_POINTER_TYPE(viGetAttribute, ViGetAttributeFn);
VISA_CHECK_POINTER_TYPE(viSetAttribute, ViSetAttributeFn);
VISA_CHECK_POINTER_TYPE(viWrite, ViWriteFn);
VISA_CHECK_POINTER_TYPE(viRead, ViReadFn);
VISA_CHECK_POINTER_TYPE(viFlush, ViFlushFn);
VISA_CHECK_POINTER_TYPE(viClear, ViClearFn);
VISA_CHECK_POINTER_TYPE(viStatusDesc, ViStatusDescFn);

/* A C function to look up by name: its name as text and its pointer type, taken from one
 * declaration so that neither can drift from it. LOOKUP_NAME(viOpen) compiles only where viOpen is
 * declared. It serves the driver's functions (kvm4410.h) as well as VISA's. */
template <class Pointer>
struct FunctionName {
    const char* text;
};
#define LOOKUP_NAME(function) (FunctionName<decltype(&function)>{#function})
#endif

#endif
