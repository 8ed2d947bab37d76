// The read and write sequences against kvxrt-sim on a pseudo-terminal: the frames the controller
// received, in order, and the outcome the caller shows.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <memory>

#include "link/DebugLog.h"
#include "link/dm_IF_ForHardware.h"
#include "model/CL_Defines.h"
#include "settings/cls_RsPortSettings.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestEventLoop.h"
#include "tests/workflow/LoggedSim.h"
#include "workflow/PortSettingsWorkflow.h"

using namespace PortSettingsTexts;
using Kind = TPortSettingsOutcome::Kind;

namespace {

TMyComPortSettings ControllerLineSettings() {
    TMyComPortSettings settings;
    settings.SetBaudrate(br38400);
    settings.SetParity(prNone);
    settings.SetFlowControl(fcHardware);
    return settings;
}

QString Lines(const QString& a_First, const QString& a_Second) {
    return a_First + QStringLiteral("\r\n") + a_Second;
}

class PortSettingsWorkflowTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureCoreApplication();
        f_Log.SetTarget(&f_LogLines);
        f_ReadList.Init_ByBlankItem(2);
    }

    // Starts the simulator with a_Args and opens the link on it as the Open button does.
    void StartSim(const QStringList& a_Args, const QString& a_Model = kModel_RT80A) {
        QStringList args = a_Args;
        if (a_Model == kModel_RT90B) {
            args << QStringLiteral("--model") << a_Model;
        }
        f_Sim = std::make_unique<TLoggedSim>(args);
        ASSERT_TRUE(f_Sim->Start()) << f_Sim->ErrorString().toStdString();
        f_Link.SetEnvSetting(a_Model);
        ASSERT_TRUE(f_Link.OpenComPort(f_Sim->DevicePath(), ControllerLineSettings()))
            << f_Link.LastErrorString().toStdString();
    }

    // A state file for the simulator: port a_RsPortNum holds a setting.
    QString WriteSimState(int a_RsPortNum, const QString& a_Body) {
        const QString path = f_Dir.filePath(QStringLiteral("sim-state.ini"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("[RS-232C-%1]\n%2").arg(a_RsPortNum).arg(a_Body).toUtf8());
        return path;
    }

    // The frames the controller received once the leave command (or a_Count frames) came.
    QStringList Frames(int a_Count) { return f_Sim->WaitForReceivedFrames(a_Count, 3000); }

    QTemporaryDir f_Dir;
    THardwareStatus f_HardwareStatus;
    TCslBoxStatus f_CslBoxStatus;
    TPjSettings_ReadTemp f_ReadTemp;
    TMemoryLogTarget f_LogLines;
    TDebugLog f_Log;
    std::unique_ptr<TLoggedSim> f_Sim;
    Tmod_IF_ForHardware f_Link{f_HardwareStatus, f_CslBoxStatus, f_ReadTemp, f_Log};
    int f_ReopenCount = 0;
    TPortSettingsWorkflow f_Workflow{f_Link, f_HardwareStatus, f_ReadTemp, [this] {
                                         ++f_ReopenCount;
                                         f_Link.OpenComPort(f_Sim->DevicePath(),
                                                            ControllerLineSettings());
                                     }};
    TPjSettingsList f_ReadList;
};

