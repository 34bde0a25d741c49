/*
 * Carries out one parsed command and turns its outcome into the program's exit status. Listing and
 * discovering run without a driver session; the other commands share one CtlCard, opened before
 * any of them starts and closed when it goes out of scope. Each handler asks the card for what it
 * needs, builds its text and prints it to standard output, while reasons for failure go through
 * Say. A failed driver call in the show, route, reset and self-test handlers ends in Failed, which
 * may in turn empty the card's error queue. The two forms of show are built from one Matrix that
 * is filled completely before anything is printed.
 */
#include "ctl/Commands.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/FailureOutcome.h"
#include "core/LabelsFile.h"
#include "core/RelayGroups.h"
#include "ctl/Channels.h"
#include "ctl/CtlCard.h"
#include "ctl/Discover.h"
#include "ctl/ExitStatus.h"
#include "ctl/GpibAddress.h"
#include "ctl/Json.h"
#include "ctl/Say.h"

namespace {

// The card's error queue holds far fewer; a card that never says "0" cannot keep the loop going.
constexpr int kMaxErrorEntries = 100;

// Writes by length, not as a format string, so a percent sign in a label or a card's message comes
// out as it is.
void Print(std::string_view text)
{
    std::fwrite(text.data(), 1, text.size(), stdout);
}

// Several cards count as a usage error because the user can settle it by naming one with -a.
// Reached leaves the switch and gives kExitDone.
int ExitFor(CardReach reach)
{
    switch (reach) {
        case CardReach::Reached:
            break;
        case CardReach::Failed:
            return kExitCardFailed;
        case CardReach::Ambiguous:
            return kExitUsage;
        case CardReach::NotFound:
            return kExitNoCard;
    }
    return kExitDone;
}

// One answer of the error queue. Code 0 marks the queue's end, so DrainErrors never stores an
// entry with it.
struct ErrorEntry {
    std::int32_t code;
    std::string message;
};

// Empties the card's error queue; false when a query fails (with its `status`) or the queue does
// not end within kMaxErrorEntries (`status` VI_SUCCESS).
bool DrainErrors(CtlCard& card, std::vector<ErrorEntry>& entries, ViStatus& status)
{
    // The end of the queue takes a query of its own: two errors need three queries, the third
    // giving code 0. With 100 queries at most, 99 errors are the most that still end in true.
    for (int i = 0; i < kMaxErrorEntries; ++i) {
        ErrorEntry entry{0, {}};
        status = card.ErrorQuery(entry.code, entry.message);
        // The status is tested before the code, because a failed query can leave the code at 0,
        // which would pass for the end of the queue. Entries read before the failure stay in
        // `entries`, and the callers still show them.
        if (status < VI_SUCCESS) {
            return false;
        }
        if (entry.code == 0) {
            return true;
        }
        entries.push_back(std::move(entry));
    }
    return false;
}

// Why DrainErrors returned false.
std::string QueueFailure(const CtlCard& card, ViStatus status)
{
    // Relies on DrainErrors leaving `status` at the last query's value: negative means that the
    // query failed, anything else that the limit was reached.
    return status < VI_SUCCESS
               ? "its error queue could not be read: " + card.Explain(status)
               : "the error queue did not end after " + std::to_string(kMaxErrorEntries) + " entries";
}

std::string ErrorLine(const ErrorEntry& entry)
{
    return std::to_string(entry.code) + " " + entry.message;
}

// Says why `what` failed with `status`, the card's error queue with it when the card refused, and
// whether the card may have carried it out. Gives kExitCardFailed.
int Failed(CtlCard& card, const std::string& what, ViStatus status)
{
    // Only this status makes the card's own queue worth reading. Reading it also empties it, so
    // these errors do not turn up again under a later command.
    if (status == KVM4410_ERROR_INSTRUMENT) {
        Say("the card refused " + what + ":");
        std::vector<ErrorEntry> entries;
        ViStatus drained = VI_SUCCESS;
        const bool emptied = DrainErrors(card, entries, drained);
        // What was read is said even when the queue could not be emptied; the reason for that
        // follows the entries.
        for (const ErrorEntry& entry : entries) {
            Say("  " + ErrorLine(entry));
        }
        if (!emptied) {
            Say(QueueFailure(card, drained));
        }
    } else if (status == VI_ERROR_RSRC_LOCKED) {
        // VISA refuses I/O under another session's lock before anything goes out.
        Say(what + " was refused: another session holds the card's lock, so nothing reached the card: " +
            card.Explain(status));
    } else if (LeftCardUnchanged(status)) {
        // LeftCardUnchanged rules out that the card acted, so the plain failure is enough and the
        // warning about an unknown outcome is left out.
        Say(what + " failed: " + card.Explain(status));
    } else {
        Say(what + ": " + card.Explain(status) +
            "; the outcome is unknown: the card may have carried it out; the next command reads the card "
            "before it reports anything");
    }
    return kExitCardFailed;
}

// Searches without opening a driver session, so several cards are an ordinary result here and not
// the Ambiguous that Open() gives.
int List(const CtlCommandLine& commandLine)
{
    CtlCard card(commandLine.connection, commandLine.labelsFileName, commandLine.verbose);
    std::vector<std::string> resources;
    if (const CardReach found = card.FindCards(resources); found != CardReach::Reached) {
        return ExitFor(found);
    }
    if (commandLine.json) {
        std::string text = "{\"resources\": [";
        // The separator goes before each item but the first, which gives ["A", "B"] without a
        // trailing comma and [] for no items.
        for (std::size_t i = 0; i < resources.size(); ++i) {
            text += (i == 0 ? "" : ", ") + JsonString(resources[i]);
        }
        Print(text + "]}\n");
    } else {
        for (const std::string& resource : resources) {
            Print(resource + "\n");
        }
    }
    return kExitDone;
}

// Columns come first in the labels: column c is entry c and row r is entry kMatrixLines + r.
// `entry` is not checked against the array's bounds.
std::string LabelOf(const LabelEntries& labels, int entry)
{
    return std::string(LabelText(labels[entry]));
}

// The matrix as show prints it: what the card holds, the labels that name its lines, its groups.
struct Matrix {
    // Indexed [row][column], with 1 for closed and 0 for open, as ReadRelays fills it.
    int relays[kMatrixLines][kMatrixLines] = {};
    // Group numbers as NumberGroups gives them. The output looks for 1 to kMatrixLines, so a line
    // with a number outside that range appears in no group.
    int rowGroup[kMatrixLines] = {};
    int columnGroup[kMatrixLines] = {};
    LabelEntries labels = {};
    std::string driverRevision;
    std::string firmwareRevision;
};

// A line of the picture ends without its last cell's padding.
void EndLine(std::string& text)
{
    // The search for the last character that is no space stops at the previous line's end at the
    // latest, so a line of blanks cannot eat into the one before. For a text of spaces alone, npos
    // + 1 wraps to 0 and the whole text goes.
    text.erase(text.find_last_not_of(' ') + 1);
    text += '\n';
}

// A number that VISA told, or what stands for one it did not: "unknown" in words, null in JSON.
std::string Told(std::int32_t value, bool told, const char* otherwise)
{
    return told ? std::to_string(value) : otherwise;
}

// Where the card sits, as show says it: its slot and address as VISA tells them, or, behind a
// LAN gateway, where VISA tells neither, the GPIB address that its name gives.
std::string LocationText(const CardLocation& location)
{
    const std::optional<GpibAddress> gpib = GpibAddressOf(location.resourceName);
    // Either number from VISA is enough to keep to the slot and address wording, with "unknown"
    // for the other. The GPIB form needs both to be -1 and a name that gives an address.
    if (location.slot != -1 || location.addressNumber != -1 || !gpib) {
        return "slot " + Told(location.slot, location.slot != -1, "unknown") + ", address " +
               Told(location.addressNumber, location.addressNumber != -1, "unknown");
    }
    std::string text = "GPIB address " + std::to_string(gpib->primary);
    // Counts on LogicalAddress() holding a value whenever there is a secondary address. Without
    // one, only the primary address is printed.
    if (gpib->secondary) {
        text += "," + std::to_string(*gpib->secondary) + ", logical address " +
                std::to_string(*gpib->LogicalAddress());
    }
    return text;
}

// The address that show --json gives: the logical address that a gateway's name gives where VISA
// tells none.
int AddressNumber(const CardLocation& location)
{
    // Looks at the address alone, whatever the slot is. VISA's own number wins; if the name gives
    // no logical address either, the result stays -1, which ShowJson prints as null.
    const std::optional<GpibAddress> gpib = GpibAddressOf(location.resourceName);
    return location.addressNumber == -1 && gpib ? gpib->LogicalAddress().value_or(-1)
                                                : location.addressNumber;
}

std::string ShowText(const CtlCard& card, const Matrix& m)
{
    const CardLocation& location = card.Location();
    std::string text =
        location.resourceName + " (" + LocationText(location) + "; firmware " + m.firmwareRevision + ")\n";
    // Every cell is padded to 8 characters, the first one blank above the row labels. Column cells
    // spend one of the 8 on a leading space, so a long label still stands apart from its
    // neighbour: "Col 1" becomes a space, the label and two spaces. A label longer than its cell
    // pushes the rest of its line to the right, and snprintf cuts it at the buffer's end.
    char cell[32];
    std::snprintf(cell, sizeof cell, "%-8s", "");
    text += cell;
    for (int column = 0; column < kMatrixLines; ++column) {
        std::snprintf(cell, sizeof cell, " %-7s", LabelOf(m.labels, column).c_str());
        text += cell;
    }
    EndLine(text);
    // Collected while the picture is drawn, so the closed relays are listed row by row, in the
    // picture's order.
    std::string closed;
    for (int row = 0; row < kMatrixLines; ++row) {
        std::snprintf(cell, sizeof cell, "%-8s", LabelOf(m.labels, kMatrixLines + row).c_str());
        text += cell;
        for (int column = 0; column < kMatrixLines; ++column) {
            std::snprintf(cell, sizeof cell, " %-7s", m.relays[row][column] != 0 ? "X" : ".");
            text += cell;
            if (m.relays[row][column] != 0) {
                // Row 1 and column 2 give 10 x 1 + 2 = 12, the same number that close and open
                // take.
                const int channel = kChannelRowWeight * row + column;
                closed += (closed.empty() ? "" : ", ") + ChannelDigits(channel) + " (" +
                          ChannelLabels(channel, m.labels) + ")";
            }
        }
        EndLine(text);
    }
    text += "closed: " + (closed.empty() ? std::string("none") : closed) + "\n";
    // Goes by group number, not by line, so that each group gets one output line, its rows before
    // its columns.
    for (int group = 1; group <= kMatrixLines; ++group) {
        std::string members;
        for (int row = 0; row < kMatrixLines; ++row) {
            if (m.rowGroup[row] == group) {
                members += (members.empty() ? "" : ", ") + LabelOf(m.labels, kMatrixLines + row);
            }
        }
        for (int column = 0; column < kMatrixLines; ++column) {
            if (m.columnGroup[column] == group) {
                members += (members.empty() ? "" : ", ") + LabelOf(m.labels, column);
            }
        }
        // A number that no row or column carries prints nothing.
        if (!members.empty()) {
            text += "group " + std::to_string(group) + ": " + members + "\n";
        }
    }
    return text;
}

// Joins the items as they stand, so each must be valid JSON already: a number, a list or a text
// that went through JsonString.
std::string JsonList(const std::vector<std::string>& items)
{
    std::string text = "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        text += (i == 0 ? "" : ", ") + items[i];
    }
    return text + "]";
}

