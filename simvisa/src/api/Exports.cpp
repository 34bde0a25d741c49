// The exported VISA functions: C linkage, no exception crosses them, each call traced.

#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <string>

#include "VisaStatusText.h"
#include "api/ResourceManager.h"
#include "api/Session.h"
#include "diagnostics/Say.h"
#include "diagnostics/Trace.h"
#include "names/Attributes.h"
#include "simvisa_messages.h"
#include "status_guard.h"
#include "visa_types.h"

// C linkage keeps the plain function name for C callers and for lookup by name; default visibility
// exports the symbol even when the library is built with hidden visibility.
#define SIMVISA_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using simvisa::ResourceManager;
using simvisa::Trace;

std::string Hex(std::uint64_t value)
{
    // The longest result is 0x, 16 digits and the terminator, 19 characters, so 24 are enough. A
    // value of 255 gives 0xFF.
    char text[24];
    std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
    return text;
}

// The value that an attribute read wrote, as its type has it.
std::string TraceValue(ViAttr attribute, const void* state)
{
    // `state` is untyped, so the attribute table decides how many bytes are read from it. Call
    // this only after a successful read has filled it in.
    const simvisa::AttributeInfo* info = simvisa::FindAttribute(attribute);
    if (!info) return "-";
    switch (info->type) {
        case simvisa::AttributeType::Text:
            return Trace::Text(static_cast<const char*>(state));
        case simvisa::AttributeType::UInt32:
            return std::to_string(*static_cast<const ViUInt32*>(state));
        case simvisa::AttributeType::Int16:
            return std::to_string(*static_cast<const ViInt16*>(state));
        case simvisa::AttributeType::UInt8:
            return std::to_string(*static_cast<const ViUInt8*>(state));
        case simvisa::AttributeType::UInt16:
            break;
    }
    return std::to_string(*static_cast<const ViUInt16*>(state));
}

// The session for an I/O call, locked; null when `vi` is none.
ViStatus WithSession(ViSession vi, const auto& body)
{
    // The shared pointer keeps the session alive through the body even if another thread closes
    // the handle. It is declared before the lock, so the mutex is released before the last
    // reference can go.
    const std::shared_ptr<simvisa::Session> session = ResourceManager::Instance().FindSession(vi);
    if (!session) return VI_ERROR_INV_OBJECT;
    std::lock_guard lock(session->m_mutex);
    return body(*session);
}

// An operation of the session that failed is an exception event, for the handlers that the
// session installed for it; an operation that fails while they run raises none.
ViStatus Excepted(const char* operation, ViSession vi, ViStatus status)
{
    // Errors are negative; zero and positive statuses are successes or warnings and raise nothing.
    // Callers come here after their session lock is released and their trace line is written, so
    // that a handler can use the session and its own calls are traced after the one that failed.
    if (status >= 0) return status;
    const std::shared_ptr<simvisa::Session> session = ResourceManager::Instance().FindSession(vi);
    // A handle that names no session has no handlers to tell, so a status such as
    // VI_ERROR_INV_OBJECT goes straight back to the caller.
    if (!session || !session->GetEvents().Wanted(VI_EVENT_EXCEPTION)) return status;
    if (!session->GetEvents().BeginExceptionHandlers()) return status;
    // Job id, buffer and count stay empty, as they belong to I/O completions; an exception carries
    // the status and the operation's name.
    ResourceManager::Instance().Raise(vi, {VI_EVENT_EXCEPTION, status, 0, nullptr, 0, operation});
    ResourceManager::Instance().RunHandlers();
    // `session` still holds its reference here, so the flag can be cleared even if a handler has
    // closed the session.
    session->GetEvents().EndExceptionHandlers();
    return status;
}

// The same for a call that uses the instrument, which another session's lock may keep it from.
ViStatus WithAccess(ViSession vi, const auto& body)
{
    return WithSession(vi, [&](simvisa::Session& session) {
        // A negative status from the wait is the call's result and the body is not run; any other
        // is dropped in favour of the body's own. Calls that must work without access, such as
        // viLock, viUnlock and the event calls, use WithSession directly.
        const ViStatus access = session.WaitForAccess();
        return access < 0 ? access : body(session);
    });
}

