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
typedef uint8_t ViUInt8;
typedef ViUInt32 ViAccessMode;
typedef ViUInt32 ViVersion;
typedef ViUInt32 ViEventType;
typedef ViUInt32 ViEventFilter;
typedef ViObject ViEvent;
typedef void* ViAddr;
typedef ViUInt32 ViJobId;
typedef uint64_t ViUInt64;
#if UINTPTR_MAX > 0xFFFFFFFFu
typedef uint64_t ViAttrState;
typedef uint64_t ViBusSize;
#else
typedef uint32_t ViAttrState;
typedef uint32_t ViBusSize;
#endif
/* An event handler: called with the session, the event's type, the event and the handle given to
 * viInstallHandler. */
typedef ViStatus(VI_FUNC* ViHndlr)(ViSession vi, ViEventType eventType, ViEvent event, ViAddr userHandle);

#define VI_NULL 0
#define VI_TRUE 1
#define VI_FALSE 0
#define VI_FIND_BUFLEN 256

#define VI_NULL_KEY ((const char*)0)

/* viFlush's mask bits: which buffers to flush (send on) or discard. */
#define VI_READ_BUF 1
#define VI_WRITE_BUF 2
#define VI_READ_BUF_DISCARD 4
#define VI_WRITE_BUF_DISCARD 8
#define VI_IO_IN_BUF 16
#define VI_IO_OUT_BUF 32
#define VI_IO_IN_BUF_DISCARD 64
#define VI_IO_OUT_BUF_DISCARD 128

/* Attributes, with the type of the value that viGetAttribute writes (text: VI_FIND_BUFLEN
 * characters at most, terminator included; ViBoolean: VI_TRUE or VI_FALSE). */
#define VI_ATTR_RSRC_CLASS ((ViAttr)0xBFFF0001u)          /* text */
#define VI_ATTR_RSRC_NAME ((ViAttr)0xBFFF0002u)           /* text */
#define VI_ATTR_RSRC_IMPL_VERSION ((ViAttr)0x3FFF0003u)   /* ViVersion */
#define VI_ATTR_RSRC_LOCK_STATE ((ViAttr)0x3FFF0004u)     /* ViAccessMode */
#define VI_ATTR_SEND_END_EN ((ViAttr)0x3FFF0016u)         /* ViBoolean */
#define VI_ATTR_TERMCHAR ((ViAttr)0x3FFF0018u)            /* ViUInt8 */
#define VI_ATTR_TMO_VALUE ((ViAttr)0x3FFF001Au)           /* ViUInt32, milliseconds */
#define VI_ATTR_IO_PROT ((ViAttr)0x3FFF001Cu)             /* ViUInt16 */
#define VI_ATTR_DMA_ALLOW_EN ((ViAttr)0x3FFF001Eu)        /* ViBoolean */
#define VI_ATTR_SUPPRESS_END_EN ((ViAttr)0x3FFF0036u)     /* ViBoolean */
#define VI_ATTR_TERMCHAR_EN ((ViAttr)0x3FFF0038u)         /* ViBoolean */
#define VI_ATTR_RSRC_SPEC_VERSION ((ViAttr)0x3FFF0170u)   /* ViVersion */
#define VI_ATTR_RSRC_MANF_NAME ((ViAttr)0xBFFF0174u)      /* text */
#define VI_ATTR_RSRC_MANF_ID ((ViAttr)0x3FFF0175u)        /* ViUInt16 */
#define VI_ATTR_TCPIP_ADDR ((ViAttr)0xBFFF0195u)          /* text */
#define VI_ATTR_TCPIP_HOSTNAME ((ViAttr)0xBFFF0196u)      /* text */
#define VI_ATTR_TCPIP_PORT ((ViAttr)0x3FFF0197u)          /* ViUInt16 */
#define VI_ATTR_TCPIP_DEVICE_NAME ((ViAttr)0xBFFF0199u)   /* text */
#define VI_ATTR_TCPIP_NODELAY ((ViAttr)0x3FFF019Au)       /* ViBoolean */
#define VI_ATTR_TCPIP_KEEPALIVE ((ViAttr)0x3FFF019Bu)     /* ViBoolean */
#define VI_ATTR_GPIB_REN_STATE ((ViAttr)0x3FFF0181u)      /* ViInt16 */
#define VI_ATTR_VXI_LA ((ViAttr)0x3FFF00D5u)              /* ViInt16 */
#define VI_ATTR_MANF_ID ((ViAttr)0x3FFF00D9u)             /* ViUInt16 */
#define VI_ATTR_MODEL_CODE ((ViAttr)0x3FFF00DFu)          /* ViUInt16 */
#define VI_ATTR_SLOT ((ViAttr)0x3FFF00E8u)                /* ViInt16 */
#define VI_ATTR_INTF_TYPE ((ViAttr)0x3FFF0171u)           /* ViUInt16 */
#define VI_ATTR_GPIB_PRIMARY_ADDR ((ViAttr)0x3FFF0172u)   /* ViUInt16 */
#define VI_ATTR_GPIB_SECONDARY_ADDR ((ViAttr)0x3FFF0173u) /* ViUInt16 */
#define VI_ATTR_INTF_NUM ((ViAttr)0x3FFF0176u)            /* ViUInt16 */

