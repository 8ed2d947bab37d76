/*
 * Runs the benchmarks the command line selects; any argument Google Benchmark leaves unrecognised
 * ends it with exit code 1.
 */
#include "bench/BenchMain.h"

#include <benchmark/benchmark.h>

int RunBenchmarks(int a_Argc, char** a_Argv) {
    benchmark::Initialize(&a_Argc, a_Argv);
    if (benchmark::ReportUnrecognizedArguments(a_Argc, a_Argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
