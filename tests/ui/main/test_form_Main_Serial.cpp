// The main window on a controller: the simulator (kvxrt-sim) or a pseudo-terminal the test
// plays itself. Open / Close with the lamps, read and write with their confirmations and
// message boxes, the busy state and the log.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <memory>

#include "link/ComPortParams.h"
#include "link/dm_IF_ForHardware.h"
#include "model/cls_EnvSettings.h"
#include "settings/EnvSettingsFile.h"
#include "settings/PresetSettings.h"
#include "settings/cls_RsPortSettings.h"
#include "tests/support/PortWaitCheck.h"
#include "tests/support/PseudoTerminal.h"
#include "tests/support/SimProcess.h"
#include "tests/support/TestEventLoop.h"
#include "tests/ui/main/MainTestSupport.h"
#include "ui/log/LogView.h"
#include "ui/main/ComLed.h"

namespace {

const auto Yes = QMessageBox::Yes;

class FormMainSerialTest : public testing::Test {
protected:
    void SetUp() override {
        EnsureKvxApplication();
        ASSERT_TRUE(f_Dir.isValid());
        f_Ini = f_Dir.filePath(QStringLiteral("kvxrt-setup.ini"));
        f_SimState = f_Dir.filePath(QStringLiteral("sim-state.ini"));
        ASSERT_TRUE(Init_DefaultIniFile(f_Ini));
    }

    void SetModel(const QString& a_Model) {
        TEnvSettings env;
        env.SetModel(a_Model);
        ASSERT_TRUE(SaveEnvSettings(env, f_Ini));
    }
    void Assign(qint32 a_Port1, qint32 a_Port2) {
        TRsPortSettingsList ports;
        ports.Items(0).SetPjSettingId(a_Port1);
        ports.Items(1).SetPjSettingId(a_Port2);
        ASSERT_TRUE(ports.Save(f_Ini));
    }
    void WriteSimState(const QString& a_Text) {
        QFile file(f_SimState);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(a_Text.toUtf8());
    }

    // Starts the simulator with a_Args and the window on its device, with the link open.
    void StartOnSim(const QStringList& a_Args = {}) {
        QStringList args = {QStringLiteral("--state"), f_SimState};
        args += a_Args;
        f_Sim = std::make_unique<TSimProcess>(args);
        ASSERT_TRUE(f_Sim->Start()) << f_Sim->ErrorString().toStdString();
        StartOn(f_Sim->DevicePath());
    }
    void StartOn(const QString& a_Device) {
        f_Window = std::make_unique<TMainWindowUnderTest>(TestOptions(f_Ini, a_Device));
        Form().show();
        Idle();
        Button("btnComPort_Open")->click();
        ASSERT_TRUE(Form().Core().IsComPortOpenBtnOn()) << LogText().toStdString();
        Idle();
    }
    // What the window's log shows.
    QString LogText() {
        auto* log = f_Window->Find<TLogView>(QStringLiteral("memoLog"));
        log->Flush();
        return log->Text();
    }

    TFormMain& Form() { return f_Window->Form(); }
    void Idle() { Form().ApplicationEvents1Idle(); }
    QPushButton* Button(const char* a_Name) {
        auto* button = f_Window->Find<QPushButton>(QString::fromLatin1(a_Name));
        EXPECT_NE(button, nullptr) << a_Name;
        return button;
    }
    QComboBox* Combo(const char* a_Name) {
        return f_Window->Find<QComboBox>(QString::fromLatin1(a_Name));
    }
    QStringList Values() {
        QStringList values;
        auto* lv = f_Window->Find<QTreeWidget>(QStringLiteral("lvPjSettings"));
        for (int g = 0; g < lv->topLevelItemCount(); ++g) {
            for (int r = 0; r < lv->topLevelItem(g)->childCount(); ++r) {
                values.append(lv->topLevelItem(g)->child(r)->text(1));
            }
        }
        return values;
    }
    // Clicks a button and waits until the message boxes it brings have been answered.
    void ClickAndAnswer(const char* a_Button, TMessageBoxAnswerer& a_Answerer, int a_Boxes) {
        Button(a_Button)->click();
        EXPECT_TRUE(QTest::qWaitFor([&] { return a_Answerer.Seen().size() >= a_Boxes; }, 15000));
        Idle();
    }

