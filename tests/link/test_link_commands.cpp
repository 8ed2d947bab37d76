// The controller commands: their message texts, the answer wait, and a device that goes away.
#include <QTimer>
#include <functional>

#include "link/ControllerProbe.h"
#include "tests/link/LinkFixture.h"
#include "tests/support/PortWaitCheck.h"

namespace {

struct TTextCase {
    const char* Text;
    std::function<bool(Tmod_IF_ForHardware&)> Send;
};

TDswStat OnlySwitch1() {
    TDswStat dsw;
    dsw.DswBitStat[0] = true;
    return dsw;
}

std::unique_ptr<TPjSettings> Setting(qint32 a_Id, TBaudRate a_Baud, TParityBits a_Parity,
                                     TFlowControl a_Flow, qint32 a_Interval, qint32 a_Timeout) {
    auto s = std::make_unique<TPjSettings>(QStringLiteral("x"), a_Id, pjtUser);
    s->ComPortSettings().SetBaudrate(a_Baud);
    s->ComPortSettings().SetParity(a_Parity);
    s->ComPortSettings().SetFlowControl(a_Flow);
    s->CmdSettings().SetCmdResponseCheckInterval(a_Interval);
    s->CmdSettings().SetCmdReceiveTimeout(a_Timeout);
    return s;
}

} // namespace