TEST_F(PortSettingsWorkflowTest, ReadOfPortWithSettingAsksForEverythingAndStoresIt) {
    const QString state = WriteSimState(2, QStringLiteral("COM=071210305\n"
                                                          "PON=50,4F,4E,0D\n"
                                                          "POF=50,4F,46,0D\n"
                                                          "PRQ=3F,**\n"
                                                          "PNT0=30,**\n"
                                                          "PNT1=31,**\n"));
    StartSim({QStringLiteral("--state"), state});
    TPjSettings* entry0 = f_ReadList.Items(0);
    TPjSettings* entry1 = f_ReadList.Items(1);

    const TPortSettingsOutcome outcome = f_Workflow.DoProcess_ReadRsPortSettings(2, f_ReadList);

    EXPECT_EQ(outcome.Result, Kind::Success);
    EXPECT_EQ(outcome.Text, kReadDone);
    EXPECT_EQ(Frames(8),
              (QStringList{"@RUN >PJC 0", "@PJC:2 ?COM", "@PJC:2 ?PON", "@PJC:2 ?POF",
                           "@PJC:2 ?PRQ", "@PJC:2 ?PNT:0", "@PJC:2 ?PNT:1", "@RUN >PJC 2"}));
    EXPECT_EQ(f_ReopenCount, 1);

    // The read setting is copied into the same entry object of port 2; port 1's stays blank.
    ASSERT_EQ(f_ReadList.Count(), 2);
    EXPECT_EQ(f_ReadList.Items(0), entry0);
    EXPECT_EQ(f_ReadList.Items(1), entry1);
    EXPECT_EQ(entry0->PjSettingId(), 0);
    EXPECT_EQ(entry1->PjSettingId(), 7);
    EXPECT_EQ(entry1->PjSettingName(), QStringLiteral("<ポート2から読み込んだ設定>"));
    EXPECT_EQ(entry1->PjSettingType(), pjtRead);
    EXPECT_EQ(entry1->ComPortSettings().Baudrate(), br19200);
    EXPECT_EQ(entry1->ComPortSettings().Parity(), prEven);
    EXPECT_EQ(entry1->ComPortSettings().FlowControl(), fcHardware);
    EXPECT_EQ(entry1->CmdSettings().CmdResponseCheckInterval(), 3);
    EXPECT_EQ(entry1->CmdSettings().CmdReceiveTimeout(), 5);
    EXPECT_EQ(entry1->CmdList().PowerOn, QStringLiteral("50,4F,4E,0D"));
    EXPECT_EQ(entry1->CmdList().PowerOff, QStringLiteral("50,4F,46,0D"));
    EXPECT_EQ(entry1->CmdList().PowerStatusRequest, QStringLiteral("3F,**"));
    EXPECT_EQ(entry1->CmdList().PowerStatusNotify_Standby, QStringLiteral("30,**"));
    EXPECT_EQ(entry1->CmdList().PowerStatusNotify_Running, QStringLiteral("31,**"));
    // Later answers of the port no longer count as a read.
    EXPECT_EQ(f_ReadTemp.RsPortNum(), 0);
    EXPECT_FALSE(f_Workflow.IsRunning());
}

TEST_F(PortSettingsWorkflowTest, ReadOfEmptyPortAsksOnlyForTheSerialSettings) {
    StartSim({});
    f_ReadList.Items(0)->SetPjSettingId(9);
    f_ReadList.Items(0)->SetPjSettingName(QStringLiteral("earlier read"));

    const TPortSettingsOutcome outcome = f_Workflow.DoProcess_ReadRsPortSettings(1, f_ReadList);

    EXPECT_EQ(outcome.Result, Kind::SuccessNoSetting);
    EXPECT_TRUE(outcome.IsSuccess());
    EXPECT_EQ(outcome.Text,
              QStringLiteral("読み込みが完了しました。\r\nプロジェクター通信設定がありません。"));
    EXPECT_EQ(Frames(3), (QStringList{"@RUN >PJC 0", "@PJC:1 ?COM", "@RUN >PJC 2"}));
    EXPECT_EQ(f_ReadList.Items(0)->PjSettingId(), 9);
    EXPECT_EQ(f_ReadList.Items(0)->PjSettingName(), QStringLiteral("earlier read"));
    EXPECT_EQ(f_ReadTemp.RsPortNum(), 1);
}

