// The controller's reports and what each changes.
#include <functional>

#include "settings/PjCmdTable.h"

#include "tests/link/LinkFixture.h"

namespace {

// One report case: a fresh rig is built for the model, told which port is being read, given the
// Before state while still closed, opened and fed the frame. Check then inspects the state, and
// the refresh count must equal Refreshes.
struct TReportCase {
    // Frame text without ESC and CR. The loop wraps it with Frame() and expects it back unchanged
    // as the latest received command and in the single log line.
    const char* Frame;
    // Sets the state the report starts from (may be empty).
    std::function<void(TLinkRig&)> Before;
    // Checks the state afterwards.
    std::function<void(TLinkRig&)> Check;
    // Expected value of rig.Refreshes after the frame: 1 when a report is handled, including an
    // unknown key, and 0 when nothing counts as a report or a value fails to convert.
    int Refreshes;
    // The model changes how the same report is read: "@RUN =PJP:0 10" gives running/standby on the
    // default model, running/disable on KVX-RT90B and disable/disable on KVX-RT70.
    const char* Model = "KVX-RT80A";
    // Port number handed to ReadTemp.SetRsPortNum. The "@PJC" cases set it to the frame's own port
    // to show that even a matching port does not let an unrequested answer through.
    int ReadPort = 0;
};

// Shorthand for the read-back holder's projector settings, which the answers to a read fill.
const TPjSettings& Read(TLinkRig& r) {
    return r.ReadTemp.PjSettings();
}

// Holds when no answer has written to the holder: user type, id 0, empty name and no power-on
// command, as a fresh rig leaves it.
void ExpectUntouched(TLinkRig& r) {
    EXPECT_EQ(Read(r).PjSettingType(), pjtUser);
    EXPECT_EQ(Read(r).PjSettingId(), 0);
    EXPECT_EQ(Read(r).PjSettingName(), QString());
    EXPECT_TRUE(Read(r).CmdList().PowerOn.isEmpty());
}

// Compares against a default-constructed THardwareStatus, so a case passes only if the frame left
// these fields as a fresh rig has them.
void ExpectDefaultState(TLinkRig& r) {
    const THardwareStatus fresh;
    const THardwareStatus& hw = r.HardwareStatus;
    EXPECT_EQ(hw.RunMode(), fresh.RunMode());
    EXPECT_EQ(hw.PowerStat(), fresh.PowerStat());
    EXPECT_EQ(hw.PjPowerStatList(), fresh.PjPowerStatList());
    EXPECT_EQ(hw.AudioOutputSelStat(), fresh.AudioOutputSelStat());
    // Index 1 is the entry that "@RUN =HOP:2 31" sets. "@RUN =HOP 31" has no port and must leave
    // it at hinNone.
    EXPECT_EQ(hw.HdmiOutputStatList()[1].HdmiInputSourceNum, hinNone);
}

} // namespace

