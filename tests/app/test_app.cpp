// The program as a whole: its start with the owner of the long-lived objects, the hand-off of a
// second start, and the screenshot run.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "app/AppObjects.h"
#include "app/SingleInstance.h"
#include "app/StartRefusal.h"
#include "kvx_version.h"
#include "link/dm_IF_ForHardware.h"
#include "tests/support/PseudoTerminal.h"
#include "tests/ui/main/MainTestSupport.h"
#include "ui/cmdtest/form_CmdTest_ForHardware.h"
#include "ui/log/LogView.h"
#include "ui/main/form_Main.h"
#include "ui/pjsettings/form_PjSettings.h"

namespace {

QString ProgramName() {
#ifdef Q_OS_WIN
    return QStringLiteral("kvxrt-setup.exe");
#else
    return QStringLiteral("kvxrt-setup");
#endif
}

QString ProgramPath() {
    EnsureKvxApplication();
    QString dir = QString::fromLocal8Bit(qgetenv("KVX_BIN_DIR"));
    if (dir.isEmpty()) {
        // The test programs are built into the same bin/ folder.
        dir = QCoreApplication::applicationDirPath();
    }
    return QDir(dir).filePath(ProgramName());
}

// A copy of the program in its own folder: its own instance and its own settings file.
QString CopyProgram(const QTemporaryDir& a_Dir, const QString& a_Sub) {
    const QString folder = a_Dir.filePath(a_Sub);
    EXPECT_TRUE(QDir().mkpath(folder));
    const QString copy = QDir(folder).filePath(ProgramName());
    EXPECT_TRUE(QFile::copy(ProgramPath(), copy));
    QFile::setPermissions(copy, QFile::permissions(copy) | QFile::ExeOwner);
    return copy;
}

class Program {
public:
    // a_KeepErrors: the error output is kept for ReadErrors() instead of passed on.
    explicit Program(const QString& a_Path, const QStringList& a_Args = {},
                     bool a_KeepErrors = false) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        f_Process.setProcessEnvironment(env);
        f_Process.setProcessChannelMode(a_KeepErrors ? QProcess::SeparateChannels
                                                     : QProcess::ForwardedErrorChannel);
        f_Process.start(a_Path, a_Args);
    }
    ~Program() {
        if (f_Process.state() != QProcess::NotRunning) {
            f_Process.kill();
            f_Process.waitForFinished(3000);
        }
    }
    QProcess& Process() { return f_Process; }

private:
    QProcess f_Process;
};

// Waits until the instance started from a_Program answers later starts: it listens before it
// makes its windows and answers once its event loop runs, which a busy machine delays. The probe
// is refused, as every start is by an instance on the offscreen platform.
bool WaitUntilAnswering(const QString& a_Program) {
    TSingleInstance probe(TSingleInstance::ServerNameForExecutable(a_Program));
    return QTest::qWaitFor(
        [&] {
            const TSingleInstance::THandOffResult answer =
                probe.HandOffToRunningInstance({QStringLiteral("kvx-test-probe"), QString()}, 1000);
            return answer.Outcome == TSingleInstance::THandOff::Refused &&
                   answer.Reason.contains(QStringLiteral("offscreen"));
        },
        30000);
}

