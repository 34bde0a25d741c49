/*
 * Looks for LAN instruments and for the cards behind their GPIB gateways, prints what it found and
 * can add the cards to the user's rack description. Discover takes the hosts from the command line
 * or from LanProbe's search, and ProbeHost fills one HostFound for each: inst0, then primaries,
 * then the secondaries below them. That tree of hosts, primaries and cards feeds Text, Json and
 * Save alike. Saving comes before printing, because the JSON output reports the result of it.
 * Results go to stdout, while messages go through Say.
 */
#include "ctl/Discover.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "VisaLibraryFiles.h"
#include "core/File.h"
#include "ctl/ExitStatus.h"
#include "ctl/Json.h"
#include "ctl/LanProbe.h"
#include "ctl/RackAdditions.h"
#include "ctl/Say.h"

namespace {

// GPIB's primary addresses are 0 to 30; each stands for the 32 secondary addresses 0 to 31.
constexpr int kPrimaryAddresses = 31;
constexpr int kSecondaryAddresses = 32;
// The comma at the end belongs to the match: without it a model whose name merely begins with
// M4410 would count as a card.
constexpr std::string_view kCardIdentity = "KV,M4410,";
// A rack description is a few kilobytes; far more is no description this adds to.
constexpr std::size_t kMaxDescription = std::size_t{1} << 20;

struct CardFound {
    int secondary = 0;
    DeviceAnswer answer;
};

// An entry exists when the primary address answered, or when --gpib named it, so the answer may
// hold a failure and cards may be empty.
struct PrimaryFound {
    int address = 0;
    DeviceAnswer answer;
    std::vector<CardFound> cards;
};

struct HostFound {
    std::string host;
    DeviceAnswer instrument;  // inst0
    std::vector<PrimaryFound> primaries;
};

// For the host "rack1" and the device "gpib0,9,2" this gives "TCPIP0::rack1::gpib0,9,2::INSTR".
std::string Resource(const std::string& host, const std::string& device)
{
    return "TCPIP0::" + host + "::" + device + "::INSTR";
}

// Written by length and not as a format, so a '%' in an instrument's identity is printed as it is.
void Print(const std::string& text)
{
    std::fwrite(text.data(), 1, text.size(), stdout);
}

// inst0's identity, then the primaries that answer (or the one --gpib names) and the cards at
// their secondaries.
HostFound ProbeHost(LanProbe& probe, const std::string& host, const std::optional<int>& gpib)
{
    HostFound found;
    found.host = host;
    found.instrument = probe.Identify(Resource(host, "inst0"));
    const int first = gpib.value_or(0);
    // The end is exclusive: --gpib 9 gives 9 to 10, one pass, and no option gives 0 to 31, the
    // addresses 0 to 30.
    const int last = gpib ? *gpib + 1 : kPrimaryAddresses;
    // A host that does not answer in time would make each of the primaries wait as long.
    if (!found.instrument.opened && found.instrument.status == VI_ERROR_TMO) {
        // Only an open that timed out ends the probe. An inst0 that fails in another way, or opens
        // and gives no identity, still has its primaries tried.
        return found;
    }
    for (int primary = first; primary < last; ++primary) {
        DeviceAnswer answer = probe.Identify(Resource(host, "gpib0," + std::to_string(primary)));
        // A silent primary is passed over with its secondaries, which saves 32 opens for each.
        // When --gpib names the address, the secondaries are tried even so, and the primary's
        // failure is kept for the output.
        if (answer.identity.empty() && !gpib) {
            continue;
        }
        PrimaryFound& entry = found.primaries.emplace_back();
        entry.address = primary;
        entry.answer = std::move(answer);
        for (int secondary = 0; secondary < kSecondaryAddresses; ++secondary) {
            DeviceAnswer card = probe.Identify(
                Resource(host, "gpib0," + std::to_string(primary) + "," + std::to_string(secondary)));
            // A probe that failed has an empty identity and can't match. Other instruments at a
            // secondary address are dropped without a word.
            if (card.identity.starts_with(kCardIdentity)) {
                entry.cards.push_back({secondary, std::move(card)});
            }
        }
    }
    return found;
}

// Whether anything of the host answered: inst0, a primary address or a card.
bool Answered(const HostFound& host)
{
    bool answered = !host.instrument.identity.empty();
    for (const PrimaryFound& primary : host.primaries) {
        answered = answered || !primary.answer.identity.empty() || !primary.cards.empty();
    }
    return answered;
}

// Quotation marks tell the two apart in the text output: an identity stands in them, the reason of
// a failure doesn't.
std::string Quoted(const DeviceAnswer& answer)
{
    return answer.identity.empty() ? answer.failure : "\"" + answer.identity + "\"";
}

std::string Text(const std::vector<HostFound>& hosts)
{
    std::string text;
    for (const HostFound& host : hosts) {
        text += host.host + ": " + host.instrument.resource + " " + Quoted(host.instrument) + "\n";
        for (const PrimaryFound& primary : host.primaries) {
            text += host.host + ": GPIB " + std::to_string(primary.address) + ": " + primary.answer.resource +
                    " " + Quoted(primary.answer) + "\n";
            for (const CardFound& card : primary.cards) {
                // The logical address is the first of the eight that the secondary address stands
                // for: secondary 3 gives 24.
                text += host.host + ": card at GPIB " + std::to_string(primary.address) + "," +
                        std::to_string(card.secondary) + " (logical address " +
                        std::to_string(8 * card.secondary) + "): " + card.answer.resource + " " +
                        Quoted(card.answer) + "\n";
            }
        }
    }
    return text;
}

// Gives members without braces, so that the caller can put "host", "primary" or "secondary" in the
// same object. "identity" is present in each case, null when there is none, while "failure"
// appears only with a text.
std::string JsonAnswer(const DeviceAnswer& answer)
{
    return "\"resource\": " + JsonString(answer.resource) + ", \"identity\": " +
           (answer.identity.empty() ? std::string("null") : JsonString(answer.identity)) +
           (answer.failure.empty() ? std::string() : ", \"failure\": " + JsonString(answer.failure));
}

std::string Json(const std::vector<HostFound>& hosts, const std::string& savedFile,
                 const RackAdditions& saved)
{
    std::string text = "{\"hosts\": [";
    for (std::size_t h = 0; h < hosts.size(); ++h) {
        const HostFound& host = hosts[h];
        // One operand must be a std::string here, since + can't join two string literals.
        text += (h == 0 ? "" : ", ") + std::string("{\"host\": ") + JsonString(host.host) + ", " +
                JsonAnswer(host.instrument) + ", \"gpib\": [";
        for (std::size_t p = 0; p < host.primaries.size(); ++p) {
            const PrimaryFound& primary = host.primaries[p];
            text += (p == 0 ? "" : ", ") + std::string("{\"primary\": ") + std::to_string(primary.address) +
                    ", " + JsonAnswer(primary.answer) + ", \"cards\": [";
            for (std::size_t c = 0; c < primary.cards.size(); ++c) {
                const CardFound& card = primary.cards[c];
                text += (c == 0 ? "" : ", ") + std::string("{\"secondary\": ") +
                        std::to_string(card.secondary) +
                        ", \"logicalAddress\": " + std::to_string(8 * card.secondary) + ", " +
                        JsonAnswer(card.answer) + "}";
            }
            text += "]}";
        }
        text += "]}";
    }
    text += "]";
    // Without --save the file name is empty and the "saved" member is left out.
    if (!savedFile.empty()) {
        const auto list = [](const std::vector<std::string>& names) {
            std::string items;
            for (const std::string& name : names) {
                // An item is never empty, because JsonString adds the quotes, so empty items mean
                // the first name.
                items += (items.empty() ? "" : ", ") + JsonString(name);
            }
            return "[" + items + "]";
        };
        text += ", \"saved\": {\"file\": " + JsonString(savedFile) + ", \"written\": " + list(saved.written) +
                ", \"present\": " + list(saved.present) + "}";
    }
    return text + "}\n";
}

// Writes `text` in place of `path`'s contents through a file of its own beside it, so that the
// description is the old one or the new one, whole.
bool Replace(const std::string& path, const std::string& text, std::string& error)
{
    std::error_code failure;
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    // A bare file name has no parent folder, and create_directories would fail on an empty path.
    if (!folder.empty()) {
        std::filesystem::create_directories(folder, failure);
        if (failure) {
            error = "its folder could not be made: " + failure.message();
            return false;
        }
    }
    const std::string temporary = path + ".new";
    // Clears what an interrupted run may have left under this name. A file that isn't there is no
    // error, and the result isn't looked at.
    std::filesystem::remove(temporary, failure);
    if (AfxCreateFileWhole(temporary, text) != FileCreate::Created) {
        error = "it could not be written beside " + temporary;
        return false;
    }
    // rename puts the new file in place in one step, but only within one file system, which is why
    // the temporary file lies in the same folder.
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        // errno is read before the temporary file is removed, as that call may change it.
        error = std::strerror(errno);
        std::filesystem::remove(temporary, failure);
        return false;
    }
    return true;
}