// Each case runs in its own rig, so no state carries from one frame to the next.
TEST_F(LinkTest, ReportHandling) {
    // Used as Before when a case starts from the rig's default state.
    const auto none = [](TLinkRig&) {};
    const std::vector<TReportCase> cases = {
        // "@RUN" reports.
        {"@RUN =MOD PJC", none,
         [](TLinkRig& r) { EXPECT_EQ(r.HardwareStatus.RunMode(), rmPjConfig); }, 1},
        {"@RUN =MOD RUNNING", none,
         [](TLinkRig& r) { EXPECT_EQ(r.HardwareStatus.RunMode(), rmRunning); }, 1},
        // Addressee and key in any case; the value is compared exactly.
        {"@run =mod run", [](TLinkRig& r) { r.HardwareStatus.SetRunMode(rmRunning); },
         [](TLinkRig& r) { EXPECT_EQ(r.HardwareStatus.RunMode(), rmNone); }, 1},
        {"@RUN =PWR 1", none,
         [](TLinkRig& r) { EXPECT_EQ(r.HardwareStatus.PowerStat(), psPowerOn); }, 1},
        // A fragment of a key selects the first template that contains it.
        {"@RUN =p 0", none, [](TLinkRig& r) { EXPECT_EQ(r.HardwareStatus.PowerStat(), psStandby); },
         1},
        {"@RUN =GPO:0 01011N", none,
         [](TLinkRig& r) {
             EXPECT_EQ(r.HardwareStatus.GpioOutpoutStat().DisplayStr(),
                       QStringLiteral("0,1,0,N,1,N"));
         },
         1},
        {"@RUN =PJP:0 10", none,
         [](TLinkRig& r) {
             // The two digits of "10" map in order to the two projectors: 1 gives running and 0
             // gives standby on this model.
             EXPECT_EQ(r.HardwareStatus.PjPowerStatList(),
                       (TPjPowerStatList{pjpsRunning, pjpsStandby}));
         },
         1},
        {"@RUN =PJP:0 10", none,
         [](TLinkRig& r) {
             EXPECT_EQ(r.HardwareStatus.PjPowerStatList(),
                       (TPjPowerStatList{pjpsRunning, pjpsDisable}));
         },
         1, "KVX-RT90B"},
        {"@RUN =PJP:0",
         [](TLinkRig& r) {
             // Both start as running, so the check shows that a report with no value resets every
             // entry to disable rather than leaving it alone.
             r.HardwareStatus.PjPowerStatList() = {pjpsRunning, pjpsRunning};
         },
         [](TLinkRig& r) {
             EXPECT_EQ(r.HardwareStatus.PjPowerStatList(),
                       (TPjPowerStatList{pjpsDisable, pjpsDisable}));
         },
         1},
        {"@RUN =PJP:0 10", none,
         [](TLinkRig& r) {
             EXPECT_EQ(r.HardwareStatus.PjPowerStatList(),
                       (TPjPowerStatList{pjpsDisable, pjpsDisable}));
         },
         1, "KVX-RT70"},
        {"@RUN =HOP:2 31", none,
         [](TLinkRig& r) {
             // "HOP:2" addresses list index 1. In "31" the first digit selects source 3 and the
             // second turns blackout on. Index 0 keeps hinNone.
             EXPECT_EQ(r.HardwareStatus.HdmiOutputStatList()[1].HdmiInputSourceNum, hinSource_3);
             EXPECT_TRUE(r.HardwareStatus.HdmiOutputStatList()[1].Blackout);
             EXPECT_EQ(r.HardwareStatus.HdmiOutputStatList()[0].HdmiInputSourceNum, hinNone);
         },
         1},
        {"@RUN =HOP:1 20", none,
         [](TLinkRig& r) {
             EXPECT_EQ(r.HardwareStatus.HdmiOutputStatList()[0].HdmiInputSourceNum, hinSource_2);
         },
         1},
        {"@RUN =HOP 31", none, ExpectDefaultState, 1},
        {"@RUN =AOP 2", none,
         [](TLinkRig& r) { EXPECT_EQ(r.HardwareStatus.AudioOutputSelStat(), aoutOutput_2); }, 1},
        {"@RUN =VLI 0100200300400501", none,
         [](TLinkRig& r) {
             // The value splits as 010 020 030 040 050 and then 1: five three-digit volumes
             // followed by the mute flag, shown as 10,20,30,40,50 with mute on.
             EXPECT_EQ(r.HardwareStatus.Volume_InputSource().DisplayStr(),
                       QStringLiteral("10,20,30,40,50（ミュート＝ON）"));
         },
         1},
        {"@RUN =VLM 0351", none,
         [](TLinkRig& r) {
             // "0351" splits as volume 035 and mute flag 1.
             EXPECT_EQ(r.HardwareStatus.Volume_Mic().Vol, 35);
             EXPECT_TRUE(r.HardwareStatus.Volume_Mic().Mute);
         },
         1},
        // Conversion failures: the fields before keep their new values, no refresh.
        {"@RUN =VLM 035", [](TLinkRig& r) { r.HardwareStatus.Volume_Mic().Mute = true; },
         [](TLinkRig& r) {
             // The volume 035 is stored before the missing mute digit fails the conversion. Mute
             // was set true beforehand and stays true, and there is no refresh.
             EXPECT_EQ(r.HardwareStatus.Volume_Mic().Vol, 35);
             EXPECT_TRUE(r.HardwareStatus.Volume_Mic().Mute);
         },
         0},
        {"@RUN =VLI 010abc0300400501", none,
         [](TLinkRig& r) {
             // The first field 010 is stored, the "abc" field stops the conversion, and everything
             // after it, mute included, keeps its default.
             EXPECT_EQ(r.HardwareStatus.Volume_InputSource().Vol_Source_1, 10);
             EXPECT_EQ(r.HardwareStatus.Volume_InputSource().Vol_Source_2, 0);
             EXPECT_FALSE(r.HardwareStatus.Volume_InputSource().Mute);
         },
         0},
        {"@RUN =HOP:1 3", none,
         [](TLinkRig& r) {
             // Source 3 is stored, the missing blackout digit stops the conversion, and blackout
             // stays false.
             EXPECT_EQ(r.HardwareStatus.HdmiOutputStatList()[0].HdmiInputSourceNum, hinSource_3);
             EXPECT_FALSE(r.HardwareStatus.HdmiOutputStatList()[0].Blackout);
         },
         0},
        // No report: nothing changes, nothing refreshes.
        {"@RUN  =PWR 1", none, ExpectDefaultState, 0},
        {"@RUN >PWR 0", none, ExpectDefaultState, 0},
        {"@RUN", none, ExpectDefaultState, 0},
        {"@XYZ =PWR 1", none, ExpectDefaultState, 0},
        // An unknown key changes nothing but still refreshes.
        {"@RUN =XYZ 1", none, ExpectDefaultState, 1},

        // "@PJC" frames that answer no waiting command change nothing, whatever the port being
        // read: a port's setting comes only from the answers to the read's own commands.
        {"@PJC:1 =COM 032000502", none, ExpectUntouched, 0, "KVX-RT80A", 1},
        {"@PJC:2 =PON 06505752204F4E", none, ExpectUntouched, 0, "KVX-RT80A", 2},
        {"@PJC:2 =PNT:x 0150", none, ExpectUntouched, 0, "KVX-RT80A", 2},
        {"@PJC:2 ?PON", none, ExpectUntouched, 0, "KVX-RT80A", 2},

        // "@CSL" reports.
        {"@CSL =VLT 0085", none, [](TLinkRig& r) { EXPECT_EQ(r.CslBoxStatus.BatteryLevel(), 85); },
         1},
        {"@CSL =VLT", [](TLinkRig& r) { r.CslBoxStatus.SetBatteryLevel(40); },
         [](TLinkRig& r) { EXPECT_EQ(r.CslBoxStatus.BatteryLevel(), 40); }, 0},
        {"@CSL =VLX 0085", none, [](TLinkRig& r) { EXPECT_EQ(r.CslBoxStatus.BatteryLevel(), 0); },
         1},
        {"@CSL ?VLT", none, [](TLinkRig& r) { EXPECT_EQ(r.CslBoxStatus.BatteryLevel(), 0); }, 0},
    };
    for (const TReportCase& c : cases) {
        // The trace names frame, model and port, since the same frame appears under several
        // models.
        SCOPED_TRACE(std::string(c.Frame) + " / " + c.Model + " / port " +
                     std::to_string(c.ReadPort));
        TLinkRig rig(QString::fromLatin1(c.Model));
        rig.ReadTemp.SetRsPortNum(c.ReadPort);
        // Before runs after the port number is set and before Open, so it can preset state that
        // the frame must change or leave alone.
        c.Before(rig);
        ASSERT_TRUE(rig.Open());
        ASSERT_TRUE(rig.Feed(Frame(c.Frame)));
        // A short settle lets any refresh queued by the handling land before the count is
        // compared.
        rig.Settle(5);
        c.Check(rig);
        EXPECT_EQ(rig.Refreshes, c.Refreshes);
        // Every frame is logged and kept as the latest one, whatever it did.
        EXPECT_EQ(rig.Link->LatestReceivedCmd(), QString::fromLatin1(c.Frame));
        // Exactly one log line per frame, the received prefix followed by the frame as it came.
        EXPECT_EQ(rig.LogTexts(),
                  QStringList{QStringLiteral("->受 ") + QString::fromLatin1(c.Frame)});
    }
}