    QTemporaryDir f_Dir;
    QString f_Ini;
    QString f_SimState;
    std::unique_ptr<TSimProcess> f_Sim;
    std::unique_ptr<TMainWindowUnderTest> f_Window;
};

TEST_F(FormMainSerialTest, OpenAndCloseFollowTheLampsAndEnableTheTab) {
    StartOnSim();
    auto* conn = f_Window->Find<TComLed>(QStringLiteral("ComLed_Conn"));
    auto* cts = f_Window->Find<TComLed>(QStringLiteral("ComLed_Cts"));
    EXPECT_TRUE(conn->IsLit());
    // A pseudo-terminal cannot report CTS: the lamp stays dark.
    EXPECT_FALSE(cts->IsLit());
    EXPECT_FALSE(Button("btnComPort_Open")->isEnabled());
    EXPECT_TRUE(Button("btnComPort_Close")->isEnabled());
    EXPECT_TRUE(Button("btnRsPortSettings_Read")->isEnabled());
    EXPECT_TRUE(Button("btnRsPortSettings_Write")->isEnabled());
    EXPECT_TRUE(Combo("cmbRsPortSettings_Port")->isEnabled());
    EXPECT_EQ(Form().Core().ComSettings().FlowControl(), fcHardware);
    EXPECT_EQ(Form().Core().ComSettings().Baudrate(), br38400);

    Button("btnComPort_Close")->click();
    Idle();
    EXPECT_FALSE(conn->IsLit());
    EXPECT_FALSE(Form().Core().IsComPortOpenBtnOn());
    EXPECT_FALSE(f_Window->Link().IsOpen());
    EXPECT_TRUE(Button("btnComPort_Open")->isEnabled());
    EXPECT_FALSE(Button("btnComPort_Close")->isEnabled());
    EXPECT_FALSE(Button("btnRsPortSettings_Read")->isEnabled());
    EXPECT_FALSE(Button("btnRsPortSettings_Write")->isEnabled());
    EXPECT_FALSE(Combo("cmbRsPortSettings_Port")->isEnabled());
}

// The port the link was last opened on is the one chosen at the next start, when it is there;
// a port named on the command line comes first, and a port no longer there leaves the first.
TEST_F(FormMainSerialTest, TheNextStartChoosesThePortLastOpened) {
    TPseudoTerminal first;
    TPseudoTerminal second;
    ASSERT_TRUE(first.IsValid() && second.IsValid());
    const auto startWith = [&](const QStringList& a_Ports, const QString& a_PortOption) {
        TStartOptions options = TestOptions(f_Ini, a_PortOption);
        options.ComPortEnumerator = [a_Ports] {
            QList<TComPortEntry> entries;
            for (const QString& port : a_Ports) {
                entries.append(TComPortEntry{port, QString()});
            }
            return entries;
        };
        f_Window = std::make_unique<TMainWindowUnderTest>(options);
        Form().show();
        Idle();
    };
    const QStringList both = {first.SlavePath(), second.SlavePath()};
    startWith(both, QString());
    ASSERT_EQ(Combo("cmbComPortList")->currentText(), first.SlavePath());
    ChooseComboIndex(Combo("cmbComPortList"), 1);
    Button("btnComPort_Open")->click();
    ASSERT_TRUE(Form().Core().IsComPortOpenBtnOn()) << LogText().toStdString();
    Button("btnComPort_Close")->click();
    f_Window.reset();

    startWith(both, QString());
    EXPECT_EQ(Combo("cmbComPortList")->currentText(), second.SlavePath());
    f_Window.reset();
    startWith(both, first.SlavePath());
    EXPECT_EQ(Combo("cmbComPortList")->currentText(), first.SlavePath());
    f_Window.reset();
    startWith({first.SlavePath()}, QString());
    EXPECT_EQ(Combo("cmbComPortList")->currentText(), first.SlavePath());
}

TEST_F(FormMainSerialTest, LostDeviceTurnsTheLampsAndButtonsBackToClosed) {
    TPseudoTerminal pty;
    ASSERT_TRUE(pty.IsValid());
    StartOn(pty.SlavePath());
    ASSERT_TRUE(Button("btnRsPortSettings_Read")->isEnabled());
    pty.CloseMaster();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f_Window->Link().IsOpen(); }, 2000));
    Idle();
    EXPECT_FALSE(f_Window->Find<TComLed>(QStringLiteral("ComLed_Conn"))->IsLit());
    EXPECT_TRUE(Button("btnComPort_Open")->isEnabled());
    EXPECT_FALSE(Button("btnComPort_Close")->isEnabled());
    EXPECT_FALSE(Button("btnRsPortSettings_Read")->isEnabled());
    EXPECT_FALSE(Button("btnRsPortSettings_Write")->isEnabled());
}

TEST_F(FormMainSerialTest, ReadOfPortTwoShowsTheReadSetting) {
    WriteSimState(QStringLiteral("[RS-232C-2]\n"
                                 "COM=071210305\n"
                                 "PON=50,57,52,20,4F,4E,0D\n"
                                 "POF=50,57,52,20,4F,46,46,0D\n"
                                 "PRQ=50,57,52,3F,0D\n"
                                 "PNT0=50,57,52,3D,30,30,0D\n"
                                 "PNT1=50,57,52,3D,**,**,0D\n"));
    StartOnSim();
    ChooseComboIndex(Combo("cmbRsPortSettings_Port"), 1);

    // While the sequence runs the window takes no other action and shows it is busy.
    bool sawBusy = false;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (!Form().IsBusy()) {
            return;
        }
        sawBusy = true;
        EXPECT_FALSE(Button("btnComPort_Close")->isEnabled());
        EXPECT_FALSE(Button("btnRsPortSettings_Read")->isEnabled());
        EXPECT_FALSE(Button("btnRsPortSettings_Write")->isEnabled());
        EXPECT_FALSE(Combo("cmbPjSettingsList")->isEnabled());
        EXPECT_FALSE(f_Window->Find<QAction>(QStringLiteral("menuTools_PjSettings"))->isEnabled());
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    });
    probe.start(5);

    TMessageBoxAnswerer answerer({Yes});
    ClickAndAnswer("btnRsPortSettings_Read", answerer, 2);
    probe.stop();
    EXPECT_TRUE(sawBusy);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    ASSERT_EQ(answerer.Seen().size(), 2);
    EXPECT_EQ(answerer.Seen()[0].Caption, QStringLiteral("確認"));
    EXPECT_EQ(answerer.Seen()[0].Text, QStringLiteral("対象機器から設定を読み込みますか？"));
    EXPECT_EQ(answerer.Seen()[0].Icon, QMessageBox::Question);
    EXPECT_EQ(answerer.Seen()[1].Caption, QStringLiteral("情報"));
    EXPECT_EQ(answerer.Seen()[1].Text, QStringLiteral("読み込みが完了しました。"));
    EXPECT_EQ(answerer.Seen()[1].Icon, QMessageBox::Information);

    const QString name = QStringLiteral("<ポート2から読み込んだ設定>");
    const QStringList items = ComboItems(Combo("cmbPjSettingsList"));
    EXPECT_EQ(items.size(), 7);
    EXPECT_EQ(items.last(), name);
    EXPECT_EQ(Combo("cmbPjSettingsList")->currentIndex(), 6);
    EXPECT_EQ(Values(),
              QStringList({QStringLiteral("19200 bps"), QStringLiteral("あり（偶数）"),
                           QStringLiteral("あり（RTS/CTS）"), QStringLiteral("3 秒"),
                           QStringLiteral("5 秒"), QStringLiteral("50,57,52,20,4F,4E,0D"),
                           QStringLiteral("50,57,52,20,4F,46,46,0D"),
                           QStringLiteral("50,57,52,3F,0D"), QStringLiteral("50,57,52,3D,30,30,0D"),
                           QStringLiteral("50,57,52,3D,**,**,0D")}));
    EXPECT_EQ(Form().Core().PjSettingsList_Read().Items(1)->PjSettingId(), 7);
    EXPECT_EQ(Form().Core().PjSettings_ReadTemp().RsPortNum(), 0);

    // A read setting is chosen: no change, no write, the red note, and it can be added.
    EXPECT_FALSE(Button("btnPjSettingsList_ItemChange")->isEnabled());
    EXPECT_FALSE(Button("btnRsPortSettings_Write")->isEnabled());
    EXPECT_TRUE(Button("btnRsPortSettings_Read")->isEnabled());
    EXPECT_TRUE(Button("btnAddReadSettings")->isEnabled());
    EXPECT_TRUE(f_Window->Find<QLabel>(QStringLiteral("txtEditDisabled"))->isVisible());

    // Every message went through the log, one timestamped line each.
    auto* memoLog = f_Window->Find<TLogView>(QStringLiteral("memoLog"));
    memoLog->Flush();
    const QString log = memoLog->toPlainText();
    const QRegularExpression sent(
        QStringLiteral(R"(^\[\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2}\.\d{3}\] 送-> .*@PJC:2 \?COM)"),
        QRegularExpression::MultilineOption);
    const QRegularExpression received(
        QStringLiteral(R"(^\[\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2}\.\d{3}\] ->受 .*=COM)"),
        QRegularExpression::MultilineOption);
    EXPECT_TRUE(sent.match(log).hasMatch()) << log.toStdString();
    EXPECT_TRUE(received.match(log).hasMatch());

    // "読み込んだ設定を追加する" hands the read setting to the settings dialog with the link
    // closed, and opens the link again afterwards.
    int opened = 0;
    Form().SetPjSettingsForm([&](const TPjSettings* a_Read, int a_Mode, QList<qint32>&) {
        ++opened;
        EXPECT_EQ(a_Mode, 1);
        EXPECT_EQ(a_Read, Form().Core().PjSettingsList_Read().Items(1));
        EXPECT_FALSE(f_Window->Link().IsOpen());
        return false;
    });
    Button("btnAddReadSettings")->click();
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(f_Window->Link().IsOpen());
}