TEST_F(LinkTest, CommandTexts) {
    using L = Tmod_IF_ForHardware;
    const auto s3 = Setting(3, br38400, prNone, fcNone, 5, 2);
    const auto s12 = Setting(12, br9600, prEven, fcHardware, 99, 1);
    const std::vector<TTextCase> cases = {
        {"@RUN ?MOD", [](L& l) { return l.SendCmd_ForRun_RequestRunMode(); }},
        {"@RUN ?PWR", [](L& l) { return l.SendCmd_ForRun_RequestSysPowerStat(); }},
        {"@RUN ?GPO:0", [](L& l) { return l.SendCmd_ForRun_RequestGpioOutputStat(); }},
        {"@RUN ?PJP:0", [](L& l) { return l.SendCmd_ForRun_RequestPjPowerStat(); }},
        {"@RUN ?HOP:2", [](L& l) { return l.SendCmd_ForRun_RequestHdmiOutputSelStat(2); }},
        {"@RUN ?AOP", [](L& l) { return l.SendCmd_ForRun_RequestAudioOutputStat(); }},
        {"@RUN ?VLI", [](L& l) { return l.SendCmd_ForRun_RequestInputVolume(); }},
        {"@RUN ?VLM", [](L& l) { return l.SendCmd_ForRun_RequestMicVolume(); }},
        {"@CSL ?VLT", [](L& l) { return l.SendCmd_ForCslDebug_RequestBatteryLevel(); }},
        {"@RUN >PWR 110000000",
         [](L& l) { return l.SendCmd_ForRun_SetSysPowerStat_On(OnlySwitch1()); }},
        {"@RUN >PWR 0", [](L& l) { return l.SendCmd_ForRun_SetSysPowerStat_Off(); }},
        {"@RUN >GPO:0 2100", [](L& l) { return l.SendCmd_ForRun_SetGpioOutputStat(0, 2, 100); }},
        {"@RUN >GPO:5 1", [](L& l) { return l.SendCmd_ForRun_SetGpioOutputStat(5, 1, -1); }},
        {"@RUN >GPO:1 21000", [](L& l) { return l.SendCmd_ForRun_SetGpioOutputStat(1, 2, 1000); }},
        {"@RUN >PJP:0 1", [](L& l) { return l.SendCmd_ForRun_SetPjPowerStat(0, true); }},
        {"@RUN >PJP:2 0", [](L& l) { return l.SendCmd_ForRun_SetPjPowerStat(2, false); }},
        {"@RUN >HOP:2 31", [](L& l) { return l.SendCmd_ForRun_SetHdmiOutputSelStat(2, 3, true); }},
        {"@RUN >HOP:1 00", [](L& l) { return l.SendCmd_ForRun_SetHdmiOutputSelStat(1, 0, false); }},
        {"@RUN >AOP 2", [](L& l) { return l.SendCmd_ForRun_SetAudioOutputStat(2); }},
        {"@RUN >VLI 0000501000070001",
         [](L& l) { return l.SendCmd_ForRun_SetInputVolume(0, 50, 100, 7, 0, true); }},
        {"@RUN >VLI 2550000000000000",
         [](L& l) { return l.SendCmd_ForRun_SetInputVolume(255, 0, 0, 0, 0, false); }},
        {"@RUN >VLM 0300", [](L& l) { return l.SendCmd_ForRun_SetMicVolume(30, false); }},
        {"@RUN >PJC 0",
         [](L& l) { return l.SendCmd_ForRun_SetPjConfigExecType(pjcExecType_Start, false); }},
        {"@RUN >PJC 1",
         [](L& l) {
             return l.SendCmd_ForRun_SetPjConfigExecType(pjcExecType_Quit_WithUpdate, false);
         }},
        {"@RUN >PJC 2",
         [](L& l) {
             return l.SendCmd_ForRun_SetPjConfigExecType(pjcExecType_Quit_WithoutUpdate, false);
         }},
        {"@PJC:1 ?COM", [](L& l) { return l.SendCmd_ForPjConfig_RequestComSettings(1, false); }},
        {"@PJC:2 ?PON", [](L& l) { return l.SendCmd_ForPjConfig_RequestPowerOnCmd(2, false); }},
        {"@PJC:1 ?POF", [](L& l) { return l.SendCmd_ForPjConfig_RequestPowerOffCmd(1, false); }},
        {"@PJC:1 ?PRQ",
         [](L& l) { return l.SendCmd_ForPjConfig_RequestPowerStatRequestCmd(1, false); }},
        {"@PJC:2 ?PNT:0",
         [](L& l) {
             return l.SendCmd_ForPjConfig_RequestPowerStatNotifyCmd(2, pjpsStandby, false);
         }},
        {"@PJC:1 ?PNT:1",
         [](L& l) {
             return l.SendCmd_ForPjConfig_RequestPowerStatNotifyCmd(1, pjpsRunning, false);
         }},
        {"@PJC:1 >COM 032000502",
         [&](L& l) { return l.SendCmd_ForPjConfig_SetComSettings(1, s3.get(), false); }},
        {"@PJC:2 >COM 120219901",
         [&](L& l) { return l.SendCmd_ForPjConfig_SetComSettings(2, s12.get(), false); }},
        {"@PJC:2 >COM 00",
         [](L& l) { return l.SendCmd_ForPjConfig_SetComSettings(2, nullptr, false); }},
        {"@PJC:1 >PON 06505752204F4E",
         [](L& l) {
             return l.SendCmd_ForPjConfig_SetPowerOnCmd(1, QStringLiteral("50,57,52,20,4F,4E"),
                                                        false);
         }},
        {"@PJC:1 >POF 00",
         [](L& l) { return l.SendCmd_ForPjConfig_SetPowerOffCmd(1, QString(), false); }},
        {"@PJC:2 >PRQ 05504F4E****",
         [](L& l) {
             return l.SendCmd_ForPjConfig_SetPowerStatRequestCmd(
                 2, QStringLiteral("50,4F,4E,**,**"), false);
         }},
        {"@PJC:2 >PNT:1 00",
         [](L& l) {
             return l.SendCmd_ForPjConfig_SetPowerStatNotifyCmd(2, pjpsRunning, QString(), false);
         }},
        {"@PJC:1 >PNT:0 014F",
         [](L& l) {
             return l.SendCmd_ForPjConfig_SetPowerStatNotifyCmd(1, pjpsStandby,
                                                                QStringLiteral("4F"), false);
         }},
    };
    TLinkRig rig;
    ASSERT_TRUE(rig.Open());
    for (const TTextCase& c : cases) {
        SCOPED_TRACE(c.Text);
        rig.Lines.Clear();
        EXPECT_TRUE(c.Send(*rig.Link));
        EXPECT_EQ(rig.Pty.ReadFrames(1, 1000), Frame(c.Text));
        EXPECT_EQ(rig.LogTexts(),
                  QStringList{QStringLiteral("送-> ") + QString::fromLatin1(c.Text)});
    }
}

// The controller's side for the answer-wait tests: answers each command after a delay.
struct TAnsweringRig : TLinkRig {
    TAnsweringRig() : Peer(Pty) {
        Peer.OnFrame = [this](const QString& a_Text) {
            SentAt.append(Clock.elapsed());
            for (const auto& [text, delay] : Answers) {
                Peer.Reply(text, delay);
            }
            Q_UNUSED(a_Text);
        };
        Clock.start();
    }
    TFramePeer Peer;
    QElapsedTimer Clock;
    QList<qint64> SentAt;
    QList<std::pair<QString, int>> Answers;
};

