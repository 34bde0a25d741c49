// One driver command (a relay closed, then the card's event status read) on the in-process card
// and on kvm4410-sim over loopback TCP, each through simvisa, the driver loaded as the program
// loads it; and the cost of simvisa's TCP transport against references measured in the same run:
//
// - the driver's command to a trivial line server, against a raw C client making the same round
//   trips to it (the ratio is simvisa's and the driver's cost per call);
// - one query through simvisa over VXI-11 to kvm4410-sim, against the same query over its raw
//   socket; and viOpen plus viClose over each;
// - a relay change (a close, then an open, each a real change) on the card with a state file,
//   atomic or durable, in process and behind kvm4410-sim, against the same change on the card
//   without one;
// - a command that changes nothing on the in-process card with a state file, against the floor
//   of reading that file under its lock.

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/Driver.h"
#include "support/SimVisa.h"
#include "support/Simulator.h"
#include "support/TempFolder.h"

namespace {

using driver_test::Driver;

// Answers "0" to every line with a '?' and nothing to the others, a thread per connection: the
// least a server can do for the driver's round trips.
class TrivialServer {
public:
    TrivialServer()
    {
        m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(m_listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            listen(m_listener, 8) != 0 ||
            getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            throw std::runtime_error("the trivial server cannot listen");
        }
        m_port = ntohs(address.sin_port);
        std::thread([listener = m_listener] {
            while (true) {
                const int client = accept(listener, nullptr, nullptr);
                if (client < 0) return;
                std::thread(Serve, client).detach();
            }
        }).detach();
    }
    int Port() const { return m_port; }

private:
    static void Serve(int client)
    {
        const int yes = 1;
        setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        std::string pending;
        char chunk[4096];
        while (true) {
            const ssize_t got = recv(client, chunk, sizeof chunk, 0);
            if (got <= 0) break;
            pending.append(chunk, static_cast<std::size_t>(got));
            std::string answers;
            for (std::size_t end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
                if (pending.find('?') < end) answers += "0\n";
                pending.erase(0, end + 1);
            }
            if (!answers.empty() && send(client, answers.data(), answers.size(), MSG_NOSIGNAL) < 0) break;
        }
        close(client);
    }

    int m_listener = -1;
    int m_port = 0;
};

// The simulator on both transports, the trivial server, and a rack with the card in process, behind
// the simulator's raw socket, over VXI-11, and the trivial server's.
// Cards with state files too, in process and behind simulators of their own.
struct Bench {
    TempFolder states;
    simvisa_test::Simulator simulator{{"--vxi11", "127.0.0.1:0"}};
    int vxi11Port = VxiPort(simulator.NextLine());
    simvisa_test::Simulator remembering{{"--state", states.Path("tcp.state")}};
    simvisa_test::Simulator durable{{"--state", states.Path("durable-tcp.state"), "--durable"}};
    TrivialServer trivial;
    simvisa_test::Rack rack{
        "resources:\n  VXI0::112::INSTR: {device: card}\n  VXI0::24::INSTR: {tcp: '127.0.0.1:" +
        std::to_string(simulator.Port()) +
        "'}\n  VXI0::25::INSTR: {tcp: '127.0.0.1:" + std::to_string(trivial.Port()) +
        "'}\n  GPIB-VXI0::112::INSTR: {vxi11: {host: 127.0.0.1, port: " + std::to_string(vxi11Port) +
        ", device: 'gpib0,9,14'}}\n"
        "  VXI0::113::INSTR: {device: card, state_file: '" +
        states.Path("card.state") + "'}\n  VXI0::114::INSTR: {device: card, durable: true, state_file: '" +
        states.Path("durable-card.state") +
        "'}\n  VXI0::26::INSTR: {tcp: '127.0.0.1:" + std::to_string(remembering.Port()) +
        "'}\n  VXI0::27::INSTR: {tcp: '127.0.0.1:" + std::to_string(durable.Port()) + "'}\n"};