// A malformed answer must end the wait at once with InvalidAnswer instead of running into the
// timeout, and it must leave the holder unset.
TEST_F(LinkTest, AnswerThatDoesNotParseEndsTheWaitAsAFailure) {
    TLinkRig rig;
    TFramePeer peer(rig.Pty);
    // Every frame the link sends is answered with this one answer, whose value "01x" cannot be
    // converted.
    peer.OnFrame = [&](const QString&) { peer.Reply(QStringLiteral("@PJC:1 =COM 01x"), 0); };
    // The read port matches the answer's port, so the failure comes from the value and not from a
    // port mismatch.
    rig.ReadTemp.SetRsPortNum(1);
    ASSERT_TRUE(rig.Open());
    EXPECT_FALSE(rig.Link->SendCmd_ForPjConfig_RequestComSettings(1, true));
    EXPECT_EQ(rig.Link->LastAckResult(), Tmod_IF_ForHardware::TAckResult::InvalidAnswer);
    EXPECT_EQ(rig.ReadTemp.PjSettings().PjSettingId(), 0);
    // The cutter goes on with the next frame.
    ASSERT_TRUE(rig.Feed(Frame("@RUN =PWR 1")));
    EXPECT_EQ(rig.HardwareStatus.PowerStat(), psPowerOn);
}