TEST_F(LinkTest, AnswerAfter30MsIsSeenAtTheFirstLook) {
    TAnsweringRig rig;
    ASSERT_TRUE(rig.Open());
    rig.Answers = {{QStringLiteral("@RUN =MOD PJC"), 30}};
    bool ok = false;
    const qint64 ms =
        TimeOf([&] { ok = rig.Link->SendCmd_ForRun_SetPjConfigExecType(pjcExecType_Start, true); });
    EXPECT_TRUE(ok);
    // The first look comes after one poll interval (the clocks may differ by a millisecond).
    EXPECT_GE(ms, 99);
    EXPECT_LT(ms, 1000) << "seen at one of the first looks, long before the timeout";
    // The answer went through the report handling before the command saw it.
    EXPECT_EQ(rig.HardwareStatus.RunMode(), rmPjConfig);
    EXPECT_EQ(rig.Peer.Frames(), QList<QString>{QStringLiteral("@RUN >PJC 0")});
}

// Only the command's own answer ends its wait: the same addressee and the whole key. A frame that
// differs in either comes first and must not end the wait; the own answer follows 400 ms later.
TEST_F(LinkTest, OnlyTheCommandsOwnAnswerEndsItsWait) {
    using TAck = Tmod_IF_ForHardware::TAckResult;
    struct TCase {
        QString Other;
        QString Own;
        std::function<bool(Tmod_IF_ForHardware&)> Send;
    };
    const std::vector<TCase> cases = {
        {QStringLiteral("@RUN =MODE RUN"), QStringLiteral("@RUN =MOD PJC"),
         [](Tmod_IF_ForHardware& l) {
             return l.SendCmd_ForRun_SetPjConfigExecType(pjcExecType_Start, true);
         }},
        {QStringLiteral("@CSL =MOD RUN"), QStringLiteral("@RUN =MOD PJC"),
         [](Tmod_IF_ForHardware& l) {
             return l.SendCmd_ForRun_SetPjConfigExecType(pjcExecType_Start, true);
         }},
        // Another port's answer to the same question.
        {QStringLiteral("@PJC:2 =COM 032000502"), QStringLiteral("@PJC:1 =COM 00"),
         [](Tmod_IF_ForHardware& l) { return l.SendCmd_ForPjConfig_RequestComSettings(1, true); }},
        // The other notification's answer.
        {QStringLiteral("@PJC:1 =PNT:0 0130"), QStringLiteral("@PJC:1 =PNT:1 0131"),
         [](Tmod_IF_ForHardware& l) {
             return l.SendCmd_ForPjConfig_RequestPowerStatNotifyCmd(1, pjpsRunning, true);
         }},
        // A set command's answer for the other port.
        {QStringLiteral("@PJC:2 =PON 0150"), QStringLiteral("@PJC:1 =PON 0150"),
         [](Tmod_IF_ForHardware& l) {
             return l.SendCmd_ForPjConfig_SetPowerOnCmd(1, QStringLiteral("50"), true);
         }},
    };
    TAnsweringRig rig;
    ASSERT_TRUE(rig.Open());
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Other.toStdString());
        rig.Answers = {{c.Other, 0}, {c.Own, 400}};
        bool ok = false;
        const qint64 ms = TimeOf([&] { ok = c.Send(*rig.Link); });
        EXPECT_TRUE(ok);
        EXPECT_EQ(rig.Link->LastAckResult(), TAck::Answered);
        EXPECT_GE(ms, 400);
        EXPECT_LT(ms, 3000);
    }
}

