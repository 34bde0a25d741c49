// simvisa's VXI-11 link against a server that answers each call with the input's next reply:
// the input is a run of chunks, each a flags byte, a length (two bytes) and that many bytes of
// the reply after its xid (a chunk answers the client's latest call). Flags: 1 the xid of another call, 2 the
// reply in two fragments (cut where its first byte says), 4 the bytes sent as they are (no record mark, no
// xid), 8 the server hangs up after it. Every call must end within its time-out and take no more memory than
// it asked for, whatever comes.

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "vxi11/Vxi11Link.h"

namespace {

constexpr ViUInt32 kTimeout = 30;

bool ReceiveAll(int socket, char* into, std::size_t length)
{
    while (length > 0) {
        const ssize_t got = recv(socket, into, length, 0);
        if (got <= 0) return false;
        into += got;
        length -= static_cast<std::size_t>(got);
    }
    return true;
}

// The xid of the next call the client sends; false when it has closed its end.
bool NextCall(int socket, std::uint32_t& xid)
{
    std::string record;
    for (bool last = false; !last;) {
        std::uint32_t mark = 0;
        if (!ReceiveAll(socket, reinterpret_cast<char*>(&mark), 4)) return false;
        mark = ntohl(mark);
        last = (mark & 0x80000000u) != 0;
        std::string fragment(mark & 0x7fffffffu, '\0');
        if (!ReceiveAll(socket, fragment.data(), fragment.size())) return false;
        record += fragment;
    }
    if (record.size() < 4) return false;
    std::memcpy(&xid, record.data(), 4);
    return true;
}

void SendAll(int socket, const std::string& bytes)
{
    [[maybe_unused]] const ssize_t ignored = send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

std::string Mark(std::size_t length, bool last)
{
    const std::uint32_t word = htonl(static_cast<std::uint32_t>(length) | (last ? 0x80000000u : 0u));
    return std::string(reinterpret_cast<const char*>(&word), 4);
}

// A client that sends no new call soon after a reply is still waiting for this one (the reply had
// another call's xid, or did not end): the next chunk answers the same call.
bool CallWaits(int socket, std::uint32_t& xid, bool answered)
{
    pollfd entry{socket, POLLIN, 0};
    if (answered && poll(&entry, 1, 1) == 0) return true;
    return NextCall(socket, xid);
}

void Serve(int socket, std::string_view input)
{
    std::uint32_t xid = 0;
    for (bool answered = false; input.size() >= 3 && CallWaits(socket, xid, answered); answered = true) {
        const auto flags = static_cast<unsigned char>(input[0]);
        const std::size_t length =
            std::min<std::size_t>(input.size() - 3, (static_cast<unsigned char>(input[1]) << 8) |
                                                        static_cast<unsigned char>(input[2]));
        std::string body(input.substr(3, length));
        input.remove_prefix(3 + length);
        if (flags & 4) {
            SendAll(socket, body);
        } else {
            const std::uint32_t replyXid = flags & 1 ? xid ^ htonl(1) : xid;
            body.insert(0, reinterpret_cast<const char*>(&replyXid), 4);
            const std::size_t cut =
                (flags & 2) && body.size() > 4 ? static_cast<unsigned char>(body[4]) % body.size() : 0;
            if (cut > 0) SendAll(socket, Mark(cut, false) + body.substr(0, cut));
            SendAll(socket, Mark(body.size() - cut, true) + body.substr(cut));
        }
        if (flags & 8) break;
    }
    shutdown(socket, SHUT_RDWR);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    int ends[2] = {-1, -1};
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return 0;
    std::thread server(Serve, ends[1], std::string_view(reinterpret_cast<const char*>(data), size));
    {
        std::unique_ptr<simvisa::Vxi11Device> link;
        std::string failure;
        if (simvisa::Vxi11Link::OpenOn(ends[0], "fuzz", "inst0", kTimeout,
                                       simvisa::Vxi11Link::Clock::time_point::max(), link,
                                       failure) == VI_SUCCESS) {
            const std::string message = "*IDN?\n";
            unsigned char buffer[256];
            ViUInt32 count = 0;
            ViUInt16 status = 0;
            const std::function<ViStatus()> calls[] = {
                [&] {
                    return link->Write(reinterpret_cast<const unsigned char*>(message.data()), 6, true,
                                       kTimeout, count);
                },
                [&] { return link->Read(buffer, sizeof buffer, '\n', kTimeout, count); },
                [&] { return link->ReadStatusByte(status, kTimeout); },
                [&] { return link->Do(simvisa::Vxi11Device::Operation::Clear, kTimeout); },
                [&] { return link->Lock(kTimeout); },
                [&] { return link->Read(buffer, 7, -1, kTimeout, count); },
                [&] { return link->Unlock(); },
            };
            for (const auto& call : calls) {
                call();
                if (link->IsLost()) break;
            }
        }
    }
    server.join();
    close(ends[1]);
    return 0;
}
