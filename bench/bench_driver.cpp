// One driver command (a relay closed, then the card's event status read) on the in-process card
// and on kvm4410-sim over loopback TCP, each through simvisa, the driver loaded as the program
// loads it.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "support/Driver.h"
#include "support/Simulator.h"

namespace {

using driver_test::Driver;

// The simulator, and a rack with the same card in process and behind the simulator.
struct Bench {
    simvisa_test::Simulator simulator;
    simvisa_test::Rack rack{
        "resources:\n  VXI0::112::INSTR: {device: card}\n  VXI0::24::INSTR: {tcp: '127.0.0.1:" +
        std::to_string(simulator.Port()) + "'}\n"};
};

Bench& Setting()
{
    static Bench bench;
    return bench;
}

void RouteClose(benchmark::State& state, const char* resource)
{
    Setting();
    ViSession vi = VI_NULL;
    if (Driver::Get().init(resource, VI_FALSE, VI_FALSE, &vi) < 0) {
        state.SkipWithError("the driver session does not open");
        return;
    }
    for (auto _ : state) {
        if (Driver::Get().routClos(vi, 12) != VI_SUCCESS) {
            state.SkipWithError("the command failed");
            break;
        }
    }
    Driver::Get().close(vi);
}

void BM_RouteCloseInProcess(benchmark::State& state)
{
    RouteClose(state, "VXI0::112::INSTR");
}
BENCHMARK(BM_RouteCloseInProcess)->Unit(benchmark::kMicrosecond);

void BM_RouteCloseOverTcp(benchmark::State& state)
{
    RouteClose(state, "VXI0::24::INSTR");
}
BENCHMARK(BM_RouteCloseOverTcp)->Unit(benchmark::kMicrosecond);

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