TEST(AppTest, OwnerBuildsTheWindowsAndTheLinkAndRoutesTheLog) {
    EnsureKvxApplication();
    QTemporaryDir dir;
    TStartOptions options;
    options.IniFile = dir.filePath(QStringLiteral("a.ini"));
    options.IsDebugMode = true;
    options.ComPortEnumerator = [] { return QList<TComPortEntry>(); };
    TAppObjects objects(options);
    TFormMain& form = objects.FormMain();
    EXPECT_TRUE(form.IsDebugMode());
    EXPECT_TRUE(objects.FormCmdTest_ForHardware().IsDebugMode());
    EXPECT_TRUE(QFileInfo::exists(options.IniFile));
    form.show();
    // The model reaches the link when the window shows.
    EXPECT_EQ(objects.Core().Link().EnvSettings().Model(), kModel_RT80A);

    TLogView* mainLog = form.LogRouter().CurrentTarget();
    TLogView* cmdTestLog = objects.FormCmdTest_ForHardware().LogMemo();
    ASSERT_NE(mainLog, nullptr);
    ASSERT_NE(mainLog, cmdTestLog);
    form.DoProcess_WriteDebugMemo(QStringLiteral("before"));
    // The menu shows the command test window modally; while it shows, lines go to its log.
    bool shown = false;
    QTimer::singleShot(100, [&] {
        shown = objects.FormCmdTest_ForHardware().isVisible();
        form.DoProcess_WriteDebugMemo(QStringLiteral("inside"));
        objects.FormCmdTest_ForHardware().close();
    });
    form.findChild<QAction*>(QStringLiteral("menuTools_CmdTest_ForHardware"))->trigger();
    EXPECT_TRUE(shown);
    form.DoProcess_WriteDebugMemo(QStringLiteral("after"));
    mainLog->Flush();
    cmdTestLog->Flush();
    EXPECT_TRUE(cmdTestLog->toPlainText().endsWith(QStringLiteral("] inside")));
    EXPECT_FALSE(cmdTestLog->toPlainText().contains(QStringLiteral("before")));
    EXPECT_FALSE(mainLog->toPlainText().contains(QStringLiteral("inside")));
    EXPECT_TRUE(mainLog->toPlainText().endsWith(QStringLiteral("] after")));
}

TEST(AppTest, TheCommandTestLogsContextMenuSavesTheCompleteLogOfTheRun) {
    EnsureKvxApplication();
    QTemporaryDir dir;
    TStartOptions options;
    options.IniFile = dir.filePath(QStringLiteral("a.ini"));
    options.LogFolder = dir.filePath(QStringLiteral("logs"));
    options.ComPortEnumerator = [] { return QList<TComPortEntry>(); };
    TAppObjects objects(options);
    TFormMain& form = objects.FormMain();
    form.show();
    form.DoProcess_WriteDebugMemo(QStringLiteral("in the main log"));
    TFormCmdTest_ForHardware& cmdTest = objects.FormCmdTest_ForHardware();
    const QString path = dir.filePath(QStringLiteral("saved.txt"));
    QString suggested;
    QString saveCaption;
    // The menu, then the file dialog, as the user meets them.
    bool chosen = false;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            dialog != nullptr && dialog->parentWidget() == &cmdTest) {
            suggested = dialog->selectedFiles().value(0);
            // The user types the whole path into the name field.
            dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(path);
            static_cast<QDialog*>(dialog)->accept();
        } else if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            QAction* save = menu->findChild<QAction*>(QStringLiteral("actionSaveLog"));
            if (chosen || save == nullptr) {
                menu->close();
            } else {
                chosen = true;
                saveCaption = save->text();
                QTimer::singleShot(0, save, [save] { save->trigger(); });
            }
        }
    });
    answer.start(20);
    QTimer::singleShot(50, [&] {
        form.DoProcess_WriteDebugMemo(QStringLiteral("in the command test log"));
        TLogView* view = cmdTest.LogMemo();
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10),
                                view->viewport()->mapToGlobal(QPoint(10, 10)));
        QCoreApplication::sendEvent(view->viewport(), &event);
        cmdTest.close();
    });
    form.findChild<QAction*>(QStringLiteral("menuTools_CmdTest_ForHardware"))->trigger();
    answer.stop();
    // The log menu words the command as the ツール menu does.
    EXPECT_EQ(saveCaption, form.findChild<QAction*>(QStringLiteral("menuTools_SaveLog"))->text());
    EXPECT_TRUE(QFileInfo(suggested).fileName().startsWith(QStringLiteral("kvxrt-log-")))
        << suggested.toStdString();
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // A saved log on Windows ends its lines with CR LF.
    const QStringList lines =
        QString::fromUtf8(saved.readAll().replace("\r\n", "\n")).split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("] in the main log")));
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("] in the command test log")));
}