TEST_F(PortSettingsWorkflowTest, WriteSendsTheAssignedSettingAndReadsBackTheSame) {
    StartSim({});
    TPjSettings setting(QStringLiteral("教室A"), 12, pjtUser);
    setting.ComPortSettings().SetBaudrate(br19200);
    setting.ComPortSettings().SetParity(prOdd);
    setting.ComPortSettings().SetFlowControl(fcHardware);
    setting.CmdSettings().SetCmdResponseCheckInterval(3);
    setting.CmdSettings().SetCmdReceiveTimeout(45);
    setting.CmdList().PowerOn = QStringLiteral("50,4F,4E");
    setting.CmdList().PowerOff = QString();
    setting.CmdList().PowerStatusRequest = QStringLiteral("3F,**");
    setting.CmdList().PowerStatusNotify_Standby = QStringLiteral("30");
    setting.CmdList().PowerStatusNotify_Running = QStringLiteral("31,**");

    const TPortSettingsOutcome outcome = f_Workflow.DoProcess_WriteRsPortSettings(2, &setting);

    EXPECT_EQ(outcome.Result, Kind::Success);
    EXPECT_EQ(outcome.Text,
              QStringLiteral("書き込みが完了しました。\r\n"
                             "［対象機器から設定を読み込む］により結果を確認してください。"));
    EXPECT_EQ(Frames(8),
              (QStringList{"@RUN >PJC 0", "@PJC:2 >COM 121110345", "@PJC:2 >PON 03504F4E",
                           "@PJC:2 >POF 00", "@PJC:2 >PRQ 023F**", "@PJC:2 >PNT:0 0130",
                           "@PJC:2 >PNT:1 0231**", "@RUN >PJC 1"}));
    EXPECT_EQ(f_ReopenCount, 1);

    // The controller keeps what it was told: a read of the port gives the same values. (The id
    // is left out: the link reads the id digits of a report as a hexadecimal number.)
    ASSERT_EQ(f_Workflow.DoProcess_ReadRsPortSettings(2, f_ReadList).Result, Kind::Success);
    TPjSettings expected;
    setting.Clone(expected);
    expected.SetPjSettingId(f_ReadList.Items(1)->PjSettingId());
    expected.SetPjSettingName(QStringLiteral("<ポート2から読み込んだ設定>"));
    expected.SetPjSettingType(pjtRead);
    EXPECT_TRUE(f_ReadList.Items(1)->SameValues(expected));
}

TEST_F(PortSettingsWorkflowTest, WriteWithoutAssignedSettingTellsThePortItHasNone) {
    StartSim({});

    const TPortSettingsOutcome outcome = f_Workflow.DoProcess_WriteRsPortSettings(1, nullptr);

    EXPECT_EQ(outcome.Result, Kind::Success);
    EXPECT_EQ(outcome.Text, Lines(kWriteDone, kWriteCheck));
    EXPECT_EQ(Frames(3), (QStringList{"@RUN >PJC 0", "@PJC:1 >COM 00", "@RUN >PJC 1"}));
}

// The port goes away right after the last step was answered: the controller was never told to
// apply what it got, so the write has failed.
TEST_F(PortSettingsWorkflowTest, WriteWhoseApplyCommandCannotBeSentFails) {
    StartSim({});
    QObject::connect(&f_Link, &Tmod_IF_ForHardware::frameReceived, [this](const QString& a_Frame) {
        if (a_Frame.startsWith(QStringLiteral("@PJC:1 =COM"))) {
            f_Link.CloseComPort();
        }
    });

    const TPortSettingsOutcome outcome = f_Workflow.DoProcess_WriteRsPortSettings(1, nullptr);

    EXPECT_EQ(outcome.Result, Kind::Failed);
    EXPECT_EQ(outcome.Text, Lines(kWriteFailed, kApplyNotSent));
    EXPECT_EQ(f_Sim->ReceivedFramesAfter(300), (QStringList{"@RUN >PJC 0", "@PJC:1 >COM 00"}));
}

// A failed step leaves the mode without update: the controller keeps the setting it had rather
// than one that is half new and half old, and the message says so.
TEST_F(PortSettingsWorkflowTest, WriteFailingAtStandbyNotificationLeavesWithoutUpdate) {
    StartSim({QStringLiteral("--drop"), QStringLiteral(">PNT")});
    TPjSettings setting(QStringLiteral("x"), 3, pjtUser);
    setting.CmdList().PowerStatusNotify_Standby = QStringLiteral("30");

    const TPortSettingsOutcome outcome = f_Workflow.DoProcess_WriteRsPortSettings(1, &setting);

    EXPECT_EQ(outcome.Result, Kind::Failed);
    EXPECT_EQ(outcome.Text,
              QStringLiteral("書き込みに失敗しました。\r\n設定値の送信に失敗しました。"
                             "（2-4）\r\n対象機器の設定は書き込み前のままです。"));
    // No running notification; the leave command without update comes right after the failure.
    EXPECT_EQ(Frames(7), (QStringList{"@RUN >PJC 0", "@PJC:1 >COM 032001010", "@PJC:1 >PON 00",
                                      "@PJC:1 >POF 00", "@PJC:1 >PRQ 00", "@PJC:1 >PNT:0 0130",
                                      "@RUN >PJC 2"}));
}

