// The GUI on the offscreen platform, with its port on kvxrt-sim:
//
// BM_GuiStartUp     - from starting the program to the first paint of the main window, and its
//                     resident memory then. The program is this one run as a child that starts
//                     exactly as kvxrt-setup does (same objects, same order).
// BM_GuiIdle        - the link open, no traffic, 10 s: processor time as a share of one core
//                     (target below 0.1 %), timer events the program handled and its wake-ups
//                     (context switches; target: none).
// BM_GuiLogAppend   - 100,000 lines appended to the main window's log through the log entry,
//                     the window handling its events after every 10 lines: time per line over the
//                     first and the last 1,000 lines, medians of the groups (target: no growth).

#include <benchmark/benchmark.h>

#include <QAbstractEventDispatcher>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <sys/resource.h>

#include "app/AppObjects.h"
#include "app/SingleInstance.h"
#include "bench/BenchMain.h"
#include "link/dm_IF_ForHardware.h"
#include "tests/support/ProcStatus.h"
#include "tests/support/SimProcess.h"
#include "ui/main/KvxApplication.h"
#include "ui/main/StartOptions.h"
#include "ui/main/form_Main.h"

namespace {

const QString kChildStartUp = QStringLiteral("--kvx-bench-child=startup");
const QString kChildIdle = QStringLiteral("--kvx-bench-child=idle");
constexpr int kIdleMSec = 10000;

qint64 MonotonicNSec() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

double ProcessCpuMSec() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) / 1.0e6;
}

// Context switches of the whole process so far: each is a wake-up after a wait, or a preemption.
qint64 ContextSwitches() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_nvcsw + usage.ru_nivcsw;
}

// Notes the first paint of a widget.
class TFirstPaintWatcher : public QObject {
public:
    std::optional<qint64> PaintedAtNSec;

protected:
    bool eventFilter(QObject* a_Watched, QEvent* a_Event) override {
        if (a_Event->type() == QEvent::Paint && !PaintedAtNSec) {
            PaintedAtNSec = MonotonicNSec();
        }
        return QObject::eventFilter(a_Watched, a_Event);
    }
};

// Counts the timer events the program handles, except those of one timer.
class TTimerEventCounter : public QObject {
public:
    explicit TTimerEventCounter(const QObject* a_Ignored) : f_Ignored(a_Ignored) {}
    qint64 Count = 0;

protected:
    bool eventFilter(QObject* a_Watched, QEvent* a_Event) override {
        if (a_Event->type() == QEvent::Timer && a_Watched != f_Ignored) {
            ++Count;
        }
        return QObject::eventFilter(a_Watched, a_Event);
    }

private:
    const QObject* f_Ignored;
};

// The child: starts as kvxrt-setup does, then measures what its mode asks for and prints
// "key=value" pairs on one line.
int RunChild(int argc, char** argv, bool a_Idle) {
    TKvxApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kvxrt-setup"));
    TStartOptions options = ParseStartOptions(QCoreApplication::arguments());
    options.ExeFullPath = QCoreApplication::applicationFilePath();
    TSingleInstance instance(TSingleInstance::ServerNameForExecutable(options.ExeFullPath));
    if (instance.HandOffToRunningInstance()) {
        return 2;
    }
    instance.Listen();
    Init_JapaneseUi(app);
    TAppObjects objects(options);
    TFirstPaintWatcher painted;
    objects.FormMain().installEventFilter(&painted);
    objects.FormMain().show();
    while (!painted.PaintedAtNSec) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    if (!a_Idle) {
        std::printf("shown_ns=%lld rss_kib=%lld\n", qint64(*painted.PaintedAtNSec),
                    ProcStatusKiB(QCoreApplication::applicationPid(), "VmRSS"));
        return 0;
    }

    // The user presses Open; the window settles; then nothing happens for 10 s.
    objects.FormMain().btnComPort_OpenClick();
    if (!objects.IF_ForHardware().IsOpen()) {
        std::fprintf(stderr, "the link did not open: %s\n",
                     qPrintable(objects.IF_ForHardware().LastErrorString()));
        return 1;
    }
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 1000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    QTimer end;
    end.setSingleShot(true);
    TTimerEventCounter timers(&end);
    app.installEventFilter(&timers);
    const double cpu0 = ProcessCpuMSec();
    const qint64 switches0 = ContextSwitches();
    QObject::connect(&end, &QTimer::timeout, &app, &QCoreApplication::quit);
    end.start(kIdleMSec);
    app.exec();
    std::printf("cpu_ms=%.3f timer_events=%lld wakeups=%lld\n", ProcessCpuMSec() - cpu0,
                timers.Count, ContextSwitches() - switches0);
    return 0;
}

// ---------------------------------------------------------------------------------------------
// The benchmarks

// kvxrt-sim and a settings folder for the child programs.
struct TChildRig {
    bool Start(QString& a_Error) {
        if (!Dir.isValid() || !Sim.Start()) {
            a_Error = Sim.ErrorString();
            return false;
        }
        return true;
    }
    // Runs a child to its end; its "key=value" pairs, empty when it failed.
    QMap<QString, double> Run(const QString& a_Mode, qint64& a_StartedAtNSec) {
        QProcess child;
        child.setProgram(QCoreApplication::applicationFilePath());
        child.setArguments({a_Mode, QStringLiteral("--ini"),
                            Dir.filePath(QStringLiteral("kvxrt-setup.ini")),
                            QStringLiteral("--port"), Sim.DevicePath()});
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        a_StartedAtNSec = MonotonicNSec();
        child.start();
        QMap<QString, double> values;
        if (!child.waitForFinished(kIdleMSec + 30000) || child.exitCode() != 0) {
            child.kill();
            child.waitForFinished();
            return values;
        }
        for (const QByteArray& pair : child.readAllStandardOutput().trimmed().split(' ')) {
            const QList<QByteArray> kv = pair.split('=');
            if (kv.size() == 2) {
                values.insert(QString::fromLatin1(kv[0]), kv[1].toDouble());
            }
        }
        return values;
    }