// viWrite and viBufWrite: the session has no formatted-I/O buffer, so both write at once.
ViStatus Write(const char* function, ViSession vi, const unsigned char* buffer, ViUInt32 count,
               ViUInt32* returnCount)
{
    // Declared outside the guarded part, so that the count and the trace line have a value on
    // failure too: 0 when nothing was sent, or as far as the session got.
    ViUInt32 written = 0;
    const ViStatus status = Guard([&] {
        // A null buffer is accepted with a count of 0, since there is nothing to read from it.
        if (!buffer && count > 0) return VI_ERROR_INV_PARAMETER;
        const ViStatus result =
            WithAccess(vi, [&](simvisa::Session& session) { return session.Write(buffer, count, written); });
        // A write can make a device request service, which is an event for other sessions as well.
        // Their handlers run here, after WithAccess has released this session's mutex, and the
        // write's own result is kept aside for the return.
        ResourceManager::Instance().RunHandlers();
        return result;
    });
    if (returnCount) *returnCount = written;
    // Checked before the text is put together, so that a call costs no formatting while tracing is
    // off.
    if (Trace::Enabled()) {
        Trace::Line(std::string(function) + "(" + Trace::Handle(vi) + ", " + Trace::Bytes(buffer, count) +
                        ", " + std::to_string(count) + ", " + std::to_string(written) + ")",
                    status);
    }
    return Excepted(function, vi, status);
}

// viRead and viBufRead, likewise.
ViStatus Read(const char* function, ViSession vi, unsigned char* buffer, ViUInt32 count,
              ViUInt32* returnCount)
{
    ViUInt32 read = 0;
    const ViStatus status = Guard([&] {
        if (!buffer && count > 0) return VI_ERROR_INV_PARAMETER;
        return WithAccess(vi, [&](simvisa::Session& session) { return session.Read(buffer, count, read); });
    });
    // The count is handed out on failure too, so a caller can use the bytes that arrived before,
    // say, a time-out. A null `returnCount` means that the caller does not want it.
    if (returnCount) *returnCount = read;
    if (Trace::Enabled()) {
        // Shows `read` bytes of the buffer, not `count`: with room for 100 and 5 received, the
        // other 95 were not filled by this call.
        Trace::Line(std::string(function) + "(" + Trace::Handle(vi) + ", " + Trace::Bytes(buffer, read) +
                        ", " + std::to_string(count) + ", " + std::to_string(read) + ")",
                    status);
    }
    return Excepted(function, vi, status);
}

// A call on a session's events, traced with its arguments.
ViStatus EventCall(const char* function, ViSession vi, ViEventType type, ViUInt16 mechanism, const auto& body)
{
    // Goes through WithSession, not WithAccess: changing a session's events does not use the
    // instrument, so another session's lock does not hold it up. Failures are returned without an
    // exception event.
    const ViStatus status = Guard([&] { return WithSession(vi, body); });
    if (Trace::Enabled()) {
        Trace::Line(
            std::string(function) + "(" + Trace::Handle(vi) + ", " + Hex(type) + ", " + Hex(mechanism) + ")",
            status);
    }
    return status;
}

// `buffer` must have room for VI_FIND_BUFLEN characters, or be null to skip the copy. Longer text
// is cut to fit with its terminator, and the "%s" keeps a percent sign in the text from being
// taken as a format.
void CopyText(const std::string& text, char* buffer)
{
    if (buffer) std::snprintf(buffer, VI_FIND_BUFLEN, "%s", text.c_str());
}

}  // namespace

SIMVISA_EXPORT ViStatus viOpenDefaultRM(ViSession* rm)
{
    const ViStatus status = Guard([&] { return ResourceManager::Instance().OpenDefault(rm); });
    // The handle is read after the call, so the line shows what the caller received.
    if (Trace::Enabled()) Trace::Line("viOpenDefaultRM(" + (rm ? Trace::Handle(*rm) : "NULL") + ")", status);
    return status;
}

