/*
 * Turns a YAML rack description into a Rack and answers lookups in it. LoadFile and LoadDefault
 * supply text and a folder to Load, which has Build read the library-wide faults, then the
 * devices, then the resources, because ParseResource looks its device up in the finished table.
 * Each Resource is filled in a fixed order (name, transport or device, instrument name,
 * attributes, faults), as the later checks read what the earlier steps stored. Rack::Add then
 * indexes it by key and alias for Find and keeps the description's order for NamesMatching. The
 * parsing code relies on Fail not returning: what follows such a call uses the value just checked.
 */
#include "rack/Rack.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <variant>

#include "DefaultRack.h"
#include "devices/CardDevice.h"
#include "devices/LoopbackDevice.h"
#include "diagnostics/Say.h"
#include "names/Attributes.h"
#include "rack/UserStateFolder.h"
#include "yaml/YamlReading.h"

namespace simvisa {

namespace {

constexpr const char* kCardDevice = "card";
// Compared as literal text at the start of state_file, not expanded as a variable. The slash
// belongs to it, so cutting the prefix off "$XDG_STATE_HOME/lab/relays" leaves "lab/relays", which
// can be joined to the folder.
constexpr std::string_view kUserState = "$XDG_STATE_HOME/";
// 600,000 ms, which is ten minutes: the longest delay_ms that a command fault may ask for.
constexpr std::int64_t kMaxDelayMs = 10 * 60 * 1000;

// A device of the description's table: a pyvisa-sim device, or a loop-back one.
using DeviceDescription = std::variant<std::shared_ptr<const DialogueDevice::Description>,
                                       std::shared_ptr<const LoopbackDevice::Description>>;
using DeviceTable = std::map<std::string, DeviceDescription>;

// An instrument's name in the lock registry, one line of text.
std::string Printable(std::string text)
{
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == '\t' || c == '\n'; }, '?');
    return text;
}

// Used both for a `tcp:` key and for a plain socket, so the two get the same instrument name when
// host and port are spelled alike, for example "tcp bench:5025". The host is compared as written;
// no name is resolved here.
std::string TcpInstrument(const std::string& host, const std::string& port)
{
    return Printable("tcp " + host + ":" + port);
}

// Servers on two ports of one host are two instruments, whatever their devices are called; with
// no port, the one that the host's portmapper gives.
std::string Vxi11Instrument(const std::string& host, const std::string& port, const std::string& device)
{
    // Host "bench" and device "inst0" give "vxi11 bench inst0" with no port, and "vxi11 bench:1024
    // inst0" with port 1024.
    return Printable("vxi11 " + host + (port.empty() ? "" : ":" + port) + " " + device);
}

// {host: HOST, device: NAME, port: PORT}: the device inst0 unless named, the port the host's
// portmapper gives unless named.
void ReadVxi11(const YAML::Node& node, Resource& resource)
{
    CheckMap(node, "vxi11");
    CheckKeys(node, "vxi11", {"host", "device", "port"});
    if (!node["host"]) Fail(node, "vxi11 needs a host");
    resource.host = Scalar(node["host"], "host");
    resource.vxi11Device = node["device"] ? Scalar(node["device"], "device") : "inst0";
    // Tested after the default is filled in, so it refuses a key that is present with an empty
    // value; a missing device has already become inst0.
    if (resource.host.empty() || resource.vxi11Device.empty())
        Fail(node, "vxi11's host and device must not be empty");
    if (node["port"]) {
        resource.port = Scalar(node["port"], "port");
        if (!IsPortNumber(resource.port))
            Fail(node["port"], "the port \"" + resource.port + "\" must be a number from 1 to 65535");
    }
    // Built last, since the name includes the port and the device read above.
    resource.instrument = Vxi11Instrument(resource.host, resource.port, resource.vxi11Device);
    resource.shared = true;
}

// "HOST:PORT", the host possibly in brackets: [::1]:5025.
void SplitHostPort(const YAML::Node& node, Resource& resource)
{
    const std::string text = Scalar(node, "tcp");
    // The last colon separates the port, so colons inside a bracketed host stay with the host.
    // "bench:5025" has it at index 5, giving host "bench" and port "5025". A colon at index 0
    // would mean no host, and one at the end no port; both are refused, which also makes the
    // front() and back() calls below valid.
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == text.size()) {
        Fail(node, "tcp must be HOST:PORT, not \"" + text + "\"");
    }
    resource.host = text.substr(0, colon);
    resource.port = text.substr(colon + 1);
    // The brackets only mark where the host ends in the text; the stored host is the bare address.
    if (resource.host.front() == '[' && resource.host.back() == ']') {
        resource.host = resource.host.substr(1, resource.host.size() - 2);
    }
    if (!IsPortNumber(resource.port))
        Fail(node, "the port in \"" + text + "\" must be a number from 1 to 65535");
}

