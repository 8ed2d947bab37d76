#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "core/AppCore.h"
#include "link/dm_IF_ForHardware.h"
#include "settings/EnvSettingsFile.h"
#include "settings/PresetSettings.h"

namespace {

class AppCoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(f_Dir.isValid());
        f_Ini = f_Dir.filePath(QStringLiteral("kvxrt-setup.ini"));
    }

    // The default file with the two port assignments.
    void WriteIni(qint32 a_Port1, qint32 a_Port2) {
        ASSERT_TRUE(Init_DefaultIniFile(f_Ini));
        TRsPortSettingsList ports;
        ports.Items(0).SetPjSettingId(a_Port1);
        ports.Items(1).SetPjSettingId(a_Port2);
        ASSERT_TRUE(ports.Save(f_Ini));
    }

    TRsPortSettingsList PortsInFile() const {
        TRsPortSettingsList ports;
        EXPECT_TRUE(ports.Load(f_Ini));
        return ports;
    }

    // The settings file turns into a folder: it can be neither read nor written.
    void MakeFileUnusable() {
        QFile::remove(f_Ini);
        ASSERT_TRUE(QDir().mkpath(f_Ini));
    }

    QTemporaryDir f_Dir;
    QString f_Ini;
};

TEST_F(AppCoreTest, StartCreatesAMissingFileLoadsItAndCorrectsTheAssignments) {
    {
        TAppCore core(f_Ini);
        core.Start();
        EXPECT_TRUE(core.StartupProblems().empty());
        EXPECT_TRUE(QFile::exists(f_Ini));
        EXPECT_EQ(core.PjSettingsList().Count(), 5);
        EXPECT_EQ(core.PjSettingsList_Read().Count(), TRsPortSettingsList::PortCount);
        EXPECT_EQ(core.EnvSettings().Model(), kModel_RT80A);
        EXPECT_EQ(core.Link().EnvSettings().Model(), kModel_RT80A);
    }
    // Port 1 names no registered setting: it becomes 0, in memory and in the file.
    WriteIni(9, 2);
    TEnvSettings env;
    env.SetModel(kModel_RT90B);
    ASSERT_TRUE(SaveEnvSettings(env, f_Ini));
    TAppCore core(f_Ini);
    core.Start();
    EXPECT_TRUE(core.StartupProblems().empty());
    EXPECT_EQ(core.RsPortSettingsList().Items(0).PjSettingId(), 0);
    EXPECT_EQ(core.RsPortSettingsList().Items(1).PjSettingId(), 2);
    EXPECT_EQ(PortsInFile().Items(0).PjSettingId(), 0);
    EXPECT_EQ(core.AssignedPjSettings(2), core.PjSettingsList().GetItem(2));
    EXPECT_EQ(core.Link().EnvSettings().Model(), kModel_RT90B);
}

// An unreadable file is reported once, however many loads failed on it, and the start goes on
// with the defaults without trying to save the corrected assignments over it.
TEST_F(AppCoreTest, UnreadableFileIsReportedOnceAndNotSavedOver) {
    MakeFileUnusable();
    TAppCore core(f_Ini);
    core.Start();
    ASSERT_EQ(core.StartupProblems().size(), 1u);
    const TFileError& problem = core.StartupProblems().front();
    EXPECT_EQ(problem.What, TFileError::Kind::Read);
    EXPECT_EQ(problem.Path, f_Ini);
    EXPECT_FALSE(problem.Reason.isEmpty());
    EXPECT_FALSE(problem.Reason.contains(f_Ini));
    EXPECT_EQ(core.EnvSettings().Model(), kModel_RT80A);
    EXPECT_TRUE(core.HasLink());
}

// A save that fails leaves the change in place and says so once: from then on the tool works
// without saving, so the file never holds half of what the user sees.
TEST_F(AppCoreTest, ChangesThatCannotBeSavedHoldInMemoryAndAreReportedOnce) {
    WriteIni(1, 3);
    TAppCore core(f_Ini);
    core.Start();
    ASSERT_TRUE(core.StartupProblems().empty());
    ASSERT_FALSE(core.IsWithoutSaving());
    MakeFileUnusable();

    const auto assigned = core.AssignPjSetting(1, 2);
    ASSERT_TRUE(assigned.has_value());
    EXPECT_EQ(assigned->What, TFileError::Kind::Save);
    EXPECT_EQ(assigned->Path, f_Ini);
    EXPECT_EQ(core.RsPortSettingsList().Items(0).PjSettingId(), 2);
    EXPECT_EQ(core.AssignedPjSettingName(1), QStringLiteral("EPSON"));
    EXPECT_TRUE(core.IsWithoutSaving());

    // Later changes hold as well, without another report.
    EXPECT_FALSE(core.SetVerifyAfterWrite(true).has_value());
    EXPECT_TRUE(core.ToolOptions().VerifyAfterWrite());
    EXPECT_FALSE(core.AssignPjSetting(2, 4).has_value());
    EXPECT_EQ(core.AssignedPjSettingName(2), QStringLiteral("NEC"));
    TPjSettingsList list;
    EXPECT_FALSE(core.LoadPjSettings(list).has_value()) << "the list in memory, not the file";
    ASSERT_EQ(list.Count(), 5);
    list.Delete(3); // NEC
    EXPECT_FALSE(core.SavePjSettings(list).has_value());
    // After the settings dialog deleted NEC: the list stays the one in memory, and port 2, which
    // had it, has none.
    EXPECT_TRUE(core.ReloadPjSettings({4}).empty());
    EXPECT_EQ(core.PjSettingsList().Count(), 4);
    EXPECT_EQ(core.RsPortSettingsList().Items(1).PjSettingId(), 0);
    EXPECT_EQ(core.AssignedPjSettingName(2), QStringLiteral("未設定"));
    EXPECT_TRUE(QFileInfo(f_Ini).isDir());
}

