// kvm4410-sim: the KV M4410 card served over TCP.
//
//   kvm4410-sim [--listen HOST:PORT] [--state FILE] [--idle SECONDS]
//
// Listens on KVM4410_SIM_DEFAULT_ADDRESS (the address that examples/simulator.yaml describes) unless
// told otherwise (port 0: a free one), prints "listening on
// HOST:PORT" once it does, drops a client silent for SECONDS (default 60, 0 never), and runs until
// SIGINT or SIGTERM.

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
#include <string>

#include "CardServer.h"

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
                 "usage: kvm4410-sim [--listen HOST:PORT] [--state FILE] [--idle SECONDS]\n"
                 "  --listen defaults to " KVM4410_SIM_DEFAULT_ADDRESS "\n");
    return 2;
}

// A port as a number: the resolver would take a service name, and wrap 70000 to 4464.
bool IsPort(const std::string& text)
{
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    return std::stoi(text) <= 65535;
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
    std::string listen = KVM4410_SIM_DEFAULT_ADDRESS;
    std::string state;
    std::chrono::milliseconds idle = kvm4410::CardServer::kDefaultIdleTimeout;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--help" || option == "-h") {
            Usage(nullptr);
            return 0;
        }
        if ((option == "--listen" || option == "--state") && i + 1 < argc) {
            (option == "--listen" ? listen : state) = argv[++i];
        } else if (option == "--idle" && i + 1 < argc) {
            const std::optional<std::chrono::milliseconds> timeout = IdleTimeout(argv[++i]);
            if (!timeout) return Usage("--idle wants SECONDS, 0 (never) to a week");
            idle = *timeout;
        } else {
            return Usage(("unknown or incomplete option " + option).c_str());
        }
    }
    const std::size_t colon = listen.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == listen.size()) {
        return Usage("--listen wants HOST:PORT");
    }
    std::string host = listen.substr(0, colon);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    const std::string port = listen.substr(colon + 1);
    if (!IsPort(port))
        return Usage(("--listen wants a port from 1 to 65535 (0: a free one), not " + port).c_str());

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
        kvm4410::CardServer server(host, port, state, idle);
        std::printf("kvm4410-sim listening on %s\n", server.Address().c_str());
        std::fflush(stdout);
        server.Run(g_stopPipe[0]);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "kvm4410-sim: %s\n", error.what());
        return 1;
    }
    std::printf("kvm4410-sim stopped\n");
    return 0;
}