// A set command's answer must repeat what was sent, and a query's answer must hold a valid value;
// either failure ends the wait at once and says which it was.
TEST_F(LinkTest, AnswerThatIsNotWhatWasSentOrNotValidFailsTheCommand) {
    using TAck = Tmod_IF_ForHardware::TAckResult;
    struct TCase {
        QString Answer;
        TAck Expected;
        std::function<bool(Tmod_IF_ForHardware&)> Send;
    };
    const auto setPowerOn = [](Tmod_IF_ForHardware& l) {
        return l.SendCmd_ForPjConfig_SetPowerOnCmd(1, QStringLiteral("50,4F,4E,0D"), true);
    };
    const auto requestPowerOn = [](Tmod_IF_ForHardware& l) {
        return l.SendCmd_ForPjConfig_RequestPowerOnCmd(1, true);
    };
    const auto requestCom = [](Tmod_IF_ForHardware& l) {
        return l.SendCmd_ForPjConfig_RequestComSettings(1, true);
    };
    const std::vector<TCase> cases = {
        {QStringLiteral("@PJC:1 =PON 04504F4E0E"), TAck::EchoMismatch, setPowerOn},
        {QStringLiteral("@PJC:1 =PON 05504F4E0D"), TAck::EchoMismatch, setPowerOn},
        {QStringLiteral("@PJC:1 =PON"), TAck::EchoMismatch, setPowerOn},
        {QStringLiteral("@PJC:1 =COM 00"), TAck::EchoMismatch,
         [](Tmod_IF_ForHardware& l) {
             TPjSettings settings;
             settings.SetPjSettingId(3);
             return l.SendCmd_ForPjConfig_SetComSettings(1, &settings, true);
         }},
        // The count disagrees with the bytes, a byte is no byte, the value is cut short.
        {QStringLiteral("@PJC:1 =PON 05504F4E0D"), TAck::InvalidAnswer, requestPowerOn},
        {QStringLiteral("@PJC:1 =PON 04504F4E0"), TAck::InvalidAnswer, requestPowerOn},
        {QStringLiteral("@PJC:1 =PON 04504G4E0D"), TAck::InvalidAnswer, requestPowerOn},
        {QStringLiteral("@PJC:1 =PON 04504F4E0D X"), TAck::InvalidAnswer, requestPowerOn},
        // A field that is no number, a code outside its table, a timing of 0 s, cut short.
        {QStringLiteral("@PJC:1 =COM 5D010#040"), TAck::InvalidAnswer, requestCom},
        {QStringLiteral("@PJC:1 =COM 073210305"), TAck::InvalidAnswer, requestCom},
        {QStringLiteral("@PJC:1 =COM 071220305"), TAck::InvalidAnswer, requestCom},
        {QStringLiteral("@PJC:1 =COM 071210005"), TAck::InvalidAnswer, requestCom},
        {QStringLiteral("@PJC:1 =COM 0712103"), TAck::InvalidAnswer, requestCom},
        {QStringLiteral("@PJC:1 =COM 0"), TAck::InvalidAnswer, requestCom},
        {QStringLiteral("@PJC:1 =COM XY"), TAck::InvalidAnswer, requestCom},
    };
    TAnsweringRig rig;
    rig.ReadTemp.SetRsPortNum(1);
    ASSERT_TRUE(rig.Open());
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Answer.toStdString());
        TPjSettings().Clone(rig.ReadTemp.PjSettings());
        rig.Answers = {{c.Answer, 0}};
        bool ok = true;
        const qint64 ms = TimeOf([&] { ok = c.Send(*rig.Link); });
        EXPECT_FALSE(ok);
        EXPECT_EQ(rig.Link->LastAckResult(), c.Expected);
        EXPECT_LT(ms, 3000) << "the answer ends the wait; the timeout does not";
        // Nothing of an invalid answer is kept, not even a default in its place.
        EXPECT_TRUE(rig.ReadTemp.PjSettings().SameValues(TPjSettings()));
    }
}

TEST_F(LinkTest, WrongKeywordDoesNotEndTheWait) {
    TAnsweringRig rig;
    ASSERT_TRUE(rig.Open());
    rig.Answers = {{QStringLiteral("@RUN =PWR 1"), 0}, {QStringLiteral("@RUN =MOD PJC"), 600}};
    bool ok = false;
    const qint64 ms =
        TimeOf([&] { ok = rig.Link->SendCmd_ForRun_SetPjConfigExecType(pjcExecType_Start, true); });
    EXPECT_TRUE(ok);
    EXPECT_GE(ms, 600);
    EXPECT_LT(ms, 2000);
}

TEST_F(LinkTest, AnswerFollowedByAnUnaskedReportBeforeTheLookStillCounts) {
    // The controller reports on its own (a console volume, the end of a one-shot output): such a
    // report right after the answer replaces the latest frame before the command looks at it.
    TAnsweringRig rig;
    ASSERT_TRUE(rig.Open());
    rig.Answers = {{QStringLiteral("@RUN =MOD PJC"), 10}, {QStringLiteral("@RUN =VLM 0300"), 30}};
    bool ok = false;
    const qint64 ms =
        TimeOf([&] { ok = rig.Link->SendCmd_ForRun_SetPjConfigExecType(pjcExecType_Start, true); });
    EXPECT_TRUE(ok);
    EXPECT_LT(ms, 1000);
    EXPECT_EQ(rig.Link->LatestReceivedCmd(), QStringLiteral("@RUN =VLM 0300"));
}

