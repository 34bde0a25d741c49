#ifndef SIMVISA_MESSAGES_H
#define SIMVISA_MESSAGES_H
/* simvisa's own function beside the VISA ones: where the library's messages go. A message is one
 * line without its line feed, such as "simvisa: SIMVISA_CONFIG rack.yaml: ..." or "kvm4410 card:
 * ...": a description that does not load, a trace file or lock registry that cannot be used, the
 * VXI-11 module missing, a card's state file that cannot be read or written, why an open failed.
 * By default each goes to standard error. A host program that keeps a log of its own points them
 * there; a VISA client that does not know simvisa sees them on standard error as before.
 *
 * Only simvisa has the function: a program that may load another VISA library looks it up by
 * name (SIMVISA_SET_MESSAGE_SINK) and does without it where it is missing. */

#ifdef __cplusplus
extern "C" {
#endif

/* What a message is about, for a host that shows some and keeps others quiet. */
enum SimvisaMessageKind {
    SIMVISA_MESSAGE_NOTICE = 0,       /* the library's own working: description, trace, locks, modules */
    SIMVISA_MESSAGE_OPEN_FAILURE = 1, /* why a viOpen failed: the resource and the cause, one line */
};

/* Called on the thread whose call produced the message, one message at a time. It must not call
 * back into the library. */
typedef void (*SimvisaMessageSink)(int kind, const char* text, void* context);

/* From now on every message goes to `sink` with `context`; a null sink is standard error again.
 * Once it returns, the sink it replaced is not called any more. */
void simvisaSetMessageSink(SimvisaMessageSink sink, void* context);
typedef void (*SimvisaSetMessageSinkFn)(SimvisaMessageSink sink, void* context);

#define SIMVISA_SET_MESSAGE_SINK "simvisaSetMessageSink"

#ifdef __cplusplus
}
#endif

#endif