// The GPIB address that a gateway's name gives, as a member of show --json's identity; empty for
// any other name.
std::string GpibJson(const CardLocation& location)
{
    const std::optional<GpibAddress> gpib = GpibAddressOf(location.resourceName);
    if (!gpib) {
        return {};
    }
    // Starts with a comma because it follows the "address" member in ShowJson; the empty result
    // for other names therefore leaves the object well formed.
    return ", \"gpib\": {\"primary\": " + std::to_string(gpib->primary) +
           ", \"secondary\": " + (gpib->secondary ? std::to_string(*gpib->secondary) : std::string("null")) +
           "}";
}

// Builds each list first and joins them at the end. Members come in a fixed order, and each piece
// after the first brings its own leading comma.
std::string ShowJson(const CtlCard& card, const Matrix& m)
{
    const CardLocation& location = card.Location();
    std::vector<std::string> columns;
    std::vector<std::string> rows;
    std::vector<std::string> closed;
    std::vector<std::string> matrix;
    // The matrix is square, so one index serves as column for the column labels and as row for the
    // row labels and relays.
    for (int line = 0; line < kMatrixLines; ++line) {
        columns.push_back(JsonString(LabelOf(m.labels, line)));
        rows.push_back(JsonString(LabelOf(m.labels, kMatrixLines + line)));
        std::vector<std::string> states;
        for (int column = 0; column < kMatrixLines; ++column) {
            states.push_back(std::to_string(m.relays[line][column]));
            if (m.relays[line][column] != 0) {
                // Channels are texts, not numbers, so that row 0, column 1 stays "01" and can be
                // passed back to close or open.
                closed.push_back(JsonString(ChannelDigits(kChannelRowWeight * line + column)));
            }
        }
        matrix.push_back(JsonList(states));
    }
    // Groups give line indexes and not labels: they index the "labels" lists and the "matrix" rows
    // and columns directly.
    std::vector<std::string> groups;
    for (int group = 1; group <= kMatrixLines; ++group) {
        std::vector<std::string> groupRows;
        std::vector<std::string> groupColumns;
        for (int line = 0; line < kMatrixLines; ++line) {
            if (m.rowGroup[line] == group) {
                groupRows.push_back(std::to_string(line));
            }
            if (m.columnGroup[line] == group) {
                groupColumns.push_back(std::to_string(line));
            }
        }
        if (!groupRows.empty()) {
            groups.push_back("{\"group\": " + std::to_string(group) + ", \"rows\": " + JsonList(groupRows) +
                             ", \"columns\": " + JsonList(groupColumns) + "}");
        }
    }
    return "{\"resource\": " + JsonString(location.resourceName) +
           ", \"identity\": {\"slot\": " + Told(location.slot, location.slot != -1, "null") +
           ", \"address\": " + Told(AddressNumber(location), AddressNumber(location) != -1, "null") +
           GpibJson(location) +
           ", \"interfaceType\": " + Told(location.interfaceType, location.interfaceTypeRead, "null") +
           ", \"driverRevision\": " + JsonString(m.driverRevision) +
           ", \"firmwareRevision\": " + JsonString(m.firmwareRevision) +
           "}, \"labels\": {\"columns\": " + JsonList(columns) + ", \"rows\": " + JsonList(rows) +
           "}, \"relays\": {\"closed\": " + JsonList(closed) + ", \"matrix\": " + JsonList(matrix) +
           "}, \"groups\": " + JsonList(groups) + "}\n";
}

