// kvxrt-cli run as a program: its output, exit codes and settings file, against kvxrt-sim and a
// pseudo-terminal that plays a projector.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSerialPort>
#include <QStandardPaths>
#include <QTemporaryDir>
#ifndef Q_OS_WIN
#include <unistd.h>
#endif

#include "tests/support/PseudoTerminal.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestEventLoop.h"
#include "tests/workflow/LoggedSim.h"

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

// The outcome of one kvxrt-cli run. ExitCode stays -1 when the process timed out or did not end
// normally, so a crash never passes for the exit codes 0, 1 or 2 that the tests expect.
struct TCliResult {
    int ExitCode = -1;
    QString Out;
    QString Err;
    // Splits Out on '\n' and drops only the one empty piece that a final newline leaves. For
    // example, "a\nb\n" gives {"a","b"}, "a\n\n" gives {"a",""}, and an empty Out gives an empty
    // list.
    QStringList OutLines() const {
        QStringList lines = Out.split(u'\n');
        if (!lines.isEmpty() && lines.last().isEmpty()) {
            lines.removeLast();
        }
        return lines;
    }
};

// kvxrt-cli is taken from the folder TLoggedSim reports as its bin folder, with ".exe" added on
// Windows.
QString CliPath() {
#ifdef Q_OS_WIN
    return TLoggedSim::BinDir() + QStringLiteral("/kvxrt-cli.exe");
#else
    return TLoggedSim::BinDir() + QStringLiteral("/kvxrt-cli");
#endif
}

// Only starts the process; FinishCli collects the result. a_Program may be a copy of the CLI
// elsewhere, or a wrapper such as setpriv whose arguments name the CLI. Program and arguments are
// set apart, so a setting name with a space, like kUserSettingName, stays one argument.
void StartCli(QProcess& a_Process, const QStringList& a_Args,
              const QString& a_Program = CliPath()) {
    a_Process.setProgram(a_Program);
    a_Process.setArguments(a_Args);
    a_Process.start();
}

// On timeout the process is killed and waited for, so none outlives the test. A failure is
// recorded and the default result (ExitCode -1, empty texts) is returned. The output is read only
// after the process has ended.
TCliResult FinishCli(QProcess& a_Process, int a_TimeoutMSec = 15000) {
    TCliResult result;
    if (!a_Process.waitForFinished(a_TimeoutMSec)) {
        a_Process.kill();
        a_Process.waitForFinished();
        ADD_FAILURE() << "kvxrt-cli did not finish in time";
        return result;
    }
    // A crash gives -1 rather than the meaningless code QProcess reports for an abnormal exit.
    result.ExitCode = a_Process.exitStatus() == QProcess::NormalExit ? a_Process.exitCode() : -1;
    // Line ends as on Linux: a Windows console program ends its lines with CR LF.
    result.Out = QString::fromUtf8(a_Process.readAllStandardOutput().replace("\r\n", "\n"));
    // Standard error gets the same CR LF handling, so whole messages compare with "\n"-ended
    // expectations, as in ControllerFailureExitsWithOneAndTheErrorText.
    result.Err = QString::fromUtf8(a_Process.readAllStandardError().replace("\r\n", "\n"));
    return result;
}

// A settings file with a user setting (id 3) assigned to port 1, and one (id 4) whose
// power-off command is no byte list.
const char* const kUserIni = "[System]\r\n"
                             "Model=%1\r\n"
                             "\r\n"
                             "[PJ_01]\r\n"
                             "ID=3\r\n"
                             "Name=会議室 プロジェクター\r\n"
                             "Type=1\r\n"
                             "Baudrate=19200\r\n"
                             "Parity=2\r\n"
                             "FlowControl=1\r\n"
                             "CmdResponseCheckInterval=7\r\n"
                             "CmdReceiveTimeout=12\r\n"
                             "Cmd_PowerOn=50,4F,4E,0D\r\n"
                             "Cmd_PowerOff=\r\n"
                             "Cmd_PowerStatusRequest=3F,**\r\n"
                             "Cmd_PowerStatusNotify_Standby=30\r\n"
                             "Cmd_PowerStatusNotify_Running=31\r\n"
                             "\r\n"
                             "[PJ_02]\r\n"
                             "ID=4\r\n"
                             "Name=不正\r\n"
                             "Cmd_PowerOff=50,ZZ\r\n"
                             "\r\n"
                             "[RsPortSettings]\r\n"
                             "RsPort_1=3\r\n"
                             "RsPort_2=9\r\n"
                             "\r\n";
// A text file, with the line ends of the platform read as "\n".
QString FileText(const QString& a_Path) {
    // Text mode turns CR LF into "\n", so log lines compare alike on each platform. A missing or
    // unreadable file gives an empty string, so the content checks fail instead of stopping the
    // test.
    QFile file(a_Path);
    return file.open(QIODevice::ReadOnly | QIODevice::Text) ? QString::fromUtf8(file.readAll())
                                                            : QString();
}

// Must match the Name= line of [PJ_01] in kUserIni, which spells it out by itself; a change to one
// needs the other.
const QString kUserSettingName = QStringLiteral("会議室 プロジェクター");