SIMVISA_EXPORT ViStatus viFindRsrc(ViSession rm, const char* expr, ViFindList* findList, ViUInt32* count,
                                   char description[VI_FIND_BUFLEN])
{
    const ViStatus status =
        Guard([&] { return ResourceManager::Instance().Find(rm, expr, findList, count, description); });
    if (Trace::Enabled()) {
        // The outputs are printed as the call left them. `findList` and `count` are tested for
        // null here because the trace line is written whatever the status, including for a call
        // refused over its arguments.
        Trace::Line("viFindRsrc(" + Trace::Handle(rm) + ", " + Trace::Text(expr) + ", " +
                        (findList ? Trace::Handle(*findList) : "NULL") + ", " +
                        (count ? std::to_string(*count) : "NULL") + ", " + Trace::Text(description) + ")",
                    status);
    }
    return status;
}

SIMVISA_EXPORT ViStatus viFindNext(ViFindList findList, char description[VI_FIND_BUFLEN])
{
    const ViStatus status =
        Guard([&] { return ResourceManager::Instance().FindNext(findList, description); });
    if (Trace::Enabled()) {
        Trace::Line("viFindNext(" + Trace::Handle(findList) + ", " + Trace::Text(description) + ")", status);
    }
    return status;
}

SIMVISA_EXPORT ViStatus viOpen(ViSession rm, const char* resource, ViAccessMode mode, ViUInt32 openTimeout,
                               ViSession* vi)
{
    const ViStatus status =
        Guard([&] { return ResourceManager::Instance().Open(rm, resource, mode, openTimeout, vi); });
    if (Trace::Enabled()) {
        Trace::Line("viOpen(" + Trace::Handle(rm) + ", " + Trace::Text(resource) + ", " +
                        std::to_string(mode) + ", " + std::to_string(openTimeout) + ", " +
                        (vi ? Trace::Handle(*vi) : "NULL") + ")",
                    status);
    }
    return status;
}

SIMVISA_EXPORT ViStatus viClose(ViObject object)
{
    // No session lock is taken here. A closing session's asynchronous jobs end with it, and their
    // transfers lock the session themselves, so waiting for them with that lock held would block
    // both sides.
    const ViStatus status = Guard([&] { return ResourceManager::Instance().Close(object); });
    if (Trace::Enabled()) Trace::Line("viClose(" + Trace::Handle(object) + ")", status);
    return status;
}

SIMVISA_EXPORT ViStatus viGetAttribute(ViObject object, ViAttr attribute, void* state)
{
    std::string value;
    const ViStatus status = Guard([&] {
        if (!state) return VI_ERROR_INV_PARAMETER;
        ViStatus result = VI_ERROR_INV_OBJECT;
        // The handle is tried as a session first, then as an event, then as any other known
        // object. The last kind has no attributes here and gives VI_ERROR_NSUP_ATTR; an unknown
        // handle keeps VI_ERROR_INV_OBJECT.
        if (const auto session = ResourceManager::Instance().FindSession(object)) {
            std::lock_guard lock(session->m_mutex);
            result = session->GetAttribute(attribute, state);
        } else if (const ViStatus event =
                       ResourceManager::Instance().EventAttribute(object, attribute, state);
                   event != VI_ERROR_INV_OBJECT) {
            return event;
        } else if (ResourceManager::Instance().IsObject(object)) {
            result = VI_ERROR_NSUP_ATTR;
        }
        // Only a successful read has written `state`, so the value is fetched for the trace under
        // that condition.
        if (result >= 0 && Trace::Enabled()) value = TraceValue(attribute, state);
        return result;
    });
    if (Trace::Enabled()) {
        Trace::Line("viGetAttribute(" + Trace::Handle(object) + ", " + Hex(attribute) + ", " +
                        (value.empty() ? "-" : value) + ")",
                    status);
    }
    return status;
}

SIMVISA_EXPORT ViStatus viSetAttribute(ViObject object, ViAttr attribute, ViAttrState state)
{
    const ViStatus status = Guard([&] {
        if (const auto session = ResourceManager::Instance().FindSession(object)) {
            std::lock_guard lock(session->m_mutex);
            return session->SetAttribute(attribute, state);
        }
        // Attributes can be set on sessions only: another known object gives VI_ERROR_NSUP_ATTR,
        // and a handle that names nothing VI_ERROR_INV_OBJECT.
        return ResourceManager::Instance().IsObject(object) ? VI_ERROR_NSUP_ATTR : VI_ERROR_INV_OBJECT;
    });
    if (Trace::Enabled()) {
        Trace::Line("viSetAttribute(" + Trace::Handle(object) + ", " + Hex(attribute) + ", " +
                        std::to_string(state) + ")",
                    status);
    }
    return status;
}