    static int VxiPort(const std::string& line)
    {
        const std::size_t at = line.find("127.0.0.1:");
        return at == std::string::npos ? 0 : std::atoi(line.c_str() + at + 10);
    }
};

Bench& Setting()
{
    static Bench bench;
    return bench;
}

// Runs `command` on a driver session on `resource` once an iteration.
template <class Command>
void RunDriver(benchmark::State& state, const char* resource, Command&& command)
{
    Setting();
    ViSession vi = VI_NULL;
    if (Driver::Get().init(resource, VI_FALSE, VI_FALSE, &vi) < 0) {
        state.SkipWithError("the driver session does not open");
        return;
    }
    for (auto _ : state) {
        if (!command(vi)) {
            state.SkipWithError("the command failed");
            break;
        }
    }
    Driver::Get().close(vi);
}

void RouteClose(benchmark::State& state, const char* resource)
{
    RunDriver(state, resource, [](ViSession vi) { return Driver::Get().routClos(vi, 12) == VI_SUCCESS; });
}

// Two changes an iteration: the relay closed, then opened.
void RelayChange(benchmark::State& state, const char* resource)
{
    RunDriver(state, resource, [](ViSession vi) {
        return Driver::Get().routClos(vi, 21) == VI_SUCCESS && Driver::Get().routOpen(vi, 21) == VI_SUCCESS;
    });
    state.SetItemsProcessed(2 * state.iterations());
}

BENCHMARK_CAPTURE(RelayChange, InProcess, "VXI0::112::INSTR")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(RelayChange, InProcessStateFile, "VXI0::113::INSTR")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(RelayChange, InProcessDurableStateFile, "VXI0::114::INSTR")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(RelayChange, OverTcp, "VXI0::24::INSTR")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(RelayChange, OverTcpStateFile, "VXI0::26::INSTR")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(RelayChange, OverTcpDurableStateFile, "VXI0::27::INSTR")->Unit(benchmark::kMicrosecond);

void BM_RouteCloseInProcess(benchmark::State& state)
{
    RouteClose(state, "VXI0::112::INSTR");
}
BENCHMARK(BM_RouteCloseInProcess)->Unit(benchmark::kMicrosecond);

// The relay is closed already after the first iteration: a command that changes nothing, which
// reads the state file and writes nothing.
void BM_RouteCloseInProcessStateFile(benchmark::State& state)
{
    RouteClose(state, "VXI0::113::INSTR");
}
BENCHMARK(BM_RouteCloseInProcessStateFile)->Unit(benchmark::kMicrosecond);

// The least that reading the state file under its lock can cost: the lock taken on a lock file
// held open, the file opened, read and closed, the lock let go. The floor of a command that
// changes nothing.
void BM_StateFileReadUnderLockFloor(benchmark::State& state)
{
    // One real command first, so that the file and its lock file are there.
    Setting();
    ViSession vi = VI_NULL;
    if (Driver::Get().init("VXI0::113::INSTR", VI_FALSE, VI_FALSE, &vi) < 0 ||
        Driver::Get().routClos(vi, 12) < 0) {
        state.SkipWithError("the card with the state file does not close a relay");
        return;
    }
    Driver::Get().close(vi);
    const std::string path = Setting().states.Path("card.state");
    const int lock = open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    char text[4096];
    for (auto _ : state) {
        const int fd = lock >= 0 && flock(lock, LOCK_EX) == 0 ? open(path.c_str(), O_RDONLY | O_CLOEXEC) : -1;
        const ssize_t got = fd >= 0 ? read(fd, text, sizeof text) : -1;
        if (fd >= 0) close(fd);
        flock(lock, LOCK_UN);
        if (got != 20) {
            state.SkipWithError("the state file does not read");
            break;
        }
        benchmark::DoNotOptimize(text);
    }
    if (lock >= 0) close(lock);
}
BENCHMARK(BM_StateFileReadUnderLockFloor)->Unit(benchmark::kMicrosecond);

void BM_RouteCloseOverTcp(benchmark::State& state)
{
    RouteClose(state, "VXI0::24::INSTR");
}
BENCHMARK(BM_RouteCloseOverTcp)->Unit(benchmark::kMicrosecond);

void BM_RouteCloseToTrivialServer(benchmark::State& state)
{
    RouteClose(state, "VXI0::25::INSTR");
}
BENCHMARK(BM_RouteCloseToTrivialServer)->Unit(benchmark::kMicrosecond);

// What the driver's command costs at the least: its two messages and one answer on a socket.
void BM_RawClientToTrivialServer(benchmark::State& state)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(Setting().trivial.Port()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int yes = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        state.SkipWithError("no connection");
        close(fd);
        return;
    }
    static constexpr char kCommand[] = "ROUT:CLOS (@12)\n";
    static constexpr char kQuery[] = "*ESR?\n";
    char answer[64];
    for (auto _ : state) {
        const bool sent = send(fd, kCommand, sizeof kCommand - 1, MSG_NOSIGNAL) > 0 &&
                          send(fd, kQuery, sizeof kQuery - 1, MSG_NOSIGNAL) > 0;
        if (!sent || recv(fd, answer, sizeof answer, 0) <= 0) {
            state.SkipWithError("the exchange failed");
            break;
        }
    }
    close(fd);
}
BENCHMARK(BM_RawClientToTrivialServer)->Unit(benchmark::kMicrosecond);