// `code,"message"` as an instrument writes it in its error queue.
kvm4410::ScpiError ParseScpiError(const YAML::Node& node)
{
    const std::string text = Scalar(node, "error");
    kvm4410::ScpiError error;
    // Only the first comma separates, so the message may contain others. Without a comma substr
    // takes the whole text as the code, and the npos test below refuses it.
    const std::size_t comma = text.find(',');
    std::istringstream codeText(text.substr(0, comma));
    // After the number only white space may come before the comma: "-113 ," passes, while "-113x,"
    // leaves an x unread and fails. The two reads must stay in this order, as the second one looks
    // at what the first left.
    if (!(codeText >> error.code) || !(codeText >> std::ws).eof() || comma == std::string::npos) {
        Fail(node, "error must read CODE,\"MESSAGE\", not \"" + text + "\"");
    }
    std::string message = text.substr(comma + 1);
    // Spaces after the comma are dropped, then one pair of surrounding quotes, so -113, "Undefined
    // header" is stored as code -113 and message Undefined header. A message without quotes is
    // taken as it is, and one of nothing but spaces becomes empty.
    const std::size_t first = message.find_first_not_of(' ');
    message = first == std::string::npos ? std::string() : message.substr(first);
    if (message.size() >= 2 && message.front() == '"' && message.back() == '"') {
        message = message.substr(1, message.size() - 2);
    }
    error.message = message;
    return error;
}

LinearRegex CompilePattern(const YAML::Node& key, const std::string& pattern)
{
    // The length is checked before RE2 sees the pattern: LinearRegex leaves that bound to its
    // callers.
    if (pattern.size() > kMaxPatternLength) {
        Fail(key, "a command pattern may have at most " + std::to_string(kMaxPatternLength) +
                      " characters, not " + std::to_string(pattern.size()));
    }
    // Rethrown through Fail so that RE2's reason is reported at the place of the key in the
    // description.
    try {
        return LinearRegex(pattern);
    } catch (const std::invalid_argument& error) {
        Fail(key, "the command pattern is not a regular expression: " + std::string(error.what()));
    }
}

CommandFault ParseCommandFault(const YAML::Node& key, const YAML::Node& node, const Resource& resource)
{
    const std::string pattern = Scalar(key, "a command pattern");
    // The pattern is the key of the YAML entry and the fault's settings are its value.
    // CommandFault has no default constructor, so the regex must compile before anything else can
    // be filled in.
    CommandFault fault(pattern, CompilePattern(key, pattern));
    CheckKeys(node, "the fault for " + fault.pattern, {"status", "response", "timeout", "delay_ms", "error"});
    // Exactly one entry makes begin() below valid and leaves no question which kind applies. As
    // the keys are checked first, the final else can treat whatever is not one of the four named
    // kinds as `error`.
    if (node.size() != 1)
        Fail(node, "a command fault takes exactly one of status, response, timeout, delay_ms, error");
    const auto entry = *node.begin();
    const std::string kind = entry.first.Scalar();
    if (kind == "status") {
        fault.kind = CommandFault::Kind::Status;
        fault.status = Status(entry.second, "status");
    } else if (kind == "response") {
        fault.kind = CommandFault::Kind::Response;
        fault.response = Scalar(entry.second, "response");
    } else if (kind == "timeout") {
        fault.kind = CommandFault::Kind::Timeout;
        // `timeout: false` would be a fault that does nothing, so it is refused instead of being
        // stored.
        if (!Boolean(entry.second, "timeout")) Fail(entry.second, "timeout can only be true");
    } else if (kind == "delay_ms") {
        fault.kind = CommandFault::Kind::Delay;
        fault.delay = std::chrono::milliseconds(Integer(entry.second, "delay_ms", 0, kMaxDelayMs));
    } else {
        fault.kind = CommandFault::Kind::Error;
        // One error may be written alone or several as a list; either way they end up in
        // fault.errors in the order written.
        if (entry.second.IsSequence()) {
            for (const auto& item : entry.second) fault.errors.push_back(ParseScpiError(item));
        } else {
            fault.errors.push_back(ParseScpiError(entry.second));
        }
        // The device must already be set when faults are parsed. A tcp resource has none, so an
        // `error` fault on it is refused here as well.
        if (!resource.device || !resource.device->HasErrorQueue()) {
            Fail(entry.second, "error needs a device with an error queue, which " + resource.name + " lacks");
        }
    }
    return fault;
}