// Each test gets its own temporary folder for the settings file, logs and simulator state. The
// simulator lives until the test ends or StartSim replaces it.
class CliTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed temporary folder ends the test here, before any file is written into a folder
        // that does not exist.
        EnsureCoreApplication();
        ASSERT_TRUE(f_Dir.isValid());
    }

    // The file is not created here. Several tests rely on it being absent until kvxrt-cli or
    // WriteIni makes it.
    QString IniPath() const { return f_Dir.filePath(QStringLiteral("kvx.ini")); }

    // arg() fills the only placeholder, the Model= value. The text keeps kUserIni's CR LF line
    // ends, which later checks search for, for example "RsPort_1=0\r\nRsPort_2=3".
    void WriteIni(const QString& a_Model = QStringLiteral("KVX-RT80A")) {
        QFile file(IniPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QString::fromUtf8(kUserIni).arg(a_Model).toUtf8());
    }

    // Read without Text mode, so CR LF survives for the section split on "\r\n" in
    // ListShowAndAssignWorkOnTheSettingsFile. A missing file reads as empty.
    QString IniText() const {
        QFile file(IniPath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // Runs kvxrt-cli on this test's settings file.
    TCliResult Run(const QStringList& a_Args) {
        // "--ini IniPath()" comes first, so every run works on this test's file, never on one
        // beside the program.
        QProcess process;
        StartCli(process, QStringList{QStringLiteral("--ini"), IniPath()} + a_Args);
        return FinishCli(process);
    }

    // Starts the simulator; a_Model also goes into the settings file when that is written.
    void StartSim(const QStringList& a_Args, const QString& a_Model = QStringLiteral("KVX-RT80A")) {
        // The model is appended after the test's own arguments. A second call reassigns f_Sim,
        // which destroys the earlier simulator once the new one is made.
        f_Sim =
            std::make_unique<TLoggedSim>(a_Args + QStringList{QStringLiteral("--model"), a_Model});
        ASSERT_TRUE(f_Sim->Start()) << f_Sim->ErrorString().toStdString();
    }
    // The device path the current simulator serves; it is meaningful only after StartSim.
    QString Port() const { return f_Sim->DevicePath(); }

    QTemporaryDir f_Dir;
    std::unique_ptr<TLoggedSim> f_Sim;
};

// Every command, option, exit-code heading, log option and the platform's hint for a refused port
// must appear on standard output, with nothing on standard error.
TEST_F(CliTest, HelpDocumentsCommandsOptionsAndExitCodes) {
    const TCliResult r = Run({QStringLiteral("--help")});
    EXPECT_EQ(r.ExitCode, 0);
    EXPECT_TRUE(r.Err.isEmpty());
    for (const char* word : {"--ini", "--port", "--verbose", "--save-as", "--wait-ms", "list",
                             "show NAME", "assign RS NAME", "read RS", "write RS", "send TEXT",
                             "state", "pjtest NAME ROW", "PowerStatusRequest", "終了コード",
#ifdef Q_OS_WIN
                             // The hint for a refused port is the platform's own.
                             "デバイス マネージャー",
#else
                             "dialout",
#endif
                             "detect [PORT...]", "--verify", "--log FILE", "照合: 一致"}) {
        EXPECT_TRUE(r.Out.contains(QString::fromUtf8(word))) << word;
    }
    // --ini is given, yet help must create no settings file.
    EXPECT_FALSE(QFile::exists(IniPath())) << "help touches no file";
}

// With no settings file, list shows five built-in settings and both port assignments, and writes
// the file with the default model.
TEST_F(CliTest, MissingSettingsFileIsCreatedWithTheDefaults) {
    const TCliResult r = Run({QStringLiteral("list")});
    EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    // Each setting line is id, tab, a second column, tab, name. The second column is 0 for these
    // built-in entries; the user sections of kUserIni list with 1 below.
    EXPECT_EQ(r.OutLines(), (QStringList{"1\t0\tSony", "2\t0\tEPSON", "3\t0\tRICOH", "4\t0\tNEC",
                                         "5\t0\tPanasonic", "RsPort_1=0", "RsPort_2=0"}));
    EXPECT_TRUE(r.Err.isEmpty());
    EXPECT_TRUE(IniText().contains(QStringLiteral("Model=KVX-RT80A")));
}

// A copy of the CLI in the test folder, run without --ini, must make kvxrt-setup.ini beside
// itself. The seven lines are the five settings plus the two RsPort lines.
TEST_F(CliTest, WithoutIniOptionTheFileBesideTheProgramIsUsed) {
    const QString program = f_Dir.filePath(QFileInfo(CliPath()).fileName());
    ASSERT_TRUE(QFile::copy(CliPath(), program));
    QProcess process;
    StartCli(process, {QStringLiteral("list")}, program);
    const TCliResult r = FinishCli(process);
    EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    EXPECT_EQ(r.OutLines().size(), 7);
    EXPECT_TRUE(QFile::exists(f_Dir.filePath(QStringLiteral("kvxrt-setup.ini"))));
}

// kUserIni assigns setting 3 to port 1 and 9 to port 2, where no section has ID=9.
TEST_F(CliTest, ListShowAndAssignWorkOnTheSettingsFile) {
    WriteIni();
    // As at the GUI's start, an assignment naming no setting is corrected and saved.
    TCliResult r = Run({QStringLiteral("list")});
    EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    // Only the file's two user sections are listed. RsPort_2 is shown as 0, and the corrected
    // value is written back, as the next line checks.
    EXPECT_EQ(r.OutLines(),
              (QStringList{"3\t1\t" + kUserSettingName, "4\t1\t不正", "RsPort_1=3", "RsPort_2=0"}));
    EXPECT_TRUE(IniText().contains(QStringLiteral("RsPort_2=0")));

    // The thirteen lines are those of the setting's section.
    r = Run({QStringLiteral("show"), kUserSettingName});
    EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    const QString text = IniText();
    const qsizetype start = text.indexOf(QStringLiteral("ID=3"));
    const QStringList section = text.mid(start).split(QStringLiteral("\r\n")).mid(0, 13);
    EXPECT_EQ(r.OutLines(), section);
    EXPECT_EQ(r.OutLines().value(3), QStringLiteral("Baudrate=19200"));

    // A successful assign prints nothing and changes only the file.
    r = Run({QStringLiteral("assign"), QStringLiteral("2"), kUserSettingName});
    EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    EXPECT_TRUE(r.Out.isEmpty());
    EXPECT_TRUE(IniText().contains(QStringLiteral("RsPort_2=3")));
    // "未設定" as the name clears port 1 to 0. The check on the adjacent lines also proves the order
    // RsPort_1 then RsPort_2 is kept.
    r = Run({QStringLiteral("assign"), QStringLiteral("1"), QStringLiteral("未設定")});
    EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    EXPECT_TRUE(IniText().contains(QStringLiteral("RsPort_1=0\r\nRsPort_2=3")));
}

// missingPort does not exist, so a case fails at the port only if every earlier check passed. This
// shows the order of checks, for example "read 0" is refused for its RS before the port is tried.
TEST_F(CliTest, BadUsageAndInputExitWithTwoAndSayWhy) {
    WriteIni();
    const QString missingPort = QStringLiteral("/dev/kvx-no-such-port");
    // Args are the words after "--ini IniPath()", and Message is a part of the expected standard
    // error.
    struct TCase {
        QStringList Args;
        QString Message;
    };
    const TCase cases[] = {
        {{}, "コマンドを指定してください"},
        {{"frobnicate"}, "不明なコマンドです: frobnicate"},
        {{"--bogus", "list"}, "不明なオプションです: --bogus"},
        {{"--verbose=yes", "list"}, "--verbose は値をとりません"},
        {{"list", "--port"}, "--port には値が必要です"},
        {{"show"}, "show の引数の数が違います"},
        {{"show", "NoSuch"}, "設定「NoSuch」は登録されていません"},
        {{"assign", "3", "EPSON"}, "RS には 1 か 2 を指定してください: 3"},
        {{"assign", "x", kUserSettingName}, "RS には 1 か 2 を指定してください: x"},
        {{"assign", "1", "NoSuch"}, "設定「NoSuch」は登録されていません"},
        {{"read", "1"}, "read には --port で本体のシリアルポートを指定してください"},
        {{"read", "0", "--port", missingPort}, "RS には 1 か 2 を指定してください: 0"},
        {{"write", "1", "--save-as", "X"}, "--save-as は read でのみ使えます"},
        {{"list", "--wait-ms", "5"}, "--wait-ms は send, state, pjtest でのみ使えます"},
        {{"state", "--wait-ms", "-5"}, "--wait-ms には 0 から"},
        {{"state", "--wait-ms=abc"}, "--wait-ms には 0 から"},
        // The registration is checked before the port is opened.
        {{"read", "1", "--save-as", " x", "--port", missingPort},
         "設定名の前後に半角スペースは使用できません。"},
        {{"read", "1", "--save-as", kUserSettingName, "--port", missingPort},
         "指定した設定名は登録済です。"},
        {{"read", "1", "--port", missingPort}, "ポート /dev/kvx-no-such-port を開けません"},
        {{"pjtest", kUserSettingName, "PowerStatusNotify_Standby", "--port", missingPort},
         "ROW には PowerOn, PowerOff, PowerStatusRequest"},
        {{"pjtest", kUserSettingName, "PowerOn", "--port", missingPort},
         "ポート /dev/kvx-no-such-port を開けません"},
        {{"pjtest", "不正", "PowerOff", "--port", missingPort}, "「50,ZZ」はバイト列にできません"},
    };
    // Each case must exit with 2, name its reason on standard error and print nothing on standard
    // output.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Args.join(u' ').toStdString());
        const TCliResult r = Run(c.Args);
        EXPECT_EQ(r.ExitCode, 2);
        EXPECT_TRUE(r.Err.contains(c.Message)) << r.Err.toStdString();
        EXPECT_TRUE(r.Out.isEmpty()) << r.Out.toStdString();
    }
    // The model limits the ports.
    WriteIni(QStringLiteral("KVX-RT90B"));
    // The file is rewritten with KVX-RT90B, and port 2 is refused for that model with exit 2.
    const TCliResult r = Run({QStringLiteral("assign"), QStringLiteral("2"), kUserSettingName});
    EXPECT_EQ(r.ExitCode, 2);
    EXPECT_TRUE(r.Err.contains(QStringLiteral("RS-232C-1 のみ"))) << r.Err.toStdString();
}