TEST_F(PortSettingsWorkflowTest, WrongRunModeEndsWithModeTextAndStillLeaves) {
    StartSim({QStringLiteral("--wrong-mode")});
    f_ReadList.Items(0)->SetPjSettingId(4);

    const TPortSettingsOutcome read = f_Workflow.DoProcess_ReadRsPortSettings(1, f_ReadList);
    EXPECT_EQ(read.Result, Kind::Failed);
    EXPECT_EQ(read.Text, QStringLiteral("読み込みに失敗しました。\r\n"
                                        "プロジェクター通信設定モードを実行できません。"));
    EXPECT_EQ(f_ReadList.Items(0)->PjSettingId(), 4);
    EXPECT_EQ(f_ReadTemp.RsPortNum(), 1);

    const TPortSettingsOutcome write = f_Workflow.DoProcess_WriteRsPortSettings(1, nullptr);
    EXPECT_EQ(write.Text, QStringLiteral("書き込みに失敗しました。\r\n"
                                         "プロジェクター通信設定モードを実行できません。\r\n"
                                         "対象機器の設定は書き込み前のままです。"));
    EXPECT_EQ(Frames(4), (QStringList{"@RUN >PJC 0", "@RUN >PJC 2", "@RUN >PJC 0", "@RUN >PJC 2"}));
}

// A controller whose answer to the enter command was lost, or comes late, is in its configuration
// mode all the same: it is told to leave it without update.
TEST_F(PortSettingsWorkflowTest, SilentControllerGivesDipSwitchTextAndIsToldToLeaveTheMode) {
    StartSim({QStringLiteral("--silent")});

    const TPortSettingsOutcome outcome = f_Workflow.DoProcess_ReadRsPortSettings(1, f_ReadList);

    EXPECT_EQ(outcome.Result, Kind::Failed);
    EXPECT_EQ(outcome.Text, QStringLiteral("読み込みに失敗しました。\r\n"
                                           "接続の確認と本体DIPスイッチ1-2がONになっているかを"
                                           "確認してください。"));
    EXPECT_EQ(f_Sim->ReceivedFramesAfter(300), (QStringList{"@RUN >PJC 0", "@RUN >PJC 2"}));
}

// A controller that answers the enter command but not the leave command costs each run at most
// the leave answer's short wait, not the answer timeout.
TEST_F(PortSettingsWorkflowTest, UnansweredLeaveCommandCostsOnlyItsShortWait) {
    StartSim({QStringLiteral("--drop"), QStringLiteral(">PJC 2")});
    ASSERT_TRUE(f_Workflow.DoProcess_ReadRsPortSettings(1, f_ReadList).IsSuccess());
    QElapsedTimer clock;
    clock.start();
    f_Workflow.DoProcess_AwaitLeaveAnswer();
    EXPECT_GE(clock.elapsed(), qint64(TPortSettingsWorkflow::kLeaveAnswerWaitMSec) - 1);
    EXPECT_LT(clock.elapsed(), qint64(kAckTimeoutMSec) - 1000);
    // Nothing is outstanding any more.
    clock.restart();
    f_Workflow.DoProcess_AwaitLeaveAnswer();
    EXPECT_LT(clock.elapsed(), 100);
}

// A sequence the user stops ends before its next step and leaves the mode without update.
TEST_F(PortSettingsWorkflowTest, StoppedSequenceEndsBeforeItsNextStepAndAppliesNothing) {
    StartSim({QStringLiteral("--delay-ms"), QStringLiteral("300"), QStringLiteral("--state"),
              WriteSimState(1, QStringLiteral("COM=071210305\nPON=50\n"))});
    TPjSettings setting(QStringLiteral("x"), 3, pjtUser);
    struct TCase {
        QString FirstLine;
        std::function<TPortSettingsOutcome()> Run;
        QString LastFrameBeforeLeaving;
    };
    const TCase cases[] = {
        {kReadFailed, [&] { return f_Workflow.DoProcess_ReadRsPortSettings(1, f_ReadList); },
         QStringLiteral("@PJC:1 ?COM")},
        {kWriteFailed, [&] { return f_Workflow.DoProcess_WriteRsPortSettings(1, &setting); },
         QStringLiteral("@PJC:1 >COM 032001010")},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.FirstLine.toStdString());
        f_Workflow.RequestCancel();
        EXPECT_FALSE(f_Workflow.IsRunning()) << "a stop asked for outside a sequence is forgotten";
        // Stopped while the first step's answer is awaited.
        f_Workflow.SetStepHandler([&](const QString& a_Step) {
            if (a_Step.contains(QStringLiteral("（1）"))) {
                QTimer::singleShot(100, [&] { f_Workflow.RequestCancel(); });
            }
        });
        const qsizetype before = f_Sim->ReceivedFrames().size();
        const TPortSettingsOutcome outcome = c.Run();
        f_Workflow.SetStepHandler(nullptr);
        EXPECT_EQ(outcome.Result, Kind::Failed);
        EXPECT_TRUE(outcome.Text.startsWith(c.FirstLine + kLineBreak + kCancelled))
            << outcome.Text.toStdString();
        const QStringList frames = f_Sim->WaitForReceivedFrames(int(before) + 3, 3000).mid(before);
        EXPECT_EQ(frames, (QStringList{QStringLiteral("@RUN >PJC 0"), c.LastFrameBeforeLeaving,
                                       QStringLiteral("@RUN >PJC 2")}));
        f_Workflow.DoProcess_AwaitLeaveAnswer();
    }
}

