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
//                     first and the last 1,000 lines, medians of the groups (target: no growth),
//                     and the whole run per line (target: at most 30 us).
// BM_GuiFlood       - a controller streaming "@RUN =PWR 1" at the full 38400 bit/s (about 295
//                     frames a second, one write per frame) for 10 s into the program's port on a
//                     pseudo-terminal; argument 0: the main window, 1: the command test window
//                     with its state view on screen; the log view already full (20,000 lines).
//                     Processor time per second of flood as a
//                     share of one core (targets 8 % and 12 %), voluntary context switches per
//                     frame (target: at most 2; also those of the main thread alone), frames
//                     sent and handled, lines that went through
//                     the log entry and lines the log view holds.
// BM_GuiLogMemory   - resident memory of the program after 10,000, 20,000, 100,000 and 1,000,000
//                     received frames' log lines through the log entry, the window handling its
//                     events after every 30 lines (target: at most 16 MiB growth from 10,000 to
//                     1,000,000), the time per line of each stretch, and the lines of the saved
//                     log of the run (target: every one).

#include <benchmark/benchmark.h>

#include <QAbstractEventDispatcher>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

#include "app/AppObjects.h"
#include "app/SingleInstance.h"
#include "bench/BenchMain.h"
#include "link/dm_IF_ForHardware.h"
#include "tests/support/ProcStatus.h"
#include "tests/support/PseudoTerminal.h"
#include "tests/support/SimProcess.h"
#include "ui/cmdtest/form_CmdTest_ForHardware.h"
#include "ui/main/KvxApplication.h"
#include "ui/main/StartOptions.h"
#include "ui/main/form_Main.h"

namespace {

const QString kChildStartUp = QStringLiteral("--kvx-bench-child=startup");
const QString kChildIdle = QStringLiteral("--kvx-bench-child=idle");
const QString kChildFloodMain = QStringLiteral("--kvx-bench-child=flood-main");
const QString kChildFloodCmdTest = QStringLiteral("--kvx-bench-child=flood-cmdtest");
const QString kChildMemory = QStringLiteral("--kvx-bench-child=memory");
constexpr int kIdleMSec = 10000;
constexpr int kFloodMSec = 10000;
// After the flood: the last frames are cut and shown.
constexpr int kFloodTailMSec = 500;
// Lines in the log before the flood starts: a full view.
constexpr int kFloodPrefillLines = 20000;
const QByteArray kFloodFrame = QByteArrayLiteral("\x1b@RUN =PWR 1\r");
// 10 bits a character at 38400 bit/s.
constexpr qint64 kFloodFrameNSec = qint64(13) * 10 * 1000000000 / 38400;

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

// Voluntary ones only: the process waited for something (a wake-up), all threads.
qint64 VoluntaryContextSwitches() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_nvcsw;
}

// Voluntary context switches of the calling thread.
qint64 ThreadVoluntaryContextSwitches() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nvcsw;
}

// Passes every line on to the log's own target and counts them, and the received frames.
class TCountingLogTarget : public TLogTarget {
public:
    explicit TCountingLogTarget(TLogTarget* a_Next) : f_Next(a_Next) {}
    void AppendLogLine(const QString& a_Line) override {
        ++Lines;
        if (a_Line.contains(QStringLiteral("] ->受 "))) {
            ++Frames;
        }
        if (f_Next != nullptr) {
            f_Next->AppendLogLine(a_Line);
        }
    }
    qint64 Lines = 0;
    qint64 Frames = 0;

private:
    TLogTarget* f_Next;
};

void ProcessEventsFor(int a_MSec) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < a_MSec) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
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