/* Values of attributes. */
#define VI_NO_LOCK ((ViAccessMode)0)
#define VI_EXCLUSIVE_LOCK ((ViAccessMode)1)
#define VI_SHARED_LOCK ((ViAccessMode)2)
#define VI_LOAD_CONFIG ((ViAccessMode)4)
#define VI_TMO_IMMEDIATE 0u
#define VI_TMO_INFINITE 0xFFFFFFFFu
#define VI_PROT_NORMAL 1
#define VI_PROT_FDC 2
#define VI_PROT_HS488 3
#define VI_PROT_4882_STRS 4
#define VI_PROT_USBTMC_VENDOR 5
#define VI_NO_SEC_ADDR 0xFFFF
#define VI_STATE_ASSERTED 1
#define VI_STATE_UNASSERTED 0
#define VI_STATE_UNKNOWN (-1)

/* Events and the ways of receiving them. */
#define VI_EVENT_SERVICE_REQ ((ViEventType)0x3FFF200Bu)
#define VI_ALL_ENABLED_EVENTS ((ViEventType)0x3FFF7FFFu)
#define VI_QUEUE 1
#define VI_HNDLR 2
#define VI_SUSPEND_HNDLR 4
#define VI_ALL_MECH 0xFFFF
#define VI_EVENT_IO_COMPLETION ((ViEventType)0x3FFF2009u)
#define VI_EVENT_EXCEPTION ((ViEventType)0xBFFF200Eu)
/* The attributes of an event. */
#define VI_ATTR_EVENT_TYPE ((ViAttr)0x3FFF4010u)   /* ViEventType */
#define VI_ATTR_STATUS ((ViAttr)0x3FFF4025u)       /* ViStatus: the operation's */
#define VI_ATTR_JOB_ID ((ViAttr)0x3FFF4006u)       /* ViJobId: the asynchronous transfer's */
#define VI_ATTR_BUFFER ((ViAttr)0x3FFF4027u)       /* ViAddr: the buffer given to the transfer */
#define VI_ATTR_RET_COUNT_32 ((ViAttr)0x3FFF4026u) /* ViUInt32: bytes transferred */
#define VI_ATTR_RET_COUNT_64 ((ViAttr)0x3FFF4028u) /* ViUInt64: bytes transferred */
#if UINTPTR_MAX > 0xFFFFFFFFu
#define VI_ATTR_RET_COUNT VI_ATTR_RET_COUNT_64
#else
#define VI_ATTR_RET_COUNT VI_ATTR_RET_COUNT_32
#endif
#define VI_ATTR_OPER_NAME ((ViAttr)0xBFFF4042u) /* text: the operation that raised it */