TEST_F(LinkTest, AnswerInAnotherCaseTimesOut) {
    TAnsweringRig rig;
    ASSERT_TRUE(rig.Open());
    rig.Answers = {{QStringLiteral("@RUN =mod PJC"), 0}, {QStringLiteral("@RUN =PWR 1"), 200}};
    bool ok = true;
    const qint64 ms =
        TimeOf([&] { ok = rig.Link->SendCmd_ForRun_SetPjConfigExecType(pjcExecType_Start, true); });
    EXPECT_FALSE(ok);
    EXPECT_GE(ms, 5000);
    EXPECT_LT(ms, 6500);
}

TEST_F(LinkTest, RunModeRequestNeverWaits) {
    TAnsweringRig rig;
    ASSERT_TRUE(rig.Open());
    bool ok = false;
    const qint64 ms = TimeOf([&] { ok = rig.Link->SendCmd_ForRun_RequestRunMode(true); });
    EXPECT_TRUE(ok);
    EXPECT_LT(ms, 90) << "no answer wait";
}

TEST_F(LinkTest, EarlierFramesAreHandledBeforeTheCommandGoesOut) {
    TAnsweringRig rig;
    ASSERT_TRUE(rig.Open());
    // An earlier "=MOD" report is still arriving; its CR comes 300 ms later.
    ASSERT_TRUE(rig.Pty.Write(ESC + QByteArray("@RUN =MOD PJC")));
    // The start of the frame is in the link before the command is sent.
    ASSERT_TRUE(WaitFor([&] { return rig.Link->RxBuff().size() == 14; }, 2000));
    rig.Peer.SendRaw("\r", 300);
    rig.Answers = {{QStringLiteral("@RUN =MOD RUN"), 400}};
    bool ok = false;
    const qint64 ms =
        TimeOf([&] { ok = rig.Link->SendCmd_ForRun_SetPjConfigExecType(pjcExecType_Start, true); });
    EXPECT_TRUE(ok);
    ASSERT_EQ(rig.SentAt.size(), 1);
    // The command left only after the earlier frame was cut, and that frame was not taken for
    // its answer: the wait lasted until the real answer.
    EXPECT_GE(rig.SentAt[0], 300);
    EXPECT_GE(ms, 700);
    EXPECT_EQ(rig.HardwareStatus.RunMode(), rmRunning);
    EXPECT_EQ(rig.LogTexts(),
              (QStringList{QStringLiteral("->受 @RUN =MOD PJC"), QStringLiteral("送-> @RUN >PJC 0"),
                           QStringLiteral("->受 @RUN =MOD RUN")}));
}

TEST_F(LinkTest, FrameWhoseCrNeverComesIsDroppedAfterTheTimeout) {
    TAnsweringRig rig;
    ASSERT_TRUE(rig.Open());
    ASSERT_TRUE(rig.Pty.Write(ESC + QByteArray("@RUN =MOD PJC")));
    // The link holds the frame's beginning before the command is asked for (a busy machine may
    // take a while to pass the bytes on).
    ASSERT_TRUE(
        WaitFor([&] { return rig.Link->RxBuff() == ESC + QByteArray("@RUN =MOD PJC"); }, 5000));
    rig.Answers = {{QStringLiteral("@RUN =MOD RUN"), 0}};
    bool ok = false;
    const qint64 ms =
        TimeOf([&] { ok = rig.Link->SendCmd_ForRun_SetPjConfigExecType(pjcExecType_Start, true); });
    EXPECT_TRUE(ok);
    EXPECT_GE(ms, 5000);
    EXPECT_LT(ms, 6500);
    EXPECT_GE(rig.SentAt.value(0), 5000);
    EXPECT_EQ(rig.HardwareStatus.RunMode(), rmRunning);
    EXPECT_TRUE(rig.Link->RxBuff().isEmpty());
}

