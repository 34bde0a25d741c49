/*
 * Finds VXI-11 hosts by broadcasting one portmapper call over UDP and collecting the senders of
 * valid replies until the wait is over. The call and the check of its replies are built on the
 * same transaction id, which ties an answer to this search. Failing to list interfaces or open a
 * socket gives an empty list, the same as silence. BroadcastWait decides beforehand whether to
 * search and for how long.
 */
#include "net/HostBroadcast.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <random>
#include <string_view>

namespace simvisa {

namespace {

// The portmapper (RFC 1833) and the program asked of it: VXI-11's core channel over TCP.
enum : std::uint32_t {
    kPortmapperProgram = 100000,
    kPortmapperVersion = 2,
    kGetPort = 3,
    kVxi11CoreProgram = 0x0607AF,
    kVxi11CoreVersion = 1,
    kTcp = IPPROTO_TCP,
};
constexpr std::uint16_t kPortmapperPort = 111;
// ONC RPC's messages (RFC 5531): a call, and the reply that accepts it and succeeds.
enum : std::uint32_t { kCall = 0, kReply = 1, kRpcVersion = 2, kAccepted = 0, kSuccess = 0 };
constexpr std::uint32_t kMaxAuthLength = 400;  // RFC 5531's bound on an opaque_auth body
constexpr long kMaxWaitMs = 60000;

// Appends the word with its highest byte first, as XDR wants: 100000 (0x000186A0) becomes 00 01 86
// A0.
void Put(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Reads XDR's big-endian words from a reply, which may be cut short anywhere.
class Words {
public:
    explicit Words(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}
    std::optional<std::uint32_t> Next()
    {
        // Fewer than four bytes left give nullopt and consume nothing, so a truncated reply shows
        // up as a missing word.
        if (m_bytes.size() < 4) return std::nullopt;
        // Each byte is widened first, since a plain uint8_t would become a signed int, and 0x80 or
        // more shifted by 24 would reach its sign bit.
        const std::uint32_t value = (std::uint32_t{m_bytes[0]} << 24) | (std::uint32_t{m_bytes[1]} << 16) |
                                    (std::uint32_t{m_bytes[2]} << 8) | std::uint32_t{m_bytes[3]};
        m_bytes = m_bytes.subspan(4);
        return value;
    }
    bool Skip(std::uint32_t length)
    {
        // XDR pads opaque data to a multiple of four, so a length of 5 skips 8 bytes.
        const std::size_t padded = (std::size_t{length} + 3) & ~std::size_t{3};
        if (m_bytes.size() < padded) return false;
        m_bytes = m_bytes.subspan(padded);
        return true;
    }

private:
    std::span<const std::uint8_t> m_bytes;
};

// The broadcast addresses of the IPv4 interfaces that are up and have one.
std::vector<sockaddr_in> BroadcastAddresses()
{
    std::vector<sockaddr_in> addresses;
    ifaddrs* interfaces = nullptr;
    if (getifaddrs(&interfaces) != 0) return addresses;
    for (const ifaddrs* entry = interfaces; entry; entry = entry->ifa_next) {
        // The broadcast flag is checked before the address because a point-to-point interface
        // keeps its peer's address in the same place.
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET || !(entry->ifa_flags & IFF_UP) ||
            !(entry->ifa_flags & IFF_BROADCAST) || !entry->ifa_broadaddr ||
            entry->ifa_broadaddr->sa_family != AF_INET)
            continue;
        sockaddr_in address{};
        // Copied out because freeifaddrs releases the list below.
        std::memcpy(&address, entry->ifa_broadaddr, sizeof address);
        address.sin_port = htons(kPortmapperPort);
        addresses.push_back(address);
    }
    freeifaddrs(interfaces);
    return addresses;
}

}  // namespace

// A variable that is set and not empty overrides the description even when its value is unusable:
// "0", "-5" and "250ms" all turn the broadcast off, and "90000" is cut to 60000. Unset or empty,
// it leaves the description's value as it is.
std::optional<std::chrono::milliseconds> BroadcastWait(std::optional<std::chrono::milliseconds> described)
{
    const char* variable = std::getenv("SIMVISA_BROADCAST_MS");
    if (!variable || !*variable) return described;
    long value = 0;
    const std::string_view text(variable);
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value <= 0) return std::nullopt;
    return std::chrono::milliseconds(std::min(value, kMaxWaitMs));
}