void ParseResourceFaults(const YAML::Node& node, Resource& resource)
{
    CheckKeys(node, "the faults of " + resource.name,
              {"viOpen", "viClear", "viFlush", "viGetAttribute", "commands"});
    // An absent key leaves the optional empty, which is different from a fault of VI_SUCCESS.
    if (node["viOpen"]) resource.openFault = Status(node["viOpen"], "viOpen");
    if (node["viClear"]) resource.clearFault = Status(node["viClear"], "viClear");
    if (node["viFlush"]) resource.flushFault = Status(node["viFlush"], "viFlush");
    if (const YAML::Node attributes = node["viGetAttribute"]) {
        CheckMap(attributes, "viGetAttribute");
        for (const auto& entry : attributes) {
            const std::string name = Scalar(entry.first, "an attribute");
            const AttributeInfo* info = FindAttribute(name);
            if (!info) Fail(entry.first, "unknown attribute " + name);
            const ViStatus status = Status(entry.second, name);
            // Negative statuses are errors and need no value. Zero or a positive one means the
            // read succeeds, so an attribute that takes its value from the description must have
            // one there. This is why ParseAttributes has to run before this function.
            if (status >= 0 && info->source == AttributeSource::Described &&
                !resource.attributes.contains(info->id)) {
                Fail(entry.second, "a read of " + name + " cannot succeed with a warning when " +
                                       resource.name + " has no value for it");
            }
            resource.attributeFaults[info->id] = status;
        }
    }
    if (const YAML::Node commands = node["commands"]) {
        // VXI-11 carries a write's bytes as they are, with no message of simvisa's to match.
        if (resource.kind == Resource::Kind::Vxi11)
            Fail(commands, "command faults need a device or tcp resource, not vxi11");
        CheckMap(commands, "commands");
        // Order matters: FaultFor returns the first fault that matches, so a broad pattern placed
        // early hides narrower ones after it.
        for (const auto& entry : commands)
            resource.commandFaults.push_back(ParseCommandFault(entry.first, entry.second, resource));
    }
}

void ParseAttributes(const YAML::Node& node, Resource& resource)
{
    CheckMap(node, "attributes");
    for (const auto& entry : node) {
        const std::string name = Scalar(entry.first, "an attribute");
        const AttributeInfo* info = FindAttribute(name);
        // Refuses unknown names as well as known attributes whose value does not come from the
        // description.
        if (!info || info->source != AttributeSource::Described)
            Fail(entry.first, "attribute " + name + " cannot be given in a description");
        // Int16 attributes accept -32768 to 32767 and the others 0 to 65535. Both ranges fit the
        // int64 that the map stores, so -1 stays distinct from 65535.
        const bool isSigned = info->type == AttributeType::Int16;
        resource.attributes[info->id] =
            isSigned ? Integer(entry.second, name, std::numeric_limits<std::int16_t>::min(),
                               std::numeric_limits<std::int16_t>::max())
                     : Integer(entry.second, name, 0, std::numeric_limits<std::uint16_t>::max());
    }
}

// No longer than a name that viOpen takes and VISA hands back whole.
void CheckNameLength(const YAML::Node& node, const std::string& name, const std::string& what)
{
    if (name.size() > kMaxResourceNameLength) {
        Fail(node, what + " may have at most " + std::to_string(kMaxResourceNameLength) +
                       " characters, not " + std::to_string(name.size()));
    }
}

