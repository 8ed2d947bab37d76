// Faults on the line and during saves, each with the outcome the tool must give.
//
// The table runs kvxrt-cli, the whole program with its settings file, on a pseudo-terminal whose
// far end plays the controller and injects the fault (or against kvxrt-sim with its fault
// switches). Every row checks: the program ends normally (no crash) within its time bound (no
// hang), prints the outcome text of the read or write sequence, its memory grows by less than
// the fault's data, and its settings file changes only when a save was asked for and the read
// succeeded. The flood runs in this process, where the link's receive buffer can be watched.
// The save test kills a saving program again and again and checks that the file is whole.
// The timing of answers (around the answer time, split, behind noise, other ports' first, never
// ending) is tested on an in-memory line and a virtual clock, where it does not depend on the
// machine's load (tests/workflow/test_SequenceTiming.cpp); this table keeps what only the real
// program on a real line shows.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <optional>

#include "link/DebugLog.h"
#include "link/dm_IF_ForHardware.h"
#include "settings/CL_cls_PjSettings.h"
#include "settings/PresetSettings.h"
#include "settings/cls_RsPortSettings.h"
#include "tests/faults/SaveVersions.h"
#include "tests/faults/ScriptedController.h"
#include "tests/support/ProcStatus.h"
#include "tests/support/PseudoTerminal.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/SimProcess.h"
#include "tests/support/TestEventLoop.h"
#include "workflow/PortSettingsWorkflow.h"

using namespace PortSettingsTexts;

// AddressSanitizer keeps freed memory in quarantine, so resident memory says nothing about what
// the program holds; the receive buffer is still checked.
#if defined(__SANITIZE_ADDRESS__)
#define KVX_RSS_IS_MEANINGFUL 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KVX_RSS_IS_MEANINGFUL 0
#endif
#endif
#ifndef KVX_RSS_IS_MEANINGFUL
#define KVX_RSS_IS_MEANINGFUL 1
#endif

namespace {

// The line's rate: 38400 bit/s, ten bits a byte (start, eight data, stop).
constexpr int kLineBytesPerSec = 38400 / 10;
// What a fault may add to the program's peak memory: less than any of the fault data sent.
// A Windows working set also counts the pages of the Qt and system DLLs that the run touches
// for the first time (1.0-1.7 MiB under Wine, with or without fault data).
#ifdef Q_OS_WIN
constexpr qint64 kMaxRssGrowthKiB = 3072;
#else
constexpr qint64 kMaxRssGrowthKiB = 1024;
#endif
QString BinDir() {
    const QByteArray dir = qgetenv("KVX_BIN_DIR");
    return dir.isEmpty() ? QCoreApplication::applicationDirPath() : QString::fromLocal8Bit(dir);
}

// The lines of a program's output; a Windows console program ends them with CR LF.
QStringList LinesOf(QByteArray a_Output) {
    QStringList lines = QString::fromUtf8(a_Output.replace("\r\n", "\n")).split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty()) {
        lines.removeLast();
    }
    return lines;
}

QStringList TextLines(const QString& a_First, const QString& a_Second) {
    return {a_First, a_Second};
}

QString StepText(const QString& a_Text, const char* a_Step) {
    return a_Text + QStringLiteral("（") + QString::fromLatin1(a_Step) + QStringLiteral("）");
}

QString SendFailed(const char* a_Step) {
    return StepText(kSendFailed, a_Step);
}

// The lines of a failed write: the mode was left without applying anything.
QStringList WriteFailedLines(const QString& a_Reason) {
    return {kWriteFailed, a_Reason, kWriteNothingApplied};
}

