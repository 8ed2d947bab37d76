// A full write and a full read of one controller port against the simulated controller.
#include <QFile>
#include <QTemporaryDir>

#include "tests/link/LinkFixture.h"
#include "tests/support/SimProcess.h"

namespace {

// The lines of one section of the simulator's state file.
QStringList StateSection(const QString& a_Path, const QString& a_Section) {
    // Returns an empty list when the file cannot be opened, as happens before the simulator has
    // first written it, so a polling caller simply tries again.
    QFile file(a_Path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return {};
    }
    QStringList lines;
    bool inSection = false;
    for (const QString& raw : QString::fromUtf8(file.readAll()).split(u'\n')) {
        const QString line = raw.trimmed();
        // Every bracketed line starts a new section, and the flag is set only for an exact,
        // trimmed match of [a_Section], so the next header ends the collection; blank lines are
        // dropped and kept lines are trimmed.
        if (line.startsWith(u'[')) {
            inSection = line == u'[' + a_Section + u']';
        } else if (inSection && !line.isEmpty()) {
            lines.append(line);
        }
    }
    return lines;
}

// Baud rate, parity and flow control all differ from what a fresh TMyComPortSettings holds (38400,
// none, none), so the read-back comparison can only pass if each field really travelled through
// the controller.
std::unique_ptr<TPjSettings> SettingToWrite() {
    auto s = std::make_unique<TPjSettings>(QStringLiteral("教室A"), 5, pjtUser);
    s->ComPortSettings().SetBaudrate(br19200);
    s->ComPortSettings().SetParity(prEven);
    s->ComPortSettings().SetFlowControl(fcHardware);
    s->CmdSettings().SetCmdResponseCheckInterval(3);
    s->CmdSettings().SetCmdReceiveTimeout(7);
    s->CmdList().PowerOn = QStringLiteral("50,57,52,20,4F,4E,0D");
    s->CmdList().PowerOff = QStringLiteral("50,57,52,20,4F,46,46,0D");
    s->CmdList().PowerStatusRequest = QStringLiteral("51,50,57,0D");
    s->CmdList().PowerStatusNotify_Standby = QStringLiteral("50,4F,46,**");
    s->CmdList().PowerStatusNotify_Running = QStringLiteral("50,4F,4E,**,**");
    return s;
}

// A link to a running simulator.
struct TSimRig : TLinkRig {
    // The process is started before the port is opened, and the && skips the open when the start
    // fails; ErrorString then explains the failure in the callers' messages.
    bool Connect(TSimProcess& a_Sim) {
        TMyComPortSettings settings;
        settings.SetFlowControl(fcHardware);
        return a_Sim.Start() && Link->OpenComPort(a_Sim.DevicePath(), settings);
    }

    // The run mode is cleared first so a value left from earlier cannot pass the check; success
    // needs both a true return and a report from the controller that set HardwareStatus to
    // rmPjConfig.
    bool EnterMode() {
        HardwareStatus.SetRunMode(rmNone);
        return Link->SendCmd_ForRun_SetPjConfigExecType(pjcExecType_Start, true) &&
               HardwareStatus.RunMode() == rmPjConfig;
    }
};

} // namespace