SIMVISA_EXPORT ViStatus viWrite(ViSession vi, const unsigned char* buffer, ViUInt32 count,
                                ViUInt32* returnCount)
{
    return Write("viWrite", vi, buffer, count, returnCount);
}

SIMVISA_EXPORT ViStatus viRead(ViSession vi, unsigned char* buffer, ViUInt32 count, ViUInt32* returnCount)
{
    return Read("viRead", vi, buffer, count, returnCount);
}

SIMVISA_EXPORT ViStatus viBufWrite(ViSession vi, const unsigned char* buffer, ViUInt32 count,
                                   ViUInt32* returnCount)
{
    return Write("viBufWrite", vi, buffer, count, returnCount);
}

SIMVISA_EXPORT ViStatus viBufRead(ViSession vi, unsigned char* buffer, ViUInt32 count, ViUInt32* returnCount)
{
    return Read("viBufRead", vi, buffer, count, returnCount);
}

SIMVISA_EXPORT ViStatus viReadSTB(ViSession vi, ViUInt16* status)
{
    // The session writes to this local, which is copied out afterwards whatever the result. A call
    // refused before it reaches the device therefore gives the caller 0 instead of leaving the
    // variable as it was.
    ViUInt16 value = 0;
    const ViStatus result = Guard([&] {
        if (!status) return VI_ERROR_INV_PARAMETER;
        return WithAccess(vi, [&](simvisa::Session& session) { return session.ReadStatusByte(value); });
    });
    if (status) *status = value;
    if (Trace::Enabled())
        Trace::Line("viReadSTB(" + Trace::Handle(vi) + ", " + std::to_string(value) + ")", result);
    return Excepted("viReadSTB", vi, result);
}

SIMVISA_EXPORT ViStatus viAssertTrigger(ViSession vi, ViUInt16 protocol)
{
    const ViStatus status = Guard([&] {
        // `protocol` is passed on unchecked; judging it is left to the session, once access to the
        // instrument is granted.
        return WithAccess(vi,
                          [protocol](simvisa::Session& session) { return session.AssertTrigger(protocol); });
    });
    if (Trace::Enabled())
        Trace::Line("viAssertTrigger(" + Trace::Handle(vi) + ", " + std::to_string(protocol) + ")", status);
    return Excepted("viAssertTrigger", vi, status);
}

SIMVISA_EXPORT ViStatus viGpibControlREN(ViSession vi, ViUInt16 mode)
{
    const ViStatus status = Guard([&] {
        return WithAccess(vi, [mode](simvisa::Session& session) { return session.ControlRen(mode); });
    });
    if (Trace::Enabled())
        Trace::Line("viGpibControlREN(" + Trace::Handle(vi) + ", " + std::to_string(mode) + ")", status);
    return Excepted("viGpibControlREN", vi, status);
}

SIMVISA_EXPORT ViStatus viLock(ViSession vi, ViAccessMode lockType, ViUInt32 timeout,
                               const char* requestedKey, char accessKey[VI_FIND_BUFLEN])
{
    // A copy of its own, so that the caller may pass the same buffer as `requestedKey` and
    // `accessKey`. A null key becomes an empty one.
    std::string key = requestedKey ? requestedKey : "";
    const ViStatus status = Guard([&] {
        // WithSession, because a session that asks for the lock must not first have to wait for
        // access. The wait is governed by the `timeout` argument instead.
        return WithSession(vi, [&](simvisa::Session& session) {
            const ViStatus locked = session.Lock(lockType, timeout, key);
            // What `key` holds after the call is what the caller gets. For an exclusive lock, or a
            // failed one, `accessKey` is left untouched.
            if (locked >= 0 && lockType == VI_SHARED_LOCK) CopyText(key, accessKey);
            return locked;
        });
    });
    if (Trace::Enabled()) {
        Trace::Line("viLock(" + Trace::Handle(vi) + ", " + std::to_string(lockType) + ", " +
                        std::to_string(timeout) + ", " + Trace::Text(requestedKey) + ", " +
                        (status >= 0 ? Trace::Text(key.c_str()) : "-") + ")",
                    status);
    }
    return Excepted("viLock", vi, status);
}

