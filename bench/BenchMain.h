#pragma once

// Runs the benchmarks of the program with Google Benchmark's command line; the exit code. The
// program's Qt application object must exist.
int RunBenchmarks(int a_Argc, char** a_Argv);