// Fourteen words, 56 bytes. The last is the port field, which a GETPORT request leaves at 0.
std::vector<std::uint8_t> GetPortCall(std::uint32_t xid)
{
    std::vector<std::uint8_t> call;
    for (const std::uint32_t word :
         std::initializer_list<std::uint32_t>{xid, kCall, kRpcVersion, kPortmapperProgram, kPortmapperVersion,
                                              kGetPort, 0u, 0u,  // credentials: AUTH_NONE
                                              0u, 0u,            // verifier: AUTH_NONE
                                              kVxi11CoreProgram, kVxi11CoreVersion, kTcp, 0u})
        Put(call, word);
    return call;
}

std::optional<std::uint16_t> GetPortReply(std::span<const std::uint8_t> reply, std::uint32_t xid)
{
    Words words(reply);
    // An empty optional differs from any number, so a reply cut short here is rejected like a
    // wrong one.
    if (words.Next() != xid || words.Next() != kReply || words.Next() != kAccepted) return std::nullopt;
    if (!words.Next()) return std::nullopt;  // the verifier's flavour
    const std::optional<std::uint32_t> verifierLength = words.Next();
    // The verifier's body has a variable length and must be stepped over to reach the status and
    // the port.
    if (!verifierLength || *verifierLength > kMaxAuthLength || !words.Skip(*verifierLength))
        return std::nullopt;
    if (words.Next() != kSuccess) return std::nullopt;
    const std::optional<std::uint32_t> port = words.Next();
    if (!port || *port == 0 || *port > 65535) return std::nullopt;
    return static_cast<std::uint16_t>(*port);
}

std::vector<std::string> BroadcastForVxi11Hosts(std::chrono::milliseconds wait)
{
    std::vector<std::string> hosts;
    const std::vector<sockaddr_in> targets = BroadcastAddresses();
    if (targets.empty()) return hosts;
    const int socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (socket < 0) return hosts;
    const int on = 1;
    // Without this option the system refuses to send to a broadcast address.
    setsockopt(socket, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    const std::uint32_t xid = std::random_device{}();
    const std::vector<std::uint8_t> call = GetPortCall(xid);
    // Results are ignored so that one interface that cannot send does not stop the others.
    for (const sockaddr_in& target : targets)
        sendto(socket, call.data(), call.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&target),
               sizeof target);
    const auto deadline = std::chrono::steady_clock::now() + wait;
    // The longest reply that GetPortReply accepts needs 20 bytes of header, 400 of verifier and 8
    // of status and port: 428 in all.
    std::array<std::uint8_t, 512> reply{};
    while (true) {
        // Rounded up, so that the last fraction of a millisecond is waited out rather than spent
        // in polls of 0 ms.
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd ready{socket, POLLIN, 0};
        const int polled = poll(&ready, 1, static_cast<int>(left.count()));
        if (polled < 0 && errno == EINTR) continue;
        if (polled <= 0) break;
        sockaddr_in sender{};
        socklen_t senderLength = sizeof sender;
        // poll can report a datagram that is then dropped, for instance over a bad checksum;
        // MSG_DONTWAIT keeps that from blocking past the deadline.
        const ssize_t received = recvfrom(socket, reply.data(), reply.size(), MSG_DONTWAIT,
                                          reinterpret_cast<sockaddr*>(&sender), &senderLength);
        if (received < 0 || sender.sin_family != AF_INET) continue;
        if (!GetPortReply(std::span(reply.data(), static_cast<std::size_t>(received)), xid)) continue;
        char text[INET_ADDRSTRLEN] = {};
        if (!inet_ntop(AF_INET, &sender.sin_addr, text, sizeof text)) continue;
        // A host reached through two interfaces may answer twice, and only its first answer
        // counts.
        if (std::find(hosts.begin(), hosts.end(), text) == hosts.end()) hosts.emplace_back(text);
    }
    close(socket);
    return hosts;
}

}  // namespace simvisa
