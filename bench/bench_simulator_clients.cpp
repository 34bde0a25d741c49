// kvm4410-sim under many clients at once: one client's queries per second against 32 clients'
// together, the time each query waits (median and 99th percentile) and the simulator's processor
// time per query (user and system, which a busy machine does not inflate as it does the waits),
// over the raw socket and over VXI-11 (a query there is a device_write and a device_read), measured
// in one run, each measurement on a simulator of its own.
//
//   bench_simulator_clients [KVM4410_SIM] [SECONDS]
//
// Defaults: the build's kvm4410-sim, 1 second a measurement. A simulator without --vxi11 (an older
// one, for figures from before) is measured over the raw socket only.

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/Simulator.h"
#include "support/TcpClient.h"
#include "support/Vxi11Client.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* kQuery = "ROUT:CLOS? (@12)";

struct Figures {
    double perSecond = 0;
    double medianUs = 0;
    double p99Us = 0;
    double serverUs = 0;  // the simulator's processor time per query
    long failures = 0;
};

// The processor time of the children that have ended, in microseconds.
double ChildrenCpuUs()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    const auto us = [](const timeval& time) {
        return static_cast<double>(time.tv_sec) * 1e6 + static_cast<double>(time.tv_usec);
    };
    return us(usage.ru_utime) + us(usage.ru_stime);
}

// Each client asks, one query after the other, until the time is up; every query's wait is kept.
// A client is made on its own thread, by makeAsker, and answers whether a query succeeded.
Figures Measure(int clients, std::chrono::milliseconds duration,
                const std::function<std::function<bool()>()>& makeAsker)
{
    std::vector<std::vector<double>> waits(static_cast<std::size_t>(clients));
    std::atomic<long> failures{0};
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    Clock::time_point start;
    for (int i = 0; i < clients; ++i) {
        threads.emplace_back([&, i] {
            const std::function<bool()> ask = makeAsker();
            ++ready;
            while (!go) std::this_thread::yield();
            std::vector<double>& mine = waits[static_cast<std::size_t>(i)];
            mine.reserve(200'000);
            while (Clock::now() - start < duration) {
                const Clock::time_point before = Clock::now();
                if (!ask()) {
                    ++failures;
                    break;
                }
                mine.push_back(std::chrono::duration<double, std::micro>(Clock::now() - before).count());
            }
        });
    }
    while (ready < clients) std::this_thread::yield();
    start = Clock::now();
    go = true;
    for (std::thread& thread : threads) thread.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::vector<double> all;
    for (const std::vector<double>& mine : waits) all.insert(all.end(), mine.begin(), mine.end());
    Figures figures;
    figures.failures = failures;
    if (all.empty()) return figures;
    std::sort(all.begin(), all.end());
    figures.perSecond = static_cast<double>(all.size()) / seconds;
    figures.medianUs = all[all.size() / 2];
    figures.p99Us = all[std::min(all.size() - 1, all.size() * 99 / 100)];
    return figures;
}

// A maker of one client of the simulator's port (raw or VXI-11).
using Setting = std::function<std::function<bool()>(int port)>;

Figures MeasureOnItsOwn(int clients, std::chrono::milliseconds duration,
                        const std::vector<std::string>& options, const Setting& makeAsker)
{
    const double before = ChildrenCpuUs();
    Figures figures;
    {
        simvisa_test::Simulator simulator(options);
        const bool vxi11 = std::find(options.begin(), options.end(), "--vxi11") != options.end();
        const int port = vxi11 ? simvisa_test::Vxi11Port(simulator.NextLine()) : simulator.Port();
        figures = Measure(clients, duration, [&] { return makeAsker(port); });
        simulator.Stop(SIGTERM);
    }
    const double queries = figures.perSecond * std::chrono::duration<double>(duration).count();
    if (queries > 0) figures.serverUs = (ChildrenCpuUs() - before) / queries;
    return figures;
}

void Report(const char* transport, std::chrono::milliseconds duration,
            const std::vector<std::string>& options, const Setting& makeAsker)
{
    const Figures one = MeasureOnItsOwn(1, duration, options, makeAsker);
    const Figures many = MeasureOnItsOwn(32, duration, options, makeAsker);
    for (const auto& [clients, figures] : {std::pair{1, one}, std::pair{32, many}}) {
        std::printf(
            "%-7s %2d client%s %9.0f queries/s  median %6.1f us  p99 %6.1f us  simulator %5.1f us a "
            "query%s\n",
            transport, clients, clients == 1 ? " " : "s", figures.perSecond, figures.medianUs, figures.p99Us,
            figures.serverUs, figures.failures ? "  (queries failed)" : "");
    }
    std::printf("%-7s 32 clients together: %.2f times one client's queries per second\n", transport,
                one.perSecond > 0 ? many.perSecond / one.perSecond : 0.0);
}

bool SupportsVxi11(const std::string& program)
{
    const std::string command = program + " --help 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return false;
    std::string help;
    char chunk[512];
    while (std::fgets(chunk, sizeof chunk, pipe)) help += chunk;
    pclose(pipe);
    return help.find("--vxi11") != std::string::npos;
}

int Run(int argc, char** argv)
{
    const std::string program = argc > 1 ? argv[1] : std::string(SFP_BENCH_BIN_DIR) + "/kvm4410-sim";
    const std::chrono::milliseconds duration(argc > 2 ? std::atoi(argv[2]) * 1000 : 1000);
    // The test support starts the simulator from this folder.
    const std::string folder = program.substr(0, program.rfind('/'));
    setenv("SFP_TEST_BIN_DIR", folder.c_str(), 1);
    std::printf("%s on %u cores\n", program.c_str(), std::thread::hardware_concurrency());

    Report("raw", duration, {"--idle", "0"}, [](int port) {
        auto client = std::make_shared<simvisa_test::TcpClient>(port);
        const int yes = 1;
        setsockopt(client->Socket(), IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        return std::function<bool()>([client] { return client->Ask(kQuery) == "0"; });
    });
    if (!SupportsVxi11(program)) {
        std::printf("vxi11   (this simulator has no VXI-11)\n");
        return 0;
    }
    Report("vxi11", duration, {"--vxi11", "127.0.0.1:0", "--idle", "0"}, [](int port) {
        auto client = std::make_shared<simvisa_test::Vxi11Client>(port);
        const int lid = client->Link();
        return std::function<bool()>([client, lid] { return client->Ask(lid, kQuery) == "0"; });
    });
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    try {
        return Run(argc, argv);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_simulator_clients: %s\n", error.what());
        return 1;
    }
}