// A registered setting that bears a read setting's name is still a registered setting: the port
// it is assigned to shows it, and it can be written.
TEST_F(FormMainSerialTest, RegisteredSettingNamedLikeAReadOneStaysRegistered) {
    const QString name = QStringLiteral("<ポート1から読み込んだ設定>");
    TPjSettingsList list;
    ASSERT_TRUE(list.Load(f_Ini));
    list.Add(std::make_unique<TPjSettings>(name, 6, pjtUser));
    ASSERT_TRUE(list.Save(f_Ini));
    Assign(6, 0);
    WriteSimState(QStringLiteral("[RS-232C-1]\nCOM=071210305\n"));
    StartOnSim();
    TMessageBoxAnswerer answerer({Yes});
    ClickAndAnswer("btnRsPortSettings_Read", answerer, 2);
    ASSERT_EQ(answerer.Seen().size(), 2);
    auto* choice = Combo("cmbPjSettingsList");
    ASSERT_EQ(ComboItems(choice).size(), 8);
    EXPECT_EQ(choice->currentIndex(), 7); // the read setting, shown after the read

    // Back on port 1 the assigned, registered setting is chosen, not the read one.
    ChooseComboIndex(Combo("cmbRsPortSettings_Port"), 1);
    ChooseComboIndex(Combo("cmbRsPortSettings_Port"), 0);
    Idle();
    EXPECT_EQ(choice->currentIndex(), 6);
    EXPECT_TRUE(Button("btnRsPortSettings_Write")->isEnabled());
    EXPECT_FALSE(Button("btnAddReadSettings")->isEnabled());
    EXPECT_FALSE(f_Window->Find<QLabel>(QStringLiteral("txtEditDisabled"))->isVisible());
}

TEST_F(FormMainSerialTest, ReadOfAnEmptyPortSaysSoAndKeepsTheView) {
    StartOnSim();
    TMessageBoxAnswerer answerer({Yes});
    ClickAndAnswer("btnRsPortSettings_Read", answerer, 2);
    ASSERT_EQ(answerer.Seen().size(), 2);
    EXPECT_EQ(answerer.Seen()[1].Caption, QStringLiteral("情報"));
    EXPECT_EQ(answerer.Seen()[1].Text,
              QStringLiteral("読み込みが完了しました。\nプロジェクター通信設定がありません。"));
    EXPECT_EQ(ComboItems(Combo("cmbPjSettingsList")).size(), 6);
    EXPECT_EQ(Combo("cmbPjSettingsList")->currentIndex(), 0);
}

TEST_F(FormMainSerialTest, WriteSendsTheAssignedSetting) {
    Assign(2, 0); // EPSON on port 1
    StartOnSim();
    TMessageBoxAnswerer answerer({Yes});
    ClickAndAnswer("btnRsPortSettings_Write", answerer, 2);
    ASSERT_EQ(answerer.Seen().size(), 2);
    // The question names the port and the setting that will be sent.
    EXPECT_EQ(answerer.Seen()[0].Text, QStringLiteral("RS-232C-1 に「EPSON」を書き込みます。\n"
                                                      "対象機器に設定を書き込みますか？"));
    EXPECT_EQ(answerer.Seen()[1].Caption, QStringLiteral("情報"));
    EXPECT_EQ(answerer.Seen()[1].Icon, QMessageBox::Information);
    EXPECT_EQ(answerer.Seen()[1].Text,
              QStringLiteral("書き込みが完了しました。\n［対象機器から設定を読み込む］により結"
                             "果を確認してください。"));
    // The controller applied it on leaving the mode.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return ReadTextFile(f_SimState).contains(QStringLiteral("50,57,52,20,4F,4E,0D")); },
        3000))
        << ReadTextFile(f_SimState).toStdString();
    EXPECT_EQ(Combo("cmbPjSettingsList")->currentIndex(), 2);
}