TEST_F(LinkTest, DevicePulledMidWaitFailsAtOnceAndClosesThePort) {
    TAnsweringRig rig;
    ASSERT_TRUE(rig.Open());
    QString reason;
    QObject::connect(rig.Link.get(), &Tmod_IF_ForHardware::portLost,
                     [&](const QString& a_Reason) { reason = a_Reason; });
    // The controller never answers; 300 ms into the wait the device goes away.
    QTimer::singleShot(300, [&] {
        rig.Peer.Stop();
        rig.Pty.CloseMaster();
    });
    bool ok = true;
    const qint64 ms =
        TimeOf([&] { ok = rig.Link->SendCmd_ForPjConfig_RequestComSettings(1, true); });
    EXPECT_FALSE(ok);
    EXPECT_LT(ms - 300, 1000) << "fails within a second of the device going away";
    EXPECT_FALSE(rig.Link->IsOpen());
    EXPECT_EQ(rig.PortLosts, 1);
    EXPECT_FALSE(reason.isEmpty());
    EXPECT_EQ(rig.Link->LastErrorString(), reason);
    EXPECT_EQ(rig.LogTexts(),
              (QStringList{QStringLiteral("送-> @PJC:1 ?COM"),
                           QStringLiteral("COMポート切断: ") + rig.Pty.SlavePath()}));

    // Nothing spins afterwards, and the next command fails without a log line.
    const double cpu0 = ProcessCpuMSec();
    RunEventsFor(500);
    EXPECT_LT(ProcessCpuMSec() - cpu0, 150.0);
    EXPECT_FALSE(rig.Link->SendCmd_ForPjConfig_RequestPowerOnCmd(1, true));
    EXPECT_EQ(rig.LogTexts().size(), 2);
    EXPECT_EQ(rig.PortLosts, 1);
}

TEST_F(LinkTest, SendToAVanishedDeviceFailsWithoutALogLine) {
    TLinkRig rig;
    ASSERT_TRUE(rig.Open());
    // The device goes away and a command follows before any event was handled.
    rig.Pty.CloseMaster();
    EXPECT_FALSE(rig.Link->SendCmd_ForRun_SetSysPowerStat_Off());
    WaitFor([&] { return rig.PortLosts > 0; }, 500);
    EXPECT_FALSE(rig.Link->IsOpen());
    EXPECT_EQ(rig.PortLosts, 1);
    EXPECT_FALSE(rig.LogTexts().join(u'\n').contains(QStringLiteral("送->")));
}

TEST_F(LinkTest, OpenPortReportingTheDeviceGoneClosesTheLinkOnce) {
    struct TCase {
        QSerialPort::SerialPortError Error;
        bool DeviceGone;
    };
    const TCase cases[] = {
        // What a port reports when its device goes away: Linux gives a read or resource error;
        // Windows a resource error or, for a pulled USB adapter, "access denied".
        {QSerialPort::ResourceError, true},
        {QSerialPort::ReadError, true},
        {QSerialPort::PermissionError, true},
        // Errors of a working line leave it open.
        {QSerialPort::WriteError, false},
        {QSerialPort::TimeoutError, false},
        {QSerialPort::UnknownError, false},
    };
    for (const TCase& c : cases) {
        TLinkRig rig;
        ASSERT_TRUE(rig.Open());
        emit rig.Link->ComPort1().errorOccurred(c.Error);
        EXPECT_EQ(rig.Link->IsOpen(), !c.DeviceGone) << c.Error;
        EXPECT_EQ(rig.PortLosts, c.DeviceGone ? 1 : 0) << c.Error;
        if (c.DeviceGone) {
            EXPECT_FALSE(rig.Link->SendCmd(QStringLiteral("@RUN ?MOD"))) << c.Error;
        }
    }
}

TEST_F(LinkTest, WriteTheDeviceDoesNotTakeFailsWithoutALogLine) {
    TLinkRig rig;
    ASSERT_TRUE(rig.Open());
    // Nobody reads the far end: the line's buffers fill up and the write cannot finish.
    bool sent = true;
    const TTickCounter ticker;
    const qint64 ms =
        TimeOf([&] { sent = rig.Link->SendCmd(QString(512 * 1024, QLatin1Char('A'))); });
    EXPECT_FALSE(sent);
    // Given up after the controller's answer time (5 s), not waited for without end, and the
    // program went on meanwhile.
    EXPECT_LT(ms, 8000);
    EXPECT_GT(ticker.Ticks(), 50) << "the event loop ran during the wait";
    EXPECT_TRUE(rig.Lines.Lines().isEmpty());
    // The link stays usable once the line drains.
    EXPECT_TRUE(rig.Link->IsOpen());
    rig.Pty.ReadFor(100);
    EXPECT_TRUE(rig.Link->SendCmd(QStringLiteral("@RUN ?MOD")));
    EXPECT_TRUE(rig.Pty.ReadFrames(1, 1000).endsWith(Frame("@RUN ?MOD")));
}