SIMVISA_EXPORT ViStatus viUnlock(ViSession vi)
{
    // Giving a lock back needs no access to the instrument, so this does not wait for any.
    const ViStatus status =
        Guard([&] { return WithSession(vi, [](simvisa::Session& session) { return session.Unlock(); }); });
    if (Trace::Enabled()) Trace::Line("viUnlock(" + Trace::Handle(vi) + ")", status);
    return Excepted("viUnlock", vi, status);
}

SIMVISA_EXPORT ViStatus viEnableEvent(ViSession vi, ViEventType eventType, ViUInt16 mechanism,
                                      ViEventFilter context)
{
    return EventCall("viEnableEvent", vi, eventType, mechanism, [&](simvisa::Session& session) {
        // VISA reserves this argument, so anything but VI_NULL is refused before the session's
        // events are changed.
        if (context != VI_NULL) return VI_ERROR_INV_PARAMETER;
        const ViStatus enabled = session.GetEvents().Enable(eventType, mechanism);
        if (enabled < 0) return enabled;
        // Comes after Enable, as a device that reports its service requests itself has to be asked
        // to once the type is wanted.
        const ViStatus followed = session.FollowEvents();
        // Enable's own status is kept on success, so that enabling the queue a second time still
        // tells the caller VI_SUCCESS_EVENT_EN.
        return followed < 0 ? followed : enabled;
    });
}

SIMVISA_EXPORT ViStatus viDisableEvent(ViSession vi, ViEventType eventType, ViUInt16 mechanism)
{
    return EventCall("viDisableEvent", vi, eventType, mechanism, [&](simvisa::Session& session) {
        // Also wakes threads that wait on the session's queue: one whose event type is no longer
        // queued ends with VI_ERROR_NENABLED instead of sitting out its time-out.
        return session.GetEvents().Disable(eventType, mechanism);
    });
}

SIMVISA_EXPORT ViStatus viDiscardEvents(ViSession vi, ViEventType eventType, ViUInt16 mechanism)
{
    return EventCall("viDiscardEvents", vi, eventType, mechanism, [&](simvisa::Session& session) {
        // The status tells whether matching events were queued: VI_SUCCESS_QUEUE_EMPTY when there
        // were none, VI_SUCCESS otherwise.
        return session.GetEvents().Discard(eventType, mechanism);
    });
}

SIMVISA_EXPORT ViStatus viWaitOnEvent(ViSession vi, ViEventType eventType, ViUInt32 timeout,
                                      ViEventType* outEventType, ViEvent* outEvent)
{
    // Cleared first, so that a wait that fails or times out leaves no stale type or handle behind,
    // and the trace line below reads a defined value.
    if (outEventType) *outEventType = 0;
    if (outEvent) *outEvent = VI_NULL;
    // Not run through WithSession: a wait may last long, and holding the session's mutex here
    // would keep other threads from the very I/O that could bring the event.
    const ViStatus status = Guard(
        [&] { return ResourceManager::Instance().Wait(vi, eventType, timeout, outEventType, outEvent); });
    if (Trace::Enabled()) {
        Trace::Line("viWaitOnEvent(" + Trace::Handle(vi) + ", " + Hex(eventType) + ", " +
                        std::to_string(timeout) + ", " + (outEvent ? Trace::Handle(*outEvent) : "NULL") + ")",
                    status);
    }
    return status;
}

SIMVISA_EXPORT ViStatus viInstallHandler(ViSession vi, ViEventType eventType, ViHndlr handler,
                                         ViAddr userHandle)
{
    // There is no mechanism to name, so 0 is passed and the trace shows 0x0. Installing does not
    // enable anything, but it has to come before viEnableEvent with a handler mechanism, which
    // otherwise gives VI_ERROR_HNDLR_NINSTALLED.
    return EventCall("viInstallHandler", vi, eventType, 0, [&](simvisa::Session& session) {
        return session.GetEvents().Install(eventType, handler, userHandle);
    });
}

SIMVISA_EXPORT ViStatus viUninstallHandler(ViSession vi, ViEventType eventType, ViHndlr handler,
                                           ViAddr userHandle)
{
    return EventCall("viUninstallHandler", vi, eventType, 0, [&](simvisa::Session& session) {
        // A handler is matched by function and user handle together, so one installed twice with
        // different handles can be removed singly. When an event type's last handler goes, its
        // handler mechanisms are switched off and its queue stays as it is.
        return session.GetEvents().Uninstall(eventType, handler, userHandle);
    });
}