TEST_F(LinkTest, WriteAndReadBackAPortThroughTheSimulator) {
    if (!QFile::exists(TSimProcess::ProgramPath())) {
        GTEST_SKIP() << "kvxrt-sim not built";
    }
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString statePath = dir.filePath(QStringLiteral("state.ini"));
    // setting outlives both phases: the write sends it, the read compares against it, and cmds is
    // a reference into it.
    const auto setting = SettingToWrite();
    const TCmdList& cmds = setting->CmdList();

    {
        // Write: port 1 gets the setting; the controller stores it when the mode ends with update.
        TSimProcess sim({QStringLiteral("--state"), statePath});
        // Each phase has its own scope, simulator and rig, so the read phase talks to a new run
        // that can only know the values through the shared state file.
        TSimRig rig;
        ASSERT_TRUE(rig.Connect(sim)) << sim.ErrorString().toStdString();
        ASSERT_TRUE(rig.EnterMode());
        {
            Tmod_IF_ForHardware& l = *rig.Link;
            EXPECT_TRUE(l.SendCmd_ForPjConfig_SetComSettings(1, setting.get(), true));
            EXPECT_TRUE(l.SendCmd_ForPjConfig_SetPowerOnCmd(1, cmds.PowerOn, true));
            EXPECT_TRUE(l.SendCmd_ForPjConfig_SetPowerOffCmd(1, cmds.PowerOff, true));
            EXPECT_TRUE(
                l.SendCmd_ForPjConfig_SetPowerStatRequestCmd(1, cmds.PowerStatusRequest, true));
            EXPECT_TRUE(l.SendCmd_ForPjConfig_SetPowerStatNotifyCmd(
                1, pjpsStandby, cmds.PowerStatusNotify_Standby, true));
            EXPECT_TRUE(l.SendCmd_ForPjConfig_SetPowerStatNotifyCmd(
                1, pjpsRunning, cmds.PowerStatusNotify_Running, true));
            // Quitting with update is what makes the controller store the values, so the
            // state-file check below depends on this step coming last.
            EXPECT_TRUE(l.SendCmd_ForRun_SetPjConfigExecType(pjcExecType_Quit_WithUpdate, false));
        }
        // PNT0 holds the standby pattern and PNT1 the running one, matching the two notify
        // commands above.
        const QStringList expected = {QStringLiteral("COM=051210307"),
                                      QStringLiteral("PON=50,57,52,20,4F,4E,0D"),
                                      QStringLiteral("POF=50,57,52,20,4F,46,46,0D"),
                                      QStringLiteral("PRQ=51,50,57,0D"),
                                      QStringLiteral("PNT0=50,4F,46,**"),
                                      QStringLiteral("PNT1=50,4F,4E,**,**")};
        // The state file is written asynchronously, so this polls for up to 3000 ms until every
        // expected line is present; extra lines are allowed, and a failure prints the section as
        // it stands.
        EXPECT_TRUE(WaitFor(
            [&] {
                const QStringList lines = StateSection(statePath, QStringLiteral("RS-232C-1"));
                return std::all_of(expected.begin(), expected.end(),
                                   [&](const QString& e) { return lines.contains(e); });
            },
            3000))
            << StateSection(statePath, QStringLiteral("RS-232C-1")).join(u' ').toStdString();
        // Leaving the mode reported the run mode again.
        EXPECT_TRUE(WaitFor([&] { return rig.HardwareStatus.RunMode() == rmRunning; }, 1000));
    }

    {
        // Read, in a later run of the controller: what was written comes back.
        TSimProcess sim({QStringLiteral("--state"), statePath});
        TSimRig rig;
        ASSERT_TRUE(rig.Connect(sim)) << sim.ErrorString().toStdString();
        // ReadTemp gets the port number before the mode is entered; the setting name checked below
        // is built from it.
        rig.ReadTemp.SetRsPortNum(1);
        ASSERT_TRUE(rig.EnterMode());
        Tmod_IF_ForHardware& l = *rig.Link;
        EXPECT_TRUE(l.SendCmd_ForPjConfig_RequestComSettings(1, true));
        // read refers into ReadTemp, so it shows each later answer as it arrives; asserting the id
        // stops the test early if the com-settings answer did not bring back the 5 written before.
        const TPjSettings& read = rig.ReadTemp.PjSettings();
        ASSERT_EQ(read.PjSettingId(), 5);
        EXPECT_TRUE(l.SendCmd_ForPjConfig_RequestPowerOnCmd(1, true));
        EXPECT_TRUE(l.SendCmd_ForPjConfig_RequestPowerOffCmd(1, true));
        EXPECT_TRUE(l.SendCmd_ForPjConfig_RequestPowerStatRequestCmd(1, true));
        EXPECT_TRUE(l.SendCmd_ForPjConfig_RequestPowerStatNotifyCmd(1, pjpsStandby, true));
        EXPECT_TRUE(l.SendCmd_ForPjConfig_RequestPowerStatNotifyCmd(1, pjpsRunning, true));
        // Quitting without update leaves the stored state as the write phase left it and ends the
        // mode, so the run mode is reported again.
        EXPECT_TRUE(l.SendCmd_ForRun_SetPjConfigExecType(pjcExecType_Quit_WithoutUpdate, false));

        // The read setting is typed pjtRead and named after its port rather than the written name,
        // so only the id, com settings, timings and commands are compared with what was written.
        EXPECT_EQ(read.PjSettingType(), pjtRead);
        EXPECT_EQ(read.PjSettingName(), QStringLiteral("<ポート1から読み込んだ設定>"));
        EXPECT_EQ(read.ComPortSettings(), setting->ComPortSettings());
        EXPECT_EQ(read.CmdSettings().CmdResponseCheckInterval(), 3);
        EXPECT_EQ(read.CmdSettings().CmdReceiveTimeout(), 7);
        EXPECT_EQ(read.CmdList().PowerOn, cmds.PowerOn);
        EXPECT_EQ(read.CmdList().PowerOff, cmds.PowerOff);
        EXPECT_EQ(read.CmdList().PowerStatusRequest, cmds.PowerStatusRequest);
        EXPECT_EQ(read.CmdList().PowerStatusNotify_Standby, cmds.PowerStatusNotify_Standby);
        EXPECT_EQ(read.CmdList().PowerStatusNotify_Running, cmds.PowerStatusNotify_Running);
        EXPECT_TRUE(WaitFor([&] { return rig.HardwareStatus.RunMode() == rmRunning; }, 1000));
    }
}

// The simulator adds noise and splits its answers into pieces, yet the request must still complete
// and fill ReadTemp; this run has no state file and port 2 reads back with id 0.
TEST_F(LinkTest, AnswersInPiecesAmidNoiseStillEndTheirWaits) {
    if (!QFile::exists(TSimProcess::ProgramPath())) {
        GTEST_SKIP() << "kvxrt-sim not built";
    }
    TSimProcess sim({QStringLiteral("--noise"), QStringLiteral("--split")});
    TSimRig rig;
    ASSERT_TRUE(rig.Connect(sim)) << sim.ErrorString().toStdString();
    rig.ReadTemp.SetRsPortNum(2);
    ASSERT_TRUE(rig.EnterMode());
    EXPECT_TRUE(rig.Link->SendCmd_ForPjConfig_RequestComSettings(2, true));
    EXPECT_EQ(rig.ReadTemp.PjSettings().PjSettingType(), pjtRead);
    EXPECT_EQ(rig.ReadTemp.PjSettings().PjSettingId(), 0);
    EXPECT_EQ(rig.ReadTemp.PjSettings().PjSettingName(),
              QStringLiteral("<ポート2から読み込んだ設定>"));
    EXPECT_TRUE(
        rig.Link->SendCmd_ForRun_SetPjConfigExecType(pjcExecType_Quit_WithoutUpdate, false));
}