// The list cannot be read again after the settings dialog: that is said, and the port cleared
// of a deleted setting holds in memory as the file cannot take it.
TEST_F(AppCoreTest, ReloadFromAnUnusableFileSaysBothAndKeepsTheCorrection) {
    WriteIni(1, 3);
    TAppCore core(f_Ini);
    core.Start();
    MakeFileUnusable();
    const std::vector<TFileError> reloaded = core.ReloadPjSettings({3});
    ASSERT_EQ(reloaded.size(), 2u);
    EXPECT_EQ(reloaded[0].What, TFileError::Kind::Read);
    EXPECT_EQ(reloaded[1].What, TFileError::Kind::Save);
    EXPECT_EQ(core.RsPortSettingsList().Items(1).PjSettingId(), 0);
    EXPECT_TRUE(core.IsWithoutSaving());
}

// A settings file that could not be created: the settings dialog gets the defaults the tool
// works on, and what it hands back lives in memory; nothing is reported after the start.
TEST_F(AppCoreTest, WithoutAFileTheSettingsDialogsListLivesInMemory) {
    const QString missing = f_Dir.filePath(QStringLiteral("missing/kvxrt-setup.ini"));
    TAppCore core(missing);
    core.Start();
    ASSERT_TRUE(core.IsWithoutSaving());
    ASSERT_EQ(core.StartupProblems().size(), 1u);
    EXPECT_EQ(core.StartupProblems().front().What, TFileError::Kind::Create);

    TPjSettingsList list;
    EXPECT_FALSE(core.LoadPjSettings(list).has_value());
    ASSERT_EQ(list.Count(), 5);
    EXPECT_EQ(list.Items(0)->PjSettingName(), QStringLiteral("Sony"));
    list.Add(std::make_unique<TPjSettings>(QStringLiteral("教室 101"), 6, pjtUser));
    EXPECT_FALSE(core.SavePjSettings(list).has_value());
    EXPECT_FALSE(core.AssignPjSetting(1, 6).has_value());
    EXPECT_TRUE(core.ReloadPjSettings({}).empty());
    ASSERT_EQ(core.PjSettingsList().Count(), 6);
    EXPECT_EQ(core.AssignedPjSettingName(1), QStringLiteral("教室 101"));

    // The dialog's next opening shows it; deleting it clears the port.
    TPjSettingsList again;
    EXPECT_FALSE(core.LoadPjSettings(again).has_value());
    ASSERT_EQ(again.Count(), 6);
    again.Delete(5);
    EXPECT_FALSE(core.SavePjSettings(again).has_value());
    EXPECT_TRUE(core.ReloadPjSettings({6}).empty());
    EXPECT_EQ(core.PjSettingsList().Count(), 5);
    EXPECT_EQ(core.AssignedPjSettingName(1), QStringLiteral("未設定"));
    EXPECT_FALSE(QFileInfo::exists(missing));
}

TEST_F(AppCoreTest, SavedChangesReachTheFile) {
    WriteIni(0, 0);
    TAppCore core(f_Ini);
    core.Start();
    EXPECT_FALSE(core.AssignPjSetting(2, 4).has_value());
    EXPECT_EQ(PortsInFile().Items(1).PjSettingId(), 4);

    // A read setting is registered as a copy under the next free id, of the user's kind.
    TPjSettings read;
    core.PjSettingsList().GetItem(4)->Clone(read);
    EXPECT_FALSE(core.AddReadSetting(read, QStringLiteral("教室の設定")).has_value());
    TPjSettingsList inFile;
    ASSERT_TRUE(inFile.Load(f_Ini));
    const TPjSettings* added = inFile.GetItem(QStringLiteral("教室の設定"));
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->PjSettingId(), 6);
    EXPECT_EQ(added->PjSettingType(), pjtUser);
    EXPECT_EQ(added->CmdList().PowerOn, read.CmdList().PowerOn);

    // The settings dialog deleted setting 4 from the file: port 2 loses it.
    TPjSettingsList withoutFour;
    ASSERT_TRUE(withoutFour.Load(f_Ini));
    for (int i = 0; i < withoutFour.Count(); ++i) {
        if (withoutFour.Items(i)->PjSettingId() == 4) {
            withoutFour.Delete(i);
            break;
        }
    }
    ASSERT_TRUE(withoutFour.Save(f_Ini));
    EXPECT_TRUE(core.ReloadPjSettings({4}).empty());
    EXPECT_EQ(core.PjSettingsList().GetItem(4), nullptr);
    EXPECT_EQ(PortsInFile().Items(1).PjSettingId(), 0);
}

TEST_F(AppCoreTest, LinkThatCannotBeOpenedSaysWhichPortAndWhy) {
    WriteIni(0, 0);
    TAppCore core(f_Ini);
    core.Start();
    QList<bool> finished;
    QObject::connect(&core, &TAppCore::linkOpenFinished,
                     [&finished](bool a_Opened) { finished.append(a_Opened); });
    const QString port = QStringLiteral("kvx-no-such-port");
    EXPECT_FALSE(core.OpenLink(port));
    ASSERT_EQ(finished.size(), 1);
    EXPECT_FALSE(finished.at(0));
    EXPECT_FALSE(core.IsComPortOpenBtnOn());
    EXPECT_TRUE(core.OpenedComPortNum().isEmpty());
    const TPortError error = core.LastPortError();
    EXPECT_EQ(error.Port, port);
    EXPECT_NE(error.Kind, QSerialPort::NoError);
    EXPECT_FALSE(error.Reason.isEmpty());
    // Nothing to open again: the user's link was not open.
    core.ResumeLink();
    EXPECT_EQ(finished.size(), 1);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