// The flood child: the link open (and the command test window on screen), then "ready" on its
// own line; the parent floods the port for kFloodMSec. Measures from "ready" to the end.
int RunFloodChild(TKvxApplication& a_App, TAppObjects& a_Objects, bool a_CmdTest) {
    TFormMain& form = a_Objects.FormMain();
    form.btnComPort_OpenClick();
    if (!a_Objects.Core().Link().IsOpen()) {
        std::fprintf(stderr, "the link did not open: %s\n",
                     qPrintable(a_Objects.Core().Link().LastErrorString()));
        return 1;
    }
    auto* view = form.findChild<QPlainTextEdit*>(QStringLiteral("memoLog"));
    if (a_CmdTest) {
        TFormCmdTest_ForHardware& cmdTest = a_Objects.FormCmdTest_ForHardware();
        cmdTest.show();
        view = cmdTest.LogMemo();
    }
    // A long session: the view already holds as many lines as it keeps.
    for (int i = 0; i < kFloodPrefillLines; ++i) {
        form.DoProcess_WriteDebugMemo(QStringLiteral("->受 @RUN =PWR 0"));
        if (i % 30 == 0) {
            QCoreApplication::processEvents();
        }
    }
    ProcessEventsFor(1000);
    TLogTarget* const target = a_Objects.Core().DebugLog().Target();
    TCountingLogTarget counter(target);
    a_Objects.Core().DebugLog().SetTarget(&counter);

    QTimer end;
    end.setSingleShot(true);
    QObject::connect(&end, &QTimer::timeout, &a_App, &QCoreApplication::quit);
    const double cpu0 = ProcessCpuMSec();
    const qint64 voluntary0 = VoluntaryContextSwitches();
    const qint64 mainVoluntary0 = ThreadVoluntaryContextSwitches();
    const qint64 switches0 = ContextSwitches();
    std::printf("ready\n");
    std::fflush(stdout);
    end.start(kFloodMSec + kFloodTailMSec);
    a_App.exec();
    const double cpuMSec = ProcessCpuMSec() - cpu0;
    const qint64 voluntary = VoluntaryContextSwitches() - voluntary0;
    const qint64 mainVoluntary = ThreadVoluntaryContextSwitches() - mainVoluntary0;
    const qint64 switches = ContextSwitches() - switches0;
    a_Objects.Core().DebugLog().SetTarget(target);
    std::printf("cpu_ms=%.3f voluntary=%lld main_voluntary=%lld switches=%lld lines=%lld "
                "frames=%lld view_lines=%d\n",
                cpuMSec, voluntary, mainVoluntary, switches, counter.Lines, counter.Frames,
                view != nullptr ? view->blockCount() : -1);
    return 0;
}

// The memory child: received frames' lines through the log entry, in groups of 30 with the
// window's events handled between them; resident memory after each stage.
int RunMemoryChild(TAppObjects& a_Objects) {
    constexpr qint64 kGuardMSec = 240000;
    TFormMain& form = a_Objects.FormMain();
    const QString text = QStringLiteral("->受 @RUN =PWR 1");
    QElapsedTimer total;
    total.start();
    QStringList pairs;
    qint64 line = 0;
    for (const qint64 stage : {qint64(10000), qint64(20000), qint64(100000), qint64(1000000)}) {
        QElapsedTimer clock;
        clock.start();
        const qint64 first = line;
        while (line < stage && total.elapsed() < kGuardMSec) {
            form.DoProcess_WriteDebugMemo(text);
            if (++line % 30 == 0) {
                QCoreApplication::processEvents();
            }
        }
        if (line < stage) {
            break;
        }
        const double usecPerLine = double(clock.nsecsElapsed()) / 1000.0 / double(line - first);
        ProcessEventsFor(300);
        pairs << QStringLiteral("rss_kib_%1=%2")
                     .arg(stage)
                     .arg(ProcStatusKiB(QCoreApplication::applicationPid(), "VmRSS"))
              << QStringLiteral("us_per_line_%1=%2").arg(stage).arg(usecPerLine, 0, 'f', 3);
    }
    // The saved log of the run: every line, in order.
    QTemporaryDir saveDir;
    const QString savePath = saveDir.filePath(QStringLiteral("saved.txt"));
    QFile saved(savePath);
    if (form.RunLog().SaveTo(savePath, nullptr) && saved.open(QIODevice::ReadOnly)) {
        const QByteArray frameEnd = QByteArray("] ") + text.toUtf8() + '\n';
        qint64 count = 0;
        qint64 frameLines = 0;
        qint64 stampsBackwards = 0;
        QByteArray lastStamp;
        while (!saved.atEnd()) {
            const QByteArray savedLine = saved.readLine();
            // "[yyyy/MM/dd HH:mm:ss.zzz]" sorts as text.
            const QByteArray stamp = savedLine.left(25);
            stampsBackwards += stamp < lastStamp ? 1 : 0;
            lastStamp = stamp;
            frameLines += savedLine.endsWith(frameEnd) ? 1 : 0;
            ++count;
        }
        pairs << QStringLiteral("saved_lines=%1").arg(count)
              << QStringLiteral("saved_frame_lines=%1").arg(frameLines)
              << QStringLiteral("saved_stamps_backwards=%1").arg(stampsBackwards);
    }
    std::printf("%s\n", qPrintable(pairs.join(u' ')));
    return 0;
}