    QTemporaryDir Dir;
    TSimProcess Sim;
};

void BM_GuiStartUp(benchmark::State& a_State) {
    TChildRig rig;
    QString error;
    if (!rig.Start(error)) {
        a_State.SkipWithError(error.toStdString().c_str());
        return;
    }
    double totalMSec = 0;
    double maxRssKiB = 0;
    for (auto _ : a_State) {
        qint64 startedAt = 0;
        const QMap<QString, double> values = rig.Run(kChildStartUp, startedAt);
        if (!values.contains(QStringLiteral("shown_ns"))) {
            a_State.SkipWithError("the program did not show its main window");
            return;
        }
        const double msec = (values.value(QStringLiteral("shown_ns")) - double(startedAt)) / 1e6;
        totalMSec += msec;
        maxRssKiB = std::max(maxRssKiB, values.value(QStringLiteral("rss_kib")));
        a_State.SetIterationTime(msec / 1000.0);
    }
    a_State.counters["startup_ms"] = totalMSec / double(a_State.iterations());
    a_State.counters["rss_mib"] = maxRssKiB / 1024.0;
}
BENCHMARK(BM_GuiStartUp)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_GuiIdle(benchmark::State& a_State) {
    TChildRig rig;
    QString error;
    if (!rig.Start(error)) {
        a_State.SkipWithError(error.toStdString().c_str());
        return;
    }
    QMap<QString, double> values;
    for (auto _ : a_State) {
        qint64 startedAt = 0;
        values = rig.Run(kChildIdle, startedAt);
        if (!values.contains(QStringLiteral("cpu_ms"))) {
            a_State.SkipWithError("the idle run failed");
            return;
        }
        a_State.SetIterationTime(kIdleMSec / 1000.0);
    }
    const double cpuMSec = values.value(QStringLiteral("cpu_ms"));
    a_State.counters["cpu_ms_in_10s"] = cpuMSec;
    a_State.counters["cpu_pct_of_core"] = cpuMSec / kIdleMSec * 100.0;
    a_State.counters["timer_events"] = values.value(QStringLiteral("timer_events"));
    a_State.counters["wakeups"] = values.value(QStringLiteral("wakeups"));
}
BENCHMARK(BM_GuiIdle)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// The median of a_Values[a_From, a_From + a_Count).
double MedianOf(QList<double> a_Values, qsizetype a_From, qsizetype a_Count) {
    QList<double> part = a_Values.mid(a_From, a_Count);
    std::sort(part.begin(), part.end());
    return part.isEmpty() ? 0.0 : part.at(part.size() / 2);
}

void BM_GuiLogAppend(benchmark::State& a_State) {
    constexpr int kLines = 100000;
    constexpr int kBatch = 10;
    constexpr int kEdgeLines = 1000;
    QTemporaryDir dir;
    TStartOptions options;
    options.ExeFullPath = QCoreApplication::applicationFilePath();
    options.IniFile = dir.filePath(QStringLiteral("kvxrt-setup.ini"));
    options.ComPortEnumerator = [] { return QStringList(); };
    double firstUSec = 0;
    double lastUSec = 0;
    for (auto _ : a_State) {
        TAppObjects objects(options);
        TFormMain& form = objects.FormMain();
        TFirstPaintWatcher painted;
        form.installEventFilter(&painted);
        form.show();
        while (!painted.PaintedAtNSec) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        // Lines come in small groups, the window repainting between them, as frames arrive.
        QList<double> usecPerLine;
        QElapsedTimer total;
        total.start();
        for (int line = 0; line < kLines; line += kBatch) {
            QElapsedTimer clock;
            clock.start();
            for (int i = 0; i < kBatch; ++i) {
                form.DoProcess_WriteDebugMemo(
                    QStringLiteral("->受 @RUN =VLI %1").arg(line + i, 16, 10, QLatin1Char('0')));
            }
            QCoreApplication::processEvents();
            usecPerLine.append(double(clock.nsecsElapsed()) / 1000.0 / kBatch);
        }
        a_State.SetIterationTime(double(total.nsecsElapsed()) / 1e9);
        // Medians, so that a moment of load from elsewhere does not count.
        constexpr qsizetype edge = kEdgeLines / kBatch;
        firstUSec = MedianOf(usecPerLine, 0, edge);
        lastUSec = MedianOf(usecPerLine, usecPerLine.size() - edge, edge);
    }
    a_State.counters["us_per_line_first_1000"] = firstUSec;
    a_State.counters["us_per_line_last_1000"] = lastUSec;
    a_State.counters["last_to_first"] = lastUSec / firstUSec;
}
BENCHMARK(BM_GuiLogAppend)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg == kChildStartUp || arg == kChildIdle) {
            return RunChild(argc, argv, arg == kChildIdle);
        }
    }
    TKvxApplication app(argc, argv);
    Init_JapaneseUi(app);
    return RunBenchmarks(argc, argv);
}