SIMVISA_EXPORT ViStatus viParseRsrc(ViSession rm, const char* resource, ViUInt16* interfaceType,
                                    ViUInt16* board)
{
    // The extended call does the work and the tracing, so the trace shows viParseRsrcEx for both.
    // Its three text outputs are skipped by being null.
    return viParseRsrcEx(rm, resource, interfaceType, board, nullptr, nullptr, nullptr);
}

SIMVISA_EXPORT ViStatus viParseRsrcEx(ViSession rm, const char* resource, ViUInt16* interfaceType,
                                      ViUInt16* board, char resourceClass[VI_FIND_BUFLEN],
                                      char expandedName[VI_FIND_BUFLEN], char alias[VI_FIND_BUFLEN])
{
    // The parser fills this local, and each output is then copied if the caller supplied it. This
    // happens whatever the status, so on failure the outputs get what `parsed` holds by then.
    simvisa::ParsedResource parsed;
    const ViStatus status = Guard([&] { return ResourceManager::Instance().Parse(rm, resource, parsed); });
    if (interfaceType) *interfaceType = parsed.interfaceType;
    if (board) *board = parsed.board;
    CopyText(parsed.resourceClass, resourceClass);
    CopyText(parsed.expandedName, expandedName);
    CopyText(parsed.alias, alias);
    if (Trace::Enabled()) {
        Trace::Line("viParseRsrcEx(" + Trace::Handle(rm) + ", " + Trace::Text(resource) + ", " +
                        std::to_string(parsed.interfaceType) + ", " + std::to_string(parsed.board) + ", " +
                        Trace::Text(parsed.resourceClass.c_str()) + ", " +
                        Trace::Text(parsed.expandedName.c_str()) + ", " + Trace::Text(parsed.alias.c_str()) +
                        ")",
                    status);
    }
    return status;
}

SIMVISA_EXPORT ViStatus viFlush(ViSession vi, ViUInt16 mask)
{
    // Needs access like a read or write, so another session's lock can hold it up or make it fail.
    // The mask is a set of bits, hence traced in hexadecimal.
    const ViStatus status = Guard(
        [&] { return WithAccess(vi, [mask](simvisa::Session& session) { return session.Flush(mask); }); });
    if (Trace::Enabled()) Trace::Line("viFlush(" + Trace::Handle(vi) + ", " + Hex(mask) + ")", status);
    return Excepted("viFlush", vi, status);
}

SIMVISA_EXPORT ViStatus viClear(ViSession vi)
{
    // A clear acts on the instrument, so it too waits for access; a failure to get it is reported
    // as the clear's own status and can raise an exception event.
    const ViStatus status =
        Guard([&] { return WithAccess(vi, [](simvisa::Session& session) { return session.Clear(); }); });
    if (Trace::Enabled()) Trace::Line("viClear(" + Trace::Handle(vi) + ")", status);
    return Excepted("viClear", vi, status);
}

namespace {

// viReadAsync and viWriteAsync: the transfer is a job of its own, ended by its completion event.
ViStatus StartJob(const char* function, ViSession vi, const void* buffer, ViUInt32 count, ViJobId* jobId,
                  simvisa::AsyncJobs::Transfer transfer)
{
    // Stays 0 unless a job was started, and is handed out and traced as such.
    ViJobId id = 0;
    const ViStatus status = Guard([&] {
        // Arguments and handle are checked on the caller's thread, so that these errors come back
        // from the call itself and not through a completion event.
        if (!buffer && count > 0) return VI_ERROR_INV_PARAMETER;
        // Looks the session up without locking it, so that starting a job does not wait for a
        // transfer already under way on the same session.
        if (!ResourceManager::Instance().FindSession(vi)) return VI_ERROR_INV_OBJECT;
        // The buffer is passed only to be reported in the completion event, whose field is not
        // const; the transfer has its own pointer to it. That lets reads and writes share this
        // function.
        id = ResourceManager::Instance().Jobs().Start(vi, function, const_cast<void*>(buffer),
                                                      std::move(transfer));
        return VI_SUCCESS;
    });
    if (jobId) *jobId = id;
    if (Trace::Enabled()) {
        Trace::Line(std::string(function) + "(" + Trace::Handle(vi) + ", " + std::to_string(count) +
                        ", job " + std::to_string(id) + ")",
                    status);
    }
    // Covers a failure to start. A transfer that fails later raises its exception on the job's
    // thread, through the Read or Write that it calls.
    return Excepted(function, vi, status);
}

}  // namespace