// The defaults must go in first; set afterwards, they would overwrite what the file gave. The card
// has to be open by now, as its address string is empty until Open() records the location.
void LoadLabels(CtlCard& card, LabelEntries& labels)
{
    SetDefaultLabels(labels);
    LoadLabelsFile(card, labels, card.LabelsFileNameAsTyped());
}

// All reading comes before the one Print, so a failed query leaves standard output empty instead
// of half a report.
int Show(CtlCard& card, const CtlCommandLine& commandLine)
{
    Matrix m;
    if (const ViStatus status = card.ReadRelays(m.relays); status < VI_SUCCESS) {
        return Failed(card, "reading the relays", status);
    }
    if (const ViStatus status = card.Revisions(m.driverRevision, m.firmwareRevision); status < VI_SUCCESS) {
        return Failed(card, "reading the revisions", status);
    }
    LoadLabels(card, m.labels);
    // The groups are worked out from the relays just read, without another query to the card.
    NumberGroups(m.relays, m.rowGroup, m.columnGroup);
    Print(commandLine.json ? ShowJson(card, m) : ShowText(card, m));
    return kExitDone;
}

// Works in two passes, first parsing every argument and then switching, so that a mistyped last
// channel leaves the earlier relays alone. Channels are switched in the order typed, and one given
// twice is sent twice.
int Route(CtlCard& card, const CtlCommandLine& commandLine)
{
    // RunCommand passes only "close" and "open" here, so whatever is not "close" is "open".
    const bool close = commandLine.command == "close";
    LabelEntries labels;
    LoadLabels(card, labels);
    // Every channel is checked before the first relay changes.
    std::vector<int> channels;
    for (const std::string& argument : commandLine.arguments) {
        std::string error;
        const int channel = ParseChannel(argument, labels, error);
        // Channel 0 is valid, row 0 and column 0, so only a negative number means an error.
        if (channel < 0) {
            Say(error);
            return kExitUsage;
        }
        channels.push_back(channel);
    }
    for (const int channel : channels) {
        // Built before the call because both the failure text and the verbose line use it.
        const std::string what =
            commandLine.command + " " + ChannelDigits(channel) + " (" + ChannelLabels(channel, labels) + ")";
        const ViStatus status = close ? card.RouteClose(channel) : card.RouteOpen(channel);
        if (status < VI_SUCCESS) {
            // The relays after it stay as they are: a failure ends the command.
            return Failed(card, what, status);
        }
        if (commandLine.verbose) {
            // Cuts the command and its space off `what`: "close 12 (Row 1:Col 2)" loses 6
            // characters and is printed as "closed 12 (Row 1:Col 2)".
            Print((close ? "closed " : "opened ") + what.substr(commandLine.command.size() + 1) + "\n");
        }
    }
    return kExitDone;
}