/* viAssertTrigger's protocols and viGpibControlREN's modes. */
#define VI_TRIG_PROT_DEFAULT 0
#define VI_GPIB_REN_DEASSERT 0
#define VI_GPIB_REN_ASSERT 1
#define VI_GPIB_REN_DEASSERT_GTL 2
#define VI_GPIB_REN_ASSERT_ADDRESS 3
#define VI_GPIB_REN_ASSERT_LLO 4
#define VI_GPIB_REN_ASSERT_ADDRESS_LLO 5
#define VI_GPIB_REN_ADDRESS_GTL 6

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
#define VI_SUCCESS_EVENT_EN ((ViStatus)0x3FFF0002)
#define VI_SUCCESS_EVENT_DIS ((ViStatus)0x3FFF0003)
#define VI_SUCCESS_QUEUE_EMPTY ((ViStatus)0x3FFF0004)
#define VI_SUCCESS_TERM_CHAR ((ViStatus)0x3FFF0005)
#define VI_SUCCESS_MAX_CNT ((ViStatus)0x3FFF0006)
#define VI_WARN_QUEUE_OVERFLOW ((ViStatus)0x3FFF000C)
#define VI_SUCCESS_QUEUE_NEMPTY ((ViStatus)0x3FFF0080)
#define VI_WARN_NULL_OBJECT ((ViStatus)0x3FFF0082)
#define VI_WARN_NSUP_ATTR_STATE ((ViStatus)0x3FFF0084)
#define VI_SUCCESS_NESTED_SHARED ((ViStatus)0x3FFF0099)
#define VI_SUCCESS_NESTED_EXCLUSIVE ((ViStatus)0x3FFF009A)
#define VI_SUCCESS_SYNC ((ViStatus)0x3FFF009B)
#define VI_ERROR_SYSTEM_ERROR ((ViStatus)0xBFFF0000u)
#define VI_ERROR_INV_OBJECT ((ViStatus)0xBFFF000Eu)
#define VI_ERROR_RSRC_LOCKED ((ViStatus)0xBFFF000Fu)
#define VI_ERROR_INV_EXPR ((ViStatus)0xBFFF0010u)
#define VI_ERROR_RSRC_NFOUND ((ViStatus)0xBFFF0011u)
#define VI_ERROR_INV_RSRC_NAME ((ViStatus)0xBFFF0012u)
#define VI_ERROR_INV_ACC_MODE ((ViStatus)0xBFFF0013u)
#define VI_ERROR_TMO ((ViStatus)0xBFFF0015u)
#define VI_ERROR_INV_JOB_ID ((ViStatus)0xBFFF001Cu)
#define VI_ERROR_NSUP_ATTR ((ViStatus)0xBFFF001Du)
#define VI_ERROR_NSUP_ATTR_STATE ((ViStatus)0xBFFF001Eu)
#define VI_ERROR_ATTR_READONLY ((ViStatus)0xBFFF001Fu)
#define VI_ERROR_INV_LOCK_TYPE ((ViStatus)0xBFFF0020u)
#define VI_ERROR_INV_ACCESS_KEY ((ViStatus)0xBFFF0021u)
#define VI_ERROR_INV_EVENT ((ViStatus)0xBFFF0026u)
#define VI_ERROR_INV_MECH ((ViStatus)0xBFFF0027u)
#define VI_ERROR_HNDLR_NINSTALLED ((ViStatus)0xBFFF0028u)
#define VI_ERROR_INV_HNDLR_REF ((ViStatus)0xBFFF0029u)
#define VI_ERROR_NENABLED ((ViStatus)0xBFFF002Fu)
#define VI_ERROR_ABORT ((ViStatus)0xBFFF0030u)
#define VI_ERROR_ALLOC ((ViStatus)0xBFFF003Cu)
#define VI_ERROR_INV_MASK ((ViStatus)0xBFFF003Du)
#define VI_ERROR_IO ((ViStatus)0xBFFF003Eu)
#define VI_ERROR_NSUP_OPER ((ViStatus)0xBFFF0067u)
#define VI_ERROR_RSRC_BUSY ((ViStatus)0xBFFF0072u)
#define VI_ERROR_INV_PARAMETER ((ViStatus)0xBFFF0078u)
#define VI_ERROR_INV_PROT ((ViStatus)0xBFFF0079u)
#define VI_ERROR_INV_MODE ((ViStatus)0xBFFF0091u)
#define VI_ERROR_SESN_NLOCKED ((ViStatus)0xBFFF009Cu)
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
ViStatus VI_FUNC viParseRsrc(ViSession rm, const char* resource, ViUInt16* interfaceType, ViUInt16* board);
ViStatus VI_FUNC viParseRsrcEx(ViSession rm, const char* resource, ViUInt16* interfaceType, ViUInt16* board,
                               char resourceClass[VI_FIND_BUFLEN], char expandedName[VI_FIND_BUFLEN],
                               char alias[VI_FIND_BUFLEN]);
