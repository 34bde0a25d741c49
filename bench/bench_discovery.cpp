// Discovery on racks of growing size: loading the description (viOpenDefaultRM), listing every
// resource (viFindRsrc and viFindNext) and opening the last one listed (viOpen). The counter
// "per_resource" is the time of one round divided by the rack's size; it stays flat when every
// step costs time linear in the rack, and the last line says how far it grew from the smallest
// rack to the largest.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/VisaFunctions.h"

namespace {

using simvisa_test::Visa;

// A rack of `size` resources, half cards in VXI mainframes and half GPIB meters.
std::string RackText(int size)
{
    std::string text =
        "devices:\n  meter:\n    dialogues:\n      - {q: \"*IDN?\", r: \"ACME,METER,1,1.0\"}\nresources:\n";
    for (int i = 0; i < size; ++i) {
        if (i % 2 == 0) {
            text += "  VXI" + std::to_string(i / 512) + "::" + std::to_string(i / 2 % 256) +
                    "::INSTR:\n    device: card\n    attributes: {VI_ATTR_INTF_TYPE: 2}\n";
        } else {
            text += "  GPIB" + std::to_string(i / 62) + "::" + std::to_string(i / 2 % 31) +
                    "::INSTR:\n    device: meter\n    attributes: {VI_ATTR_INTF_TYPE: 1}\n";
        }
    }
    return text;
}

void Discovery(benchmark::State& state)
{
    const int size = static_cast<int>(state.range(0));
    const Visa& visa = Visa::Get();
    // Two copies of one rack, taken in turn, so that each round loads the description anew.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() /
        ("bench-discovery-" + std::to_string(getpid()) + "-" + std::to_string(size));
    std::filesystem::create_directories(folder);
    const std::string text = RackText(size);
    const std::string copies[2] = {(folder / "a.yaml").string(), (folder / "b.yaml").string()};
    for (const std::string& copy : copies) std::ofstream(copy) << text;
    int round = 0;
    for (auto _ : state) {
        setenv("SIMVISA_CONFIG", copies[round++ % 2].c_str(), 1);
        ViSession rm = VI_NULL;
        ViFindList list = VI_NULL;
        ViUInt32 count = 0;
        char name[VI_FIND_BUFLEN] = "";
        if (visa.openDefaultRM(&rm) < 0 || visa.findRsrc(rm, "?*", &list, &count, name) < 0) {
            state.SkipWithError("the rack did not load");
            break;
        }
        for (ViUInt32 i = 1; i < count; ++i) visa.findNext(list, name);
        ViSession vi = VI_NULL;
        if (visa.open(rm, name, 0, 0, &vi) < 0 || count != static_cast<ViUInt32>(size)) {
            state.SkipWithError("the last resource listed did not open");
            break;
        }
        visa.close(rm);
    }
    std::filesystem::remove_all(folder);
    unsetenv("SIMVISA_CONFIG");
    state.counters["per_resource"] =
        benchmark::Counter(size, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The console's table, then the cost per resource of the largest rack against the smallest's.
class SpreadReporter : public benchmark::ConsoleReporter {
public:
    SpreadReporter() : ConsoleReporter(OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (const auto cost = run.counters.find("per_resource"); cost != run.counters.end())
                m_costs.emplace_back(run.benchmark_name(), cost->second.value);
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        if (m_costs.size() < 2) return;
        const auto& [smallName, small] = m_costs.front();
        const auto& [largeName, large] = m_costs.back();
        std::printf("cost per resource: %.1f us (%s) to %.1f us (%s), %.2f times\n", small * 1e6,
                    smallName.c_str(), large * 1e6, largeName.c_str(), large / small);
    }

private:
    std::vector<std::pair<std::string, double>> m_costs;
};

BENCHMARK(Discovery)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    // libsimvisa.so from this build's library folder, unless the caller names another folder.
    setenv("SFP_TEST_LIB_DIR", SFP_BENCH_LIB_DIR, 0);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    SpreadReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