// The state file a description names, anchored in its folder; one named "$XDG_STATE_HOME/..." is
// in the user's state folder, made when missing. Empty when there is none, or no home to put it in.
std::string StateFilePath(const YAML::Node& node, const std::string& folder, kvm4410::StateFile::Folder& made)
{
    if (!node) return {};
    const std::string given = Scalar(node, "state_file");
    std::filesystem::path path(given);
    // `made` is changed only in this branch; for other paths the caller's initial value,
    // MustExist, stands.
    if (given.starts_with(kUserState)) {
        const std::string stateFolder = UserStateFolder();
        if (stateFolder.empty()) {
            Say("no home folder for " + given + ": the card keeps its relays only while it runs");
            return {};
        }
        path = std::filesystem::path(stateFolder) / given.substr(kUserState.size());
        made = kvm4410::StateFile::Folder::CreateWhenMissing;
    } else if (!path.is_absolute()) {
        // LoadFile passes the folder of the description itself, so a relative state file is found
        // beside it wherever the process was started.
        path = std::filesystem::path(folder) / path;
    }
    // Different spellings of one path, such as "a/../relays" and "relays", come out the same, and
    // the caller builds the instrument name from the result. The weak form is needed because the
    // state file may not exist yet.
    return std::filesystem::weakly_canonical(path).string();
}

// Builds one resource from its entry in the table. The checks on which keys may go together come
// first, then one branch sets the kind and the host or device, then the instrument name is
// completed, and attributes and faults come last because they depend on all of that.
std::shared_ptr<const Resource> ParseResource(const YAML::Node& key, const YAML::Node& node,
                                              const DeviceTable& devices, const std::string& folder)
{
    auto resource = std::make_shared<Resource>();
    resource->name = Scalar(key, "a resource name");
    CheckNameLength(key, resource->name, "a resource name");
    const std::optional<ResourceName> parsed = ParseResourceName(resource->name);
    if (!parsed) Fail(key, "\"" + resource->name + "\" is not a VISA resource name");
    resource->parsed = *parsed;
    CheckKeys(node, resource->name,
              {"device", "state_file", "durable", "tcp", "vxi11", "alias", "attributes", "faults"});
    if (node["alias"]) {
        resource->alias = Scalar(node["alias"], "alias");
        CheckNameLength(node["alias"], resource->alias, "an alias");
        // An alias that parsed as a resource name could collide in the rack's index with the key
        // of a real resource, so the two are kept apart here.
        if (resource->alias.empty() || ParseResourceName(resource->alias))
            Fail(node["alias"], "the alias \"" + resource->alias + "\" must not be empty or a resource name");
    }
    // Each IsDefined() adds 0 or 1, so a sum of 1 means exactly one of the three is there; 0 and 2
    // are both refused.
    if (node["device"].IsDefined() + node["tcp"].IsDefined() + node["vxi11"].IsDefined() != 1) {
        Fail(node, resource->name + " needs exactly one of device, tcp and vxi11");
    }
    if (node["state_file"] && !(node["device"] && node["device"].Scalar() == kCardDevice)) {
        Fail(node["state_file"], "state_file belongs to a resource with device: card");
    }
    if (node["durable"] && !node["state_file"])
        Fail(node["durable"], "durable belongs to a resource with a state_file");
    if (node["tcp"]) {
        resource->kind = Resource::Kind::Tcp;
        SplitHostPort(node["tcp"], *resource);
        resource->instrument = TcpInstrument(resource->host, resource->port);
        resource->shared = true;
    } else if (node["vxi11"]) {
        resource->kind = Resource::Kind::Vxi11;
        ReadVxi11(node["vxi11"], *resource);
    } else if (const std::string device = Scalar(node["device"], "device"); device == kCardDevice) {
        kvm4410::StateFile::Folder made = kvm4410::StateFile::Folder::MustExist;
        const std::string stateFile = StateFilePath(node["state_file"], folder, made);
        // With no state file the instrument name stays empty and is filled in further down. With
        // one, processes that open the same file get the same name, and `shared` tells that their
        // locks count too.
        if (!stateFile.empty()) resource->instrument = Printable("card " + stateFile);
        resource->shared = !stateFile.empty();
        const bool durable = node["durable"] && Boolean(node["durable"], "durable");
        resource->device = std::make_shared<CardDevice>(
            stateFile, made,
            durable ? kvm4410::StateFile::Durability::PowerLoss : kvm4410::StateFile::Durability::Atomic);
    } else {
        const auto found = devices.find(device);
        if (found == devices.end()) Fail(node["device"], "no device named \"" + device + "\"");
        // Each resource gets a device object of its own; two resources that name the same device
        // share only its read-only description.
        if (const auto* loopback =
                std::get_if<std::shared_ptr<const LoopbackDevice::Description>>(&found->second)) {
            resource->device = std::make_shared<LoopbackDevice>(*loopback);
        } else {
            const auto& dialogue =
                std::get<std::shared_ptr<const DialogueDevice::Description>>(found->second);
            resource->device = std::make_shared<DialogueDevice>(dialogue);
            // Terminators are looked up by a key of the parsed name; when the device description
            // has none for it, the resource keeps the default ones.
            const auto terminators = dialogue->terminators.find(resource->parsed.TerminatorKey());
            if (terminators != dialogue->terminators.end()) resource->terminators = terminators->second;
        }
    }
    if (resource->instrument.empty()) {
        // An instrument that lives in this process alone; a rack loaded anew brings new ones.
        static std::atomic<unsigned> loaded{0};
        // The process id, a counter and the key make the name unique, for example "process 4242 3
        // GPIB0::5::INSTR". The counter is static and atomic, so racks loaded at the same time on
        // several threads still get different numbers. `shared` stays false here.
        resource->instrument = Printable("process " + std::to_string(getpid()) + " " +
                                         std::to_string(++loaded) + " " + resource->parsed.Key());
    }
    // Attributes before faults: a faulted read that ends in a warning is checked against the
    // values stored here.
    if (node["attributes"]) ParseAttributes(node["attributes"], *resource);
    if (node["faults"]) ParseResourceFaults(node["faults"], *resource);
    return resource;
}

}  // namespace