// A setting that is only shown is not written, nor is the port's own setting written in its
// place: the window says which is which and how to write either, and sends nothing.
TEST_F(FormMainSerialTest, WriteOfASettingOnlyShownIsRefusedAndSendsNothing) {
    TPseudoTerminal pty;
    ASSERT_TRUE(pty.IsValid());
    TFramePeer peer(pty);
    StartOn(pty.SlavePath());
    Form().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Form(), kWindowShownMSec));
    const struct {
        qint32 Assigned;
        int Shown;
        QString AssignedName;
        QString ShownName;
    } cases[] = {
        {0, 2, QStringLiteral("未設定"), QStringLiteral("EPSON")},
        {2, 1, QStringLiteral("EPSON"), QStringLiteral("Sony")},
        {2, 0, QStringLiteral("EPSON"), QStringLiteral("未設定")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ShownName.toStdString());
        ASSERT_FALSE(Form().Core().AssignPjSetting(1, c.Assigned).has_value());
        ChooseComboIndex(Combo("cmbPjSettingsList"), c.Shown);
        Idle();
        ASSERT_TRUE(Button("btnRsPortSettings_Write")->isEnabled());
        TMessageBoxAnswerer answerer;
        ClickAndAnswer("btnRsPortSettings_Write", answerer, 1);
        QTest::qWait(100);
        ASSERT_EQ(answerer.Seen().size(), 1);
        EXPECT_EQ(answerer.Seen()[0].Caption, QStringLiteral("情報"));
        EXPECT_EQ(answerer.Seen()[0].Icon, QMessageBox::Information);
        EXPECT_EQ(answerer.Seen()[0].Text,
                  QStringLiteral("表示中の「%1」は RS-232C-1 に割り当てられていません。\n"
                                 "RS-232C-1 に割り当て中の設定は「%2」です。\n"
                                 "表示中の設定を書き込むには、先に［変更］で割り当ててください。\n"
                                 "割り当て中の設定を書き込むには、設定名で「%2」を選んでください。")
                      .arg(c.ShownName, c.AssignedName));
        // The next step is a key press away.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return Form().focusWidget() == Button("btnPjSettingsList_ItemChange"); }, 2000));
    }
    EXPECT_TRUE(peer.Frames().isEmpty()) << peer.Frames().join(QLatin1Char('|')).toStdString();
}

// The user picks EPSON for a port without a setting and writes with the check on: nothing is
// written until "変更"; then the question and the check's result name what was written.
TEST_F(FormMainSerialTest, ShownSettingIsWrittenAndCheckedOnceAssigned) {
    StartOnSim();
    auto* verify = f_Window->Find<QAction>(QStringLiteral("menuTools_VerifyAfterWrite"));
    verify->trigger();
    ASSERT_TRUE(verify->isChecked());
    ChooseComboIndex(Combo("cmbPjSettingsList"), 2); // EPSON
    Idle();
    {
        TMessageBoxAnswerer answerer({Yes});
        ClickAndAnswer("btnRsPortSettings_Write", answerer, 1);
        QTest::qWait(100);
        ASSERT_EQ(answerer.Seen().size(), 1);
        EXPECT_TRUE(answerer.Seen()[0].Text.contains(QStringLiteral("［変更］")));
    }
    EXPECT_FALSE(LogText().contains(QStringLiteral("@PJC"))) << LogText().toStdString();

    Button("btnPjSettingsList_ItemChange")->click();
    Idle();
    TMessageBoxAnswerer answerer({Yes});
    ClickAndAnswer("btnRsPortSettings_Write", answerer, 2);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Form().IsBusy(); }, 15000));
    ASSERT_EQ(answerer.Seen().size(), 2);
    EXPECT_EQ(answerer.Seen()[0].Text, QStringLiteral("RS-232C-1 に「EPSON」を書き込みます。\n"
                                                      "対象機器に設定を書き込みますか？"));
    EXPECT_EQ(answerer.Seen()[1].Text, QStringLiteral("書き込みと照合が完了しました。\n"
                                                      "RS-232C-1 に書き込んだ設定：「EPSON」\n"
                                                      "書き込んだ設定と対象機器から"
                                                      "読み込んだ設定は同じです。"));
    EXPECT_TRUE(ReadTextFile(f_SimState).contains(QStringLiteral("50,57,52,20,4F,4E,0D")))
        << ReadTextFile(f_SimState).toStdString();
}

// An assignment the settings file cannot take holds for the rest of the run: it is said once,
// and the write sends it.
TEST_F(FormMainSerialTest, AssignmentThatCannotBeSavedIsWrittenAllTheSame) {
    StartOnSim();
    ASSERT_TRUE(QFile::remove(f_Ini));
    ASSERT_TRUE(QDir().mkpath(f_Ini));
    ChooseComboIndex(Combo("cmbPjSettingsList"), 1); // Sony
    Idle();
    TMessageBoxAnswerer answerer({QMessageBox::Ok, Yes});
    Button("btnPjSettingsList_ItemChange")->click();
    ASSERT_EQ(answerer.Seen().size(), 1);
    EXPECT_EQ(answerer.Seen()[0].Caption, QStringLiteral("エラー"));
    Idle();
    ClickAndAnswer("btnRsPortSettings_Write", answerer, 3);
    ASSERT_EQ(answerer.Seen().size(), 3);
    EXPECT_EQ(answerer.Seen()[1].Text, QStringLiteral("RS-232C-1 に「Sony」を書き込みます。\n"
                                                      "対象機器に設定を書き込みますか？"));
    EXPECT_EQ(answerer.Seen()[2].Caption, QStringLiteral("情報"));
    const QString sonyPowerOn = Form().Core().PjSettingsList().GetItem(1)->CmdList().PowerOn;
    ASSERT_FALSE(sonyPowerOn.isEmpty());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return ReadTextFile(f_SimState).contains(QStringLiteral("PON=") + sonyPowerOn); },
        3000))
        << ReadTextFile(f_SimState).toStdString();
}