// A folder of the same name makes kvx.ini unusable. The message must name the full path.
TEST_F(CliTest, UnusableSettingsFileExitsWithTwo) {
    // A folder in place of the file.
    ASSERT_TRUE(QDir(f_Dir.path()).mkdir(QStringLiteral("kvx.ini")));
    const TCliResult r = Run({QStringLiteral("list")});
    EXPECT_EQ(r.ExitCode, 2);
    EXPECT_TRUE(r.Err.contains(QStringLiteral("設定ファイル %1 を").arg(IniPath())))
        << r.Err.toStdString();
    EXPECT_TRUE(r.Out.isEmpty());
}

#ifndef Q_OS_WIN
// A plain file with every permission bit cleared stands in for a device the user may not open. The
// refusal must name the path and the dialout hint.
TEST_F(CliTest, PortWithoutPermissionHintsAtTheDialoutGroup) {
    const QString device = f_Dir.filePath(QStringLiteral("ttyLocked"));
    QFile file(device);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    ASSERT_TRUE(file.setPermissions(QFileDevice::Permissions()));
    QStringList args{QStringLiteral("--ini"), IniPath(),          QStringLiteral("--port"), device,
                     QStringLiteral("read"),  QStringLiteral("1")};
    QString program = CliPath();
    // For root the permission bits do not stop the open, so the CLI is run through setpriv under
    // other user and group ids with no supplementary groups. Without setpriv the test is skipped.
    if (::geteuid() == 0) {
        // Root may open any device: run the program as an ordinary user.
        const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
        if (setpriv.isEmpty()) {
            GTEST_SKIP() << "running as root without setpriv";
        }
        // The folder is opened to other users so the CLI, run as another user, can reach the
        // settings file and the device path inside it.
        ASSERT_TRUE(QFile::setPermissions(f_Dir.path(), QFileDevice::Permissions(0x7777)));
        // setpriv takes its own options, then the CLI path, then the CLI's arguments.
        args = QStringList{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                           QStringLiteral("--clear-groups"), CliPath()} +
               args;
        program = setpriv;
    }
    QProcess process;
    StartCli(process, args, program);
    const TCliResult r = FinishCli(process);
    EXPECT_EQ(r.ExitCode, 2);
    EXPECT_TRUE(r.Err.contains(QStringLiteral("ポート %1 を開けません").arg(device)))
        << r.Err.toStdString();
    EXPECT_TRUE(r.Err.contains(QStringLiteral("dialout"))) << r.Err.toStdString();
}
#endif