// Uses the same instrument name as a `tcp:` resource for that host and port, so both lock one
// instrument. `parsed` should be a SOCKET name, whose host and port ParseResourceName has already
// checked.
std::shared_ptr<const Resource> Resource::Socket(const std::string& name, const ResourceName& parsed)
{
    auto resource = std::make_shared<Resource>();
    resource->name = name;
    resource->parsed = parsed;
    resource->kind = Kind::Socket;
    resource->host = parsed.SocketHost();
    resource->port = parsed.SocketPort();
    resource->instrument = TcpInstrument(resource->host, resource->port);
    resource->shared = true;
    return resource;
}

std::shared_ptr<const Resource> Resource::Vxi11(const std::string& name, const ResourceName& parsed)
{
    auto resource = std::make_shared<Resource>();
    resource->name = name;
    resource->parsed = parsed;
    resource->kind = Kind::Vxi11;
    // Needs at least one address field, which parsing guarantees for a TCPIP INSTR name. The port
    // is left empty, so the instrument name built below carries none.
    resource->host = parsed.address[0];
    resource->vxi11Device = parsed.address.size() > 1 ? parsed.address[1] : "inst0";
    resource->instrument = Vxi11Instrument(resource->host, resource->port, resource->vxi11Device);
    resource->shared = true;
    return resource;
}

// The pointer refers into commandFaults and lives only as long as the Resource, so a caller must
// keep its shared_ptr while using it.
const CommandFault* Resource::FaultFor(std::string_view message) const
{
    for (const CommandFault& fault : commandFaults) {
        if (fault.regex.FoundIn(message)) return &fault;
    }
    return nullptr;
}

std::string Resource::ListedName() const
{
    // "TCPIP0::bench::INSTR" is listed as "TCPIP0::bench::inst0::INSTR"; a GPIB name stays exactly
    // as the description spells it.
    return parsed.interfaceType == VI_INTF_TCPIP ? parsed.Canonical() : name;
}

std::vector<std::string> Rack::NamesMatching(const LinearRegex& expression) const
{
    std::vector<std::string> names;
    for (const auto& resource : m_resources) {
        // The expression is tried on the listed form, not on the spelling in the description, so
        // what a caller gets back is what matched.
        if (std::string listed = resource->ListedName(); expression.Matches(listed))
            names.push_back(std::move(listed));
    }
    return names;
}

