// Reading and writing one controller port that holds a setting, against kvxrt-sim answering at
// once.
//
// Each sequence has seven waited steps (mode start, serial settings, five commands); each looks
// for its answer every 100 ms, so 700 ms is the floor. The counter "ratio_to_floor" is the mean
// time of one sequence divided by that floor; the design allows at most 1.2.

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <functional>
#include <memory>

#include "link/DebugLog.h"
#include "link/dm_IF_ForHardware.h"
#include "tests/support/SimProcess.h"
#include "workflow/PortSettingsWorkflow.h"

namespace {

constexpr double kFloorMSec = 7 * 100.0;

// kvxrt-sim with port 1 holding a setting, and the link opened on it as the Open button does.
class TSequenceRig {
public:
    // False, with the reason, when the simulator or the link could not be started.
    bool Start(QString& a_Error) {
        if (!f_Dir.isValid()) {
            a_Error = QStringLiteral("no temporary folder");
            return false;
        }
        const QString statePath = f_Dir.filePath(QStringLiteral("sim-state.ini"));
        QFile state(statePath);
        if (!state.open(QIODevice::WriteOnly)) {
            a_Error = QStringLiteral("cannot write the simulator's state file");
            return false;
        }
        state.write("[RS-232C-1]\nCOM=052000502\nPON=50,57,52,20,4F,4E,0D\n"
                    "POF=50,57,52,20,4F,46,46,0D\nPRQ=50,57,52,3F,0D\n"
                    "PNT0=50,57,52,3D,30,30,0D,3A\nPNT1=50,57,52,3D,30,31,0D,3A\n");
        state.close();
        f_Sim = std::make_unique<TSimProcess>(QStringList{QStringLiteral("--state"), statePath});
        if (!f_Sim->Start()) {
            a_Error = f_Sim->ErrorString();
            return false;
        }
        f_LineSettings.SetBaudrate(br38400);
        f_LineSettings.SetParity(prNone);
        f_LineSettings.SetFlowControl(fcHardware);
        if (!Reopen()) {
            a_Error = f_Link.LastErrorString();
            return false;
        }
        f_ReadList.Init_ByBlankItem(2);
        return true;
    }

    TPortSettingsOutcome Read() { return f_Workflow.DoProcess_ReadRsPortSettings(1, f_ReadList); }
    // Writes back the setting the last read gave.
    TPortSettingsOutcome Write() {
        return f_Workflow.DoProcess_WriteRsPortSettings(1, f_ReadList.Items(0));
    }

private:
    bool Reopen() { return f_Link.OpenComPort(f_Sim->DevicePath(), f_LineSettings); }

    QTemporaryDir f_Dir;
    std::unique_ptr<TSimProcess> f_Sim;
    TMyComPortSettings f_LineSettings;
    THardwareStatus f_HardwareStatus;
    TCslBoxStatus f_CslBoxStatus;
    TPjSettings_ReadTemp f_ReadTemp;
    TDebugLog f_Log;
    Tmod_IF_ForHardware f_Link{f_HardwareStatus, f_CslBoxStatus, f_ReadTemp, f_Log};
    TPortSettingsWorkflow f_Workflow{f_Link, f_HardwareStatus, f_ReadTemp, [this] { Reopen(); }};
    TPjSettingsList f_ReadList;
};

// Runs a_Sequence once per iteration and reports its mean time against the floor.
void RunSequence(benchmark::State& a_State,
                 const std::function<TPortSettingsOutcome(TSequenceRig&)>& a_Sequence) {
    TSequenceRig rig;
    QString error;
    if (!rig.Start(error)) {
        a_State.SkipWithError(error.toStdString().c_str());
        return;
    }
    // The write sends what a read gave.
    if (const TPortSettingsOutcome first = rig.Read();
        first.Result != TPortSettingsOutcome::Kind::Success) {
        a_State.SkipWithError(first.Text.toStdString().c_str());
        return;
    }
    double totalMSec = 0;
    for (auto _ : a_State) {
        const auto start = std::chrono::steady_clock::now();
        const TPortSettingsOutcome outcome = a_Sequence(rig);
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

void BM_ReadOnePort(benchmark::State& a_State) {
    RunSequence(a_State, [](TSequenceRig& a_Rig) { return a_Rig.Read(); });
}

void BM_WriteOnePort(benchmark::State& a_State) {
    RunSequence(a_State, [](TSequenceRig& a_Rig) { return a_Rig.Write(); });
}

BENCHMARK(BM_ReadOnePort)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteOnePort)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace
