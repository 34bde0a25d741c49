// kvm4410-sim: the KV M4410 card served over TCP, on its raw SCPI socket and over VXI-11.
//
//   kvm4410-sim [--listen HOST:PORT] [--vxi11 HOST:PORT [--gpib PAD,SAD]] [--state FILE [--durable]]
//               [--idle SECONDS]
//
// Serves the raw socket on KVM4410_SIM_DEFAULT_ADDRESS (the address that examples/simulator.yaml
// describes) unless told otherwise (port 0: a free one), VXI-11's core
// channel where --vxi11 says (alone, it serves VXI-11 only), both on one card; prints "listening on
// HOST:PORT" and "serving VXI-11 on HOST:PORT" once it does, drops a client that completes no
// message (over VXI-11, no create_link) within SECONDS of connecting or leaves one incomplete
// that long (default 60, 0 never), and runs until SIGINT or SIGTERM. Over VXI-11
// the card answers as "inst0" and as "gpib0,PAD,SAD" (default 9,14: logical address 112 behind a
// command module at primary address 9). --durable flushes each save of the state file to disk, so
// that it survives a power loss too.

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "CardServer.h"
#include "SharedCard.h"
#include "Vxi11Server.h"

namespace {

int g_stopPipe[2] = {-1, -1};

void OnStopSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t ignored = write(g_stopPipe[1], &byte, 1);
}

int Usage(const char* message)
{
    if (message) std::fprintf(stderr, "kvm4410-sim: %s\n", message);
    std::fprintf(stderr,
                 "usage: kvm4410-sim [--listen HOST:PORT] [--vxi11 HOST:PORT [--gpib PAD,SAD]] [--state FILE "
                 "[--durable]] [--idle SECONDS]\n"
                 "  --listen defaults to " KVM4410_SIM_DEFAULT_ADDRESS " (without --vxi11)\n");
    return 2;
}

// A port as a number: the resolver would take a service name, and wrap 70000 to 4464.
bool IsPort(const std::string& text)
{
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    return std::stoi(text) <= 65535;
}

struct Endpoint {
    std::string host;
    std::string port;
};

// HOST:PORT, [HOST]:PORT for IPv6; the error to print if it is not one.
std::optional<Endpoint> ParseEndpoint(const std::string& text, const std::string& option, std::string& error)
{
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == text.size()) {
        error = option + " wants HOST:PORT";
        return std::nullopt;
    }
    std::string host = text.substr(0, colon);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    const std::string port = text.substr(colon + 1);
    if (!IsPort(port)) {
        error = option + " wants a port from 1 to 65535 (0: a free one), not " + port;
        return std::nullopt;
    }
    return Endpoint{host, port};
}

// PAD,SAD: a GPIB primary and secondary address, each 0 to 30.
std::optional<std::pair<int, int>> GpibAddress(const std::string& text)
{
    const std::size_t comma = text.find(',');
    const auto field = [](const std::string& digits) -> std::optional<int> {
        if (digits.empty() || digits.size() > 2 ||
            digits.find_first_not_of("0123456789") != std::string::npos)
            return std::nullopt;
        const int value = std::stoi(digits);
        return value <= 30 ? std::optional(value) : std::nullopt;
    };
    if (comma == std::string::npos) return std::nullopt;
    const std::optional<int> primary = field(text.substr(0, comma));
    const std::optional<int> secondary = field(text.substr(comma + 1));
    if (!primary || !secondary) return std::nullopt;
    return std::pair(*primary, *secondary);
}

constexpr double kMaxIdleSeconds = 7 * 24 * 3600;

std::optional<std::chrono::milliseconds> IdleTimeout(const std::string& text)
{
    char* end = nullptr;
    const double seconds = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !std::isfinite(seconds) || seconds < 0 || seconds > kMaxIdleSeconds)
        return std::nullopt;
    // At least a millisecond when not 0: 0 would mean never.
    return std::chrono::milliseconds(std::max(std::llround(seconds * 1000), seconds > 0 ? 1LL : 0LL));
}

}  // namespace

int main(int argc, char** argv)
{
    std::optional<std::string> listen;
    std::optional<std::string> vxi11;
    std::string state;
    std::pair<int, int> gpib{9, 14};
    std::chrono::milliseconds idle = kvm4410::CardServer::kDefaultIdleTimeout;
    auto durability = kvm4410::StateFile::Durability::Atomic;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--help" || option == "-h") {
            Usage(nullptr);
            return 0;
        }
        if ((option == "--listen" || option == "--vxi11") && i + 1 < argc) {
            (option == "--listen" ? listen : vxi11) = argv[++i];
        } else if (option == "--durable") {
            durability = kvm4410::StateFile::Durability::PowerLoss;
        } else if (option == "--state" && i + 1 < argc) {
            state = argv[++i];
        } else if (option == "--gpib" && i + 1 < argc) {
            const std::optional<std::pair<int, int>> address = GpibAddress(argv[++i]);
            if (!address) return Usage("--gpib wants PAD,SAD, each 0 to 30");
            gpib = *address;
        } else if (option == "--idle" && i + 1 < argc) {
            const std::optional<std::chrono::milliseconds> timeout = IdleTimeout(argv[++i]);
            if (!timeout) return Usage("--idle wants SECONDS, 0 (never) to a week");
            idle = *timeout;
        } else {
            return Usage(("unknown or incomplete option " + option).c_str());
        }
    }
    if (durability == kvm4410::StateFile::Durability::PowerLoss && state.empty())
        return Usage("--durable needs --state FILE");
    if (!listen && !vxi11) listen = KVM4410_SIM_DEFAULT_ADDRESS;
    std::string error;
    std::optional<Endpoint> raw;
    std::optional<Endpoint> rpc;
    if (listen && !(raw = ParseEndpoint(*listen, "--listen", error))) return Usage(error.c_str());
    if (vxi11 && !(rpc = ParseEndpoint(*vxi11, "--vxi11", error))) return Usage(error.c_str());

    if (pipe2(g_stopPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::perror("kvm4410-sim: pipe");
        return 1;
    }
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    signal(SIGPIPE, SIG_IGN);

    try {
        kvm4410::SharedCard card(state, durability);
        std::optional<kvm4410::CardServer> rawServer;
        std::optional<kvm4410::Vxi11Server> vxiServer;
        if (raw) rawServer.emplace(card, raw->host, raw->port, idle);
        if (rpc) {
            vxiServer.emplace(card, rpc->host, rpc->port, gpib.first, gpib.second, idle);
            vxiServer->Register();
        }
        if (rawServer) std::printf("kvm4410-sim listening on %s\n", rawServer->Address().c_str());
        if (vxiServer)
            std::printf("kvm4410-sim serving VXI-11 on %s (abort channel on port %u)\n",
                        vxiServer->Address().c_str(), vxiServer->AbortPort());
        std::fflush(stdout);
        // Each server ends when the stop descriptor becomes readable: a signal stops both.
        std::string failure;
        std::thread vxiThread;
        if (vxiServer) {
            vxiThread = std::thread([&] {
                try {
                    vxiServer->Run(g_stopPipe[0]);
                } catch (const std::exception& thrown) {
                    failure = thrown.what();
                    OnStopSignal(0);
                }
            });
        }
        if (rawServer) rawServer->Run(g_stopPipe[0]);
        if (vxiThread.joinable()) vxiThread.join();
        if (!failure.empty()) throw std::runtime_error(failure);
    } catch (const std::exception& thrown) {
        std::fprintf(stderr, "kvm4410-sim: %s\n", thrown.what());
        return 1;
    }
    std::printf("kvm4410-sim stopped\n");
    return 0;
}