TEST_F(FormMainSerialTest, VerifyAfterWriteReadsBackAndSaysWhetherItMatches) {
    Assign(2, 0); // EPSON on port 1
    for (const bool corrupt : {false, true}) {
        StartOnSim(corrupt ? QStringList{QStringLiteral("--corrupt"), QStringLiteral("PON")}
                           : QStringList{});
        auto* verify = f_Window->Find<QAction>(QStringLiteral("menuTools_VerifyAfterWrite"));
        ASSERT_NE(verify, nullptr);
        EXPECT_EQ(verify->isChecked(), corrupt) << "remembered from the first round";
        if (!corrupt) {
            verify->trigger();
            EXPECT_TRUE(verify->isChecked());
            EXPECT_TRUE(ReadTextFile(f_Ini).contains(QStringLiteral("VerifyAfterWrite=1")));
        }
        {
            TMessageBoxAnswerer answerer({Yes});
            ClickAndAnswer("btnRsPortSettings_Write", answerer, 2);
            // One box after the read-back tells how the write and its check went.
            EXPECT_TRUE(QTest::qWaitFor([&] { return !Form().IsBusy(); }, 15000));
            ASSERT_EQ(answerer.Seen().size(), 2);
            const TSeenMessageBox& result = answerer.Seen()[1];
            if (corrupt) {
                EXPECT_EQ(result.Caption, QStringLiteral("エラー"));
                EXPECT_EQ(result.Icon, QMessageBox::Critical);
                EXPECT_EQ(result.Text,
                          QStringLiteral("書き込みは完了しましたが、照合で違いが見つかりました。\n"
                                         "RS-232C-1 に書き込んだ設定：「EPSON」\n"
                                         "状態制御（電源ON）\n"
                                         "　書き込み：50,57,52,20,4F,4E,[0D]\n"
                                         "　読み込み：50,57,52,20,4F,4E,[0C]"));
            } else {
                EXPECT_EQ(result.Caption, QStringLiteral("情報"));
                EXPECT_EQ(result.Icon, QMessageBox::Information);
                EXPECT_EQ(result.Text, QStringLiteral("書き込みと照合が完了しました。\n"
                                                      "RS-232C-1 に書き込んだ設定：「EPSON」\n"
                                                      "書き込んだ設定と対象機器から"
                                                      "読み込んだ設定は同じです。"));
            }
        }
        // The read-back is no read of the user's: the list of settings stays as it was.
        EXPECT_EQ(ComboItems(Combo("cmbPjSettingsList")).size(), 6);
        EXPECT_FALSE(Form().IsBusy());
        f_Window.reset();
        f_Sim.reset();
    }
}

TEST_F(FormMainSerialTest, SearchChoosesThePortThatAnswersAndCountsTheOpenPort) {
    TPseudoTerminal silent;
    ASSERT_TRUE(silent.IsValid());
    f_Sim = std::make_unique<TSimProcess>(QStringList{});
    ASSERT_TRUE(f_Sim->Start()) << f_Sim->ErrorString().toStdString();
    TStartOptions options = TestOptions(f_Ini);
    const QStringList ports{silent.SlavePath(), f_Sim->DevicePath()};
    options.ComPortEnumerator = [ports] { return ComPortEntriesOf(ports); };
    f_Window = std::make_unique<TMainWindowUnderTest>(options);
    Form().show();
    Idle();
    auto* list = Combo("cmbComPortList");
    ASSERT_EQ(list->currentText(), silent.SlavePath());

    ASSERT_TRUE(Button("btnComPort_Search")->isEnabled());
    TMessageBoxAnswerer answerer;
    Button("btnComPort_Search")->click();
    EXPECT_EQ(list->currentText(), f_Sim->DevicePath());
    // The window says which port answered and that it is chosen now.
    ASSERT_EQ(answerer.Seen().size(), 1);
    EXPECT_EQ(answerer.Seen()[0].Caption, QStringLiteral("情報"));
    EXPECT_EQ(answerer.Seen()[0].Text,
              QStringLiteral("対象機器が見つかりました。\nポート %1 が応答したため、COMポートに"
                             "選択しました。")
                  .arg(f_Sim->DevicePath()));
    EXPECT_TRUE(LogText().contains(
        QStringLiteral("対象機器の検索: 応答したポート %1（RUN）").arg(f_Sim->DevicePath())))
        << LogText().toStdString();
    // The silent port heard the query and nothing else.
    EXPECT_EQ(silent.ReadFor(100), QByteArray("\x1b@RUN ?MOD\r"));

    // With the controller's port open, that port counts: it is probed too, and the link is open
    // on it again afterwards.
    Button("btnComPort_Open")->click();
    Idle();
    ASSERT_TRUE(f_Window->Link().IsOpen());
    Button("btnComPort_Search")->click();
    EXPECT_TRUE(LogText().endsWith(
        QStringLiteral("対象機器の検索: 応答したポート %1（RUN）").arg(f_Sim->DevicePath())))
        << LogText().toStdString();
    EXPECT_TRUE(f_Window->Link().IsOpen());
    EXPECT_EQ(f_Window->Link().PortName(), f_Sim->DevicePath());
    EXPECT_EQ(list->currentText(), f_Sim->DevicePath());
    EXPECT_EQ(silent.ReadFor(100), QByteArray("\x1b@RUN ?MOD\r"));
    ASSERT_EQ(answerer.Seen().size(), 2);
    EXPECT_EQ(answerer.Seen()[1].Text,
              QStringLiteral("対象機器が見つかりました。\nポート %1 が応答したため、COMポートに"
                             "選択して開きました。")
                  .arg(f_Sim->DevicePath()));
}