// Adds the cards found to the user's rack description; false when it could not.
bool Save(const std::vector<HostFound>& hosts, std::string& file, RackAdditions& added)
{
    // The path goes out to the caller even when a later step fails.
    file = UserRackDescriptionPath();
    if (file.empty()) {
        Say("--save: no home folder to keep the rack description in (set XDG_CONFIG_HOME or SIMVISA_CONFIG)");
        return false;
    }
    std::vector<GatewayCard> cards;
    for (const HostFound& host : hosts) {
        for (const PrimaryFound& primary : host.primaries) {
            for (const CardFound& card : primary.cards) {
                cards.push_back({host.host, primary.address, card.secondary});
            }
        }
    }
    std::string description;
    switch (AfxReadRegularFile(file, kMaxDescription, description)) {
        case FileRead::Read:
        // A missing file is no error: the first save creates it.
        case FileRead::Missing:
            break;
        case FileRead::TooLarge:
            Say("--save: " + file + " is too long to be a rack description");
            return false;
        case FileRead::NotRegular:
        case FileRead::Failed:
            Say("--save: " + file + " is no file that can be read");
            return false;
    }
    // A file that exists but is empty gets the heading too.
    if (description.empty()) {
        description =
            "# The cards that kvm4410ctl discover found, for the panel's search (simvisa's rack "
            "description).\n";
    }
    std::string error;
    // The order of the tests matters: Replace runs only when AddCards succeeded and wrote at least
    // one name. When nothing is new, the file isn't touched and the heading alone is not written.
    if (!AddCards(description, cards, added, error) ||
        (!added.written.empty() && !Replace(file, description, error))) {
        Say("--save: " + file + " was left as it was: " + error);
        return false;
    }
    return true;
}

}  // namespace