// The state file gives the simulator stored values for RS-232C-1, some with ** placeholders, which
// are printed as read.
TEST_F(CliTest, ReadWithSettingPrintsItAndRegistersItOnRequest) {
    WriteIni();
    const QString state = f_Dir.filePath(QStringLiteral("sim.ini"));
    QFile stateFile(state);
    ASSERT_TRUE(stateFile.open(QIODevice::WriteOnly));
    stateFile.write("[RS-232C-1]\nCOM=071210305\nPON=50,4F,4E\nPOF=\nPRQ=3F,**\nPNT0=30\n"
                    "PNT1=31,**\n");
    stateFile.close();
    StartSim({QStringLiteral("--state"), state});

    // --save-as also registers what was read under the new name 教室1.
    const TCliResult r =
        Run({QStringLiteral("--port"), Port(), QStringLiteral("read"), QStringLiteral("1"),
             QStringLiteral("--save-as"), QStringLiteral("教室1")});
    EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    // The values as read. Name and Type are those of a setting read from a port; registration
    // replaces both.
    const QStringList read{"Name=<ポート1から読み込んだ設定>",
                           "Type=2",
                           "Baudrate=19200",
                           "Parity=2",
                           "FlowControl=1",
                           "CmdResponseCheckInterval=3",
                           "CmdReceiveTimeout=5",
                           "Cmd_PowerOn=50,4F,4E",
                           "Cmd_PowerOff=",
                           "Cmd_PowerStatusRequest=3F,**",
                           "Cmd_PowerStatusNotify_Standby=30",
                           "Cmd_PowerStatusNotify_Running=31,**"};
    // The output is the ID line, the twelve values, then the completion message.
    EXPECT_EQ(r.OutLines(), QStringList{"ID=7"} + read + QStringList{"読み込みが完了しました。"});
    EXPECT_TRUE(r.Err.isEmpty()) << r.Err.toStdString();
    // Eight frames: entering the mode, the six queries for port 1, and leaving the mode.
    EXPECT_EQ(f_Sim->WaitForReceivedFrames(8, 3000),
              (QStringList{"@RUN >PJC 0", "@PJC:1 ?COM", "@PJC:1 ?PON", "@PJC:1 ?POF",
                           "@PJC:1 ?PRQ", "@PJC:1 ?PNT:0", "@PJC:1 ?PNT:1", "@RUN >PJC 2"}));

    // Registered as a user setting with the lowest free id, the values as read.
    TCliResult list = Run({QStringLiteral("list")});
    // The new setting is listed after the file's two user sections.
    EXPECT_EQ(list.OutLines(), (QStringList{"3\t1\t" + kUserSettingName, "4\t1\t不正",
                                            "1\t1\t教室1", "RsPort_1=3", "RsPort_2=0"}));
    TCliResult show = Run({QStringLiteral("show"), QStringLiteral("教室1")});
    // read.mid(2) skips the read Name and Type, so the other ten values must be kept unchanged.
    QStringList registered = QStringList{"ID=1", "Name=教室1", "Type=1"} + read.mid(2);
    EXPECT_EQ(show.OutLines(), registered);
}

