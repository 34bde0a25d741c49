/*
 * Runs SCPI messages against a relay matrix and keeps the error queue and status registers that go
 * with it. Execute cuts a message at its semicolons, and ExecuteUnit splits each unit into header
 * and parameters for the common commands or the subsystem commands. Failures pass through Fail,
 * which queues the error and sets the flag that stops the message. Relays are read through
 * CurrentRelays and changed through ChangeRelays, which choose between the state file and the copy
 * in memory. The status byte is computed on demand, and NoteServiceRequest compares it with the
 * last one seen to count service requests.
 */
#include "CardModel.h"

#include <array>
#include <cctype>
#include <utility>

#include "ChannelList.h"

namespace kvm4410 {

namespace {

// Standard event status register bits.
constexpr int kOperationComplete = 0x01;
constexpr int kQueryError = 0x04;
constexpr int kDeviceError = 0x08;
constexpr int kExecutionError = 0x10;
constexpr int kCommandError = 0x20;

// Status byte bits.
constexpr int kErrorAvailable = 0x04;
constexpr int kEventStatusSummary = 0x20;
constexpr int kRequestService = 0x40;

constexpr int kErrorCommand = -100;
constexpr int kErrorUndefinedHeader = -113;
constexpr int kErrorCommandProtected = -203;
constexpr int kErrorDataOutOfRange = -222;
constexpr int kErrorDeviceSpecific = -300;
constexpr int kErrorQueueOverflow = -350;

const char* StandardMessage(int code)
{
    switch (code) {
        case kErrorCommand:
            return "Command error";
        case kErrorUndefinedHeader:
            return "Undefined header";
        case kErrorCommandProtected:
            return "Command protected";
        case kErrorDataOutOfRange:
            return "Data out of range";
        case kErrorDeviceSpecific:
            return "Device-specific error";
        case kErrorQueueOverflow:
            return "Queue overflow";
        default:
            return "Error";
    }
}

// The hundreds of the code choose the bit: -113 is a command error, -222 an execution error, and
// -400 to -499 are query errors. Whatever is left, such as -300 and -350, counts as a device
// error.
int EventBit(int code)
{
    if (code <= -100 && code > -200) return kCommandError;
    if (code <= -200 && code > -300) return kExecutionError;
    if (code <= -400 && code > -500) return kQueryError;
    return kDeviceError;
}

// A valid channel's place in Relays.
int RelayIndex(int channel)
{
    // With four columns, channel 23 is at 2 * 4 + 3 = 11. Nothing is checked here, so callers must
    // have validated the channel.
    return (channel / 10) * kColumns + channel % 10;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

std::string Upper(std::string_view text)
{
    std::string upper(text);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper;
}

bool IsHeaderChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '*' || c == ':' || c == '?' || c == '_';
}

// A mnemonic as SCPI writes it: the upper-case part is the short form, the whole the long form.
bool Matches(std::string_view mnemonic, std::string_view form)
{
    // Only the two full spellings pass, in either case: for SYSTem these are SYST and SYSTEM,
    // while SYSTE is refused.
    std::string shortForm;
    for (char c : form) {
        if (std::isupper(static_cast<unsigned char>(c))) shortForm.push_back(c);
    }
    const std::string upper = Upper(mnemonic);
    return upper == shortForm || upper == Upper(form);
}

// Splits "A:B:C" into its mnemonics; a leading ':' names the root.
bool MatchesPath(std::string_view header, std::initializer_list<std::string_view> forms)
{
    if (header.starts_with(':')) header.remove_prefix(1);
    for (std::string_view form : forms) {
        if (header.empty()) return false;
        const std::size_t colon = header.find(':');
        if (!Matches(header.substr(0, colon), form)) return false;
        header = colon == std::string_view::npos ? std::string_view() : header.substr(colon + 1);
        // Refuses a trailing colon. Without this, "ROUT:CLOS:" would leave an empty rest after the
        // last form and pass as a match.
        if (colon != std::string_view::npos && header.empty()) return false;
    }
    return header.empty();
}

}  // namespace

CardModel::CardModel(std::string stateFile, StateFile::Folder folder, StateFile::Durability durability)
{
    if (stateFile.empty()) return;
    m_stateFile.emplace(std::move(stateFile), folder, durability);
    m_stateFile->Read();
}

std::optional<std::string> CardModel::Execute(std::string_view message, Access access)
{
    m_access = access;
    std::optional<std::string> answer;
    bool failed = false;
    // Empty units are skipped, and answers given before a failure are still returned:
    // "*OPC?;BAD;*IDN?" answers "1", queues -113 and does not reach *IDN?.
    while (!failed) {
        const std::size_t semicolon = message.find(';');
        const std::string_view unit = Trim(message.substr(0, semicolon));
        if (!unit.empty()) {
            std::optional<std::string> part = ExecuteUnit(unit, failed);
            if (part) answer = answer ? *answer + ";" + *part : std::move(*part);
            // Needed after each unit, since the status byte can change without an error. "*ESE
            // 1;*SRE 32;*OPC" raises a request at its last unit, and a *CLS following in the same
            // message would otherwise hide it.
            NoteServiceRequest();
        }
        if (semicolon == std::string_view::npos) break;
        message.remove_prefix(semicolon + 1);
    }
    return answer;
}

void CardModel::RefuseOverlong()
{
    bool failed = false;
    Fail(kErrorCommand, failed);
}

void CardModel::QueueError(const ScpiError& error)
{
    m_eventStatus |= EventBit(error.code);
    // Ten errors fit. The eleventh replaces the tenth with -350, and further ones are dropped
    // while that entry is last. The event bit of a dropped error is set all the same.
    if (m_errors.size() < kErrorQueueSize) {
        m_errors.push_back(error);
    } else if (m_errors.back().code != kErrorQueueOverflow) {
        // A full queue keeps its oldest entries and says that it overflowed in its last one.
        m_eventStatus |= kDeviceError;
        m_errors.back() = {kErrorQueueOverflow, StandardMessage(kErrorQueueOverflow)};
    }
    NoteServiceRequest();
}

void CardModel::NoteServiceRequest()
{
    const bool requesting = (StatusByte() & kRequestService) != 0;
    // Only the change from off to on counts, so a request that stays on through several errors is
    // one request.
    if (requesting && !m_requesting) ++m_serviceRequests;
    m_requesting = requesting;
}

int CardModel::StatusByte() const
{
    int status = 0;
    if (!m_errors.empty()) status |= kErrorAvailable;
    if (m_eventStatus & m_eventStatusEnable) status |= kEventStatusSummary;
    // Bit 6 of the mask is ignored, so a request cannot enable itself. With *SRE 4 and *ESE 0, one
    // queued error gives 4 + 64 = 68.
    if (status & m_serviceRequestEnable & ~kRequestService) status |= kRequestService;
    return status;
}

bool CardModel::IsClosed(int channel) const
{
    return IsChannel(channel) && CurrentRelays()[RelayIndex(channel)];
}

std::optional<std::string> CardModel::ExecuteUnit(std::string_view unit, bool& failed)
{
    std::size_t end = 0;
    while (end < unit.size() && !IsBlank(unit[end])) ++end;
    const std::string_view header = unit.substr(0, end);
    const std::string_view parameters = Trim(unit.substr(end));
    for (char c : header) {
        // The header runs to the first blank, so "ROUT:CLOS(@12)" without a space fails here on
        // the parenthesis with -100.
        if (!IsHeaderChar(c)) {
            Fail(kErrorCommand, failed);
            return std::nullopt;
        }
    }
    if (header.starts_with('*')) return ExecuteCommon(header, parameters, failed);
    return ExecuteSubsystem(header, parameters, failed);
}

std::optional<std::string> CardModel::ExecuteCommon(std::string_view header, std::string_view parameters,
                                                    bool& failed)
{
    const std::string name = Upper(header);
    static constexpr std::array<std::string_view, 12> kKnown = {"*RST",  "*CLS",  "*IDN?", "*TST?",
                                                                "*OPC?", "*OPC",  "*ESR?", "*STB?",
                                                                "*ESE",  "*ESE?", "*SRE",  "*SRE?"};
    bool known = false;
    for (std::string_view k : kKnown) known = known || name == k;
    if (!known) {
        Fail(kErrorUndefinedHeader, failed);
        return std::nullopt;
    }
    if (name == "*ESE" || name == "*SRE") {
        // A register mask: a whole number from 0 to 255.
        if (parameters.empty() || parameters.size() > 9 ||
            parameters.find_first_not_of("0123456789") != std::string_view::npos) {
            Fail(kErrorCommand, failed);
            return std::nullopt;
        }
        // At most nine digits get this far, so the value fits an int and stoi cannot throw. 300 is
        // out of range (-222), whereas a sign or letter was already a command error (-100).
        const int value = std::stoi(std::string(parameters));
        if (value > 255) {
            Fail(kErrorDataOutOfRange, failed);
            return std::nullopt;
        }
        (name == "*ESE" ? m_eventStatusEnable : m_serviceRequestEnable) = value;
        return std::nullopt;
    }
    if (!parameters.empty()) {
        Fail(kErrorCommand, failed);
        return std::nullopt;
    }
    if (name == "*STB?") return std::to_string(StatusByte());
    if (name == "*ESE?") return std::to_string(m_eventStatusEnable);
    if (name == "*SRE?") return std::to_string(m_serviceRequestEnable);
    if (name == "*RST") {
        // Opens every relay but leaves the error queue, event register and both masks alone. As a
        // relay change it is refused under read-only access.
        ChangeRelays([](Relays& relays) { relays = {}; }, failed);
        return std::nullopt;
    }
    if (name == "*CLS") {
        m_errors.clear();
        m_eventStatus = 0;
        return std::nullopt;
    }
    if (name == "*OPC") {
        m_eventStatus |= kOperationComplete;
        return std::nullopt;
    }
    if (name == "*IDN?") return kIdentity;
    if (name == "*TST?") return "0";
    if (name == "*OPC?") return "1";
    // Every other name in kKnown has returned by now. One added to the table without a branch of
    // its own would be answered as *ESR?.
    const int status = m_eventStatus;  // *ESR?: reading the register clears it
    m_eventStatus = 0;
    return std::to_string(status);
}

std::optional<std::string> CardModel::ExecuteSubsystem(std::string_view header, std::string_view parameters,
                                                       bool& failed)
{
    const bool query = header.ends_with('?');
    if (query) header.remove_suffix(1);
    if (header.find('?') != std::string_view::npos || header.find('*') != std::string_view::npos) {
        Fail(kErrorCommand, failed);
        return std::nullopt;
    }
    if (MatchesPath(header, {"ROUTe", "CLOSe"})) return Route(true, query, parameters, failed);
    // The query form of OPEN is not matched and ends as an undefined header, as does SYST:ERR
    // without its question mark.
    if (MatchesPath(header, {"ROUTe", "OPEN"}) && !query) return Route(false, false, parameters, failed);
    if ((MatchesPath(header, {"SYSTem", "ERRor"}) || MatchesPath(header, {"SYSTem", "ERRor", "NEXT"})) &&
        query) {
        if (!parameters.empty()) {
            Fail(kErrorCommand, failed);
            return std::nullopt;
        }
        if (m_errors.empty()) return "0,\"No error\"";
        const ScpiError error = std::move(m_errors.front());
        m_errors.pop_front();
        return std::to_string(error.code) + ",\"" + error.message + "\"";
    }
    Fail(kErrorUndefinedHeader, failed);
    return std::nullopt;
}

std::optional<std::string> CardModel::Route(bool close, bool query, std::string_view parameters, bool& failed)
{
    // The whole list is parsed before any relay is touched, so a bad entry changes nothing.
    const ChannelListResult list = ParseChannelListParameter(parameters);
    if (list.error != ChannelListError::None) {
        Fail(list.error == ChannelListError::Syntax ? kErrorCommand : kErrorDataOutOfRange, failed);
        return std::nullopt;
    }
    if (query) {
        const Relays relays = CurrentRelays();
        std::string answer;
        for (int channel : list.channels) {
            if (!answer.empty()) answer += ',';
            answer += relays[RelayIndex(channel)] ? '1' : '0';
        }
        return answer;
    }
    ChangeRelays(
        [&](Relays& relays) {
            // Assigns rather than toggles, so a channel listed twice ends in the same state.
            for (int channel : list.channels) relays[RelayIndex(channel)] = close;
        },
        failed);
    return std::nullopt;
}

void CardModel::Fail(int code, bool& failed)
{
    failed = true;
    QueueError({code, StandardMessage(code)});
}

Relays CardModel::CurrentRelays() const
{
    return m_stateFile ? m_stateFile->Read() : m_relay;
}

void CardModel::ChangeRelays(const std::function<void(Relays&)>& change, bool& failed)
{
    // Checked before the file is touched. Queries do not come through here and so work under
    // either access.
    if (m_access == Access::ReadOnly) {
        Fail(kErrorCommandProtected, failed);
        return;
    }
    if (m_stateFile) {
        const StateFile::Outcome outcome = m_stateFile->Update(change);
        if (outcome == StateFile::Outcome::Failed) Fail(kErrorDeviceSpecific, failed);
        // Success and failure both end here; only a missing folder goes on to the copy in memory.
        if (outcome != StateFile::Outcome::NoFolder) return;
        // No state folder to be had: the card goes on with its relays in memory, from the open
        // card that the missing file was.
        m_stateFile.reset();
    }
    // While a state file is in use m_relay is not written, so after the fallback this change
    // starts from all relays open.
    change(m_relay);
}

}  // namespace kvm4410