int Discover(const CtlCommandLine& commandLine)
{
    // simvisa's search for LAN instruments broadcasts only when told to: discover tells it,
    // unless the user set the wait already. Another VISA searches its own way.
    if (commandLine.arguments.empty()) {
        // The last argument 0 keeps a value that the user has set. The variable is set before
        // probe.Open loads the VISA library.
        setenv("SIMVISA_BROADCAST_MS", std::to_string(commandLine.broadcastWaitMs).c_str(), 0);
    }
    LanProbe probe;
    std::string error;
    if (!probe.Open(commandLine.verbose, error)) {
        Say(error);
        return kExitNoCard;
    }
    // Hosts named twice are probed twice; only SearchHosts drops duplicates.
    const std::vector<std::string> hosts =
        commandLine.arguments.empty() ? probe.SearchHosts() : commandLine.arguments;
    std::vector<HostFound> found;
    bool anything = false;
    for (const std::string& host : hosts) {
        HostFound& entry = found.emplace_back(ProbeHost(probe, host, commandLine.gpibPrimary));
        anything = anything || Answered(entry);
    }
    std::string savedFile;
    RackAdditions saved;
    // Without --save this is true and Save isn't called. A failed save doesn't stop the results
    // from being printed below.
    const bool savedWell = !commandLine.save || Save(found, savedFile, saved);
    Print(commandLine.json ? Json(found, savedFile, saved) : Text(found));
    if (!commandLine.json && commandLine.save && savedWell) {
        for (const std::string& name : saved.written) {
            Print("saved " + name + " to " + savedFile + "\n");
        }
        for (const std::string& name : saved.present) {
            Print("already in " + savedFile + ": " + name + "\n");
        }
    }
    // Only a search can leave the list empty, since named hosts are taken as they are.
    if (hosts.empty()) {
        Say("no VXI-11 host answered the search");
    } else if (!anything) {
        Say("nothing answered");
    }
    // A failed save outranks what was found: the status is kExitCardFailed even when cards
    // answered.
    if (!savedWell) {
        return kExitCardFailed;
    }
    // Any identity counts, not only a card's: a host whose inst0 alone answers gives kExitDone.
    return anything ? kExitDone : kExitNoCard;
}