// The child: starts as kvxrt-setup does, then measures what its mode asks for and prints
// "key=value" pairs on one line.
int RunChild(int argc, char** argv, const QString& a_Mode) {
    TKvxApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kvxrt-setup"));
    TStartOptions options = ParseStartOptions(QCoreApplication::arguments());
    options.ExeFullPath = QCoreApplication::applicationFilePath();
    TSingleInstance instance(TSingleInstance::ServerNameForExecutable(options.ExeFullPath));
    if (instance.HandOffToRunningInstance(TStartRequest{}).Outcome !=
        TSingleInstance::THandOff::NoInstance) {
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
    if (a_Mode == kChildStartUp) {
        std::printf("shown_ns=%lld rss_kib=%lld\n", qint64(*painted.PaintedAtNSec),
                    ProcStatusKiB(QCoreApplication::applicationPid(), "VmRSS"));
        return 0;
    }
    if (a_Mode == kChildFloodMain || a_Mode == kChildFloodCmdTest) {
        return RunFloodChild(app, objects, a_Mode == kChildFloodCmdTest);
    }
    if (a_Mode == kChildMemory) {
        return RunMemoryChild(objects);
    }

    // The user presses Open; the window settles; then nothing happens for 10 s.
    objects.FormMain().btnComPort_OpenClick();
    if (!objects.Core().Link().IsOpen()) {
        std::fprintf(stderr, "the link did not open: %s\n",
                     qPrintable(objects.Core().Link().LastErrorString()));
        return 1;
    }
    ProcessEventsFor(1000);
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

// "key=value" pairs of a child's output.
QMap<QString, double> ParsePairs(const QByteArray& a_Output) {
    QMap<QString, double> values;
    for (const QByteArray& pair : a_Output.trimmed().split(' ')) {
        const QList<QByteArray> kv = pair.split('=');
        if (kv.size() == 2) {
            values.insert(QString::fromLatin1(kv[0]), kv[1].toDouble());
        }
    }
    return values;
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
    QMap<QString, double> Run(const QString& a_Mode, qint64& a_StartedAtNSec,
                              int a_TimeoutMSec = kIdleMSec + 30000) {
        QProcess child;
        child.setProgram(QCoreApplication::applicationFilePath());
        child.setArguments({a_Mode, QStringLiteral("--ini"),
                            Dir.filePath(QStringLiteral("kvxrt-setup.ini")),
                            QStringLiteral("--port"), Sim.DevicePath()});
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        a_StartedAtNSec = MonotonicNSec();
        child.start();
        if (!child.waitForFinished(a_TimeoutMSec) || child.exitCode() != 0) {
            child.kill();
            child.waitForFinished();
            return {};
        }
        return ParsePairs(child.readAllStandardOutput());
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

// Runs one child of a_Mode beside kvxrt-sim; its pairs, or none after skipping the benchmark
// when it did not print a_Key.
QMap<QString, double> RunChildOrSkip(benchmark::State& a_State, const QString& a_Mode,
                                     const QString& a_Key, int a_TimeoutMSec) {
    TChildRig rig;
    QString error;
    if (!rig.Start(error)) {
        a_State.SkipWithError(error.toStdString().c_str());
        return {};
    }
    qint64 startedAt = 0;
    QMap<QString, double> values = rig.Run(a_Mode, startedAt, a_TimeoutMSec);
    if (!values.contains(a_Key)) {
        a_State.SkipWithError((a_Mode + QStringLiteral(": the run failed")).toStdString().c_str());
        return {};
    }
    values.insert(QStringLiteral("wall_ms"), double(MonotonicNSec() - startedAt) / 1e6);
    return values;
}

void BM_GuiIdle(benchmark::State& a_State) {
    QMap<QString, double> values;
    for (auto _ : a_State) {
        values = RunChildOrSkip(a_State, kChildIdle, QStringLiteral("cpu_ms"), kIdleMSec + 30000);
        if (values.isEmpty()) {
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

// Writes the flood into the pseudo-terminal's master side from a thread of its own, one frame
// every kFloodFrameNSec for kFloodMSec; the number of frames written.
qint64 WriteFlood(int a_MasterFd) {
    timespec next{};
    clock_gettime(CLOCK_MONOTONIC, &next);
    const qint64 endNSec = MonotonicNSec() + qint64(kFloodMSec) * 1000000;
    qint64 sent = 0;
    while (MonotonicNSec() < endNSec) {
        if (::write(a_MasterFd, kFloodFrame.constData(), size_t(kFloodFrame.size())) ==
            ssize_t(kFloodFrame.size())) {
            ++sent;
        }
        next.tv_nsec += long(kFloodFrameNSec);
        while (next.tv_nsec >= 1000000000L) {
            next.tv_nsec -= 1000000000L;
            ++next.tv_sec;
        }
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
    }
    return sent;
}

void BM_GuiFlood(benchmark::State& a_State) {
    const bool cmdTest = a_State.range(0) != 0;
    QMap<QString, double> values;
    qint64 sent = 0;
    for (auto _ : a_State) {
        TPseudoTerminal pty;
        QTemporaryDir dir;
        if (!pty.IsValid() || !dir.isValid()) {
            a_State.SkipWithError("no pseudo-terminal or folder");
            return;
        }
        QProcess child;
        child.setProgram(QCoreApplication::applicationFilePath());
        child.setArguments({cmdTest ? kChildFloodCmdTest : kChildFloodMain, QStringLiteral("--ini"),
                            dir.filePath(QStringLiteral("kvxrt-setup.ini")),
                            QStringLiteral("--port"), pty.SlavePath()});
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start();
        QElapsedTimer wait;
        wait.start();
        while (!child.canReadLine() && wait.elapsed() < 30000 &&
               child.state() != QProcess::NotRunning) {
            child.waitForReadyRead(100);
        }
        if (child.readLine().trimmed() != "ready") {
            child.kill();
            child.waitForFinished();
            a_State.SkipWithError("the program did not open its port");
            return;
        }
        std::thread writer([&sent, fd = pty.MasterFd()] { sent = WriteFlood(fd); });
        writer.join();
        if (!child.waitForFinished(30000) || child.exitCode() != 0) {
            child.kill();
            child.waitForFinished();
            a_State.SkipWithError("the flood run failed");
            return;
        }
        values = ParsePairs(child.readAllStandardOutput());
        a_State.SetIterationTime(kFloodMSec / 1000.0);
    }
    const double seconds = kFloodMSec / 1000.0;
    const double frames = values.value(QStringLiteral("frames"));
    a_State.counters["cpu_pct_of_core"] = values.value(QStringLiteral("cpu_ms")) / seconds / 10.0;
    a_State.counters["vol_switches"] = values.value(QStringLiteral("voluntary"));
    a_State.counters["vol_switches_per_frame"] =
        frames > 0 ? values.value(QStringLiteral("voluntary")) / frames : 0.0;
    a_State.counters["main_thread_vol_per_frame"] =
        frames > 0 ? values.value(QStringLiteral("main_voluntary")) / frames : 0.0;
    a_State.counters["all_switches"] = values.value(QStringLiteral("switches"));
    a_State.counters["frames_sent"] = double(sent);
    a_State.counters["frames_handled"] = frames;
    a_State.counters["log_lines"] = values.value(QStringLiteral("lines"));
    a_State.counters["view_lines"] = values.value(QStringLiteral("view_lines"));
}
BENCHMARK(BM_GuiFlood)
    ->ArgName("cmdtest")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void BM_GuiLogMemory(benchmark::State& a_State) {
    QMap<QString, double> values;
    for (auto _ : a_State) {
        values = RunChildOrSkip(a_State, kChildMemory, QStringLiteral("rss_kib_10000"), 300000);
        if (values.isEmpty()) {
            return;
        }
        a_State.SetIterationTime(values.value(QStringLiteral("wall_ms")) / 1000.0);
    }
    // A stage that did not finish within the run's time is left out.
    for (const int stage : {10000, 20000, 100000, 1000000}) {
        const QString rss = QStringLiteral("rss_kib_%1").arg(stage);
        if (values.contains(rss)) {
            a_State.counters[QStringLiteral("rss_mib_%1").arg(stage).toStdString()] =
                values.value(rss) / 1024.0;
            a_State.counters[QStringLiteral("us_per_line_to_%1").arg(stage).toStdString()] =
                values.value(QStringLiteral("us_per_line_%1").arg(stage));
        }
    }
    a_State.counters["saved_lines"] = values.value(QStringLiteral("saved_lines"));
    a_State.counters["saved_frame_lines"] = values.value(QStringLiteral("saved_frame_lines"));
    a_State.counters["saved_stamps_backwards"] =
        values.value(QStringLiteral("saved_stamps_backwards"));
    if (values.contains(QStringLiteral("rss_kib_1000000"))) {
        a_State.counters["growth_mib_10k_to_1m"] =
            (values.value(QStringLiteral("rss_kib_1000000")) -
             values.value(QStringLiteral("rss_kib_10000"))) /
            1024.0;
    }
}
BENCHMARK(BM_GuiLogMemory)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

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
    options.ComPortEnumerator = [] { return QList<TComPortEntry>(); };
    double firstUSec = 0;
    double lastUSec = 0;
    double amortisedUSec = 0;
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
        amortisedUSec = double(total.nsecsElapsed()) / 1000.0 / kLines;
        // Medians, so that a moment of load from elsewhere does not count.
        constexpr qsizetype edge = kEdgeLines / kBatch;
        firstUSec = MedianOf(usecPerLine, 0, edge);
        lastUSec = MedianOf(usecPerLine, usecPerLine.size() - edge, edge);
    }
    a_State.counters["us_per_line_first_1000"] = firstUSec;
    a_State.counters["us_per_line_last_1000"] = lastUSec;
    a_State.counters["last_to_first"] = lastUSec / firstUSec;
    a_State.counters["us_per_line_amortised"] = amortisedUSec;
}
BENCHMARK(BM_GuiLogAppend)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg.startsWith(QStringLiteral("--kvx-bench-child="))) {
            return RunChild(argc, argv, arg);
        }
    }
    TKvxApplication app(argc, argv);
    Init_JapaneseUi(app);
    return RunBenchmarks(argc, argv);
}
