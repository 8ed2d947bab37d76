// main() of the benchmark programs without windows.

#include <QCoreApplication>

#include "bench/BenchMain.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    return RunBenchmarks(argc, argv);
}