SIMVISA_EXPORT ViStatus viReadAsync(ViSession vi, unsigned char* buffer, ViUInt32 count, ViJobId* jobId)
{
    // Captures the handle, not the session, so a session closed before the job gets to it gives
    // VI_ERROR_INV_OBJECT. The buffer is captured as a bare pointer and must stay valid until the
    // job has ended. Read traces again under this name, so a started job shows one line for its
    // start and one for its transfer.
    return StartJob("viReadAsync", vi, buffer, count, jobId, [vi, buffer, count](ViUInt32& done) {
        return Read("viReadAsync", vi, buffer, count, &done);
    });
}

SIMVISA_EXPORT ViStatus viWriteAsync(ViSession vi, const unsigned char* buffer, ViUInt32 count,
                                     ViJobId* jobId)
{
    return StartJob("viWriteAsync", vi, buffer, count, jobId, [vi, buffer, count](ViUInt32& done) {
        // Being the synchronous write, this also runs the handlers of service requests that the
        // write brought about, here on the job's thread.
        return Write("viWriteAsync", vi, buffer, count, &done);
    });
}

SIMVISA_EXPORT ViStatus viTerminate(ViObject vi, ViUInt16 degree, ViJobId jobId)
{
    const ViStatus status = Guard([&] {
        // A known object that is no session cannot have jobs, which is VI_ERROR_NSUP_OPER; an
        // unknown handle is VI_ERROR_INV_OBJECT.
        if (!ResourceManager::Instance().FindSession(vi))
            return ResourceManager::Instance().IsObject(vi) ? VI_ERROR_NSUP_OPER : VI_ERROR_INV_OBJECT;
        // Only marks the job and returns without waiting for it. The session is not locked, since
        // the running transfer may hold that lock until it ends. `degree` has no effect beyond the
        // trace.
        return ResourceManager::Instance().Jobs().Terminate(vi, jobId);
    });
    if (Trace::Enabled()) {
        Trace::Line("viTerminate(" + Trace::Handle(vi) + ", " + std::to_string(degree) + ", " +
                        std::to_string(jobId) + ")",
                    status);
    }
    return status;
}

SIMVISA_EXPORT ViStatus viStatusDesc(ViObject object, ViStatus status, char description[VI_FIND_BUFLEN])
{
    const ViStatus result = Guard([&] {
        if (!description) return VI_ERROR_INV_PARAMETER;
        // VI_NULL is let through, so that a status can be described when there is no object, such
        // as after viOpenDefaultRM has failed.
        if (object != VI_NULL && !ResourceManager::Instance().IsObject(object)) return VI_ERROR_INV_OBJECT;
        const char* text = VisaStatusDescription(status);
        if (text) {
            std::snprintf(description, VI_FIND_BUFLEN, "%s", text);
        } else {
            // A status without a text still succeeds and shows its bits: the cast to unsigned
            // turns -1 into 0xFFFFFFFF.
            std::snprintf(description, VI_FIND_BUFLEN, "Unknown status 0x%08X.",
                          static_cast<unsigned>(status));
        }
        return VI_SUCCESS;
    });
    if (Trace::Enabled()) {
        Trace::Line("viStatusDesc(" + Trace::Handle(object) + ", " + VisaStatusName(status) + ", " +
                        Trace::Text(result >= 0 ? description : nullptr) + ")",
                    result);
    }
    return result;
}

// simvisa's own (simvisa_messages.h), not a VISA call: not traced. Should a step throw, the sink
// stays as it was.
SIMVISA_EXPORT void simvisaSetMessageSink(SimvisaMessageSink sink, void* context)
{
    // Guard keeps an exception from crossing the C linkage. Its status is dropped because the
    // function returns nothing; the lambda returns VI_SUCCESS only because Guard expects a status.
    Guard([&] {
        simvisa::SetMessageSink(sink, context);
        return VI_SUCCESS;
    });
}