// A simulator started with no state holds no setting on port 2.
TEST_F(CliTest, ReadOfEmptyPortAndWriteOfTheAssignedSetting) {
    WriteIni();
    StartSim({});
    TCliResult r =
        Run({QStringLiteral("--port"), Port(), QStringLiteral("read"), QStringLiteral("2")});
    EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    EXPECT_EQ(r.OutLines(),
              (QStringList{"読み込みが完了しました。", "プロジェクター通信設定がありません。"}));

    // Nothing to register when the port holds no setting.
    r = Run({QStringLiteral("--port"), Port(), QStringLiteral("read"), QStringLiteral("2"),
             QStringLiteral("--save-as"), QStringLiteral("空")});
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_TRUE(r.Err.contains(QStringLiteral("「空」は登録していません"))) << r.Err.toStdString();
    EXPECT_FALSE(IniText().contains(QStringLiteral("Name=空")));

    // Writes the setting assigned to port 1, which is id 3 from kUserIni.
    r = Run({QStringLiteral("--port"), Port(), QStringLiteral("write"), QStringLiteral("1")});
    EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    // The advice names the command that checks the result, not a button of the window.
    EXPECT_EQ(r.OutLines(), (QStringList{"書き込みが完了しました。",
                                         "結果は kvxrt-cli read 1 で確認してください。"}));
    // Fourteen frames in all: the two reads before this write account for the first six, so mid(6)
    // leaves the write's eight.
    const QStringList frames = f_Sim->WaitForReceivedFrames(14, 3000);
    EXPECT_EQ(frames.mid(6),
              (QStringList{"@RUN >PJC 0", "@PJC:1 >COM 031210712", "@PJC:1 >PON 04504F4E0D",
                           "@PJC:1 >POF 00", "@PJC:1 >PRQ 023F**", "@PJC:1 >PNT:0 0130",
                           "@PJC:1 >PNT:1 0131", "@RUN >PJC 1"}));
}

// The simulator refuses the settings mode. The result is exit 1, nothing on standard output, and
// three fixed lines on standard error.
TEST_F(CliTest, ControllerFailureExitsWithOneAndTheErrorText) {
    WriteIni();
    StartSim({QStringLiteral("--wrong-mode")});
    const TCliResult r =
        Run({QStringLiteral("--port"), Port(), QStringLiteral("write"), QStringLiteral("2")});
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_TRUE(r.Out.isEmpty());
    EXPECT_EQ(r.Err, QStringLiteral("書き込みに失敗しました。\n"
                                    "プロジェクター通信設定モードを実行できません。\n"
                                    "対象機器の設定は書き込み前のままです。\n"));
}

// With a controller that never answers, the message is the one for the KVX-RT90B model, which is
// set in both the file and the simulator.
TEST_F(CliTest, SilentControllerGivesTheDipSwitchTextOfTheModel) {
    WriteIni(QStringLiteral("KVX-RT90B"));
    StartSim({QStringLiteral("--silent")}, QStringLiteral("KVX-RT90B"));
    const TCliResult r =
        Run({QStringLiteral("--port"), Port(), QStringLiteral("read"), QStringLiteral("1")});
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_EQ(r.Err, QStringLiteral("読み込みに失敗しました。\n"
                                    "接続の確認と本体DIPスイッチ1-5がONになっているかを確認して"
                                    "ください。\n"));
    // Only the enter and leave frames reach the controller; no query follows an unanswered enter.
    EXPECT_EQ(f_Sim->ReceivedFrames(), (QStringList{"@RUN >PJC 0", "@RUN >PJC 2"}));
}

// send prints the controller's answer frame on standard output. --verbose adds the log lines on
// standard error.
TEST_F(CliTest, VerboseCopiesTheLogToStderr) {
    WriteIni();
    StartSim({});
    const TCliResult r =
        Run({QStringLiteral("--verbose"), QStringLiteral("--port"), Port(), QStringLiteral("send"),
             QStringLiteral("@RUN ?PWR"), QStringLiteral("--wait-ms"), QStringLiteral("300")});
    EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    const QStringList answers = f_Sim->SentFrames();
    ASSERT_EQ(answers.size(), 1);
    EXPECT_TRUE(answers.at(0).startsWith(QStringLiteral("@RUN =PWR ")));
    EXPECT_EQ(r.OutLines(), answers);
    // SkipEmptyParts drops the empty piece after the final newline, leaving exactly the send line
    // and the receive line.
    const QStringList err = r.Err.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(err.size(), 2);
    EXPECT_TRUE(err.at(0).endsWith(QStringLiteral("] 送-> @RUN ?PWR")));
    EXPECT_TRUE(err.at(1).endsWith(QStringLiteral("] ->受 ") + answers.at(0)));
    EXPECT_TRUE(err.at(0).startsWith(u'['));
}