QByteArray ReadAll(const QString& a_Path) {
    QFile file(a_Path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// ---------------------------------------------------------------------------------------------
// One run of kvxrt-cli

struct TCliRun {
    bool Finished = false;
    bool Crashed = false;
    int ExitCode = -1;
    QStringList Out{};
    QStringList Err{};
    qint64 ElapsedMSec = 0;
    // When the device was pulled, how long the program took from then to its end.
    std::optional<qint64> PullToEndMSec;
    // Resident memory when the first command reached the controller, and the peak.
    qint64 RssAtFirstCmdKiB = -1;
    qint64 PeakRssKiB = -1;
};

// Runs kvxrt-cli to its end (killing it after a_HangMSec), sampling its memory meanwhile.
// a_OnStarted is called with the process id once it runs.
TCliRun RunCli(const QStringList& a_Args, int a_HangMSec,
               const std::function<void(qint64)>& a_OnStarted = {}) {
    TCliRun run;
    QProcess process;
    process.setProgram(BinDir() + QStringLiteral("/kvxrt-cli"));
    process.setArguments(a_Args);
    QElapsedTimer clock;
    clock.start();
    process.start();
    if (!process.waitForStarted(5000)) {
        ADD_FAILURE() << "kvxrt-cli did not start: " << process.errorString().toStdString();
        return run;
    }
    const qint64 pid = process.processId();
    if (a_OnStarted) {
        a_OnStarted(pid);
    }
    QElapsedTimer sampleClock;
    sampleClock.start();
    run.Finished = WaitFor(
        [&] {
            if (process.state() == QProcess::NotRunning) {
                return true;
            }
            if (sampleClock.elapsed() >= 10) {
                sampleClock.restart();
                const qint64 peak = ProcStatusKiB(pid, "VmHWM");
                run.PeakRssKiB = std::max(run.PeakRssKiB, peak);
            }
            return false;
        },
        a_HangMSec);
    run.ElapsedMSec = clock.elapsed();
    if (!run.Finished) {
        process.kill();
        process.waitForFinished(3000);
        return run;
    }
    run.Crashed = process.exitStatus() == QProcess::CrashExit;
    run.ExitCode = process.exitCode();
    run.Out = LinesOf(process.readAllStandardOutput());
    run.Err = LinesOf(process.readAllStandardError());
    return run;
}

// ---------------------------------------------------------------------------------------------
// The fault table

enum class TFileOutcome {
    Unchanged, // byte for byte
    Registered // the read setting was added under the name "取込" and nothing else changed
};

// Timing of the rows: a run without a timed-out step takes well under one answer timeout; a
// step that times out takes a little more than 5000 ms.
constexpr qint64 kQuickMaxMSec = 15000;
constexpr qint64 kTimeoutMaxMSec = 20000;

struct TFaultCase {
    const char* Name = "";
    // kvxrt-cli arguments after --ini and --port.
    QStringList Command{};
    // Installs the fault in the scripted controller, which answers normally without it (the
    // time of a pull goes to a_PullAtMSec). Null for the rows against kvxrt-sim.
    std::function<void(TScriptedController&, std::optional<qint64>& a_PullAtMSec,
                       const QElapsedTimer& a_Clock)>
        Fault{};
    // kvxrt-sim's switches for the rows against the simulator.
    QStringList SimArgs{};
    // The expected end: exit code, the lines on standard output / error.
    int ExitCode = 0;
    QStringList Out{};
    QStringList Err{};
    TFileOutcome File = TFileOutcome::Unchanged;
    // Bounds of the run; MaxMSec is the "no hang" bound.
    qint64 MinMSec = 0;
    qint64 MaxMSec = kQuickMaxMSec;
    // The frames the controller received, when they matter.
    QStringList Frames{};
};

void PrintTo(const TFaultCase& a_Case, std::ostream* a_Os) {
    *a_Os << a_Case.Name;
}

const QString kSaveAsName = QStringLiteral("取込");

QStringList ReadCommand() {
    return {QStringLiteral("read"), QStringLiteral("1"), QStringLiteral("--save-as"), kSaveAsName};
}

QStringList WriteCommand() {
    return {QStringLiteral("write"), QStringLiteral("1")};
}

QStringList ReadDoneOut() {
    return TScriptedController::ReadBackLines(1) + QStringList{kReadDone};
}

using TFault = std::function<void(TScriptedController&, std::optional<qint64>& a_PullAtMSec,
                                  const QElapsedTimer& a_Clock)>;

// Answers a_Cmd normally after a_DelayMSec.
void AnswerLater(TScriptedController& a_Ctrl, const QString& a_Cmd, int a_DelayMSec) {
    const QString answer = TScriptedController::Answer(a_Cmd);
    if (!answer.isEmpty()) {
        a_Ctrl.SendFrame(answer, a_DelayMSec);
    }
}

// The controller answers normally, except for the commands that begin with a_Prefix: those go to
// a_Fault.
TFault OnCommandsBeginningWith(
    const QString& a_Prefix,
    std::function<void(TScriptedController&, const QString& a_Cmd,
                       std::optional<qint64>& a_PullAtMSec, const QElapsedTimer& a_Clock)>
        a_Fault) {
    return [a_Prefix, a_Fault](TScriptedController& a_Ctrl, std::optional<qint64>& a_PullAtMSec,
                               const QElapsedTimer& a_Clock) {
        a_Ctrl.OnCommand = [&a_Ctrl, &a_PullAtMSec, &a_Clock, a_Prefix,
                            a_Fault](const QString& a_Cmd) {
            if (a_Cmd.startsWith(a_Prefix)) {
                a_Fault(a_Ctrl, a_Cmd, a_PullAtMSec, a_Clock);
            } else {
                AnswerLater(a_Ctrl, a_Cmd, 0);
            }
        };
    };
}

// The device goes away when the command that begins with a_Prefix arrives.
TFault PullOn(const char* a_Prefix) {
    return OnCommandsBeginningWith(QString::fromLatin1(a_Prefix),
                                   [](TScriptedController& a_Ctrl, const QString&,
                                      std::optional<qint64>& a_PullAtMSec,
                                      const QElapsedTimer& a_Clock) {
                                       a_PullAtMSec = a_Clock.elapsed();
                                       a_Ctrl.Pull();
                                   });
}

// a_Cmd is answered with a_Answer.
TFault AnswerWith(const QString& a_Cmd, const QString& a_Answer) {
    return OnCommandsBeginningWith(a_Cmd, [a_Answer](TScriptedController& a_Ctrl, const QString&,
                                                     auto&, auto&) { a_Ctrl.SendFrame(a_Answer); });
}

// A controller that answers port 1's set commands as usual and keeps their values, and answers
// the questions with what it keeps; it keeps a_Key's command with a count one too high.
TFault ControllerThatKeepsWhatIsWritten(const QString& a_Key) {
    auto kept = std::make_shared<QMap<QString, QString>>();
    return OnCommandsBeginningWith(
        QStringLiteral("@PJC:1 "),
        [kept, a_Key](TScriptedController& a_Ctrl, const QString& a_Cmd, auto&, auto&) {
            const QStringList pieces = a_Cmd.split(u' ');
            const QString key = pieces.value(1).mid(1);
            if (pieces.value(1).startsWith(u'>')) {
                QString value = pieces.value(2);
                if (key == a_Key) {
                    value =
                        QStringLiteral("%1").arg(value.left(2).toInt() + 1, 2, 10, QChar(u'0')) +
                        value.mid(2);
                }
                kept->insert(key, value);
                AnswerLater(a_Ctrl, a_Cmd, 0);
            } else {
                a_Ctrl.SendFrame(QStringLiteral("@PJC:1 =%1 %2").arg(key, kept->value(key)));
            }
        });
}

const std::vector<TFaultCase>& FaultCases() {
    static const std::vector<TFaultCase> cases{
        {.Name = "NoFault",
         .Command = ReadCommand(),
         .Fault = [](auto&, auto&, auto&) {},
         .Out = ReadDoneOut(),
         .File = TFileOutcome::Registered,
         .Frames = {"@RUN >PJC 0", "@PJC:1 ?COM", "@PJC:1 ?PON", "@PJC:1 ?POF", "@PJC:1 ?PRQ",
                    "@PJC:1 ?PNT:0", "@PJC:1 ?PNT:1", "@RUN >PJC 2"}},
        {.Name = "DevicePulledMidRead",
         .Command = ReadCommand(),
         .Fault = PullOn("@PJC:1 ?POF"),
         .ExitCode = 1,
         .Err = TextLines(kReadFailed, StepText(kPortLost, "2-2")),
         .Frames = {"@RUN >PJC 0", "@PJC:1 ?COM", "@PJC:1 ?PON", "@PJC:1 ?POF"}},
        {.Name = "DevicePulledMidWrite",
         .Command = WriteCommand(),
         .Fault = PullOn("@PJC:1 >PRQ "),
         .ExitCode = 1,
         .Err = WriteFailedLines(StepText(kPortLost, "2-3"))},
        {.Name = "ControllerSilent",
         .Command = ReadCommand(),
         .SimArgs = {QStringLiteral("--silent")},
         .ExitCode = 1,
         .Err = TextLines(kReadFailed, kDipSwitch_RT80A),
         .MinMSec = 5000,
         .MaxMSec = kTimeoutMaxMSec},
        {.Name = "AnswersSplitByTheSimulator",
         .Command = ReadCommand(),
         .SimArgs = {QStringLiteral("--split")},
         .Out = ReadDoneOut(),
         .File = TFileOutcome::Registered},
        // A late copy of the standby notification's answer does not pass for the running one's.
        {.Name = "LateCopyOfAnEarlierAnswer",
         .Command = ReadCommand(),
         .Fault = OnCommandsBeginningWith(
             QStringLiteral("@PJC:1 ?PNT:"),
             [](TScriptedController& a_Ctrl, const QString& a_Cmd, auto&, auto&) {
                 const bool standby = a_Cmd.endsWith(u'0');
                 AnswerLater(a_Ctrl, a_Cmd, standby ? 0 : 400);
                 if (standby) {
                     AnswerLater(a_Ctrl, a_Cmd, 250);
                 }
             }),
         .Out = ReadDoneOut(),
         .File = TFileOutcome::Registered},
        // Values that cannot be valid fail the read at their step; nothing is stored.
        {.Name = "SerialSettingsThatDoNotParse",
         .Command = ReadCommand(),
         .Fault =
             AnswerWith(QStringLiteral("@PJC:1 ?COM"), QStringLiteral("@PJC:1 =COM 5D010#040")),
         .ExitCode = 1,
         .Err = TextLines(kReadFailed, StepText(kInvalidAnswer, "1")),
         .Frames = {"@RUN >PJC 0", "@PJC:1 ?COM", "@RUN >PJC 2"}},
        {.Name = "CommandWhoseCountDisagreesWithItsBytes",
         .Command = ReadCommand(),
         .Fault =
             AnswerWith(QStringLiteral("@PJC:1 ?PON"), QStringLiteral("@PJC:1 =PON 05504F4E0D")),
         .ExitCode = 1,
         .Err = TextLines(kReadFailed, StepText(kInvalidAnswer, "2-1"))},
        // The controller applied a command to the other port: no answer to this one's.
        {.Name = "SetCommandAnsweredForTheOtherPort",
         .Command = WriteCommand(),
         .Fault = OnCommandsBeginningWith(
             QStringLiteral("@PJC:1 >PRQ "),
             [](TScriptedController& a_Ctrl, const QString& a_Cmd, auto&, auto&) {
                 QString other = a_Cmd;
                 other.replace(0, 7, QStringLiteral("@PJC:2 "));
                 AnswerLater(a_Ctrl, other, 0);
             }),
         .ExitCode = 1,
         .Err = WriteFailedLines(SendFailed("2-3")),
         .MinMSec = 5000,
         .MaxMSec = kTimeoutMaxMSec},
        // The controller heard other bytes than were sent; the mode is left without update.
        {.Name = "SetCommandEchoedWithOtherBytes",
         .Command = WriteCommand(),
         .Fault = OnCommandsBeginningWith(
             QStringLiteral("@PJC:1 >PON "),
             [](TScriptedController& a_Ctrl, const QString& a_Cmd, auto&, auto&) {
                 QString answer = TScriptedController::Answer(a_Cmd);
                 const qsizetype last = answer.size() - 1;
                 answer[last] = answer[last] == u'0' ? u'1' : u'0';
                 a_Ctrl.SendFrame(answer);
             }),
         .ExitCode = 1,
         .Err = WriteFailedLines(StepText(kEchoMismatch, "2-1"))},
        // The controller keeps a count one too high: the read-back of a verify does not match.
        {.Name = "VerifyReadsBackAWrongCount",
         .Command = {QStringLiteral("write"), QStringLiteral("1"), QStringLiteral("--verify")},
         .Fault = ControllerThatKeepsWhatIsWritten(QStringLiteral("PON")),
         .ExitCode = 1,
         .Out = {kWriteDone},
         .Err = TextLines(kReadFailed, StepText(kInvalidAnswer, "2-1"))},
    };
    return cases;
}

class FaultTableTest : public ::testing::TestWithParam<TFaultCase> {
protected:
    void SetUp() override {
        EnsureCoreApplication();
        ASSERT_TRUE(f_Dir.isValid());
        f_IniPath = f_Dir.filePath(QStringLiteral("kvxrt-setup.ini"));
        // The default file, with the Sony preset assigned to port 1 for the write.
        ASSERT_TRUE(Init_DefaultIniFile(f_IniPath));
        TRsPortSettingsList ports;
        ASSERT_TRUE(ports.Load(f_IniPath));
        ports.Items(0).SetPjSettingId(1);
        ASSERT_TRUE(ports.Save(f_IniPath));
        f_IniBefore = ReadAll(f_IniPath);
        ASSERT_TRUE(f_ListBefore.Load(f_IniPath));
    }

    // A state file for kvxrt-sim: port 1 holds the setting the scripted controller holds.
    QString WriteSimState() {
        const QString path = f_Dir.filePath(QStringLiteral("sim-state.ini"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[RS-232C-1]\nCOM=071210305\nPON=50,4F,4E,0D\nPOF=50,4F,46,0D\n"
                   "PRQ=3F,**\nPNT0=30,**\nPNT1=31,**\n");
        return path;
    }

    void CheckFile(TFileOutcome a_Expected) {
        if (a_Expected == TFileOutcome::Unchanged) {
            EXPECT_EQ(ReadAll(f_IniPath), f_IniBefore) << "the settings file changed";
            return;
        }
        TPjSettingsList after;
        ASSERT_TRUE(after.Load(f_IniPath));
        ASSERT_EQ(after.Count(), f_ListBefore.Count() + 1);
        for (int i = 0; i < f_ListBefore.Count(); ++i) {
            EXPECT_TRUE(after.Items(i)->SameValues(*f_ListBefore.Items(i))) << "entry " << i;
        }
        // Port 1's setting, registered as a user setting with the next free id.
        const TPjSettings* added = after.GetItem(kSaveAsName);
        ASSERT_NE(added, nullptr);
        EXPECT_EQ(added->PjSettingId(), f_ListBefore.Count() + 1);
        EXPECT_EQ(added->PjSettingType(), pjtUser);
        EXPECT_EQ(added->ComPortSettings().Baudrate(), br19200);
        EXPECT_EQ(added->ComPortSettings().Parity(), prEven);
        EXPECT_EQ(added->ComPortSettings().FlowControl(), fcHardware);
        EXPECT_EQ(added->CmdSettings().CmdResponseCheckInterval(), 3);
        EXPECT_EQ(added->CmdSettings().CmdReceiveTimeout(), 5);
        EXPECT_EQ(added->CmdList().PowerOn, QStringLiteral("50,4F,4E,0D"));
        EXPECT_EQ(added->CmdList().PowerStatusNotify_Running, QStringLiteral("31,**"));
    }

    QTemporaryDir f_Dir;
    QString f_IniPath;
    QByteArray f_IniBefore;
    TPjSettingsList f_ListBefore;
};

TEST_P(FaultTableTest, EndsWithItsOutcome) {
    const TFaultCase& c = GetParam();
    std::unique_ptr<TPseudoTerminal> pty;
    std::unique_ptr<TScriptedController> controller;
    std::unique_ptr<TSimProcess> sim;
    QString port;
    std::optional<qint64> pullAtMSec;
    QElapsedTimer clock;
    qint64 cliPid = -1;
    qint64 rssAtFirstCmd = -1;

    if (c.Fault) {
        pty = std::make_unique<TPseudoTerminal>();
        ASSERT_TRUE(pty->IsValid());
        controller = std::make_unique<TScriptedController>(*pty);
        c.Fault(*controller, pullAtMSec, clock);
        // Notes the program's memory when the first command comes, then applies the fault.
        auto fault = controller->OnCommand;
        controller->OnCommand = [&, fault](const QString& a_Cmd) {
            if (rssAtFirstCmd < 0) {
                rssAtFirstCmd = ProcStatusKiB(cliPid, "VmRSS");
            }
            if (fault) {
                fault(a_Cmd);
            } else if (const QString answer = TScriptedController::Answer(a_Cmd);
                       !answer.isEmpty()) {
                controller->SendFrame(answer);
            }
        };
        port = pty->SlavePath();
    } else {
        sim = std::make_unique<TSimProcess>(
            c.SimArgs + QStringList{QStringLiteral("--state"), WriteSimState()});
        ASSERT_TRUE(sim->Start()) << sim->ErrorString().toStdString();
        port = sim->DevicePath();
    }

    clock.start();
    const TCliRun run = RunCli(
        QStringList{QStringLiteral("--ini"), f_IniPath, QStringLiteral("--port"), port} + c.Command,
        int(c.MaxMSec), [&](qint64 a_Pid) { cliPid = a_Pid; });

    // No hang, no crash.
    ASSERT_TRUE(run.Finished) << "still running after " << c.MaxMSec << " ms";
    ASSERT_FALSE(run.Crashed) << run.Err.join(u'\n').toStdString();
    EXPECT_GE(run.ElapsedMSec, c.MinMSec);
    // The outcome text.
    EXPECT_EQ(run.ExitCode, c.ExitCode);
    EXPECT_EQ(run.Out, c.Out);
    EXPECT_EQ(run.Err, c.Err);
    if (!c.Frames.isEmpty()) {
        ASSERT_TRUE(controller);
        EXPECT_EQ(controller->Frames(), c.Frames);
    }
    // A pulled device is noticed at once, not by the answer timeout.
    if (pullAtMSec) {
        EXPECT_LT(run.ElapsedMSec - *pullAtMSec, 3000);
    }
    // Memory: the fault's data does not pile up in the program.
    if (KVX_RSS_IS_MEANINGFUL && rssAtFirstCmd > 0 && run.PeakRssKiB > 0) {
        EXPECT_LT(run.PeakRssKiB - rssAtFirstCmd, kMaxRssGrowthKiB)
            << "resident memory rose from " << rssAtFirstCmd << " KiB to " << run.PeakRssKiB
            << " KiB";
    }
    RecordProperty("elapsed_ms", int(run.ElapsedMSec));
    RecordProperty("rss_at_first_command_kib", int(rssAtFirstCmd));
    RecordProperty("peak_rss_kib", int(run.PeakRssKiB));
    // The settings file changes only through the save that was asked for.
    CheckFile(c.File);
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultTableTest, ::testing::ValuesIn(FaultCases()),
                         [](const ::testing::TestParamInfo<TFaultCase>& a_Info) {
                             return std::string(a_Info.param.Name);
                         });

// ---------------------------------------------------------------------------------------------
// A flood of unrequested reports at the line's full rate

// Takes the link's log lines without keeping them.
class TDiscardingLogTarget : public TLogTarget {
public:
    void AppendLogLine(const QString&) override {}
};

// The controller link and the read and write sequences in this process, on the tool's end of a
// pseudo-terminal, with the state objects they write into; the log is dropped.
struct TLinkOnPty {
    explicit TLinkOnPty(TPseudoTerminal& a_Pty) : Pty(a_Pty) {
        Log.SetTarget(&LogLines);
        Link.SetEnvSetting(QStringLiteral("KVX-RT80A"));
        LineSettings.SetFlowControl(fcHardware);
        ReadList.Init_ByBlankItem(2);
    }
    bool Open() { return Link.OpenComPort(Pty.SlavePath(), LineSettings); }

    TPseudoTerminal& Pty;
    THardwareStatus HardwareStatus;
    TCslBoxStatus CslBoxStatus;
    TPjSettings_ReadTemp ReadTemp;
    TDiscardingLogTarget LogLines;
    TDebugLog Log;
    Tmod_IF_ForHardware Link{HardwareStatus, CslBoxStatus, ReadTemp, Log};
    TMyComPortSettings LineSettings;
    TPortSettingsWorkflow Workflow{Link, HardwareStatus, ReadTemp, [this] { Open(); }};
    TPjSettingsList ReadList;
};

TEST(FaultFlood, ReportsAtTheFullLineRateFor30SecondsWhileReadsRun) {
    EnsureCoreApplication();
    constexpr int kFloodMSec = 30000;
    TPseudoTerminal pty;
    ASSERT_TRUE(pty.IsValid());
    TScriptedController controller(pty);
    qint64 answersSent = 0;
    controller.OnCommand = [&](const QString& a_Cmd) {
        if (const QString answer = TScriptedController::Answer(a_Cmd); !answer.isEmpty()) {
            controller.SendFrame(answer);
            ++answersSent;
        }
    };

    TLinkOnPty tool(pty);
    Tmod_IF_ForHardware& link = tool.Link;
    qint64 framesReceived = 0;
    QObject::connect(&link, &Tmod_IF_ForHardware::frameReceived,
                     [&framesReceived](const QString&) { ++framesReceived; });
    ASSERT_TRUE(tool.Open());
    // The receive buffer right after every read of the port, its largest size.
    qsizetype maxRxBuff = 0;
    QObject::connect(&link.ComPort1(), &TSerialLine::readyRead,
                     [&] { maxRxBuff = std::max(maxRxBuff, link.RxBuff().size()); });
    TPortSettingsWorkflow& workflow = tool.Workflow;
    TPjSettingsList& readList = tool.ReadList;

    // Run-time reports of every kind the link handles; none is an answer the read waits for.
    const QStringList reports{"@RUN =PWR 1",
                              "@RUN =GPO:0 101010",
                              "@RUN =PJP:0 10",
                              "@RUN =HOP:1 31",
                              "@RUN =HOP:2 20",
                              "@RUN =AOP 1",
                              "@RUN =VLI 0100200300400501",
                              "@RUN =VLM 0351",
                              "@CSL =VLT 0085",
                              "@RUN =XYZ 9"};
    const qint64 rssBefore = ProcStatusKiB(QCoreApplication::applicationPid(), "VmRSS");
    controller.StartFlood(reports, kLineBytesPerSec, kFloodMSec);

    // Reads one after the other for as long as the flood lasts: each answer counts although
    // reports follow it before the command looks.
    int reads = 0;
    QElapsedTimer floodClock;
    floodClock.start();
    while (controller.IsFlooding()) {
        const TPortSettingsOutcome outcome = workflow.DoProcess_ReadRsPortSettings(1, readList);
        ++reads;
        EXPECT_EQ(outcome.Result, TPortSettingsOutcome::Kind::Success)
            << "read " << reads << ": " << outcome.Text.toStdString();
    }
    const qint64 floodElapsed = floodClock.elapsed();
    const qint64 peakRss = ProcStatusKiB(QCoreApplication::applicationPid(), "VmHWM");

    // The flood kept the line's rate for its whole time.
    EXPECT_GE(floodElapsed, kFloodMSec);
    EXPECT_NEAR(double(controller.FloodBytesSent()), double(kLineBytesPerSec) * kFloodMSec / 1000,
                kLineBytesPerSec * 0.5);
    // The frame cutter kept up: the buffer never came near the limit for incomplete data, and
    // the whole flood (about 115 kB) never piled up.
    EXPECT_LT(maxRxBuff, Tmod_IF_ForHardware::kRxBuffLimit);
    if (KVX_RSS_IS_MEANINGFUL) {
        EXPECT_LT(peakRss - rssBefore, 8 * 1024) << "resident memory grew during the flood";
    }
    // Every report was handled (the port is closed only for the moment of each reopening).
    WaitFor([&] { return link.RxBuff().isEmpty() && controller.PendingBytes() == 0; }, 2000);
    RunEventsFor(100);
    const qint64 framesSent = controller.FloodFramesSent() + answersSent;
    const qint64 framesHandled = framesReceived;
    EXPECT_GE(framesHandled, framesSent * 99 / 100)
        << framesHandled << " of " << framesSent << " frames handled";
    EXPECT_EQ(tool.HardwareStatus.PowerStat(), psPowerOn);
    EXPECT_EQ(tool.CslBoxStatus.BatteryLevel(), 85);

    // Once the line is quiet the same link reads the port.
    const TPortSettingsOutcome after = workflow.DoProcess_ReadRsPortSettings(1, readList);
    EXPECT_EQ(after.Result, TPortSettingsOutcome::Kind::Success) << after.Text.toStdString();
    EXPECT_EQ(readList.Items(0)->PjSettingId(), 7);
    EXPECT_EQ(readList.Items(0)->CmdList().PowerOn, QStringLiteral("50,4F,4E,0D"));
    RecordProperty("reads_during_flood", reads);
    RecordProperty("frames_sent", int(framesSent));
    RecordProperty("frames_handled", int(framesHandled));
    RecordProperty("max_rx_buffer_bytes", int(maxRxBuff));
}

// ---------------------------------------------------------------------------------------------
// A read whose serial settings answer tells nothing about the port being read

// Port 1 is read first; then port 2's serial settings request is answered with a report that does
// not parse or that is about port 1. Nothing of port 1's setting may become port 2's.
TEST(FaultReadBack, UnusableSerialSettingsAnswerLeavesNothingOfTheEarlierRead) {
    EnsureCoreApplication();
    const QString cases[] = {
        QStringLiteral("@PJC:2 =COM 07X"),
        QStringLiteral("@PJC:1 =COM 071210305"),
    };
    for (const QString& answer : cases) {
        SCOPED_TRACE(answer.toStdString());
        TPseudoTerminal pty;
        ASSERT_TRUE(pty.IsValid());
        TScriptedController controller(pty);
        controller.OnCommand = [&](const QString& a_Cmd) {
            if (a_Cmd == QStringLiteral("@PJC:2 ?COM")) {
                controller.SendFrame(answer);
            } else {
                AnswerLater(controller, a_Cmd, 0);
            }
        };
        TLinkOnPty tool(pty);
        ASSERT_TRUE(tool.Open());
        ASSERT_EQ(tool.Workflow.DoProcess_ReadRsPortSettings(1, tool.ReadList).Result,
                  TPortSettingsOutcome::Kind::Success);
        ASSERT_EQ(tool.ReadList.Items(0)->PjSettingId(), 7);

        const TPortSettingsOutcome outcome =
            tool.Workflow.DoProcess_ReadRsPortSettings(2, tool.ReadList);
        // Not "no setting": nothing of this port was read.
        EXPECT_EQ(outcome.Result, TPortSettingsOutcome::Kind::Failed) << outcome.Text.toStdString();
        const TPjSettings& holder = tool.ReadTemp.PjSettings();
        EXPECT_EQ(holder.PjSettingId(), 0);
        EXPECT_TRUE(holder.PjSettingName().isEmpty());
        EXPECT_TRUE(holder.CmdList().PowerOn.isEmpty());
        EXPECT_EQ(tool.ReadList.Items(1)->PjSettingId(), 0);
        EXPECT_TRUE(tool.ReadList.Items(1)->PjSettingName().isEmpty());
    }
}

// ---------------------------------------------------------------------------------------------
// A save interrupted by killing the process

TEST(FaultSave, KilledSaveLeavesTheOldFileOrTheNewOneNeverAMix) {
    EnsureCoreApplication();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // What the two versions look like on disk, saved over the same base file.
    constexpr int kNoteSections = 2000;
    const QString basePath = dir.filePath(QStringLiteral("base.ini"));
    ASSERT_TRUE(WriteSaveBaseFile(basePath, kNoteSections));
    TPjSettingsList versionA;
    TPjSettingsList versionB;
    FillSaveVersion(versionA, 'A');
    FillSaveVersion(versionB, 'B');
    ASSERT_TRUE(versionA.Save(basePath));
    const QByteArray bytesA = ReadAll(basePath);
    // One turn of the saver's loop (B, then A) takes about this long in this build; a
    // sanitizer build saves many times slower.
    QElapsedTimer turn;
    turn.start();
    ASSERT_TRUE(versionB.Save(basePath));
    const QByteArray bytesB = ReadAll(basePath);
    ASSERT_TRUE(versionA.Save(basePath));
    const int turnMSec = int(turn.elapsed());
    ASSERT_EQ(ReadAll(basePath), bytesA) << "saving the same settings twice differs";
    ASSERT_NE(bytesA, bytesB);
    // A save that runs to its end leaves nothing beside the file.
    ASSERT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("base.ini")});

    QDir work(dir.filePath(QStringLiteral("work")));
    ASSERT_TRUE(work.mkpath(QStringLiteral(".")));
    const QString path = work.filePath(QStringLiteral("kvxrt-setup.ini"));
    ASSERT_TRUE(QFile::copy(basePath, path));

    QRandomGenerator random(7);
    int seenA = 0;
    int seenB = 0;
    constexpr int kRounds = 40;
    for (int round = 0; round < kRounds; ++round) {
        QProcess saver;
        saver.setProgram(BinDir() + QStringLiteral("/kvx-fault-saver"));
        saver.setArguments({path});
        saver.start();
        ASSERT_TRUE(saver.waitForStarted(5000)) << saver.errorString().toStdString();
        ASSERT_TRUE(WaitFor(
            [&] { return saver.canReadLine() || saver.state() == QProcess::NotRunning; }, 10000));
        // A line of the saver's text output: CR LF on Windows.
        ASSERT_EQ(saver.readLine().trimmed(), QByteArray("saving"))
            << saver.readAllStandardError().toStdString();
        // Somewhere in one of the next saves.
        RunEventsFor(int(random.bounded(qMax(25, 2 * turnMSec))));
        saver.kill();
        ASSERT_TRUE(saver.waitForFinished(5000));

        const QByteArray bytes = ReadAll(path);
        ASSERT_TRUE(bytes == bytesA || bytes == bytesB)
            << "round " << round << ": the file is neither version (" << bytes.size() << " bytes)";
        (bytes == bytesA ? seenA : seenB)++;
        TPjSettingsList loaded;
        ASSERT_TRUE(loaded.Load(path));
        const TPjSettingsList& expected = bytes == bytesA ? versionA : versionB;
        ASSERT_EQ(loaded.Count(), expected.Count());
        for (int i = 0; i < expected.Count(); ++i) {
            EXPECT_TRUE(loaded.Items(i)->SameValues(*expected.Items(i))) << "entry " << i;
        }
    }
    // The kills came at different moments.
    EXPECT_GT(seenA, 0);
    EXPECT_GT(seenB, 0);
    // A kill while the new version is being written leaves its temporary file beside the
    // settings file: named after it, so that it is never taken for anything else. How many
    // are left depends on the platform (Linux writes to an unnamed file until the rename) and
    // on how long the writes take against the whole save, so only their names are checked.
    QStringList leftoverNames = work.entryList(QDir::Files | QDir::Hidden);
    ASSERT_TRUE(leftoverNames.removeOne(QStringLiteral("kvxrt-setup.ini")));
    for (const QString& name : std::as_const(leftoverNames)) {
        EXPECT_TRUE(name.startsWith(QStringLiteral("kvxrt-setup.ini.")))
            << "left beside the settings file: " << name.toStdString();
    }
    const qsizetype leftovers = leftoverNames.size();
    RecordProperty("temporary_files_left", int(leftovers));
    RecordProperty("old_file_seen", seenA);
    RecordProperty("new_file_seen", seenB);
}

} // namespace
