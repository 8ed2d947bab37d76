// The receive path of the controller link: cutting frames out of the received bytes and handling
// each (logging it, storing it as the latest frame, dispatching the report into the state).
//
// BM_FrameCutAndDispatch ticks the frame cutter directly, so it measures the work per frame with
// no timer in between: "frames_per_s" is what one core could handle, "ns_per_frame" the time per
// frame. BM_FramesThroughThePort sends a burst of frames through a pseudo-terminal to the link's
// real serial port and timer: one frame is cut per 1 ms tick, so about 1000 frames/s is the
// design's ceiling, against at most about 300 report frames/s that a 38400 bit/s line carries.

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <ctime>
#include <functional>

#include "link/DebugLog.h"
#include "link/dm_IF_ForHardware.h"
#include "tests/support/PseudoTerminal.h"

namespace {

// Run-time reports of every kind the link handles, and the answers of a port being read.
const QList<QByteArray>& Reports() {
    static const QList<QByteArray> reports{"@RUN =MOD RUN",
                                           "@RUN =PWR 1",
                                           "@RUN =GPO:0 101010",
                                           "@RUN =PJP:0 10",
                                           "@RUN =HOP:1 31",
                                           "@RUN =AOP 1",
                                           "@RUN =VLI 0100200300400501",
                                           "@RUN =VLM 0351",
                                           "@CSL =VLT 0085",
                                           "@PJC:1 =COM 071210305",
                                           "@PJC:1 =PON 04504F4E0D",
                                           "@PJC:1 =PNT:1 023F**"};
    return reports;
}

QByteArray Burst(int a_Frames) {
    QByteArray bytes;
    for (int i = 0; i < a_Frames; ++i) {
        bytes += '\x1b' + Reports().at(i % Reports().size()) + '\r';
    }
    return bytes;
}

// Counts the lines handed to the log; keeps none.
class TCountingLogTarget : public TLogTarget {
public:
    void AppendLogLine(const QString& a_Line) override {
        Lines += a_Line.isEmpty() ? 0 : 1;
        if (OnLine) {
            OnLine();
        }
    }
    qint64 Lines = 0;
    std::function<void()> OnLine;
};

// The link with the state objects it writes into, as the main window owns them.
struct TLinkRig {
    TLinkRig() {
        Log.SetTarget(&Lines);
        Link.SetEnvSetting(QStringLiteral("KVX-RT80A"));
        // A read of port 1 is under way, so its answers are handled too.
        ReadTemp.SetRsPortNum(1);
    }
    THardwareStatus HardwareStatus;
    TCslBoxStatus CslBoxStatus;
    TPjSettings_ReadTemp ReadTemp;
    TCountingLogTarget Lines;
    TDebugLog Log;
    Tmod_IF_ForHardware Link{HardwareStatus, CslBoxStatus, ReadTemp, Log};
};

void BM_FrameCutAndDispatch(benchmark::State& a_State) {
    constexpr int kFrames = 1000;
    TLinkRig rig;
    const QByteArray burst = Burst(kFrames);
    QElapsedTimer clock;
    clock.start();
    for (auto _ : a_State) {
        rig.Link.AppendReceivedData(burst);
        for (int i = 0; i < kFrames; ++i) {
            rig.Link.RunFrameCutterTick();
        }
    }
    const double nsec = double(clock.nsecsElapsed());
    const double frames = double(a_State.iterations() * kFrames);
    if (double(rig.Lines.Lines) != frames || !rig.Link.RxBuff().isEmpty()) {
        a_State.SkipWithError("not every frame was handled once");
        return;
    }
    a_State.SetItemsProcessed(int64_t(frames));
    a_State.counters["frames_per_s"] = frames / nsec * 1e9;
    a_State.counters["ns_per_frame"] = nsec / frames;
}
BENCHMARK(BM_FrameCutAndDispatch)->Unit(benchmark::kMicrosecond);

double ProcessCpuSec() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

void BM_FramesThroughThePort(benchmark::State& a_State) {
    constexpr int kFrames = 500;
    TPseudoTerminal pty;
    TLinkRig rig;
    TMyComPortSettings settings;
    settings.SetFlowControl(fcHardware);
    if (!pty.IsValid() || !rig.Link.OpenComPort(pty.SlavePath(), settings)) {
        a_State.SkipWithError("cannot open a pseudo-terminal");
        return;
    }
    const QByteArray burst = Burst(kFrames);
    double wallSec = 0;
    double cpuSec = 0;
    for (auto _ : a_State) {
        // The event loop runs until the last frame of the burst has been handled.
        QEventLoop loop;
        const qint64 target = rig.Lines.Lines + kFrames;
        rig.Lines.OnLine = [&] {
            if (rig.Lines.Lines >= target) {
                loop.quit();
            }
        };
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        QElapsedTimer clock;
        clock.start();
        const double cpu0 = ProcessCpuSec();
        if (!pty.Write(burst)) {
            a_State.SkipWithError("the burst was not taken");
            return;
        }
        if (rig.Lines.Lines < target) {
            loop.exec();
        }
        const double sec = double(clock.nsecsElapsed()) / 1e9;
        cpuSec += ProcessCpuSec() - cpu0;
        wallSec += sec;
        rig.Lines.OnLine = nullptr;
        a_State.SetIterationTime(sec);
        if (rig.Lines.Lines < target) {
            a_State.SkipWithError("the frames were not all handled within 10 s");
            return;
        }
    }
    const double frames = double(a_State.iterations() * kFrames);
    a_State.SetItemsProcessed(int64_t(frames));
    a_State.counters["frames_per_s"] = frames / wallSec;
    a_State.counters["us_per_frame"] = wallSec / frames * 1e6;
    a_State.counters["cpu_us_per_frame"] = cpuSec / frames * 1e6;
}
BENCHMARK(BM_FramesThroughThePort)->UseManualTime()->Iterations(4)->Unit(benchmark::kMillisecond);

} // namespace
