#ifndef KVM4410_H
#define KVM4410_H
/* The KV M4410 instrument driver: a 4 x 4 relay matrix card, driven over VISA with SCPI.
 *
 * Library: libkvm4410_32.so. It finds VISA by name at run time, as the program does: the file
 * named by SFP_VISA_LIBRARY; else "libvisa.so", then each versioned libvisa.so.N that the loader's
 * cache lists (ldconfig -p), the highest version first. A program that loads the same file shares
 * the driver's VISA state. The driver is not linked against any VISA library.
 *
 * Lifecycle: kvm4410_init opens a session on a resource and hands it out; every other function
 * but kvm4410_error_message takes that session; kvm4410_close ends it (and the resource-manager
 * session that init opened for it). A session that init did not hand out, or that is closed,
 * gives VI_ERROR_INV_OBJECT. One session serves one thread at a time.
 *
 * Buffers: every text argument marked [256] is provided and owned by the caller and must hold
 * 256 characters; the driver never writes more, terminator included, and always terminates it
 * on return, also on failure (then with whatever is known, often the empty text).
 *
 * Channels: a channel is 10 x row + column, rows and columns 0 to 3 (00 to 33). A channel list
 * is the text inside SCPI's "(@...)": channels and ranges "first:last" separated by commas, e.g.
 * "12", "12,21", "00:33" (a range covers the rectangle between its corners, row by row).
 *
 * Statuses: VI_SUCCESS, or VISA's own status when a VISA call failed or warned (VI_ERROR_TMO
 * above all), passed through unchanged; VI_ERROR_PARAMETERn for the n-th argument (a null
 * pointer, a channel outside 00 to 33, a malformed list); VI_ERROR_FAIL_ID_QUERY when the
 * identity check of init fails; VI_ERROR_INV_RESPONSE when the card answers what it should not;
 * KVM4410_ERROR_INSTRUMENT when the card reported errors of its own (read them one by one with
 * kvm4410_error_query until its code is 0); KVM4410_ERROR_VISA_LIBRARY when VISA cannot be had.
 * After every command the driver reads the card's standard event status register; an error bit
 * there is what makes KVM4410_ERROR_INSTRUMENT.
 *
 * Time: each query ends within the session's time-out as a whole (VI_ATTR_TMO_VALUE as init found
 * it, or as kvm4410_timeOut set it; where VISA cannot set it, the library's own bounds each VISA
 * operation). After a call that failed other than with KVM4410_ERROR_INSTRUMENT, the next call
 * first brings the session back in step (viClear and viFlush where VISA has them, and a query
 * that only the card in step answers, read past whatever the card still sent before it), so
 * that what it reports is about its own answer; when that fails, it returns that status and
 * sends nothing, and the call after it tries again. */

#include "visa_types.h"

#if defined(__GNUC__)
#define KVM4410_API __attribute__((visibility("default")))
#else
#define KVM4410_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define KVM4410_TEXT_SIZE 256
#define KVM4410_ERROR_VISA_LIBRARY ((ViStatus)0xBFFC0800u) /* VISA not loadable, or lacks viOpen, ... */
#define KVM4410_ERROR_INSTRUMENT ((ViStatus)0xBFFC0D07u)   /* the card reported errors */

/* Opens `resourceName` (e.g. "VXI0::112::INSTR"). With `idQuery` VI_TRUE, checks that "*IDN?"
 * names a KV M4410; with `reset` VI_TRUE, resets the card. Both must be VI_TRUE or VI_FALSE.
 * On success *vi is the session; on failure it is VI_NULL and nothing stays open. */
KVM4410_API ViStatus VI_FUNC kvm4410_init(const char* resourceName, ViBoolean idQuery, ViBoolean reset,
                                          ViSession* vi);
/* Ends the session. */
KVM4410_API ViStatus VI_FUNC kvm4410_close(ViSession vi);
/* Opens every relay ("*RST"). */
KVM4410_API ViStatus VI_FUNC kvm4410_reset(ViSession vi);
/* Runs the card's self test: *result 0 means passed; message[256] says it in words. */
KVM4410_API ViStatus VI_FUNC kvm4410_self_test(ViSession vi, ViInt16* result, char message[256]);
/* Takes the oldest entry of the card's error queue: *code 0 and "No error" when it is empty. */
KVM4410_API ViStatus VI_FUNC kvm4410_error_query(ViSession vi, ViInt32* code, char message[256]);
/* Explains any status in message[256]; works with vi VI_NULL (and before any init). */
KVM4410_API ViStatus VI_FUNC kvm4410_error_message(ViSession vi, ViStatus status, char message[256]);
/* The driver's revision and the card's firmware revision. */
KVM4410_API ViStatus VI_FUNC kvm4410_revision_query(ViSession vi, char driverRevision[256],
                                                    char instrumentRevision[256]);
/* Closes or opens one relay. */
KVM4410_API ViStatus VI_FUNC kvm4410_routClos(ViSession vi, ViInt32 channel);
KVM4410_API ViStatus VI_FUNC kvm4410_routOpen(ViSession vi, ViInt32 channel);
/* Opens every relay of a channel list. */
KVM4410_API ViStatus VI_FUNC kvm4410_routOpenList(ViSession vi, const char* channelList);
/* Which relays of a list are closed: result[256] gets one "1" (closed) or "0" (open) per channel,
 * in list order, separated by ','; "00:33" gives 31 characters. A list of more than 128
 * channels cannot be answered in 256 characters and is refused. */
KVM4410_API ViStatus VI_FUNC kvm4410_routClosList_Q(ViSession vi, const char* channelList, char result[256]);
/* Waits for pending operations ("*OPC?"): *complete is 1. */
KVM4410_API ViStatus VI_FUNC kvm4410_opc_Q(ViSession vi, ViInt16* complete);
/* The session's I/O time-out in milliseconds, 0 or more. A VISA library that cannot set it
 * answers VI_ERROR_NSUP_ATTR (or its own status), and the session keeps the library's own. */
KVM4410_API ViStatus VI_FUNC kvm4410_timeOut(ViSession vi, ViInt32 milliseconds);

/* The functions' shapes, for callers that look them up by name. */
typedef ViStatus(VI_FUNC* Kvm4410InitFn)(const char*, ViBoolean, ViBoolean, ViSession*);
typedef ViStatus(VI_FUNC* Kvm4410SessionFn)(ViSession);
typedef ViStatus(VI_FUNC* Kvm4410SelfTestFn)(ViSession, ViInt16*, char*);
typedef ViStatus(VI_FUNC* Kvm4410ErrorQueryFn)(ViSession, ViInt32*, char*);
typedef ViStatus(VI_FUNC* Kvm4410ErrorMessageFn)(ViSession, ViStatus, char*);
typedef ViStatus(VI_FUNC* Kvm4410RevisionQueryFn)(ViSession, char*, char*);
typedef ViStatus(VI_FUNC* Kvm4410ChannelFn)(ViSession, ViInt32);
typedef ViStatus(VI_FUNC* Kvm4410ListFn)(ViSession, const char*);
typedef ViStatus(VI_FUNC* Kvm4410ListQueryFn)(ViSession, const char*, char*);
typedef ViStatus(VI_FUNC* Kvm4410Int16QueryFn)(ViSession, ViInt16*);
typedef ViStatus(VI_FUNC* Kvm4410TimeOutFn)(ViSession, ViInt32);

#ifdef __cplusplus
}
#endif

#endif