ViStatus VI_FUNC viReadSTB(ViSession vi, ViUInt16* status);
ViStatus VI_FUNC viAssertTrigger(ViSession vi, ViUInt16 protocol);
ViStatus VI_FUNC viBufWrite(ViSession vi, const unsigned char* buffer, ViUInt32 count, ViUInt32* returnCount);
ViStatus VI_FUNC viBufRead(ViSession vi, unsigned char* buffer, ViUInt32 count, ViUInt32* returnCount);
ViStatus VI_FUNC viGpibControlREN(ViSession vi, ViUInt16 mode);
ViStatus VI_FUNC viLock(ViSession vi, ViAccessMode lockType, ViUInt32 timeout, const char* requestedKey,
                        char accessKey[VI_FIND_BUFLEN]);
ViStatus VI_FUNC viUnlock(ViSession vi);
ViStatus VI_FUNC viEnableEvent(ViSession vi, ViEventType eventType, ViUInt16 mechanism,
                               ViEventFilter context);
ViStatus VI_FUNC viDisableEvent(ViSession vi, ViEventType eventType, ViUInt16 mechanism);
ViStatus VI_FUNC viDiscardEvents(ViSession vi, ViEventType eventType, ViUInt16 mechanism);
ViStatus VI_FUNC viWaitOnEvent(ViSession vi, ViEventType eventType, ViUInt32 timeout,
                               ViEventType* outEventType, ViEvent* outEvent);
ViStatus VI_FUNC viInstallHandler(ViSession vi, ViEventType eventType, ViHndlr handler, ViAddr userHandle);
ViStatus VI_FUNC viUninstallHandler(ViSession vi, ViEventType eventType, ViHndlr handler, ViAddr userHandle);
/* Asynchronous transfers: each starts and gives its job id; the buffer stays the caller's to keep
 * until the job's VI_EVENT_IO_COMPLETION event has come, which carries the status, the job id,
 * the buffer and the count. viTerminate ends a job (degree VI_NULL): its event then carries
 * VI_ERROR_ABORT. */
ViStatus VI_FUNC viReadAsync(ViSession vi, unsigned char* buffer, ViUInt32 count, ViJobId* jobId);
ViStatus VI_FUNC viWriteAsync(ViSession vi, const unsigned char* buffer, ViUInt32 count, ViJobId* jobId);
ViStatus VI_FUNC viTerminate(ViObject vi, ViUInt16 degree, ViJobId jobId);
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
typedef ViStatus(VI_FUNC* ViParseRsrcFn)(ViSession rm, const char* resource, ViUInt16* interfaceType,
                                         ViUInt16* board);
typedef ViStatus(VI_FUNC* ViParseRsrcExFn)(ViSession rm, const char* resource, ViUInt16* interfaceType,
                                           ViUInt16* board, char resourceClass[VI_FIND_BUFLEN],
                                           char expandedName[VI_FIND_BUFLEN], char alias[VI_FIND_BUFLEN]);
typedef ViStatus(VI_FUNC* ViReadSTBFn)(ViSession vi, ViUInt16* status);
typedef ViStatus(VI_FUNC* ViAssertTriggerFn)(ViSession vi, ViUInt16 protocol);
typedef ViStatus(VI_FUNC* ViBufWriteFn)(ViSession vi, const unsigned char* buffer, ViUInt32 count,
                                        ViUInt32* returnCount);
typedef ViStatus(VI_FUNC* ViBufReadFn)(ViSession vi, unsigned char* buffer, ViUInt32 count,
                                       ViUInt32* returnCount);
typedef ViStatus(VI_FUNC* ViGpibControlRENFn)(ViSession vi, ViUInt16 mode);
typedef ViStatus(VI_FUNC* ViLockFn)(ViSession vi, ViAccessMode lockType, ViUInt32 timeout,
                                    const char* requestedKey, char accessKey[VI_FIND_BUFLEN]);
typedef ViStatus(VI_FUNC* ViUnlockFn)(ViSession vi);
typedef ViStatus(VI_FUNC* ViEnableEventFn)(ViSession vi, ViEventType eventType, ViUInt16 mechanism,
                                           ViEventFilter context);