// What the search's box says is how the link is left: a search that found no controller leaves
// it closed, also when the user had it open or when its port had gone and another is chosen now;
// a search cancelled before any answer leaves it as it was.
TEST_F(FormMainSerialTest, ASearchWithoutAnswerLeavesTheLinkClosed) {
    TPseudoTerminal dropping;
    TPseudoTerminal silent;
    ASSERT_TRUE(dropping.IsValid());
    ASSERT_TRUE(silent.IsValid());
    TStartOptions options = TestOptions(f_Ini);
    auto ports =
        std::make_shared<QStringList>(QStringList{dropping.SlavePath(), silent.SlavePath()});
    options.ComPortEnumerator = [ports] { return ComPortEntriesOf(*ports); };
    f_Window = std::make_unique<TMainWindowUnderTest>(options);
    Form().show();
    Idle();
    auto* list = Combo("cmbComPortList");
    auto* lamp = f_Window->Find<TComLed>(QStringLiteral("ComLed_Conn"));
    const auto expectClosed = [&](const char* a_Step) {
        Idle();
        EXPECT_FALSE(f_Window->Link().IsOpen()) << a_Step;
        EXPECT_FALSE(lamp->IsLit()) << a_Step;
        EXPECT_TRUE(Button("btnComPort_Open")->isEnabled()) << a_Step;
        EXPECT_FALSE(Button("btnComPort_Close")->isEnabled()) << a_Step;
        EXPECT_FALSE(Form().Core().IsComPortOpenBtnOn()) << a_Step;
    };
    const auto searchWithoutAnswer = [&]() -> QStringList {
        TMessageBoxAnswerer answerer;
        Button("btnComPort_Search")->click();
        EXPECT_EQ(answerer.Seen().size(), 1);
        return answerer.Seen().isEmpty() ? QStringList() : answerer.Seen()[0].Text.split(u'\n');
    };

    // The port the link was open on goes away; the list then has another port only.
    ASSERT_EQ(list->currentText(), dropping.SlavePath());
    Button("btnComPort_Open")->click();
    ASSERT_TRUE(f_Window->Link().IsOpen());
    dropping.CloseMaster();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f_Window->Link().IsOpen(); }, 2000));
    *ports = {silent.SlavePath()};
    QStringList lines = searchWithoutAnswer();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], QStringLiteral("対象機器が見つかりませんでした。"));
    EXPECT_EQ(list->currentText(), silent.SlavePath());
    expectClosed("after a lost port");

    // The link is open on a port where nothing answers.
    Button("btnComPort_Open")->click();
    ASSERT_TRUE(f_Window->Link().IsOpen());
    lines = searchWithoutAnswer();
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], QStringLiteral("対象機器が見つかりませんでした。"));
    EXPECT_EQ(lines[1],
              QStringLiteral("開いていたポート %1 は閉じました。").arg(silent.SlavePath()));
    expectClosed("after an open port did not answer");

    // Cancelled: the link is open again where it was.
    Button("btnComPort_Open")->click();
    ASSERT_TRUE(f_Window->Link().IsOpen());
    QTimer canceller;
    QObject::connect(&canceller, &QTimer::timeout, [&] {
        if (auto* dialog =
                Form().findChild<QProgressDialog*>(QStringLiteral("dlgControllerSearch"));
            dialog != nullptr && dialog->isVisible()) {
            // The user presses キャンセル.
            if (auto* button = dialog->findChild<QPushButton*>(); button != nullptr) {
                button->click();
            }
        }
    });
    canceller.start(5);
    TMessageBoxAnswerer answerer;
    Button("btnComPort_Search")->click();
    canceller.stop();
    EXPECT_TRUE(answerer.Seen().isEmpty());
    EXPECT_TRUE(LogText().endsWith(QStringLiteral("対象機器の検索を中止しました。")))
        << LogText().toStdString();
    Idle();
    EXPECT_TRUE(f_Window->Link().IsOpen());
    EXPECT_EQ(f_Window->Link().PortName(), silent.SlavePath());
    EXPECT_TRUE(lamp->IsLit());
    EXPECT_TRUE(Form().Core().IsComPortOpenBtnOn());
}

// An adapter plugged in after the list was built: the search looks at the ports of the moment,
// without the list having been opened, and the list shows the new port.
TEST_F(FormMainSerialTest, SearchFindsAPortPluggedInAfterTheStart) {
    TPseudoTerminal silent;
    TPseudoTerminal plugged;
    ASSERT_TRUE(silent.IsValid());
    ASSERT_TRUE(plugged.IsValid());
    TFramePeer controller(plugged);
    controller.OnFrame = [&](const QString& a_Text) {
        if (a_Text == QStringLiteral("@RUN ?MOD")) {
            controller.Reply(QStringLiteral("@RUN =MOD RUN"));
        }
    };
    const QString named = f_Dir.filePath(QStringLiteral("ttyNamed"));
    TStartOptions options = TestOptions(f_Ini, named);
    auto ports = std::make_shared<QStringList>(QStringList{silent.SlavePath()});
    options.ComPortEnumerator = [ports] { return ComPortEntriesOf(*ports); };
    f_Window = std::make_unique<TMainWindowUnderTest>(options);
    Form().show();
    Idle();
    auto* list = Combo("cmbComPortList");
    ASSERT_EQ(ComboItems(list), QStringList({silent.SlavePath(), named}));

    ports->append(plugged.SlavePath());
    TMessageBoxAnswerer answerer;
    Button("btnComPort_Search")->click();
    ASSERT_EQ(answerer.Seen().size(), 1);
    EXPECT_EQ(answerer.Seen()[0].Caption, QStringLiteral("情報"));
    // The machine's ports, then the one named on the command line.
    EXPECT_EQ(ComboItems(list), QStringList({silent.SlavePath(), plugged.SlavePath(), named}));
    EXPECT_EQ(list->currentText(), plugged.SlavePath());
    EXPECT_TRUE(
        LogText().contains(QStringLiteral("対象機器の検索: ポート %1 を開けません（").arg(named)))
        << LogText().toStdString();
    EXPECT_EQ(silent.ReadFor(100), QByteArray("\x1b@RUN ?MOD\r"));
}

TEST_F(FormMainSerialTest, SearchWithoutAnswerSaysWhatToCheck) {
    TPseudoTerminal silent;
    ASSERT_TRUE(silent.IsValid());
    TPseudoTerminal held;
    ASSERT_TRUE(held.IsValid());
    ASSERT_TRUE(held.HoldAsAnotherProgram());
    TStartOptions options = TestOptions(f_Ini);
    const QStringList ports{silent.SlavePath(), held.SlavePath()};
    options.ComPortEnumerator = [ports] { return ComPortEntriesOf(ports); };
    f_Window = std::make_unique<TMainWindowUnderTest>(options);
    Form().show();
    Idle();
    TMessageBoxAnswerer answerer;
    Button("btnComPort_Search")->click();
    ASSERT_EQ(answerer.Seen().size(), 1);
    EXPECT_EQ(answerer.Seen()[0].Caption, QStringLiteral("エラー"));
    EXPECT_EQ(answerer.Seen()[0].Icon, QMessageBox::Critical);
    const QStringList lines = answerer.Seen()[0].Text.split(u'\n');
    ASSERT_EQ(lines.size(), 3) << answerer.Seen()[0].Text.toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("対象機器が見つかりませんでした。"));
    for (const char* reason : {"ケーブル", "電源", "DIPスイッチ", "ほかのプログラム"}) {
        EXPECT_TRUE(lines[1].contains(QString::fromUtf8(reason))) << reason;
    }
    EXPECT_TRUE(
        lines[2].startsWith(QStringLiteral("ポート %1 を開けません（").arg(held.SlavePath())))
        << lines[2].toStdString();
    EXPECT_EQ(Combo("cmbComPortList")->currentText(), silent.SlavePath());
}