const simvisa_test::Visa& V()
{
    return simvisa_test::Visa::Get();
}

// One query and its answer through simvisa, a session held open.
void Query(benchmark::State& state, const char* resource)
{
    Setting();
    simvisa_test::Manager rm;
    ViSession vi = VI_NULL;
    if (V().open(rm.Get(), resource, VI_NULL, 2000, &vi) != VI_SUCCESS) {
        state.SkipWithError("the session does not open");
        return;
    }
    static constexpr char kQuery[] = "*OPC?\n";
    unsigned char answer[64];
    for (auto _ : state) {
        ViUInt32 count = 0;
        if (V().write(vi, reinterpret_cast<const unsigned char*>(kQuery), sizeof kQuery - 1, &count) < 0 ||
            V().read(vi, answer, sizeof answer, &count) < 0) {
            state.SkipWithError("the query failed");
            break;
        }
    }
}

void BM_QueryOverRawSocket(benchmark::State& state)
{
    Query(state, "VXI0::24::INSTR");
}
BENCHMARK(BM_QueryOverRawSocket)->Unit(benchmark::kMicrosecond);

void BM_QueryOverVxi11(benchmark::State& state)
{
    Query(state, "GPIB-VXI0::112::INSTR");
}
BENCHMARK(BM_QueryOverVxi11)->Unit(benchmark::kMicrosecond);

void OpenClose(benchmark::State& state, const char* resource)
{
    Setting();
    simvisa_test::Manager rm;
    for (auto _ : state) {
        ViSession vi = VI_NULL;
        if (V().open(rm.Get(), resource, VI_NULL, 2000, &vi) != VI_SUCCESS) {
            state.SkipWithError("the session does not open");
            break;
        }
        V().close(vi);
    }
}

void BM_OpenCloseRawSocket(benchmark::State& state)
{
    OpenClose(state, "VXI0::24::INSTR");
}
BENCHMARK(BM_OpenCloseRawSocket)->Unit(benchmark::kMicrosecond);

void BM_OpenCloseVxi11(benchmark::State& state)
{
    OpenClose(state, "GPIB-VXI0::112::INSTR");
}
BENCHMARK(BM_OpenCloseVxi11)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    // The build's own libraries and programs, unless the caller names others.
    setenv("SFP_TEST_LIB_DIR", SFP_BENCH_LIB_DIR, 0);
    setenv("SFP_TEST_BIN_DIR", SFP_BENCH_BIN_DIR, 0);
    setenv("SFP_VISA_LIBRARY", SFP_BENCH_LIB_DIR "/libsimvisa.so", 0);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