int Reset(CtlCard& card, const CtlCommandLine& commandLine)
{
    if (const ViStatus status = card.Reset(); status < VI_SUCCESS) {
        return Failed(card, "reset", status);
    }
    if (commandLine.verbose) {
        Print("reset: every relay open\n");
    }
    return kExitDone;
}

// Two failures are kept apart: a bad status means that the test gave no result, while a result
// other than 0 is the card's own verdict. The verdict is still printed to standard output, but the
// exit status is kExitCardFailed.
int SelfTest(CtlCard& card, const CtlCommandLine& commandLine)
{
    std::int16_t result = 0;
    std::string message;
    if (const ViStatus status = card.SelfTest(result, message); status < VI_SUCCESS) {
        return Failed(card, "selftest", status);
    }
    Print(commandLine.json
              ? "{\"result\": " + std::to_string(result) + ", \"message\": " + JsonString(message) + "}\n"
              : message + "\n");
    return result == 0 ? kExitDone : kExitCardFailed;
}

// Reading the queue empties it, so a second run does not show the same entries again. A failed
// drain is reported here and not through Failed, which might query the same queue once more.
int Errors(CtlCard& card, const CtlCommandLine& commandLine)
{
    std::vector<ErrorEntry> entries;
    ViStatus status = VI_SUCCESS;
    const bool emptied = DrainErrors(card, entries, status);
    // Prints what was read even after a failed drain; in JSON the list is still complete as a
    // document, and only the exit status and standard error tell that entries may be left.
    if (commandLine.json) {
        std::vector<std::string> items;
        items.reserve(entries.size());
        for (const ErrorEntry& entry : entries) {
            items.push_back("{\"code\": " + std::to_string(entry.code) +
                            ", \"message\": " + JsonString(entry.message) + "}");
        }
        Print("{\"errors\": " + JsonList(items) + "}\n");
    } else {
        for (const ErrorEntry& entry : entries) {
            Print(ErrorLine(entry) + "\n");
        }
        // An empty list proves that there is no error only when the queue's end was really seen.
        if (entries.empty() && emptied) {
            Print("no error\n");
        }
    }
    if (!emptied) {
        Say(QueueFailure(card, status));
        return kExitCardFailed;
    }
    return kExitDone;
}

}  // namespace

int RunCommand(const CtlCommandLine& commandLine)
{
    // List and discover come before the card is opened, since they must also work with several
    // cards or none.
    if (commandLine.command == "list") {
        return List(commandLine);
    }
    if (commandLine.command == "discover") {
        return Discover(commandLine);
    }
    CtlCard card(commandLine.connection, commandLine.labelsFileName, commandLine.verbose);
    if (const CardReach opened = card.Open(); opened != CardReach::Reached) {
        return ExitFor(opened);
    }
    if (commandLine.command == "show") {
        return Show(card, commandLine);
    }
    if (commandLine.command == "close" || commandLine.command == "open") {
        return Route(card, commandLine);
    }
    if (commandLine.command == "reset") {
        return Reset(card, commandLine);
    }
    if (commandLine.command == "selftest") {
        return SelfTest(card, commandLine);
    }
    // Takes every name not matched above, so a new command needs its own test before this line.
    return Errors(card, commandLine);
}