// The ports are a pseudo-terminal that never answers, a missing path, the simulator and a plain
// file. Only the simulator is reported, so the exit code is 0 even though two ports could not be
// opened.
TEST_F(CliTest, DetectFindsTheControllerAmongPortsThatAreNotControllers) {
    StartSim({});
    TPseudoTerminal silent;
    ASSERT_TRUE(silent.IsValid());
    const QString missing = f_Dir.filePath(QStringLiteral("ttyNothing"));
    const QString plainFile = f_Dir.filePath(QStringLiteral("plain.txt"));
    QFile(plainFile).open(QIODevice::WriteOnly);
    TCliResult r = Run({QStringLiteral("detect"), silent.SlavePath(), missing, Port(), plainFile});
    EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    EXPECT_EQ(r.OutLines(), QStringList{Port() + QStringLiteral("\tRUN")});
    EXPECT_TRUE(r.Err.contains(QStringLiteral("ポート %1 を開けません。").arg(missing)))
        << r.Err.toStdString();
    EXPECT_TRUE(r.Err.contains(QStringLiteral("ポート %1 を開けません。").arg(plainFile)));
    // Nothing but the run-mode query goes out, and no settings file is made.
    EXPECT_EQ(f_Sim->ReceivedFrames(), QStringList{"@RUN ?MOD"});
    // The silent port receives exactly one query and nothing else.
    EXPECT_EQ(silent.ReadFor(100), QByteArray("\x1b@RUN ?MOD\r"));
    // detect needs no settings file and makes none.
    EXPECT_FALSE(QFile::exists(IniPath()));

    // None answering, and a port another program holds.
    TPseudoTerminal held;
    ASSERT_TRUE(held.IsValid());
    ASSERT_TRUE(held.HoldAsAnotherProgram());
    r = Run({QStringLiteral("detect"), silent.SlavePath(), held.SlavePath()});
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_TRUE(r.Out.isEmpty());
    EXPECT_TRUE(r.Err.endsWith(QStringLiteral("本体が応答したポートはありません。\n")))
        << r.Err.toStdString();
    EXPECT_TRUE(r.Err.contains(QStringLiteral("ポート %1 を開けません。").arg(held.SlavePath())))
        << r.Err.toStdString();
    // The platform's advice for a refused port.
#ifdef Q_OS_WIN
    EXPECT_TRUE(r.Err.contains(QStringLiteral("他のプログラムがこの COM ポートを使用中です")))
#else
    EXPECT_TRUE(r.Err.contains(QStringLiteral("dialout")))
#endif
        << r.Err.toStdString();
    // Nothing is written to a port that could not be opened.
    EXPECT_TRUE(held.ReadFor(100).isEmpty());
}

// A far end answers the run-mode query only after detect gave up on it: the next detect must not
// take that late answer, whole or damaged on the way, for an answer to its own query.
TEST_F(CliTest, DetectTakesNoAnswerThatWaitedOnThePortBeforeItAsked) {
    TPseudoTerminal late;
    TPseudoTerminal damaged;
    ASSERT_TRUE(late.IsValid());
    ASSERT_TRUE(damaged.IsValid());
    // The first detect sends its query to both ports and gives up, since neither answers in time.
    TCliResult r = Run({QStringLiteral("detect"), late.SlavePath(), damaged.SlavePath()});
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_EQ(late.ReadFor(100), QByteArray("\x1b@RUN ?MOD\r"));
    EXPECT_EQ(damaged.ReadFor(100), QByteArray("\x1b@RUN ?MOD\r"));
    // Both answers are written only after that detect ended. WaitUntilQueued makes sure the bytes
    // already wait on each port before the next detect starts, so the test does not depend on
    // timing.
    const QByteArray lateAnswer("\x1b@RUN =MOD RUN\r");
    const QByteArray damagedAnswer("\x1b@RUN =MOD 0UN\r");
    ASSERT_TRUE(late.Write(lateAnswer));
    ASSERT_TRUE(damaged.Write(damagedAnswer));
    ASSERT_TRUE(late.WaitUntilQueued(lateAnswer.size(), 2000));
    ASSERT_TRUE(damaged.WaitUntilQueued(damagedAnswer.size(), 2000));

    // The waiting bytes come before the new query was sent, so neither port may be reported.
    r = Run({QStringLiteral("detect"), late.SlavePath(), damaged.SlavePath()});
    EXPECT_EQ(r.ExitCode, 1) << r.Out.toStdString();
    EXPECT_TRUE(r.Out.isEmpty()) << r.Out.toStdString();
    EXPECT_TRUE(r.Err.endsWith(QStringLiteral("本体が応答したポートはありません。\n")))
        << r.Err.toStdString();
}

TEST_F(CliTest, WriteWithVerifyReadsBackAndListsWhatDiffers) {
    WriteIni();
    // SimArgs change how the simulator answers; ExitCode and Out are what the write with --verify
    // must give.
    struct TCase {
        QStringList SimArgs;
        int ExitCode;
        QStringList Out;
    };
    // The differences by the captions the user sees, each value on a line of its own with the
    // differing bytes marked; the log file records the outcome.
    const TCase cases[] = {
        {{}, 0, {"書き込みが完了しました。", "照合: 一致"}},
        {{QStringLiteral("--corrupt"), QStringLiteral("PNT:1")},
         1,
         {"書き込みが完了しました。", "状態通知（通常動作中）", "　書き込み：[31]",
          "　読み込み：[30]", "照合: 不一致"}},
        {{QStringLiteral("--corrupt"), QStringLiteral("PON")},
         1,
         {"書き込みが完了しました。", "状態制御（電源ON）", "　書き込み：50,4F,4E,[0D]",
          "　読み込み：50,4F,4E,[0C]", "照合: 不一致"}},
    };
    // The log is removed before each run, so its record holds that run's lines only.
    const QString log = f_Dir.filePath(QStringLiteral("room.log"));
    for (const TCase& c : cases) {
        // A fresh simulator per case, so one case's corruption does not carry into the next.
        StartSim(c.SimArgs);
        QFile::remove(log);
        const TCliResult r =
            Run({QStringLiteral("--log"), log, QStringLiteral("--port"), Port(),
                 QStringLiteral("write"), QStringLiteral("1"), QStringLiteral("--verify")});
        EXPECT_EQ(r.ExitCode, c.ExitCode) << r.Err.toStdString();
        EXPECT_EQ(r.OutLines(), c.Out);
        const QString record = FileText(log);
        EXPECT_TRUE(record.contains(
            (c.ExitCode == 0 ? QStringLiteral("] 照合: 一致") : QStringLiteral("] 照合: 不一致")) +
            QStringLiteral("（RS-232C-1）\n")))
            << record.toStdString();
        if (c.ExitCode != 0) {
            // Out.at(1) is the caption of the first difference, which the log must repeat with its
            // written value.
            const QString caption = c.Out.at(1);
            EXPECT_TRUE(record.contains(QStringLiteral("] 照合: %1: 書き込み=").arg(caption)))
                << record.toStdString();
        }
        // The write's eight frames, then the read's eight.
        const QStringList frames = f_Sim->WaitForReceivedFrames(16, 3000);
        EXPECT_EQ(frames.mid(8, 2), (QStringList{"@RUN >PJC 0", "@PJC:1 ?COM"}));
    }

    // A failed write is not followed by a read; the record says how it ended.
    StartSim({QStringLiteral("--drop"), QStringLiteral(">PNT")});
    QFile::remove(log);
    const TCliResult r =
        Run({QStringLiteral("--log"), log, QStringLiteral("--port"), Port(),
             QStringLiteral("write"), QStringLiteral("1"), QStringLiteral("--verify")});
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_TRUE(r.Out.isEmpty());
    EXPECT_EQ(r.Err, QStringLiteral("書き込みに失敗しました。\n"
                                    "設定値の送信に失敗しました。（2-4）\n"
                                    "対象機器の設定は書き込み前のままです。\n"));
    EXPECT_TRUE(FileText(log).contains(
        QStringLiteral(
            "] 結果: 書き込み「%1」（RS-232C-1） 書き込みに失敗しました。 "
            "設定値の送信に失敗しました。（2-4） 対象機器の設定は書き込み前のままです。\n")
            .arg(QStringLiteral("会議室 プロジェクター"))))
        << FileText(log).toStdString();
    // Gives the simulator time to receive any late frame, so the absent ?COM proves no read-back
    // followed.
    RunEventsFor(200);
    EXPECT_FALSE(f_Sim->ReceivedFrames().contains(QStringLiteral("@PJC:1 ?COM")));
}