TEST_F(FormMainSerialTest, ReadShowsTheWaitCursorAndTheStepItWaitsFor) {
    StartOnSim({QStringLiteral("--delay-ms"), QStringLiteral("150")});
    auto* waiting = f_Window->Find<QLabel>(QStringLiteral("txtWaiting"));
    ASSERT_NE(waiting, nullptr);
    // What the window shows while the sequence runs, sampled as the user would see it.
    QStringList shown;
    bool waitCursor = false;
    QTimer sampler;
    sampler.setInterval(20);
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        if (Form().IsBusy()) {
            waitCursor = waitCursor || (QApplication::overrideCursor() != nullptr &&
                                        QApplication::overrideCursor()->shape() == Qt::WaitCursor);
            if (!waiting->text().isEmpty() && !shown.contains(waiting->text())) {
                shown.append(waiting->text());
            }
        }
    });
    sampler.start();
    Form().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Form(), kWindowShownMSec));
    Button("btnRsPortSettings_Read")->setFocus();
    TMessageBoxAnswerer answerer({Yes});
    ClickAndAnswer("btnRsPortSettings_Read", answerer, 2);
    sampler.stop();
    // The keyboard focus is back on the button the user pressed.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return Form().focusWidget() == Button("btnRsPortSettings_Read"); }, 2000));
    EXPECT_TRUE(waitCursor);
    const QString head = QStringLiteral("対象機器の応答を待っています：");
    EXPECT_TRUE(shown.contains(head + QStringLiteral("プロジェクター通信設定モードの開始")))
        << shown.join(u'|').toStdString();
    EXPECT_TRUE(shown.contains(head + QStringLiteral("通信設定の読み込み（1）")))
        << shown.join(u'|').toStdString();
    // Over: no wait shown any more.
    EXPECT_TRUE(waiting->text().isEmpty());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(FormMainSerialTest, ReopenRefusedDuringAReadIsOneBoxWithTheReason) {
    StartOnSim();
    // The sequence opens the link again on the port chosen now, which another program holds.
    TPseudoTerminal held;
    ASSERT_TRUE(held.IsValid());
    ASSERT_TRUE(held.HoldAsAnotherProgram());
    auto* list = Combo("cmbComPortList");
    list->addItem(held.SlavePath());
    list->setCurrentIndex(list->count() - 1);
    TMessageBoxAnswerer answerer({Yes});
    ClickAndAnswer("btnRsPortSettings_Read", answerer, 2);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Form().IsBusy(); }, 15000));
    ASSERT_EQ(answerer.Seen().size(), 2);
    const QString text = answerer.Seen()[1].Text;
    EXPECT_TRUE(
        text.startsWith(QStringLiteral("読み込みに失敗しました。\nCOMポート %1 を開けません。")
                            .arg(held.SlavePath())))
        << text.toStdString();
    // The platform's advice for a port another program holds.
    EXPECT_TRUE(text.contains(PortPermissionHint(QSerialPort::PermissionError)))
        << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("DIPスイッチ"))) << text.toStdString();
}

struct TFailureCase {
    const char* Name;
    QStringList SimArgs;
    const char* Button;
    QString Text;
};

class FormMainFailureTest : public FormMainSerialTest,
                            public testing::WithParamInterface<TFailureCase> {};