// A closed link that cannot be reopened fails at once with the model's DIP-switch text.
TEST_F(PortSettingsWorkflowTest, ClosedLinkGivesDipSwitchTextOfTheModel) {
    struct TCase {
        QString Model;
        QString SecondLine;
    };
    const TCase cases[] = {
        {kModel_RT80A, kDipSwitch_RT80A},
        {kModel_RT90B, kDipSwitch_RT90B},
    };
    ASSERT_TRUE(kDipSwitch_RT90B.contains(QStringLiteral("DIPスイッチ1-5")));
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Model.toStdString());
        f_Link.SetEnvSetting(c.Model);
        const TPortSettingsOutcome read = f_Workflow.DoProcess_ReadRsPortSettings(1, f_ReadList);
        EXPECT_EQ(read.Result, Kind::Failed);
        EXPECT_EQ(read.Text, Lines(kReadFailed, c.SecondLine));
        const TPortSettingsOutcome write = f_Workflow.DoProcess_WriteRsPortSettings(1, nullptr);
        EXPECT_EQ(write.Text,
                  Lines(kWriteFailed, c.SecondLine) + kLineBreak + kWriteNothingApplied);
    }
    EXPECT_EQ(f_ReopenCount, 0);
    EXPECT_TRUE(f_LogLines.Lines().isEmpty());
}

// A sequence started from within another one's answer wait is refused without sending anything.
TEST_F(PortSettingsWorkflowTest, SecondSequenceDuringAWaitIsRefused) {
    StartSim({QStringLiteral("--delay-ms"), QStringLiteral("150")});
    std::vector<TPortSettingsOutcome> inner;
    QTimer::singleShot(50, [&] {
        EXPECT_TRUE(f_Workflow.IsRunning());
        inner.push_back(f_Workflow.DoProcess_WriteRsPortSettings(1, nullptr));
        inner.push_back(f_Workflow.DoProcess_ReadRsPortSettings(2, f_ReadList));
    });

    const TPortSettingsOutcome outcome = f_Workflow.DoProcess_ReadRsPortSettings(1, f_ReadList);

    EXPECT_EQ(outcome.Result, Kind::SuccessNoSetting);
    ASSERT_EQ(inner.size(), 2u);
    for (const TPortSettingsOutcome& o : inner) {
        EXPECT_EQ(o.Result, Kind::Busy);
        EXPECT_FALSE(o.IsSuccess());
        EXPECT_EQ(o.Text, kBusy);
    }
    EXPECT_EQ(f_Sim->ReceivedFramesAfter(300),
              (QStringList{"@RUN >PJC 0", "@PJC:1 ?COM", "@RUN >PJC 2"}));
    EXPECT_FALSE(f_Workflow.IsRunning());
}

TEST(AssignedPjSettings, FollowsThePortAssignment) {
    TPjSettingsList list;
    list.Add(std::make_unique<TPjSettings>(QStringLiteral("A"), 4, pjtUser));
    TRsPortSettingsList ports;
    ports.Items(0).SetPjSettingId(4);
    ports.Items(1).SetPjSettingId(9); // names no registered setting

    EXPECT_EQ(GetAssignedPjSettings(list, ports, 1), list.Items(0));
    EXPECT_EQ(GetAssignedPjSettings(list, ports, 2), nullptr);
    ports.Items(0).SetPjSettingId(0);
    EXPECT_EQ(GetAssignedPjSettings(list, ports, 1), nullptr);
}

} // namespace
