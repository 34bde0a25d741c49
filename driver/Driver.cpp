// The driver's exported functions: C linkage, arguments checked first, no exception leaves.

#include <cstdio>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <string>

#include "ChannelList.h"
#include "Exchange.h"
#include "VisaLibrary.h"
#include "VisaStatusText.h"
#include "kvm4410.h"
#include "status_guard.h"

namespace {

using kvm4410::Exchange;
using kvm4410::VisaFunctions;

// Init compares only the start of the *IDN? answer with this, so the serial number and the
// firmware revision may be anything.
constexpr const char* kIdentityPrefix = "KV,M4410,";
constexpr std::size_t kMaxListText = 200;
// The answer for n channels is 2n - 1 characters, which with its terminator must fit the caller's buffer.
constexpr std::size_t kMaxQueriedChannels = KVM4410_TEXT_SIZE / 2;

// VISA's default for VI_ATTR_TMO_VALUE, taken when the library cannot say.
constexpr ViUInt32 kDefaultTimeout = 2000;

// What the driver keeps of a session that init handed out.
struct SessionState {
    // Each session has a manager of its own, so closing one session leaves the managers of the
    // others alone.
    ViSession manager = VI_NULL;  // opened for it by init
    // A copy of VISA's attribute, which saves asking for it on each call. Init and kvm4410_timeOut
    // keep the two in agreement.
    ViUInt32 timeout = kDefaultTimeout;
    bool outOfStep = false;  // the last call may have left an answer or a partial message behind
    // Failed attempts count too, so each attempt passes Resynchronise a different number from the
    // one before.
    unsigned checks = 0;     // how many times it was brought back in step
};

struct SessionTable {
    // Guards the map alone. It is held for a lookup or a change and released before any VISA call,
    // so a slow card on one session does not hold up the others.
    std::mutex mutex;
    std::map<ViSession, SessionState> sessions;
};

// Never destroyed: a program may close its session while its own statics are torn down.
SessionTable& Sessions()
{
    // The language makes this initialisation happen once even when several threads make the first
    // call together.
    static SessionTable* table = new SessionTable;
    return *table;
}

// Hands out a copy, so the caller works without the lock. Changes to the copy reach the table only
// through Store.
std::optional<SessionState> Find(ViSession vi)
{
    SessionTable& table = Sessions();
    std::lock_guard lock(table.mutex);
    const auto found = table.sessions.find(vi);
    if (found == table.sessions.end()) return std::nullopt;
    return found->second;
}

// Overwrites the whole entry, but only one that still exists: a session that another thread closed
// in the meantime is not put back in the table.
void Store(ViSession vi, const SessionState& state)
{
    SessionTable& table = Sessions();
    std::lock_guard lock(table.mutex);
    if (const auto found = table.sessions.find(vi); found != table.sessions.end()) found->second = state;
}

void Copy(char* target, const std::string& text)
{
    // Text that is too long is cut to KVM4410_TEXT_SIZE - 1 characters and still terminated. The
    // text goes in as an argument to "%s", so a percent sign from the card is printed as it is.
    std::snprintf(target, KVM4410_TEXT_SIZE, "%s", text.c_str());
}

// Runs `body` with the VISA functions for a session that init handed out. A session that the
// call before left out of step is brought back in step first, so that what this call reads is
// this call's own; when that fails, the call fails with its status and sends nothing. Both share
// the call's one time-out.
template <class Body>
ViStatus WithSession(ViSession vi, Body&& body)
{
    return Guard([&]() -> ViStatus {
        const VisaFunctions* visa = kvm4410::BindVisa();
        std::optional<SessionState> state = Find(vi);
        // A handle that init never gave out, or that is already closed, ends here before anything
        // is sent.
        if (!visa || !state) return VI_ERROR_INV_OBJECT;
        Exchange exchange(*visa, vi, state->timeout);
        if (state->outOfStep) {
            const bool inStep = exchange.Resynchronise(state->checks++);
            state->outOfStep = !inStep;
            // Stored whether or not it worked: after a failure the session stays marked and the
            // next call tries again with the next number.
            Store(vi, *state);
            if (!inStep) return exchange.Status();
        }
        body(exchange);
        // The usual call ends in step and skips this, which saves a second lock. The mark is only
        // set here; clearing it is left to the resynchronisation above.
        if (exchange.LeftOutOfStep()) {
            state->outOfStep = true;
            Store(vi, *state);
        }
        return exchange.Status();
    });
}

// A channel list as an argument: well formed, naming real channels, short enough to send.
bool ParseList(const char* list, kvm4410::ChannelListResult& parsed)
{
    if (!list) return false;
    const std::string_view text(list);
    // The length is tested before the parser sees the text. 200 characters pass, 201 do not.
    if (text.size() > kMaxListText) return false;
    parsed = kvm4410::ParseChannelList(text);
    return parsed.error == kvm4410::ChannelListError::None;
}

// The card ends each answer with a line feed. A SOCKET session has no END to end a read, and ends
// one at its termination character only once told to: it is told so, at the card's character.
bool EndsReadsAtLineFeeds(const VisaFunctions& visa, ViSession session, Exchange& card)
{
    char resourceClass[VI_FIND_BUFLEN] = "";
    if (!visa.getAttribute || !visa.setAttribute ||
        visa.getAttribute(session, VI_ATTR_RSRC_CLASS, resourceClass) != VI_SUCCESS ||
        std::string_view(resourceClass) != "SOCKET")
        return true;
    return card.Note(visa.setAttribute(session, VI_ATTR_TERMCHAR, '\n')) &&
           card.Note(visa.setAttribute(session, VI_ATTR_TERMCHAR_EN, VI_TRUE));
}

// Shared by the calls for a single channel. Channel is the second parameter of both, hence the
// status for a bad one. For channel 3 and "ROUT:CLOS" the text sent is "ROUT:CLOS (@03)".
ViStatus Route(ViSession vi, const char* command, ViInt32 channel)
{
    if (!kvm4410::IsChannel(channel)) return VI_ERROR_PARAMETER2;
    char text[32];
    std::snprintf(text, sizeof text, "%s (@%02d)", command, static_cast<int>(channel));
    // The events are checked only when the command went out. The value of the expression is
    // dropped because WithSession returns the status that the exchange holds.
    return WithSession(vi, [&](Exchange& exchange) { exchange.Send(text) && exchange.CheckEvents(); });
}

// The text inside the quotes of `code,"message"`, with SCPI's doubled quotes made single.
std::string Unquote(std::string_view text)
{
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    // Text that is not in quotes is returned as it stands, without its leading spaces. The size
    // test keeps a lone quote from counting as both the opening and the closing one.
    if (text.size() < 2 || text.front() != '"' || text.back() != '"') return std::string(text);
    text = text.substr(1, text.size() - 2);
    std::string message;
    for (std::size_t i = 0; i < text.size(); ++i) {
        message += text[i];
        // The first quote of a pair is kept and the second skipped: a""b becomes a"b. A single
        // quote inside the text is kept too.
        if (text[i] == '"' && i + 1 < text.size() && text[i + 1] == '"') ++i;
    }
    return message;
}

const char* DriverStatusText(ViStatus status)
{
    switch (status) {
        case VI_ERROR_PARAMETER1:
            return "Parameter 1 out of range.";
        case VI_ERROR_PARAMETER2:
            return "Parameter 2 out of range.";
        case VI_ERROR_PARAMETER3:
            return "Parameter 3 out of range.";
        case VI_ERROR_PARAMETER4:
            return "Parameter 4 out of range.";
        case VI_ERROR_PARAMETER5:
            return "Parameter 5 out of range.";
        case VI_ERROR_PARAMETER6:
            return "Parameter 6 out of range.";
        case VI_ERROR_PARAMETER7:
            return "Parameter 7 out of range.";
        case VI_ERROR_PARAMETER8:
            return "Parameter 8 out of range.";
        case VI_ERROR_FAIL_ID_QUERY:
            return "Instrument identification query failed.";
        case VI_ERROR_INV_RESPONSE:
            return "Errors occurred interpreting instrument's response.";
        case KVM4410_ERROR_INSTRUMENT:
            return "The instrument reported errors; read them with kvm4410_error_query.";
        default:
            return nullptr;
    }
}

}  // namespace