TEST_P(FormMainFailureTest, ShowsTheErrorText) {
    Assign(3, 0);
    WriteSimState(QStringLiteral("[RS-232C-1]\nCOM=020000502\nPON=01\n"));
    StartOnSim(GetParam().SimArgs);
    TMessageBoxAnswerer answerer({Yes});
    ClickAndAnswer(GetParam().Button, answerer, 2);
    ASSERT_EQ(answerer.Seen().size(), 2);
    EXPECT_EQ(answerer.Seen()[1].Caption, QStringLiteral("エラー"));
    EXPECT_EQ(answerer.Seen()[1].Icon, QMessageBox::Critical);
    EXPECT_EQ(answerer.Seen()[1].Text, GetParam().Text);
    // Nothing was stored.
    EXPECT_EQ(ComboItems(Combo("cmbPjSettingsList")).size(), 6);
    EXPECT_FALSE(Form().IsBusy());
    EXPECT_TRUE(Button("btnRsPortSettings_Read")->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(
    ReadAndWrite, FormMainFailureTest,
    testing::Values(
        TFailureCase{
            "ReadModeNotEntered",
            {QStringLiteral("--wrong-mode")},
            "btnRsPortSettings_Read",
            QStringLiteral("読み込みに失敗しました。\nプロジェクター通信設定モードを実行でき"
                           "ません。")},
        TFailureCase{"ReadDipSwitchesOff",
                     {QStringLiteral("--dip-off")},
                     "btnRsPortSettings_Read",
                     QStringLiteral("読み込みに失敗しました。\n接続の確認と本体DIPスイッチ1-2がON"
                                    "になっているかを確認してください。")},
        TFailureCase{
            "WriteStandbyNotification",
            {QStringLiteral("--drop"), QStringLiteral(">PNT")},
            "btnRsPortSettings_Write",
            QStringLiteral("書き込みに失敗しました。\n設定値の送信に失敗しました。（2-4）\n"
                           "対象機器の設定は書き込み前のままです。")}),
    [](const testing::TestParamInfo<TFailureCase>& a_Info) {
        return std::string(a_Info.param.Name);
    });

TEST_F(FormMainSerialTest, NoInAConfirmationSendsNothing) {
    TPseudoTerminal pty;
    ASSERT_TRUE(pty.IsValid());
    TFramePeer peer(pty);
    StartOn(pty.SlavePath());
    for (const char* button : {"btnRsPortSettings_Read", "btnRsPortSettings_Write"}) {
        TMessageBoxAnswerer answerer({QMessageBox::No});
        ClickAndAnswer(button, answerer, 1);
        QTest::qWait(150);
        ASSERT_EQ(answerer.Seen().size(), 1) << button;
        EXPECT_EQ(answerer.Seen()[0].Caption, QStringLiteral("確認"));
        // The same answer buttons as in the settings dialog.
        QStringList buttons = answerer.Seen()[0].ButtonTexts;
        buttons.sort();
        EXPECT_EQ(buttons, QStringList({QStringLiteral("いいえ"), QStringLiteral("はい")}));
    }
    EXPECT_TRUE(peer.Frames().isEmpty()) << peer.Frames().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(f_Window->Link().IsOpen());
}

// A command another window sends (the command test window, which may be closed meanwhile) is
// held back by the line: until it is over, nothing here can use the link or its port, and the
// command goes out and is logged once.
TEST_F(FormMainSerialTest, LinkSendingForAnotherWindowKeepsItsControlsOff) {
    TPseudoTerminal pty;
    ASSERT_TRUE(pty.IsValid());
    StartOn(pty.SlavePath());
    ASSERT_TRUE(Button("btnComPort_Close")->isEnabled());
    THeldLine held(pty);
    if (!held.IsValid()) {
        GTEST_SKIP() << "the line's output cannot be held here";
    }
    QStringList enabledDuringSend;
    QTimer::singleShot(100, &Form(), [&] {
        for (const char* name :
             {"btnComPort_Open", "btnComPort_Close", "btnComPort_Search", "btnRsPortSettings_Read",
              "btnRsPortSettings_Write", "btnAddReadSettings"}) {
            if (Button(name)->isEnabled()) {
                enabledDuringSend.append(QString::fromLatin1(name));
            }
        }
        for (const char* name : {"menuTools_PjSettings", "menuTools_CmdTest_ForHardware"}) {
            if (f_Window->Find<QAction>(QString::fromLatin1(name))->isEnabled()) {
                enabledDuringSend.append(QString::fromLatin1(name));
            }
        }
        if (Combo("cmbComPortList")->isEnabled()) {
            enabledDuringSend.append(QStringLiteral("cmbComPortList"));
        }
        Button("btnComPort_Close")->click();
        Form().btnComPort_CloseClick();
    });
    QTimer::singleShot(400, &Form(), [&] { held.Release(); });
    EXPECT_TRUE(f_Window->Link().SendCmd(QStringLiteral("@RUN ?MOD")));

    EXPECT_TRUE(enabledDuringSend.isEmpty()) << enabledDuringSend.join(u' ').toStdString();
    EXPECT_TRUE(f_Window->Link().IsOpen());
    EXPECT_EQ(pty.ReadFor(200), QByteArray("\x1b@RUN ?MOD\r"));
    EXPECT_EQ(LogText().count(QStringLiteral("送-> @RUN ?MOD")), 1) << LogText().toStdString();
    // Over: the controls are back.
    EXPECT_TRUE(Button("btnComPort_Close")->isEnabled());
    EXPECT_TRUE(Button("btnRsPortSettings_Read")->isEnabled());
    EXPECT_TRUE(
        f_Window->Find<QAction>(QStringLiteral("menuTools_CmdTest_ForHardware"))->isEnabled());
}

// A slow read can be stopped with Esc: it ends before its next step, and the box says so.
TEST_F(FormMainSerialTest, StopButtonOrEscEndsASlowReadBeforeItsNextStep) {
    WriteSimState(QStringLiteral("[RS-232C-1]\nCOM=020000502\nPON=01\n"));
    StartOnSim({QStringLiteral("--delay-ms"), QStringLiteral("400")});
    QPushButton* stop = Button("btnStopSequence");
    EXPECT_FALSE(stop->isVisible());
    bool stopShown = false;
    // Esc once the first step's answer is awaited.
    const QMetaObject::Connection pressEsc =
        QObject::connect(&Form().Core(), &TAppCore::sequenceStep, [&](const QString& a_Step) {
            if (a_Step.endsWith(QStringLiteral("（1）"))) {
                QTimer::singleShot(50, [&] {
                    stopShown = stop->isVisible() && stop->isEnabled();
                    // The button's shortcut is Esc; offscreen windows are never active, so the
                    // key goes to the button itself.
                    EXPECT_EQ(stop->shortcut(), QKeySequence(Qt::Key_Escape));
                    stop->animateClick();
                });
            }
        });
    TMessageBoxAnswerer answerer({Yes});
    ClickAndAnswer("btnRsPortSettings_Read", answerer, 2);
    QObject::disconnect(pressEsc);
    EXPECT_TRUE(stopShown) << "the stop button shows while the read runs";
    ASSERT_EQ(answerer.Seen().size(), 2);
    EXPECT_EQ(answerer.Seen()[1].Text, QStringLiteral("読み込みに失敗しました。\n中止しました。"));
    EXPECT_FALSE(stop->isVisible());
    EXPECT_FALSE(Form().IsBusy());
    // The first step's answer was awaited to its end; nothing was asked after it.
    EXPECT_FALSE(LogText().contains(QStringLiteral("@PJC:1 ?PON"))) << LogText().toStdString();
    EXPECT_TRUE(LogText().contains(QStringLiteral("送-> @RUN >PJC 2"))) << LogText().toStdString();
}

TEST_F(FormMainSerialTest, Rt90bReadsWithItsOwnDipSwitchText) {
    SetModel(kModel_RT90B);
    TPseudoTerminal pty;
    ASSERT_TRUE(pty.IsValid());
    TFramePeer peer(pty);
    // The controller answers nothing at all.
    StartOn(pty.SlavePath());
    TMessageBoxAnswerer answerer({Yes});
    ClickAndAnswer("btnRsPortSettings_Read", answerer, 2);
    ASSERT_EQ(answerer.Seen().size(), 2);
    EXPECT_EQ(answerer.Seen()[1].Text,
              QStringLiteral("読み込みに失敗しました。\n接続の確認と本体DIPスイッチ1-5がONにな"
                             "っているかを確認してください。"));
    // The start request, then the leave command without update: a controller whose answer was
    // lost must not stay in its configuration mode.
    EXPECT_EQ(peer.Frames(),
              (QList<QString>{QStringLiteral("@RUN >PJC 0"), QStringLiteral("@RUN >PJC 2")}));
}

} // namespace