namespace {

std::shared_ptr<Rack> Build(const YAML::Node& root, const std::string& folder)
{
    auto rack = std::make_shared<Rack>();
    CheckKeys(root, "the description", {"spec", "devices", "resources", "faults", "broadcast_ms"});
    // From 1 ms to one minute. Leaving the key out is the way to have no broadcast, since 0 is
    // refused.
    if (const YAML::Node broadcast = root["broadcast_ms"])
        rack->m_broadcastWait = std::chrono::milliseconds(Integer(broadcast, "broadcast_ms", 1, 60000));
    if (const YAML::Node faults = root["faults"]) {
        CheckKeys(faults, "faults", {"viOpenDefaultRM", "viFindRsrc", "viFindNext"});
        if (faults["viOpenDefaultRM"])
            rack->m_openDefaultRMFault = Status(faults["viOpenDefaultRM"], "viOpenDefaultRM");
        if (faults["viFindRsrc"]) rack->m_findRsrcFault = Status(faults["viFindRsrc"], "viFindRsrc");
        if (faults["viFindNext"]) rack->m_findNextFault = Status(faults["viFindNext"], "viFindNext");
    }
    // Filled before any resource is read, so the description may put `resources` above `devices`.
    DeviceTable devices;
    if (const YAML::Node table = root["devices"]) {
        CheckMap(table, "devices");
        for (const auto& entry : table) {
            const std::string name = Scalar(entry.first, "a device name");
            if (name == kCardDevice)
                Fail(entry.first, "the device name \"card\" is reserved for the built-in card");
            // A loop-back device is one key, `loopback`, with its settings.
            if (entry.second.IsMap() && entry.second["loopback"]) {
                CheckKeys(entry.second, name, {"loopback"});
                devices[name] = LoopbackDevice::Parse(entry.second["loopback"]);
            } else {
                devices[name] = DialogueDevice::Parse(entry.second);
            }
        }
    }
    if (const YAML::Node resources = root["resources"]) {
        CheckMap(resources, "resources");
        for (const auto& entry : resources) {
            std::shared_ptr<const Resource> resource =
                ParseResource(entry.first, entry.second, devices, folder);
            // Copied first because the move into Add leaves `resource` empty, and the message
            // still needs the name.
            const std::string name = resource->name;
            if (!rack->Add(std::move(resource))) Fail(entry.first, name + " is named twice");
        }
    }
    return rack;
}

}  // namespace

bool Rack::Add(std::shared_ptr<const Resource> resource)
{
    const std::string key = resource->parsed.Key();
    const std::string alias = UpperCase(resource->alias);
    // Everything is tested before anything is inserted, so a refused resource leaves the rack
    // unchanged. Keys are normalized: "gpib0::5::instr" and "GPIB0::5" both give GPIB0::5::INSTR
    // and count as the same name. An alias equal to the resource's own key is refused too.
    if (m_byKey.contains(key) || (!alias.empty() && (alias == key || m_byKey.contains(alias)))) return false;
    m_byKey.emplace(key, resource);
    if (!alias.empty()) m_byKey.emplace(alias, resource);
    m_resources.push_back(std::move(resource));
    return true;
}

std::shared_ptr<const Resource> Rack::Find(std::string_view name) const
{
    // Tried before parsing because an alias does not parse as a resource name. A name already
    // spelled like its key is also found here.
    if (const auto alias = m_byKey.find(UpperCase(name)); alias != m_byKey.end()) return alias->second;
    const std::optional<ResourceName> parsed = ParseResourceName(name);
    if (!parsed) return nullptr;
    // The exact key goes first, so a resource described with the default spelled out wins.
    // Otherwise "GPIB0::5::0::INSTR" falls back to GPIB0::5::INSTR. KeyWithoutDefaults is empty
    // when there is nothing to drop, and that finds nothing because Add stores no empty key.
    for (const std::string& key : {parsed->Key(), parsed->KeyWithoutDefaults()}) {
        if (const auto found = m_byKey.find(key); found != m_byKey.end()) return found->second;
    }
    return nullptr;
}

std::shared_ptr<const Rack> Rack::Load(const std::string& text, const std::string& folder)
{
    try {
        return Build(YAML::Load(text), folder);
    } catch (const YAML::Exception& error) {
        // YAML that does not parse, or a node of another kind than the format wants there.
        throw DescriptionError(error.what());
    }
}

std::shared_ptr<const Rack> Rack::LoadFile(const std::string& path)
{
    // Binary mode hands the bytes to the YAML parser without any line-end translation.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw DescriptionError(path + ": cannot be read");
    std::ostringstream text;
    text << in.rdbuf();
    try {
        // Made absolute before taking the parent: a bare "rack.yaml" has an empty parent path,
        // while its absolute form gives the working directory.
        return Load(text.str(), std::filesystem::absolute(path).parent_path().string());
    } catch (const DescriptionError& error) {
        // Load knows only the text, so the path is put in front of its message here.
        throw DescriptionError(path + ": " + error.what());
    }
}

std::shared_ptr<const Rack> Rack::LoadDefault()
{
    // The built-in text has no folder of its own, so a relative state file in it would be anchored
    // in the working directory.
    return Load(kDefaultRack, ".");
}

}  // namespace simvisa