// The answers to the read's commands: each fills the read-back holder only for the port being
// read, and only with a valid value; an invalid one fails its command and sets nothing.
TEST_F(LinkTest, PortSettingAnswers) {
    struct TCase {
        const char* Frame;
        std::function<void(TLinkRig&)> Before;
        std::function<void(TLinkRig&)> Check;
        // Expected return value of the request that waits for the answer.
        bool Valid;
        int ReadPort;
    };
    const auto none = [](TLinkRig&) {};
    const std::vector<TCase> cases = {
        {"@PJC:1 =COM 032000502", none,
         [](TLinkRig& r) {
             // "032000502" splits as id 03, baud code 2, parity 0, flow 0, interval 05 and timeout
             // 02, which gives the values checked below.
             const TPjSettings& s = Read(r);
             EXPECT_EQ(s.PjSettingType(), pjtRead);
             EXPECT_EQ(s.PjSettingId(), 3);
             EXPECT_EQ(s.PjSettingName(), QStringLiteral("<ポート1から読み込んだ設定>"));
             EXPECT_EQ(s.ComPortSettings().Baudrate(), br38400);
             EXPECT_EQ(s.ComPortSettings().Parity(), prNone);
             EXPECT_EQ(s.ComPortSettings().FlowControl(), fcNone);
             EXPECT_EQ(s.CmdSettings().CmdResponseCheckInterval(), 5);
             EXPECT_EQ(s.CmdSettings().CmdReceiveTimeout(), 2);
         },
         true, 1},
        // Outside a read of that port the holder is left alone.
        {"@PJC:1 =COM 032000502", none, ExpectUntouched, true, 2},
        {"@PJC:1 =COM 032000502", none, ExpectUntouched, true, 0},
        // The id is read in hexadecimal.
        {"@PJC:2 =COM 1A1111510", none,
         [](TLinkRig& r) {
             const TPjSettings& s = Read(r);
             // "1A1111510" splits as id 1A, which is 26 in hexadecimal, then baud 1, parity 1,
             // flow 1, interval 15 and timeout 10.
             EXPECT_EQ(s.PjSettingId(), 26);
             EXPECT_EQ(s.PjSettingName(), QStringLiteral("<ポート2から読み込んだ設定>"));
             EXPECT_EQ(s.ComPortSettings().Baudrate(), br19200);
             EXPECT_EQ(s.ComPortSettings().Parity(), prOdd);
             EXPECT_EQ(s.ComPortSettings().FlowControl(), fcHardware);
             EXPECT_EQ(s.CmdSettings().CmdResponseCheckInterval(), 15);
             EXPECT_EQ(s.CmdSettings().CmdReceiveTimeout(), 10);
         },
         true, 2},
        {"@PJC:1 =COM 102100510", none,
         [](TLinkRig& r) {
             // Id "10" in hexadecimal is 16. Parity code 1 is odd and timeout "10" is 10.
             EXPECT_EQ(Read(r).PjSettingId(), 16);
             EXPECT_EQ(Read(r).ComPortSettings().Parity(), prOdd);
             EXPECT_EQ(Read(r).CmdSettings().CmdReceiveTimeout(), 10);
         },
         true, 1},
        // A port without a setting.
        {"@PJC:1 =COM 00", [](TLinkRig& r) { r.ReadTemp.PjSettings().SetPjSettingId(5); },
         [](TLinkRig& r) {
             // "00" alone is a complete answer meaning no setting. The id preset to 5 returns to
             // 0, while the type and name still mark the holder as read from port 1.
             EXPECT_EQ(Read(r).PjSettingType(), pjtRead);
             EXPECT_EQ(Read(r).PjSettingId(), 0);
             EXPECT_EQ(Read(r).PjSettingName(), QStringLiteral("<ポート1から読み込んだ設定>"));
         },
         true, 1},
        {"@PJC:1 =COM 000000000", none, [](TLinkRig& r) { EXPECT_EQ(Read(r).PjSettingId(), 0); },
         true, 1},
        // Values that cannot be valid set nothing.
        {"@PJC:1 =COM zz2000502", none, ExpectUntouched, false, 1},
        {"@PJC:1 =COM 03x000502", none, ExpectUntouched, false, 1},
        {"@PJC:1 =COM 03", none, ExpectUntouched, false, 1},
        {"@PJC:1 =COM 0000", none, ExpectUntouched, false, 1},
        {"@PJC:2 =PON 06505752204F4E", none,
         [](TLinkRig& r) {
             // "06" is the byte count, followed by six hex bytes that are stored comma-separated.
             EXPECT_EQ(Read(r).PjSettingType(), pjtRead);
             EXPECT_EQ(Read(r).CmdList().PowerOn, QStringLiteral("50,57,52,20,4F,4E"));
         },
         true, 2},
        {"@PJC:1 =POF 03504F46", none,
         [](TLinkRig& r) { EXPECT_EQ(Read(r).CmdList().PowerOff, QStringLiteral("50,4F,46")); },
         true, 1},
        {"@PJC:1 =PRQ 00",
         [](TLinkRig& r) { r.ReadTemp.PjSettings().CmdList().PowerStatusRequest = "50"; },
         [](TLinkRig& r) { EXPECT_EQ(Read(r).CmdList().PowerStatusRequest, QString()); }, true, 1},
        {"@PJC:2 =PNT:1 05504F4E****", none,
         [](TLinkRig& r) {
             // Sub-index 1 fills the running notification. "**" bytes are kept as written, and the
             // standby notification is untouched.
             EXPECT_EQ(Read(r).CmdList().PowerStatusNotify_Running,
                       QStringLiteral("50,4F,4E,**,**"));
             EXPECT_TRUE(Read(r).CmdList().PowerStatusNotify_Standby.isEmpty());
         },
         true, 2},
        {"@PJC:2 =PNT:0 0150", none,
         [](TLinkRig& r) {
             EXPECT_EQ(Read(r).CmdList().PowerStatusNotify_Standby, QStringLiteral("50"));
         },
         true, 2},
        {"@PJC:2 =PNT:0 0250", none, ExpectUntouched, false, 2},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Frame) + " / port " + std::to_string(c.ReadPort));
        const QString frame = QString::fromLatin1(c.Frame);
        const QStringList pieces = frame.split(u' ');
        // "@PJC:1" from index 5 on is "1", so the request goes to the port named in the frame.
        const int port = pieces[0].mid(5).toInt();
        TLinkRig rig;
        TFramePeer peer(rig.Pty);
        // The peer answers whatever command arrives with this case's frame, so each request sees
        // exactly that answer.
        peer.OnFrame = [&](const QString&) { peer.Reply(frame, 0); };
        rig.ReadTemp.SetRsPortNum(c.ReadPort);
        c.Before(rig);
        ASSERT_TRUE(rig.Open());
        bool ok = false;
        // "=COM" uses the dedicated request. Every other keyword must match a row of kPjCmdRows,
        // for example "=PON", "=PNT:1" or "=PNT:0", and that row's request is sent.
        if (pieces[1] == QStringLiteral("=COM")) {
            ok = rig.Link->SendCmd_ForPjConfig_RequestComSettings(port, true);
        } else {
            const auto row = std::find_if(kPjCmdRows.begin(), kPjCmdRows.end(), [&](auto& a_Row) {
                return u'=' + PjCmdWireKeyword(a_Row) == pieces[1];
            });
            ASSERT_NE(row, kPjCmdRows.end());
            ok = rig.Link->SendCmd_ForPjConfig_RequestCmd(port, *row, true);
        }
        EXPECT_EQ(ok, c.Valid);
        c.Check(rig);
    }
}