extern "C" {

ViStatus kvm4410_init(const char* resourceName, ViBoolean idQuery, ViBoolean reset, ViSession* vi)
{
    if (vi) *vi = VI_NULL;
    if (!resourceName) return VI_ERROR_PARAMETER1;
    if (idQuery > VI_TRUE) return VI_ERROR_PARAMETER2;
    if (reset > VI_TRUE) return VI_ERROR_PARAMETER3;
    if (!vi) return VI_ERROR_PARAMETER4;
    return Guard([&]() -> ViStatus {
        const VisaFunctions* visa = kvm4410::BindVisa();
        if (!visa) return KVM4410_ERROR_VISA_LIBRARY;
        ViSession manager = VI_NULL;
        const ViStatus managerStatus = visa->openDefaultRM(&manager);
        if (managerStatus < 0) return managerStatus;
        ViSession session = VI_NULL;
        const ViStatus openStatus = visa->open(manager, resourceName, VI_NULL, VI_NULL, &session);
        SessionState state;
        state.manager = manager;
        ViUInt32 timeout = 0;
        // A warning is no value: the library's own time-out is then taken to be VISA's default.
        if (openStatus >= 0 && visa->getAttribute &&
            visa->getAttribute(session, VI_ATTR_TMO_VALUE, &timeout) == VI_SUCCESS) {
            state.timeout = timeout;
        }
        Exchange card(*visa, session, state.timeout);
        card.Note(managerStatus);
        if (card.Note(openStatus) && EndsReadsAtLineFeeds(*visa, session, card)) {
            std::string identity;
            if (idQuery && card.Ask("*IDN?", identity) && identity.rfind(kIdentityPrefix, 0) != 0) {
                card.Note(VI_ERROR_FAIL_ID_QUERY);
            }
            if (reset && card.Send("*RST")) card.CheckEvents();
        }
        if (!card.Ok()) {
            // Closing the manager closes the instrument session with it.
            visa->close(manager);
            return card.Status();
        }
        {
            SessionTable& table = Sessions();
            std::lock_guard lock(table.mutex);
            table.sessions[session] = state;
        }
        *vi = session;
        return card.Status();
    });
}

// The entry is taken out under the lock before VISA is called, so of two threads closing the same
// session one gets VI_ERROR_INV_OBJECT and closes nothing. The entry is gone even when VISA then
// fails to close the session.
ViStatus kvm4410_close(ViSession vi)
{
    return Guard([&]() -> ViStatus {
        ViSession manager = VI_NULL;
        {
            SessionTable& table = Sessions();
            std::lock_guard lock(table.mutex);
            const auto found = table.sessions.find(vi);
            if (found == table.sessions.end()) return VI_ERROR_INV_OBJECT;
            manager = found->second.manager;
            table.sessions.erase(found);
        }
        const VisaFunctions* visa = kvm4410::BindVisa();
        // The instrument session goes before its manager, and its status is the one returned; the
        // manager's is ignored.
        const ViStatus status = visa->close(vi);
        visa->close(manager);
        return status;
    });
}

ViStatus kvm4410_reset(ViSession vi)
{
    return WithSession(vi, [&](Exchange& exchange) { exchange.Send("*RST") && exchange.CheckEvents(); });
}

ViStatus kvm4410_self_test(ViSession vi, ViInt16* result, char message[256])
{
    // Emptied before the other argument is checked, so that no old text remains after a failure.
    if (message) message[0] = '\0';
    if (!result) return VI_ERROR_PARAMETER2;
    if (!message) return VI_ERROR_PARAMETER3;
    return WithSession(vi, [&](Exchange& exchange) {
        long code = 0;
        if (!exchange.AskInteger("*TST?", code)) return;
        // A long can hold more than ViInt16: without this test 70000 would reach the caller as
        // 4464. The caller's result is left untouched when the code is refused.
        if (code < INT16_MIN || code > INT16_MAX) {
            exchange.Note(VI_ERROR_INV_RESPONSE);
            return;
        }
        *result = static_cast<ViInt16>(code);
        // A failed self test is still a successful call: the code and the text tell of it, not the
        // status. Both are filled in before the event check, so they stand even if that finds
        // errors.
        Copy(message, code == 0 ? "Self test passed." : "Self test failed.");
        exchange.CheckEvents();
    });
}

ViStatus kvm4410_error_query(ViSession vi, ViInt32* code, char message[256])
{
    if (message) message[0] = '\0';
    if (!code) return VI_ERROR_PARAMETER2;
    if (!message) return VI_ERROR_PARAMETER3;
    // No event check here: this is how the errors that it would find are read.
    return WithSession(vi, [&](Exchange& exchange) {
        std::string answer;
        if (!exchange.Ask("SYST:ERR?", answer)) return;
        // Only the first comma divides the answer, so the message may hold commas. The answer
        // -113,"Undefined header" gives -113 and Undefined header.
        const std::size_t comma = answer.find(',');
        long value = 0;
        if (comma == std::string::npos ||
            !kvm4410::ParseInteger(std::string_view(answer).substr(0, comma), value) || value < INT32_MIN ||
            value > INT32_MAX) {
            exchange.Note(VI_ERROR_INV_RESPONSE);
            return;
        }
        *code = static_cast<ViInt32>(value);
        Copy(message, Unquote(std::string_view(answer).substr(comma + 1)));
    });
}

ViStatus kvm4410_error_message(ViSession vi, ViStatus status, char message[256])
{
    if (!message) return VI_ERROR_PARAMETER3;
    message[0] = '\0';
    return Guard([&]() -> ViStatus {
        if (const char* text = DriverStatusText(status)) {
            Copy(message, text);
            return VI_SUCCESS;
        }
        if (status == KVM4410_ERROR_VISA_LIBRARY) {
            Copy(message, kvm4410::VisaBindingFailure());
            return VI_SUCCESS;
        }
        const VisaFunctions* visa = kvm4410::BindVisa();
        if (visa && visa->statusDesc && visa->statusDesc(vi, status, message) >= 0) {
            message[KVM4410_TEXT_SIZE - 1] = '\0';
            return VI_SUCCESS;
        }
        // A library without viStatusDesc, or none at all: VISA's own words.
        if (const char* text = VisaStatusDescription(status)) {
            Copy(message, text);
            return VI_SUCCESS;
        }
        char text[64];
        std::snprintf(text, sizeof text, "Unknown status 0x%08X.", static_cast<unsigned>(status));
        Copy(message, text);
        return VI_SUCCESS;
    });
}

ViStatus kvm4410_revision_query(ViSession vi, char driverRevision[256], char instrumentRevision[256])
{
    if (driverRevision) driverRevision[0] = '\0';
    if (instrumentRevision) instrumentRevision[0] = '\0';
    if (!driverRevision) return VI_ERROR_PARAMETER2;
    if (!instrumentRevision) return VI_ERROR_PARAMETER3;
    return WithSession(vi, [&](Exchange& exchange) {
        std::string identity;
        if (!exchange.Ask("*IDN?", identity)) return;
        // Maker, model, serial number, firmware revision.
        std::size_t third = std::string::npos;
        // Finds the third comma; npos stands for "none yet" at the start and "too few" at the end.
        // In "KV,M4410,123,1.0" the commas are at 2, 8 and 12, so the revision starts at 13.
        for (int field = 0; field < 3; ++field) {
            third = identity.find(',', third == std::string::npos ? 0 : third + 1);
            if (third == std::string::npos) break;
        }
        if (third == std::string::npos) {
            exchange.Note(VI_ERROR_INV_RESPONSE);
            return;
        }
        // The driver's revision is a constant, yet it is written only once the card has answered
        // properly, so both texts are filled in or neither is.
        Copy(driverRevision, KVM4410_DRIVER_REVISION);
        Copy(instrumentRevision, identity.substr(third + 1));
        exchange.CheckEvents();
    });
}

ViStatus kvm4410_routClos(ViSession vi, ViInt32 channel)
{
    return Route(vi, "ROUT:CLOS", channel);
}

ViStatus kvm4410_routOpen(ViSession vi, ViInt32 channel)
{
    return Route(vi, "ROUT:OPEN", channel);
}

ViStatus kvm4410_routOpenList(ViSession vi, const char* channelList)
{
    kvm4410::ChannelListResult parsed;
    // The parsed channels serve only as a check. What is sent is the caller's own text, given
    // without the "(@" and ")" that are added below.
    if (!ParseList(channelList, parsed)) return VI_ERROR_PARAMETER2;
    return WithSession(vi, [&](Exchange& exchange) {
        exchange.Send("ROUT:OPEN (@" + std::string(channelList) + ")") && exchange.CheckEvents();
    });
}

ViStatus kvm4410_routClosList_Q(ViSession vi, const char* channelList, char result[256])
{
    if (result) result[0] = '\0';
    kvm4410::ChannelListResult parsed;
    // A list can be short enough to send and still name too many channels for the answer to fit
    // the caller's buffer, so the count is tested as well.
    if (!ParseList(channelList, parsed) || parsed.channels.size() > kMaxQueriedChannels)
        return VI_ERROR_PARAMETER2;
    if (!result) return VI_ERROR_PARAMETER3;
    return WithSession(vi, [&](Exchange& exchange) {
        std::string answer;
        if (!exchange.Ask("ROUT:CLOS? (@" + std::string(channelList) + ")", answer)) return;
        // One flag per channel, comma-separated: anything else would be misread by the caller.
        bool valid = answer.size() == 2 * parsed.channels.size() - 1;
        // Flags stand at even positions and commas at odd ones: for three channels "1,0,1" has
        // flags at 0, 2 and 4. The loop ends at the first character that does not fit.
        for (std::size_t i = 0; valid && i < answer.size(); ++i) {
            valid = i % 2 == 0 ? answer[i] == '0' || answer[i] == '1' : answer[i] == ',';
        }
        if (!valid) {
            exchange.Note(VI_ERROR_INV_RESPONSE);
            return;
        }
        Copy(result, answer);
        exchange.CheckEvents();
    });
}

ViStatus kvm4410_opc_Q(ViSession vi, ViInt16* complete)
{
    if (!complete) return VI_ERROR_PARAMETER2;
    return WithSession(vi, [&](Exchange& exchange) {
        long value = 0;
        if (!exchange.AskInteger("*OPC?", value)) return;
        // Any other number is refused as an invalid response, and the caller's value is left as it
        // was.
        if (value != 0 && value != 1) {
            exchange.Note(VI_ERROR_INV_RESPONSE);
            return;
        }
        *complete = static_cast<ViInt16>(value);
        exchange.CheckEvents();
    });
}

ViStatus kvm4410_timeOut(ViSession vi, ViInt32 milliseconds)
{
    if (milliseconds < 0) return VI_ERROR_PARAMETER2;
    return Guard([&]() -> ViStatus {
        const VisaFunctions* visa = kvm4410::BindVisa();
        std::optional<SessionState> state = Find(vi);
        if (!visa || !state) return VI_ERROR_INV_OBJECT;
        // Only VISA's attribute changes: nothing goes to the card, and a session out of step stays so.
        // A library that cannot set it keeps its own, which every call then waits.
        if (!visa->setAttribute) return VI_ERROR_NSUP_ATTR;
        const ViStatus status =
            visa->setAttribute(vi, VI_ATTR_TMO_VALUE, static_cast<ViAttrState>(milliseconds));
        if (status >= 0) {
            state->timeout = static_cast<ViUInt32>(milliseconds);
            Store(vi, *state);
        }
        return status;
    });
}

}  // extern "C"
