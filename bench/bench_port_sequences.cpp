// Reading one controller port that holds a setting, against kvxrt-sim answering at once.
//
// The sequence has seven waited steps (mode start, serial settings, five commands); each looks
// for its answer every 100 ms, so 700 ms is the floor. The counter "ratio_to_floor" is the mean
// time of one read divided by that floor; the design allows at most 1.2.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <memory>

#include "link/DebugLog.h"
#include "link/dm_IF_ForHardware.h"
#include "tests/support/SimProcess.h"
#include "workflow/PortSettingsWorkflow.h"

namespace {

constexpr double kFloorMSec = 7 * 100.0;

void BM_ReadOnePort(benchmark::State& a_State) {
    QTemporaryDir dir;
    const QString statePath = dir.filePath(QStringLiteral("sim-state.ini"));
    QFile state(statePath);
    if (!state.open(QIODevice::WriteOnly)) {
        a_State.SkipWithError("cannot write the simulator's state file");
        return;
    }
    state.write(
        "[RS-232C-1]\nCOM=052000502\nPON=50,57,52,20,4F,4E,0D\nPOF=50,57,52,20,4F,46,46,0D\n"
        "PRQ=50,57,52,3F,0D\nPNT0=50,57,52,3D,30,30,0D,3A\nPNT1=50,57,52,3D,30,31,0D,3A\n");
    state.close();

    TSimProcess sim({QStringLiteral("--state"), statePath});
    if (!sim.Start()) {
        a_State.SkipWithError(sim.ErrorString().toStdString().c_str());
        return;
    }
    THardwareStatus hardwareStatus;
    TCslBoxStatus cslBoxStatus;
    TPjSettings_ReadTemp readTemp;
    TDebugLog log;
    Tmod_IF_ForHardware link(hardwareStatus, cslBoxStatus, readTemp, log);
    TMyComPortSettings lineSettings;
    lineSettings.SetBaudrate(br38400);
    lineSettings.SetParity(prNone);
    lineSettings.SetFlowControl(fcHardware);
    if (!link.OpenComPort(sim.DevicePath(), lineSettings)) {
        a_State.SkipWithError(link.LastErrorString().toStdString().c_str());
        return;
    }
    TPortSettingsWorkflow workflow(link, hardwareStatus, readTemp,
                                   [&] { link.OpenComPort(sim.DevicePath(), lineSettings); });
    TPjSettingsList readList;
    readList.Init_ByBlankItem(2);

    double totalMSec = 0;
    for (auto _ : a_State) {
        const auto start = std::chrono::steady_clock::now();
        const TPortSettingsOutcome outcome = workflow.DoProcess_ReadRsPortSettings(1, readList);
        const auto end = std::chrono::steady_clock::now();
        if (outcome.Result != TPortSettingsOutcome::Kind::Success) {
            a_State.SkipWithError(outcome.Text.toStdString().c_str());
            break;
        }
        const double msec = std::chrono::duration<double, std::milli>(end - start).count();
        totalMSec += msec;
        a_State.SetIterationTime(msec / 1000.0);
    }
    if (a_State.iterations() > 0) {
        const double meanMSec = totalMSec / double(a_State.iterations());
        a_State.counters["mean_ms"] = meanMSec;
        a_State.counters["floor_ms"] = kFloorMSec;
        a_State.counters["ratio_to_floor"] = meanMSec / kFloorMSec;
    }
}

BENCHMARK(BM_ReadOnePort)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
