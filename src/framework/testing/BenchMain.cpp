// The entry point of every benchmark program: one Qt application on the offscreen platform, so
// that controls can have their windows, then Google Benchmark.

#include <benchmark/benchmark.h>

#include <cstdlib>

#include "framework/Application.h"

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    Application application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Application::DeletePendingWidgets();
    return 0;
}