TEST(AppTest, SettingsMenuOpensTheDialogWithTheLinkClosedAndReopensIt) {
    EnsureKvxApplication();
    QTemporaryDir dir;
    TPseudoTerminal pty;
    ASSERT_TRUE(pty.IsValid());
    TStartOptions options;
    options.IniFile = dir.filePath(QStringLiteral("a.ini"));
    options.PortName = pty.SlavePath();
    options.ComPortEnumerator = [] { return QList<TComPortEntry>(); };
    TAppObjects objects(options);
    TFormMain& form = objects.FormMain();
    form.show();
    form.btnComPort_OpenClick();
    ASSERT_TRUE(objects.Core().Link().IsOpen());

    bool shown = false;
    bool linkClosed = false;
    QTimer::singleShot(100, [&] {
        shown = objects.FormPjSettings().isVisible();
        linkClosed = !objects.Core().Link().IsOpen();
        form.DoProcess_WriteDebugMemo(QStringLiteral("inside"));
        objects.FormPjSettings().reject();
    });
    form.findChild<QAction*>(QStringLiteral("menuTools_PjSettings"))->trigger();
    EXPECT_TRUE(shown);
    EXPECT_TRUE(linkClosed);
    objects.FormPjSettings().memoLog->Flush();
    EXPECT_TRUE(
        objects.FormPjSettings().memoLog->toPlainText().endsWith(QStringLiteral("] inside")));
    // The user had the link open: it is open again.
    EXPECT_TRUE(objects.Core().Link().IsOpen());
    EXPECT_TRUE(objects.Core().IsComPortOpenBtnOn());
}

// The first instance runs offscreen: it has no window to bring to the front, so a second start
// says so and fails instead of vanishing without a word, and touches no settings file.
TEST(AppTest, SecondStartThatCannotBeServedSaysSoAndTouchesNoSettingsFile) {
    QTemporaryDir dir;
    const QString program = CopyProgram(dir, QStringLiteral("a"));
    const QString firstIni = dir.filePath(QStringLiteral("first.ini"));
    Program first(program, {QStringLiteral("--ini"), firstIni});
    ASSERT_TRUE(first.Process().waitForStarted());
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(firstIni); }, 10000));
    ASSERT_TRUE(WaitUntilAnswering(program));

    for (const QString& ini : {firstIni, dir.filePath(QStringLiteral("second.ini"))}) {
        const QFileInfo before(ini);
        Program second(program, {QStringLiteral("--ini"), ini, QStringLiteral("/debug")}, true);
        ASSERT_TRUE(second.Process().waitForFinished(10000));
        EXPECT_EQ(second.Process().exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second.Process().exitCode(), 1);
        const QString errors = QString::fromUtf8(second.Process().readAllStandardError());
        EXPECT_TRUE(errors.contains(QStringLiteral("前面に出せません"))) << errors.toStdString();
        EXPECT_TRUE(errors.contains(QStringLiteral("offscreen"))) << errors.toStdString();
        EXPECT_EQ(QFileInfo(ini).exists(), before.exists());
        EXPECT_EQ(QFileInfo(ini).lastModified(), before.lastModified());
    }
    EXPECT_EQ(first.Process().state(), QProcess::Running);

    // A copy in another folder is an instance of its own.
    const QString other = CopyProgram(dir, QStringLiteral("b"));
    const QString otherIni = dir.filePath(QStringLiteral("other.ini"));
    Program third(other, {QStringLiteral("--ini"), otherIni});
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(otherIni); }, 10000));
    EXPECT_EQ(third.Process().state(), QProcess::Running);
}

// Started from a menu, a refused start has no terminal for its error output: it says the same in
// an error box, as the program's other error boxes look. (The program shows it where there is a
// screen; the tests run offscreen, where the start above says it on the error output only.)
TEST(AppTest, RefusedStartSaysSoInAnErrorBox) {
    EnsureKvxApplication();
    const QString reason = WhyRunningInstanceCannotServe({QStringLiteral("xcb::1"), QString()},
                                                         {QStringLiteral("xcb::0"), QString()});
    ASSERT_FALSE(reason.isEmpty());
    TMessageBoxAnswerer answerer;
    ShowStartRefusedBox(reason);
    ASSERT_EQ(answerer.Seen().size(), 1);
    const TSeenMessageBox& box = answerer.Seen()[0];
    EXPECT_EQ(box.Caption, QStringLiteral("エラー"));
    EXPECT_EQ(box.Icon, QMessageBox::Critical);
    EXPECT_EQ(box.Text.split(u'\n'),
              QStringList({QStringLiteral("このプログラムは既に動作していますが、"),
                           QStringLiteral("そのウィンドウを前面に出せません。"),
                           QStringLiteral("別の画面（xcb::1）で動作中です。")}));
    EXPECT_EQ(box.ButtonTexts, QStringList{QStringLiteral("OK")});
}