// A frame that comes while a command is still going out (here: held back by the line, on
// Windows also a completion handled first) is handled and logged after the command.
TEST_F(LinkTest, FrameThatComesWhileTheCommandGoesOutIsLoggedAfterIt) {
    TLinkRig rig;
    ASSERT_TRUE(rig.Open());
    THeldLine held(rig.Pty);
    if (!held.IsValid()) {
        GTEST_SKIP() << "the line's output cannot be held here";
    }
    QTimer::singleShot(100, [&] { rig.Pty.Write(Frame("@RUN =MOD RUN")); });
    QTimer::singleShot(400, [&] { held.Release(); });
    ASSERT_TRUE(rig.Link->SendCmd(QStringLiteral("@RUN ?MOD")));
    ASSERT_TRUE(WaitFor([&] { return rig.LogTexts().size() == 2; }, 2000));
    EXPECT_EQ(rig.LogTexts(), (QStringList{QStringLiteral("送-> @RUN ?MOD"),
                                           QStringLiteral("->受 @RUN =MOD RUN")}));
}

TEST_F(LinkTest, LineThatHoldsItsOutputFailsTheCommandWhileTheProgramGoesOn) {
    TLinkRig rig;
    ASSERT_TRUE(rig.Open());
    THeldLine held(rig.Pty);
    if (!held.IsValid()) {
        GTEST_SKIP() << "the line's output cannot be held here";
    }
    // A command that waits for its answer: the frame itself never leaves.
    bool ok = true;
    const TTickCounter ticker;
    const qint64 ms =
        TimeOf([&] { ok = rig.Link->SendCmd_ForPjConfig_RequestComSettings(1, true); });
    EXPECT_FALSE(ok);
    EXPECT_GE(ms, qint64(kAckTimeoutMSec) - 100);
    EXPECT_LT(ms, 8000);
    EXPECT_GT(ticker.Ticks(), 50) << "the event loop ran during the wait";
    EXPECT_TRUE(rig.Lines.Lines().isEmpty());

    // What was not taken is dropped: nothing stale goes out when the line frees, and the next
    // command goes out whole.
    held.Release();
    EXPECT_TRUE(rig.Pty.ReadFor(100).isEmpty());
    EXPECT_TRUE(rig.Link->SendCmd(QStringLiteral("@RUN ?MOD")));
    EXPECT_EQ(rig.Pty.ReadFrames(1, 1000), Frame("@RUN ?MOD"));
}

