#pragma once
// A rack description, loaded: the resources in the file's order with their attributes, faults and
// devices, and the library-wide faults. It is read once and shared, read-only, by every session
// opened from it; only the devices inside change (under their own locks).

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "CardModel.h"
#include "devices/DialogueDevice.h"
#include "devices/SimulatedDevice.h"
#include "rack/LinearRegex.h"
#include "rack/ResourceName.h"
#include "visa_types.h"

namespace simvisa {

// What happens to a message in which a fault's pattern is found.
struct CommandFault {
    enum class Kind { Status, Response, Timeout, Delay, Error };
    CommandFault(std::string text, LinearRegex compiled)
        : pattern(std::move(text)), regex(std::move(compiled))
    {
    }

    std::string pattern;
    LinearRegex regex;
    Kind kind = Kind::Status;
    ViStatus status = VI_SUCCESS;
    std::string response;
    std::chrono::milliseconds delay{0};
    std::vector<kvm4410::ScpiError> errors;
};

struct Resource {
    // Tcp: kvm4410-sim's raw socket (the `tcp:` key), messages and its in-band clear and poll;
    // Socket: any instrument's SCPI socket, which gets only the bytes its user writes.
    enum class Kind { Device, Tcp, Socket, Vxi11 };
    std::string name;  // as the description writes it
    ResourceName parsed;
    std::string alias;       // another name that opens it, or empty
    std::string instrument;  // what its locks are on: the same for every process that reaches it
    bool shared = false;     // other processes reach it too, so its locks are theirs as well
    Kind kind = Kind::Device;
    std::shared_ptr<SimulatedDevice> device;  // Kind::Device
    std::string host, port;   // Kind::Tcp, Kind::Socket, Kind::Vxi11 (no port: the portmapper's)
    std::string vxi11Device;  // Kind::Vxi11: inst0, gpib0,9,14, ...
    Terminators terminators;
    std::map<ViAttr, std::int64_t> attributes;
    std::optional<ViStatus> openFault;
    std::optional<ViStatus> clearFault;
    std::optional<ViStatus> flushFault;
    std::map<ViAttr, ViStatus> attributeFaults;
    std::vector<CommandFault> commandFaults;

    // The name a search lists: as described, but a LAN resource's with its board and device
    // spelled out, as pyvisa writes them (TCPIP0::host::inst0::INSTR).
    std::string ListedName() const;
    // The first of commandFaults whose pattern is found in `message`; null when none is.
    const CommandFault* FaultFor(std::string_view message) const;

    // A TCPIP0::host::port::SOCKET resource that no description names: a plain SCPI socket.
    static std::shared_ptr<const Resource> Socket(const std::string& name, const ResourceName& parsed);
    // A TCPIP[board]::host[::device]::INSTR resource that no description names: VXI-11 to that
    // host, through its portmapper.
    static std::shared_ptr<const Resource> Vxi11(const std::string& name, const ResourceName& parsed);
};

class Rack {
public:
    // Throws DescriptionError with the place and the reason. `folder` anchors relative state files.
    static std::shared_ptr<const Rack> Load(const std::string& text, const std::string& folder);
    static std::shared_ptr<const Rack> LoadFile(const std::string& path);
    static std::shared_ptr<const Rack> LoadDefault();

    // The described resource that `name` names, in any spelling that VISA takes for it or by its
    // alias; null when none does.
    std::shared_ptr<const Resource> Find(std::string_view name) const;
    // Adds a resource; false when its name or alias already names another.
    bool Add(std::shared_ptr<const Resource> resource);
    // The names of the resources that `expression` matches, in the description's order.
    std::vector<std::string> NamesMatching(const LinearRegex& expression) const;

    std::optional<ViStatus> m_openDefaultRMFault;
    std::optional<ViStatus> m_findRsrcFault;
    std::optional<ViStatus> m_findNextFault;
    // How long a search that names TCPIP waits for the hosts that answer a broadcast; none: it
    // sends nothing (HostBroadcast.h).
    std::optional<std::chrono::milliseconds> m_broadcastWait;
    std::vector<std::shared_ptr<const Resource>> m_resources;  // in the description's order

private:
    // By ResourceName::Key and by alias in upper case, which never parses as a resource name.
    std::unordered_map<std::string, std::shared_ptr<const Resource>> m_byKey;
};

}  // namespace simvisa