TEST(AppTest, HelpAndVersionPrintAndEndWithoutWindowInstanceOrFile) {
    QTemporaryDir dir;
    const QString program = CopyProgram(dir, QStringLiteral("a"));
    const QString ini = dir.filePath(QStringLiteral("a.ini"));
    // A running instance would take over a second start; these never get that far.
    Program first(program, {QStringLiteral("--ini"), ini});
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(ini); }, 10000));
    const QString otherIni = dir.filePath(QStringLiteral("other.ini"));
    // The text is UTF-8 wherever the output goes, and the help is Japanese throughout, the
    // descriptions of -h and -v included.
    const struct {
        const char* Option;
        QStringList Expected;
    } cases[] = {
        {"--help",
         {QStringLiteral("使い方: kvxrt-setup"), QStringLiteral("--ini FILE"),
          QStringLiteral("-h, --help"), QStringLiteral("この説明を表示して終了します。"),
          QStringLiteral("-v, --version"), QStringLiteral("バージョンを表示して終了します。")}},
        {"--version", {QStringLiteral("kvxrt-setup " KVX_FILE_VERSION)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Option);
        QProcess info;
        // No display at all: the answer needs none.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        info.setProcessEnvironment(env);
        info.start(program, {QStringLiteral("/DEBUG"), QLatin1String(c.Option),
                             QStringLiteral("--ini"), otherIni});
        ASSERT_TRUE(info.waitForFinished(10000));
        EXPECT_EQ(info.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(info.exitCode(), 0);
        const QByteArray bytes = info.readAllStandardOutput();
        QStringDecoder utf8(QStringDecoder::Utf8);
        const QString text = utf8(bytes);
        EXPECT_FALSE(utf8.hasError()) << bytes.toHex().toStdString();
        for (const QString& expected : c.Expected) {
            EXPECT_TRUE(text.contains(expected)) << expected.toStdString() << "\n"
                                                 << text.toStdString();
        }
        for (const char* english : {"Usage", "Options", "Arguments", "Displays"}) {
            EXPECT_FALSE(text.contains(QLatin1String(english))) << text.toStdString();
        }
        EXPECT_FALSE(QFileInfo::exists(otherIni));
    }
    EXPECT_EQ(first.Process().state(), QProcess::Running);
}

TEST(AppTest, StartAfterACrashRuns) {
    QTemporaryDir dir;
    const QString program = CopyProgram(dir, QStringLiteral("a"));
    const QString ini = dir.filePath(QStringLiteral("a.ini"));
    {
        Program crashed(program, {QStringLiteral("--ini"), ini});
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(ini); }, 10000));
        crashed.Process().kill();
        ASSERT_TRUE(crashed.Process().waitForFinished(5000));
    }
    const QString nextIni = dir.filePath(QStringLiteral("next.ini"));
    Program next(program, {QStringLiteral("--ini"), nextIni});
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(nextIni); }, 10000));
    EXPECT_EQ(next.Process().state(), QProcess::Running);
}

TEST(AppTest, ScreenshotRendersTheMainWindow) {
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("main.png"));
    Program shot(ProgramPath(), {QStringLiteral("--ini"), dir.filePath(QStringLiteral("a.ini")),
                                 QStringLiteral("--screenshot"), png});
    ASSERT_TRUE(shot.Process().waitForFinished(20000));
    EXPECT_EQ(shot.Process().exitCode(), 0);
    const QImage image(png);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.width(), 1264);
    EXPECT_GE(image.height(), 761);
}

} // namespace