// One command at a time: the windows keep running during a send, and a send that one of their
// handlers starts meanwhile must neither cut into the bytes nor the answer of the one under way,
// nor make it look sent when it was not.
TEST_F(LinkTest, SendStartedInsideAnotherSendsWaitIsRefused) {
    using TSend = std::function<bool(Tmod_IF_ForHardware&)>;
    const TSend query = [](Tmod_IF_ForHardware& l) { return l.SendCmd_ForRun_RequestRunMode(); };
    const TSend power = [](Tmod_IF_ForHardware& l) {
        return l.SendCmd_ForRun_RequestSysPowerStat();
    };
    const TSend enterMode = [](Tmod_IF_ForHardware& l) {
        return l.SendCmd_ForRun_SetPjConfigExecType(pjcExecType_Start, true);
    };
    struct TCase {
        const char* Name;
        TSend Outer;
        TSend Inner;     // started 100 ms into the outer send
        int ReleaseMSec; // when the held line lets go; -1: only after the outer send gave up
        bool OuterResult;
        QStringList Log;
        QByteArray Wire; // everything that went out
    };
    const TCase cases[] = {
        {"plain send inside a held send",
         query,
         power,
         400,
         true,
         {QStringLiteral("送-> @RUN ?MOD")},
         Frame("@RUN ?MOD")},
        {"waiting command inside a held send",
         query,
         enterMode,
         400,
         true,
         {QStringLiteral("送-> @RUN ?MOD")},
         Frame("@RUN ?MOD")},
        // The send under way never goes out: the refused one must not empty its queue and so
        // make it look sent.
        {"plain send inside a send that never goes out", query, power, -1, false, {}, {}},
        // An answer wait: the command went out, its answer comes 300 ms later.
        {"plain send inside an answer wait",
         enterMode,
         power,
         0,
         true,
         {QStringLiteral("送-> @RUN >PJC 0"), QStringLiteral("->受 @RUN =MOD PJC")},
         Frame("@RUN >PJC 0")},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TLinkRig rig;
        ASSERT_TRUE(rig.Open());
        QList<bool> busyChanges;
        QObject::connect(rig.Link.get(), &Tmod_IF_ForHardware::busyChanged,
                         [&busyChanges](bool a_Busy) { busyChanges.append(a_Busy); });
        THeldLine held(rig.Pty);
        if (!held.IsValid()) {
            GTEST_SKIP() << "the line's output cannot be held here";
        }
        if (c.ReleaseMSec == 0) {
            held.Release();
            QTimer::singleShot(300, [&] { rig.Pty.Write(Frame("@RUN =MOD PJC")); });
        } else if (c.ReleaseMSec > 0) {
            QTimer::singleShot(c.ReleaseMSec, [&] { held.Release(); });
        }
        bool innerRan = false;
        bool innerResult = true;
        bool busyInside = false;
        qint64 innerMSec = -1;
        QTimer::singleShot(100, [&] {
            innerRan = true;
            busyInside = rig.Link->IsBusy();
            innerMSec = TimeOf([&] { innerResult = c.Inner(*rig.Link); });
        });
        EXPECT_EQ(c.Outer(*rig.Link), c.OuterResult);
        EXPECT_TRUE(innerRan);
        EXPECT_TRUE(busyInside);
        EXPECT_FALSE(innerResult);
        EXPECT_LT(innerMSec, 100) << "refused at once, without a wait of its own";
        EXPECT_FALSE(rig.Link->IsBusy());
        EXPECT_EQ(busyChanges, (QList<bool>{true, false}));
        held.Release();
        EXPECT_EQ(rig.Pty.ReadFor(200), c.Wire);
        rig.Settle();
        EXPECT_EQ(rig.LogTexts(), c.Log);
    }
}

// The send is judged by its own bytes having gone out, not by an output queue that something
// else emptied meanwhile.
TEST_F(LinkTest, SendWhoseBytesWereDroppedByAnotherHandFails) {
    struct TCase {
        const char* Name;
        std::function<void(TLinkRig&)> OtherHand;
        qint64 MaxMSec;
    };
    const TCase cases[] = {
        // Nothing tells the link: it waits until its write time is over.
        {"output queue cleared", [](TLinkRig& r) { r.Link->ComPort1().clear(QSerialPort::Output); },
         8000},
        // The port was closed and opened again: the wait ends at once.
        {"port opened again", [](TLinkRig& r) { r.Open(); }, 2000},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TLinkRig rig;
        ASSERT_TRUE(rig.Open());
        THeldLine held(rig.Pty);
        if (!held.IsValid()) {
            GTEST_SKIP() << "the line's output cannot be held here";
        }
        QTimer::singleShot(100, [&] { c.OtherHand(rig); });
        QTimer::singleShot(200, [&] { held.Release(); });
        bool sent = true;
        const qint64 ms = TimeOf([&] { sent = rig.Link->SendCmd(QStringLiteral("@RUN ?MOD")); });
        EXPECT_FALSE(sent);
        EXPECT_LT(ms, c.MaxMSec);
        EXPECT_TRUE(rig.Pty.ReadFor(100).isEmpty());
        EXPECT_TRUE(rig.LogTexts().isEmpty()) << rig.LogTexts().join(u'|').toStdString();
    }
}

TEST_F(LinkTest, ProbeStartedAgainWhileItRunsIsRefused) {
    TPseudoTerminal silent;
    ASSERT_TRUE(silent.IsValid());
    TControllerProbe probe;
    bool finished = false;
    QObject::connect(&probe, &TControllerProbe::finished, [&finished] { finished = true; });
    ASSERT_TRUE(probe.Start({silent.SlavePath()}));
    ASSERT_TRUE(probe.IsRunning());
    EXPECT_FALSE(probe.Start({QStringLiteral("/nonexistent/ttyKVX")}));
    ASSERT_TRUE(WaitFor([&] { return finished; }, 5000));
    ASSERT_EQ(probe.Results().size(), 1u);
    EXPECT_EQ(probe.Results()[0].Port, silent.SlavePath());
    EXPECT_EQ(probe.Results()[0].Result, TControllerProbe::TResult::Kind::NoAnswer);
    // The query went out once.
    EXPECT_EQ(silent.ReadFor(100), Frame("@RUN ?MOD"));
}