typedef ViStatus(VI_FUNC* ViDisableEventFn)(ViSession vi, ViEventType eventType, ViUInt16 mechanism);
typedef ViStatus(VI_FUNC* ViDiscardEventsFn)(ViSession vi, ViEventType eventType, ViUInt16 mechanism);
typedef ViStatus(VI_FUNC* ViWaitOnEventFn)(ViSession vi, ViEventType eventType, ViUInt32 timeout,
                                           ViEventType* outEventType, ViEvent* outEvent);
typedef ViStatus(VI_FUNC* ViInstallHandlerFn)(ViSession vi, ViEventType eventType, ViHndlr handler,
                                              ViAddr userHandle);
typedef ViStatus(VI_FUNC* ViUninstallHandlerFn)(ViSession vi, ViEventType eventType, ViHndlr handler,
                                                ViAddr userHandle);
typedef ViStatus(VI_FUNC* ViReadAsyncFn)(ViSession vi, unsigned char* buffer, ViUInt32 count, ViJobId* jobId);
typedef ViStatus(VI_FUNC* ViWriteAsyncFn)(ViSession vi, const unsigned char* buffer, ViUInt32 count,
                                          ViJobId* jobId);
typedef ViStatus(VI_FUNC* ViTerminateFn)(ViObject vi, ViUInt16 degree, ViJobId jobId);

#ifdef __cplusplus
#include <type_traits>

#define VISA_CHECK_POINTER_TYPE(function, pointer) \
    static_assert(std::is_same_v<decltype(&(function)), pointer>, #pointer " is not " #function "'s type")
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
VISA_CHECK_POINTER_TYPE(viParseRsrc, ViParseRsrcFn);
VISA_CHECK_POINTER_TYPE(viParseRsrcEx, ViParseRsrcExFn);
VISA_CHECK_POINTER_TYPE(viReadSTB, ViReadSTBFn);
VISA_CHECK_POINTER_TYPE(viAssertTrigger, ViAssertTriggerFn);
VISA_CHECK_POINTER_TYPE(viBufWrite, ViBufWriteFn);
VISA_CHECK_POINTER_TYPE(viBufRead, ViBufReadFn);
VISA_CHECK_POINTER_TYPE(viGpibControlREN, ViGpibControlRENFn);
VISA_CHECK_POINTER_TYPE(viLock, ViLockFn);
VISA_CHECK_POINTER_TYPE(viUnlock, ViUnlockFn);
VISA_CHECK_POINTER_TYPE(viEnableEvent, ViEnableEventFn);
VISA_CHECK_POINTER_TYPE(viDisableEvent, ViDisableEventFn);
VISA_CHECK_POINTER_TYPE(viDiscardEvents, ViDiscardEventsFn);
VISA_CHECK_POINTER_TYPE(viWaitOnEvent, ViWaitOnEventFn);
VISA_CHECK_POINTER_TYPE(viInstallHandler, ViInstallHandlerFn);
VISA_CHECK_POINTER_TYPE(viUninstallHandler, ViUninstallHandlerFn);
VISA_CHECK_POINTER_TYPE(viReadAsync, ViReadAsyncFn);
VISA_CHECK_POINTER_TYPE(viWriteAsync, ViWriteAsyncFn);
VISA_CHECK_POINTER_TYPE(viTerminate, ViTerminateFn);
static_assert(sizeof(ViStatus) == 4 && sizeof(ViUInt32) == 4 && sizeof(ViSession) == 4,
              "VISA's 32-bit types");
static_assert(sizeof(ViAttrState) == sizeof(void*) && sizeof(ViBusSize) == sizeof(void*),
              "ViAttrState and ViBusSize are as wide as a pointer");

/* A C function to look up by name: its name as text and its pointer type, taken from one
 * declaration so that neither can drift from it. LOOKUP_NAME(viOpen) compiles only where viOpen is
 * declared. It serves the driver's functions (kvm4410.h) as well as VISA's. */
template <class Pointer>
struct FunctionName {
    const char* text;
};
#define LOOKUP_NAME(function) (FunctionName<decltype(&(function))>{#function})
#endif

#endif
