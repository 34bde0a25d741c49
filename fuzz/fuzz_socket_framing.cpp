// simvisa's raw TCP socket reads on any answers, sent whole and then again cut into pieces that
// each arrive only once the one before has been taken: the reads must give the same bytes and
// statuses either way. The input: the piece size (its first byte, 1 to 8), four reads (a byte
// each: the count, 1 to 64, from its low six bits; the line feed as termination character when
// bit 6 is set), then the answers.

#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "socket/TcpConnection.h"

namespace {

using Clock = simvisa::TcpConnection::Clock;
using Reads = std::vector<std::pair<ViStatus, std::string>>;

// A listening socket on loopback for the whole run.
int Listener(int& port)
{
    static int listener = -1;
    static int bound = 0;
    if (listener < 0) {
        listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(listener, 8) != 0 ||
            getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            __builtin_trap();  // no loopback to fuzz on
        bound = ntohs(address.sin_port);
    }
    port = bound;
    return listener;
}

// The reads' results with the answers sent in pieces of `piece` bytes (all at once for 0).
Reads ReadAll(std::string_view answers, std::size_t piece, std::string_view reads)
{
    int port = 0;
    const int listener = Listener(port);
    simvisa::TcpConnection connection("127.0.0.1", std::to_string(port),
                                      Clock::now() + std::chrono::seconds(1));
    const int peer = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (!connection.IsOpen() || peer < 0) {
        if (peer >= 0) close(peer);
        return {};
    }
    std::atomic<bool> done{false};
    std::thread sender([&] {
        const std::size_t size = piece == 0 ? answers.size() : piece;
        for (std::size_t at = 0; at < answers.size() && !done; at += size) {
            const std::string_view part = answers.substr(at, size);
            if (send(peer, part.data(), part.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(part.size()))
                break;
            // The next piece only once this one has been taken from the socket.
            for (int waiting = 1; waiting > 0 && !done;) {
                if (ioctl(connection.Socket(), FIONREAD, &waiting) != 0) break;
                if (waiting > 0) std::this_thread::yield();
            }
        }
        shutdown(peer, SHUT_WR);
    });
    Reads results;
    for (const char read : reads) {
        const ViUInt32 count = (static_cast<unsigned char>(read) & 63) + 1;
        const int termChar = (read & 64) ? '\n' : -1;
        std::string buffer(count, '\0');
        ViUInt32 returned = 0;
        const ViStatus status = connection.Read(reinterpret_cast<unsigned char*>(buffer.data()), count,
                                                termChar, returned, Clock::now() + std::chrono::seconds(1));
        buffer.resize(returned);
        results.emplace_back(status, buffer);
        if (status < 0) break;
    }
    done = true;
    sender.join();
    close(peer);
    return results;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 5) return 0;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t piece = data[0] % 8 + 1;
    const std::string_view reads = input.substr(1, 4);
    const std::string_view answers = input.substr(5);
    if (ReadAll(answers, 0, reads) != ReadAll(answers, piece, reads)) __builtin_trap();  // split-dependent
    return 0;
}