// A controller that answers late, the leave command too: no late answer of a run passes for an
// answer of the next run, nor of the read-back in the same run.
TEST_F(CliTest, WritesInARowAgainstALateControllerAllSucceed) {
    WriteIni();
    // Each answer comes 300 ms late, the leave command's answer included.
    StartSim({QStringLiteral("--delay-ms"), QStringLiteral("300")});
    for (int run = 1; run <= 6; ++run) {
        QStringList args{QStringLiteral("--port"), Port(), QStringLiteral("write"),
                         QStringLiteral("1")};
        // Only the last run verifies, so a stale answer from run five would meet the read-back.
        if (run == 6) {
            args.append(QStringLiteral("--verify"));
        }
        const TCliResult r = Run(args);
        EXPECT_EQ(r.ExitCode, 0) << "run " << run << ": " << r.Err.toStdString();
    }
}

// The system's reason is worded in Japanese, as the window words it: on Linux by the program
// (Qt's Japanese texts), on Windows by the system in its own language, with the platform's example
// of a port name. On Windows the case runs on a Japanese Windows (KVX_WINE_JAPANESE_CASES in
// tests/CMakeLists.txt); the reason is Wine's wording, where Windows itself says
// "指定されたファイルが見つかりません。".
TEST_F(CliTest, SystemReasonsAreInJapanese) {
#ifdef Q_OS_WIN
    // On Windows the expected wording exists only on a Japanese user interface; elsewhere the case
    // stops here with that message.
    ASSERT_EQ(GetUserDefaultUILanguage(), MAKELANGID(LANG_JAPANESE, SUBLANG_JAPANESE_JAPAN))
        << "not run on a Japanese Windows";
#endif
    WriteIni();
    const QString missing = f_Dir.filePath(QStringLiteral("ttyNothing"));
    const TCliResult r =
        Run({QStringLiteral("--port"), missing, QStringLiteral("read"), QStringLiteral("1")});
    // An unopenable port is a usage error, exit 2, like the cases in
    // BadUsageAndInputExitWithTwoAndSayWhy.
    EXPECT_EQ(r.ExitCode, 2);
#ifdef Q_OS_WIN
    const QString reason = QStringLiteral("ファイルが見つかりません。");
    const QString example = QStringLiteral("COM3");
#else
    const QString reason = QStringLiteral("そのようなファイルやディレクトリはありません");
    const QString example = QStringLiteral("ttyUSB0, /dev/ttyUSB0");
#endif
    // The message is the path, the system's reason in parentheses, then a second line with the
    // platform's example port name.
    EXPECT_TRUE(r.Err.contains(QStringLiteral("ポート %1 を開けません。（%2）\n"
                                              "ポート名を確認してください (例: %3)。")
                                   .arg(missing, reason, example)))
        << r.Err.toStdString();
}

