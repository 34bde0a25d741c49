#ifndef SIMVISA_VISA_TYPES_H
#define SIMVISA_VISA_TYPES_H
/* The VISA library's C interface as this project uses it: types, values and the functions'
 * shapes. libsimvisa.so exports these functions; the driver and the panel find them by name in
 * whatever VISA library they load, so each declares its pointers with the types below.
 *
 * Sessions: viOpenDefaultRM opens a resource-manager session; viOpen opens an instrument session
 * through it; viFindRsrc opens a find list. viClose closes any of them; closing a resource-manager
 * session also closes every session and find list opened through it.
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
#define VI_ERROR_IO ((ViStatus)0xBFFF003Eu)
#define VI_ERROR_NSUP_OPER ((ViStatus)0xBFFF0067u)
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

/* The functions, as pointer types for callers that look them up by name. */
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
typedef ViStatus(VI_FUNC* ViStatusDescFn)(ViObject object, ViStatus status, char description[VI_FIND_BUFLEN]);

#endif