TEST_F(CliTest, LogOptionAppendsEveryLineAndRefusesAFileItCannotWrite) {
    WriteIni();
    StartSim({});
    const QString log = f_Dir.filePath(QStringLiteral("room-101.log"));
    // Every call sends the same query and waits 300 ms for the answer; only the log path differs.
    const auto send = [&](const QString& a_Log) {
        return Run({QStringLiteral("--log"), a_Log, QStringLiteral("--port"), Port(),
                    QStringLiteral("send"), QStringLiteral("@RUN ?PWR"),
                    QStringLiteral("--wait-ms"), QStringLiteral("300")});
    };
    for (int run = 0; run < 2; ++run) {
        const TCliResult r = send(log);
        EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
        EXPECT_TRUE(r.Err.isEmpty()) << "--log alone prints no log";
    }
    // Two runs of two lines each give four lines. Send and receive alternate, which shows the
    // second run appended instead of replacing.
    const QStringList lines = FileText(log).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4) << FileText(log).toStdString();
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(lines[i].startsWith(u'['));
        EXPECT_TRUE(lines[i].contains(i % 2 == 0 ? QStringLiteral("] 送-> @RUN ?PWR")
                                                 : QStringLiteral("] ->受 @RUN =PWR ")))
            << lines[i].toStdString();
    }

    // A folder, or a file in a missing folder: said at once, nothing sent.
    for (const QString& bad : {f_Dir.path(), f_Dir.filePath(QStringLiteral("no/such.log"))}) {
        const TCliResult r = send(bad);
        EXPECT_EQ(r.ExitCode, 2);
        EXPECT_TRUE(r.Err.startsWith(
            QStringLiteral("ログファイル %1 を開けません。").arg(QDir::toNativeSeparators(bad))))
            << r.Err.toStdString();
    }
    // Only the two sends of the first loop reached the controller; the refused runs sent nothing.
    EXPECT_EQ(f_Sim->ReceivedFrames().size(), 2);
}

TEST_F(CliTest, StatePrintsTheRowsOfTheModel) {
    struct TCase {
        QString Model;
        QStringList Queries;
        QStringList Captions;
    };
    // The KVX-RT90B queries in order; the KVX-RT80A list adds ?HOP:2 right after ?HOP:1, at index
    // 5.
    const QStringList queries{"@RUN ?MOD", "@RUN ?PWR", "@RUN ?GPO:0", "@RUN ?PJP:0", "@RUN ?HOP:1",
                              "@RUN ?AOP", "@RUN ?VLI", "@RUN ?VLM",   "@CSL ?VLT"};
    QStringList queries80 = queries;
    queries80.insert(5, QStringLiteral("@RUN ?HOP:2"));
    const QStringList captions{"動作状態",
                               "システム電源状態",
                               "接点端子の状態",
                               "プロジェクター（1）の電源状態",
                               "HDMI出力（1）の入力ソース",
                               "音声出力ソースの選択状態",
                               "入力ソース音量",
                               "マイク音量",
                               "電池残量"};
    // Two rows are added for KVX-RT80A: at 4, after projector (1), and at 6, after HDMI (1), which
    // the first insert moved to 5.
    QStringList captions80 = captions;
    captions80.insert(4, QStringLiteral("プロジェクター（2）の電源状態"));
    captions80.insert(6, QStringLiteral("HDMI出力（2）の入力ソース"));
    const TCase cases[] = {{"KVX-RT90B", queries, captions}, {"KVX-RT80A", queries80, captions80}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Model.toStdString());
        WriteIni(c.Model);
        StartSim({}, c.Model);
        const TCliResult r = Run({QStringLiteral("--port"), Port(), QStringLiteral("state"),
                                  QStringLiteral("--wait-ms"), QStringLiteral("300")});
        EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
        // The controller must receive exactly the model's queries, in order.
        EXPECT_EQ(f_Sim->ReceivedFrames(), c.Queries);
        const QStringList lines = r.OutLines();
        // Rows are checked by count and caption prefix. Only the first and last values are checked
        // below.
        ASSERT_EQ(lines.size(), c.Captions.size());
        for (qsizetype i = 0; i < lines.size(); ++i) {
            EXPECT_TRUE(lines.at(i).startsWith(c.Captions.at(i) + QStringLiteral(": ")))
                << lines.at(i).toStdString();
        }
        // The values are the controller's answers.
        EXPECT_EQ(lines.first(), QStringLiteral("動作状態: 通常動作中"));
        QString battery;
        for (const QString& answer : f_Sim->SentFrames()) {
            if (answer.startsWith(QStringLiteral("@CSL =VLT "))) {
                // The text after the 10-character "@CSL =VLT " goes through toInt and back, which
                // drops leading zeros; for example "0085" gives "85". The last such answer wins.
                battery = QString::number(answer.mid(10).toInt());
            }
        }
        EXPECT_EQ(lines.last(), QStringLiteral("電池残量: ") + battery);
    }
}

// A pseudo-terminal plays the projector, so the test sees the exact bytes and answers them itself.
TEST_F(CliTest, PjTestSendsTheCommandAndPrintsTheReply) {
    WriteIni();
    TPseudoTerminal pty;
    ASSERT_TRUE(pty.IsValid());
    QProcess process;
    StartCli(process,
             {QStringLiteral("--ini"), IniPath(), QStringLiteral("--port"), pty.SlavePath(),
              QStringLiteral("pjtest"), kUserSettingName, QStringLiteral("PowerOn"),
              QStringLiteral("--wait-ms"), QStringLiteral("1000")});
    // The setting's PowerOn is the four bytes 50,4F,4E,0D, so the read stops after four bytes.
    EXPECT_EQ(pty.ReadUntil([](const QByteArray& a) { return a.size() >= 4; }, 5000),
              QByteArray("PON\r"));
    // The reply is written while kvxrt-cli still waits for its 1000 ms.
    ASSERT_TRUE(pty.Write(QByteArray("\x06\xAB")));
    const TCliResult r = FinishCli(process);
    EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    // Each direction is printed as lowercase hex, with a space after every byte, the last one too.
    EXPECT_EQ(r.OutLines(), (QStringList{"送-> 50 4f 4e 0d ", "->受 06 ab "}));
}

} // namespace
