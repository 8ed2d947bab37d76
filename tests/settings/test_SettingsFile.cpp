/*
 * Exercises reading and writing the shared settings file, in which the projector list, port
 * assignments, environment model and tool options each own their keys and sections. Each test
 * writes bytes into a temporary folder, runs loaders and savers, and checks the resulting bytes or
 * an IniDocument parse. Saves rewrite only what they own and keep the file's encoding and foreign
 * sections. Loads fall back to defaults key by key, and errors leave naming the file to the
 * caller.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <csignal>
#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif

#include "SettingsTestFiles.h"
#include "model/cls_EnvSettings.h"
#include "settings/CL_cls_PjSettings.h"
#include "settings/EnvSettingsFile.h"
#include "settings/IniDocument.h"
#include "settings/PresetSettings.h"
#include "settings/ToolOptions.h"
#include "settings/cls_RsPortSettings.h"

namespace {

// Each test gets a fresh temporary folder; Path names a file in it, defaulting to the settings
// file name.
class SettingsFile : public ::testing::Test {
protected:
    QString Path(const QString& a_Name = QStringLiteral("kvxrt-setup.ini")) const {
        return f_Dir.filePath(a_Name);
    }
    // A failed write marks the test failed without aborting it, and the path is returned either
    // way.
    QString Write(const QByteArray& a_Bytes) const {
        EXPECT_TRUE(WriteBytes(Path(), a_Bytes));
        return Path();
    }
    QStringList FolderEntries() const {
        // Hidden entries are listed too, so a temporary file left behind by a save would show.
        return QDir(f_Dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }
    QTemporaryDir f_Dir;
};

// Loads into a fresh list and prints the error text if loading fails; the list is returned even
// then.
TPjSettingsList LoadedList(const QString& a_Path) {
    TPjSettingsList list;
    QString error;
    EXPECT_TRUE(list.Load(a_Path, &error)) << error.toStdString();
    return list;
}

QStringList Names(const TPjSettingsList& a_List) {
    QStringList names;
    for (int i = 0; i < a_List.Count(); ++i) {
        names.append(a_List.Items(i)->PjSettingName());
    }
    return names;
}

void AddUser(TPjSettingsList& a_List, qint32 a_Id, const QString& a_Name) {
    a_List.Add(std::make_unique<TPjSettings>(a_Name, a_Id, pjtUser));
}

} // namespace

TEST_F(SettingsFile, DefaultFileIsWrittenExactlyAndOnlyWhenMissing) {
    QString error;
    ASSERT_TRUE(Init_DefaultIniFile(Path(), &error)) << error.toStdString();
    // The default file must match the stored test data byte for byte.
    EXPECT_EQ(ReadBytes(Path()), ReadBytes(TestDataPath("default.ini")));

    const TPjSettingsList list = LoadedList(Path());
    EXPECT_EQ(Names(list), QStringList({"Sony", "EPSON", "RICOH", "NEC", "Panasonic"}));
    for (int i = 0; i < list.Count(); ++i) {
        // Preset ids run from 1 to 5 in file order, so the next free id is 6.
        EXPECT_EQ(list.Items(i)->PjSettingId(), i + 1);
        EXPECT_TRUE(list.Items(i)->IsPreset());
    }
    // The fourth preset carries a response interval of 11 rather than the default 10.
    EXPECT_EQ(list.GetItem(4)->CmdSettings().CmdResponseCheckInterval(), 11);
    EXPECT_EQ(list.GetAvailablePjSettingId(), 6);
    TRsPortSettingsList ports;
    ASSERT_TRUE(ports.Load(Path()));
    EXPECT_EQ(ports.Items(0).PjSettingId(), 0);
    EXPECT_EQ(ports.Items(1).PjSettingId(), 0);

    const QByteArray edited = Crlf("[System]\nModel=KVX-RT90B\n\n");
    Write(edited);
    // An existing file is left untouched, whatever it holds.
    ASSERT_TRUE(Init_DefaultIniFile(Path()));
    EXPECT_EQ(ReadBytes(Path()), edited);
}

TEST_F(SettingsFile, DefaultFileIntoAMissingFolderFailsWithTheReason) {
    QString error;
    EXPECT_FALSE(Init_DefaultIniFile(Path("missing/kvxrt-setup.ini"), &error));
    // The reason alone: the caller names the file.
    EXPECT_FALSE(error.isEmpty());
    // The message must not contain the file name, since the caller adds it.
    EXPECT_FALSE(error.contains("kvxrt-setup.ini")) << error.toStdString();
    // An empty path fails as well.
    EXPECT_FALSE(Init_DefaultIniFile(QString(), &error));
}

// Loading stops at the first missing number; saving erases every numbered section, so the one
// behind the gap cannot come back as a setting.
TEST_F(SettingsFile, GapStopsLoadingAndSaveErasesEveryNumberedSection) {
    // PJ_04 lies beyond the missing PJ_03 and pj_9 is lower-case and unpadded; neither becomes a
    // setting.
    Write(Crlf("[System]\nModel=KVX-RT80A\n\n"
               "[PJ_01]\nID=1\nName=a\n\n"
               "[PJ_02]\nID=2\nName=b\n\n"
               "[Keep]\nk=v\n\n"
               "[PJ_04]\nID=4\nName=stale\n\n"
               "[pj_9]\nName=stale too\n\n"
               "[RsPortSettings]\nRsPort_1=1\nRsPort_2=4\n\n"));
    TPjSettingsList list = LoadedList(Path());
    EXPECT_EQ(Names(list), QStringList({"a", "b"}));

    AddUser(list, 3, QStringLiteral("c"));
    ASSERT_TRUE(list.Save(Path()));
    EXPECT_EQ(Names(LoadedList(Path())), QStringList({"a", "b", "c"}));
    TIniDocument ini;
    ASSERT_TRUE(ini.LoadFromFile(Path()));
    // The new PJ_03 follows PJ_02 ahead of Keep; both stale sections are gone, and the foreign and
    // port sections keep their places and values.
    EXPECT_EQ(ini.SectionNames(),
              QStringList({"System", "PJ_01", "PJ_02", "PJ_03", "Keep", "RsPortSettings"}));
    EXPECT_EQ(ini.Value("Keep", "k"), "v");
    EXPECT_EQ(ini.Value("RsPortSettings", "RsPort_2"), "4");
}

TEST_F(SettingsFile, SavingTwoOverFiveLeavesExactlyTwo) {
    ASSERT_TRUE(Init_DefaultIniFile(Path()));
    TPjSettingsList list;
    // Two user entries replace the five presets of the default file.
    AddUser(list, 6, QStringLiteral("x"));
    AddUser(list, 7, QStringLiteral("y"));
    ASSERT_TRUE(list.Save(Path()));
    TIniDocument ini;
    ASSERT_TRUE(ini.LoadFromFile(Path()));
    // Only two numbered sections remain, while the system and port sections survive.
    EXPECT_EQ(ini.SectionNames(), QStringList({"System", "PJ_01", "PJ_02", "RsPortSettings"}));
}

TEST_F(SettingsFile, ANewFileGetsItsSectionsAndLoadsAsEmptyWhenMissing) {
    TPjSettingsList list;
    // A missing file loads as an empty list and counts as success.
    EXPECT_TRUE(list.Load(Path()));
    EXPECT_EQ(list.Count(), 0);
    AddUser(list, 1, QStringLiteral("教室"));
    ASSERT_TRUE(list.Save(Path()));
    // UTF-8 without byte-order mark.
    EXPECT_EQ(ReadBytes(Path()).left(7), "[PJ_01]");
    EXPECT_TRUE(ReadBytes(Path()).contains(QStringLiteral("Name=教室").toUtf8()));
}

// Every key of a numbered section: missing, valid and invalid values.
TEST_F(SettingsFile, EveryKeyReadsWithItsDefaultAndConversion) {
    // PJ_01 is empty, PJ_02 has every key valid, PJ_03 every key invalid, and PJ_04 to PJ_07 probe
    // further values.
    Write(QStringLiteral("[PJ_01]\r\n"
                         "[PJ_02]\r\nID=12\r\nName=\r\nType=0\r\nBaudrate=19200\r\nParity=2\r\n"
                         "FlowControl=1\r\nCmdResponseCheckInterval=99\r\nCmdReceiveTimeout=1\r\n"
                         "Cmd_PowerOn=50,4F,4E,**,**\r\nCmd_PowerOff=01\r\n"
                         "Cmd_PowerStatusRequest=02\r\nCmd_PowerStatusNotify_Standby=03\r\n"
                         "Cmd_PowerStatusNotify_Running=04\r\n"
                         "[PJ_03]\r\nID=x\r\nType=7\r\nBaudrate=115200\r\nParity=3\r\n"
                         "FlowControl=2\r\nCmdResponseCheckInterval=0\r\nCmdReceiveTimeout=100\r\n"
                         "[PJ_04]\r\nType=2\r\nBaudrate=abc\r\nParity=1\r\n"
                         "CmdResponseCheckInterval=x\r\nCmdReceiveTimeout=-1\r\n"
                         "[PJ_05]\r\nType=3\r\nBaudrate=9600\r\nParity=odd\r\n"
                         "[PJ_06]\r\nType=-1\r\n"
                         "[PJ_07]\r\nType=one\r\n")
              .toUtf8());
    const TPjSettingsList list = LoadedList(Path());
    ASSERT_EQ(list.Count(), 7);

    const TPjSettings& missing = *list.Items(0);
    EXPECT_EQ(missing.PjSettingId(), 0);
    // A missing Name defaults to a label that ends in the section's number, here 1 and below 3.
    EXPECT_EQ(missing.PjSettingName(), QStringLiteral("プロジェクター設定 1"));
    EXPECT_EQ(missing.PjSettingType(), pjtUser);
    EXPECT_EQ(missing.ComPortSettings(), TMyComPortSettings());
    EXPECT_EQ(missing.CmdSettings().CmdResponseCheckInterval(), 10);
    EXPECT_EQ(missing.CmdSettings().CmdReceiveTimeout(), 10);
    EXPECT_TRUE(missing.CmdList().PowerOn.isEmpty());
    EXPECT_TRUE(missing.CmdList().PowerStatusNotify_Running.isEmpty());

    const TPjSettings& valid = *list.Items(1);
    EXPECT_EQ(valid.PjSettingId(), 12);
    // Type 0 reads as preset, 2 as read and 3 as none; any other number or non-numeric text falls
    // back to user.
    EXPECT_EQ(valid.PjSettingName(), ""); // present but empty: no default
    EXPECT_EQ(valid.PjSettingType(), pjtPreset);
    EXPECT_EQ(valid.ComPortSettings().Baudrate(), br19200);
    // Parity is stored as an enum number: 2 reads as even and 1 as odd.
    EXPECT_EQ(valid.ComPortSettings().Parity(), prEven);
    EXPECT_EQ(valid.ComPortSettings().FlowControl(), fcHardware);
    EXPECT_EQ(valid.CmdSettings().CmdResponseCheckInterval(), 99);
    EXPECT_EQ(valid.CmdSettings().CmdReceiveTimeout(), 1);
    EXPECT_EQ(valid.CmdList().PowerOn, "50,4F,4E,**,**");
    EXPECT_EQ(valid.CmdList().PowerOff, "01");
    EXPECT_EQ(valid.CmdList().PowerStatusRequest, "02");
    EXPECT_EQ(valid.CmdList().PowerStatusNotify_Standby, "03");
    EXPECT_EQ(valid.CmdList().PowerStatusNotify_Running, "04");

    const TPjSettings& invalid = *list.Items(2);
    EXPECT_EQ(invalid.PjSettingId(), 0);
    EXPECT_EQ(invalid.PjSettingName(), QStringLiteral("プロジェクター設定 3"));
    EXPECT_EQ(invalid.PjSettingType(), pjtUser);
    // The unsupported baud rate 115200, parity 3 and flow control 2 all drop back to the port
    // defaults.
    EXPECT_EQ(invalid.ComPortSettings(), TMyComPortSettings());
    EXPECT_EQ(invalid.CmdSettings().CmdResponseCheckInterval(), 10);
    EXPECT_EQ(invalid.CmdSettings().CmdReceiveTimeout(), 10);

    const TPjSettings& more = *list.Items(3);
    EXPECT_EQ(more.PjSettingType(), pjtRead);
    // A non-numeric baud rate gives the default 38400, and the word odd for parity gives none.
    EXPECT_EQ(more.ComPortSettings().Baudrate(), br38400);
    EXPECT_EQ(more.ComPortSettings().Parity(), prOdd);
    // Timing values that are non-numeric or outside 1 to 99 read as 10.
    EXPECT_EQ(more.CmdSettings().CmdResponseCheckInterval(), 10);
    EXPECT_EQ(more.CmdSettings().CmdReceiveTimeout(), 10);

    EXPECT_EQ(list.Items(4)->PjSettingType(), pjtNone);
    EXPECT_EQ(list.Items(4)->ComPortSettings().Baudrate(), br9600);
    EXPECT_EQ(list.Items(4)->ComPortSettings().Parity(), prNone);
    EXPECT_EQ(list.Items(5)->PjSettingType(), pjtUser);
    EXPECT_EQ(list.Items(6)->PjSettingType(), pjtUser);
}

TEST_F(SettingsFile, ValuesAreWrittenInTheirFileForm) {
    TPjSettingsList list;
    auto item = std::make_unique<TPjSettings>(QStringLiteral("教室"), 6, pjtUser);
    item->ComPortSettings().SetBaudrate(br19200);
    item->ComPortSettings().SetParity(prOdd);
    item->ComPortSettings().SetFlowControl(fcHardware);
    item->CmdSettings().SetCmdResponseCheckInterval(30);
    item->CmdList().PowerStatusRequest = QStringLiteral("50,3F,**");
    list.Add(std::move(item));
    // A blank entry is appended to show the file form of every default.
    list.Init_ByBlankItem(1);
    ASSERT_TRUE(list.Save(Path()));
    // Keys follow a fixed order with CRLF line ends and a blank line after each section, and every
    // command key is written even when empty; the user type is written as 1.
    EXPECT_EQ(QString::fromUtf8(ReadBytes(Path())),
              QStringLiteral("[PJ_01]\r\nID=6\r\nName=教室\r\nType=1\r\nBaudrate=19200\r\n"
                             "Parity=1\r\nFlowControl=1\r\nCmdResponseCheckInterval=30\r\n"
                             "CmdReceiveTimeout=10\r\nCmd_PowerOn=\r\nCmd_PowerOff=\r\n"
                             "Cmd_PowerStatusRequest=50,3F,**\r\n"
                             "Cmd_PowerStatusNotify_Standby=\r\nCmd_PowerStatusNotify_Running=\r\n"
                             "\r\n"
                             "[PJ_02]\r\nID=0\r\nName=\r\nType=1\r\nBaudrate=38400\r\nParity=0\r\n"
                             "FlowControl=0\r\nCmdResponseCheckInterval=10\r\n"
                             "CmdReceiveTimeout=10\r\nCmd_PowerOn=\r\nCmd_PowerOff=\r\n"
                             "Cmd_PowerStatusRequest=\r\nCmd_PowerStatusNotify_Standby=\r\n"
                             "Cmd_PowerStatusNotify_Running=\r\n\r\n"));
}

TEST_F(SettingsFile, ModelFallbackIsNotWrittenBack) {
    struct TCase {
        const char* Value;
        QString Expected;
    };
    // Only an exact known model name is accepted; an unknown, lower-cased or missing value falls
    // back to the default model.
    for (const TCase& c : {TCase{"KVX-RT90B", kModel_RT90B},
                           {"KVX-RT99", kModel_RT80A},
                           {"kvx-rt90b", kModel_RT80A},
                           {nullptr, kModel_RT80A}}) {
        const QByteArray bytes =
            c.Value ? Crlf("[System]\nModel=") + c.Value + "\r\n\r\n" : Crlf("[Other]\n\n");
        Write(bytes);
        TEnvSettings env;
        env.SetModel(kModel_RT90B);
        ASSERT_TRUE(LoadEnvSettings(env, Path()));
        EXPECT_EQ(env.Model(), c.Expected) << (c.Value ? c.Value : "missing");
        // Loading leaves the file's bytes as they were, so the fallback does not replace the
        // stored value.
        EXPECT_EQ(ReadBytes(Path()), bytes);
    }
    TPjSettingsList list;
    AddUser(list, 1, QStringLiteral("a"));
    ASSERT_TRUE(list.Save(Path()));
    TRsPortSettingsList ports;
    ASSERT_TRUE(ports.Save(Path()));
    // An unknown model stays in the file through later list and port saves, which do not touch the
    // System section.
    Write(Crlf("[System]\nModel=KVX-RT99\n\n"));
    ASSERT_TRUE(list.Save(Path()));
    ASSERT_TRUE(ports.Save(Path()));
    TIniDocument ini;
    ASSERT_TRUE(ini.LoadFromFile(Path()));
    EXPECT_EQ(ini.Value("System", "Model"), "KVX-RT99");
}

TEST_F(SettingsFile, ToolOptionsKeepTheirOwnKeyBesideTheModel) {
    // Only the text 1 reads as true.
    for (const auto& [value, expected] : {std::pair<const char*, bool>{"1", true},
                                          {"0", false},
                                          {"yes", false},
                                          {nullptr, false}}) {
        Write(value ? Crlf("[System]\nModel=KVX-RT90B\nVerifyAfterWrite=") + value + "\r\n\r\n"
                    : Crlf("[System]\nModel=KVX-RT90B\n\n"));
        TToolOptions options;
        // Starting from the opposite value shows that Load really sets it.
        options.SetVerifyAfterWrite(!expected);
        ASSERT_TRUE(options.Load(Path()));
        EXPECT_EQ(options.VerifyAfterWrite(), expected) << (value ? value : "missing");
    }
    TToolOptions options;
    options.SetVerifyAfterWrite(true);
    ASSERT_TRUE(options.Save(Path()));
    // The save adds only its own key after the model line, and an empty last port is not written.
    EXPECT_EQ(ReadBytes(Path()), Crlf("[System]\nModel=KVX-RT90B\nVerifyAfterWrite=1\n\n"));
    options.SetVerifyAfterWrite(false);
    ASSERT_TRUE(options.Save(Path()));
    EXPECT_EQ(ReadBytes(Path()), Crlf("[System]\nModel=KVX-RT90B\nVerifyAfterWrite=0\n\n"));
}

TEST_F(SettingsFile, TheLastComPortIsKeptBesideTheOtherOptions) {
    Write(Crlf("[System]\nModel=KVX-RT90B\nVerifyAfterWrite=1\n\n"));
    TToolOptions options;
    ASSERT_TRUE(options.Load(Path()));
    EXPECT_EQ(options.LastComPort(), QString());
    options.SetLastComPort(QStringLiteral("COM3"));
    ASSERT_TRUE(options.Save(Path()));
    EXPECT_EQ(ReadBytes(Path()),
              Crlf("[System]\nModel=KVX-RT90B\nVerifyAfterWrite=1\nLastComPort=COM3\n\n"));
    TToolOptions loaded;
    ASSERT_TRUE(loaded.Load(Path()));
    EXPECT_EQ(loaded.LastComPort(), QStringLiteral("COM3"));
    EXPECT_TRUE(loaded.VerifyAfterWrite());
}

TEST_F(SettingsFile, PortChoicesReadMinusOneWhenMissing) {
    Write(Crlf("[RsPortSettings]\nRsPort_2=5\n\n"));
    TRsPortSettingsList ports;
    ASSERT_TRUE(ports.Load(Path()));
    // A missing port key reads as -1, unlike the 0 of a fresh list.
    EXPECT_EQ(ports.Items(0).PjSettingId(), -1);
    EXPECT_EQ(ports.Items(1).PjSettingId(), 5);
}

TEST_F(SettingsFile, CorrectionAgainstTheListSavesToTheAppFile) {
    // -1 and 7 name no entry in a list that holds only id 1.
    Write(Crlf("[System]\nModel=KVX-RT90B\n\n[RsPortSettings]\nRsPort_1=-1\nRsPort_2=7\n\n"));
    TRsPortSettingsList ports;
    ASSERT_TRUE(ports.Load(Path()));
    TPjSettingsList list;
    AddUser(list, 1, QStringLiteral("a"));
    ASSERT_TRUE(ports.CorrectPjSettingId(list, Path()));
    EXPECT_EQ(ports.Items(0).PjSettingId(), 0);
    EXPECT_EQ(ports.Items(1).PjSettingId(), 0);
    // Both invalid assignments are reset to 0 and written back, with the System section kept.
    EXPECT_EQ(ReadBytes(Path()),
              Crlf("[System]\nModel=KVX-RT90B\n\n[RsPortSettings]\nRsPort_1=0\nRsPort_2=0\n\n"));

    // Nothing to correct: the file is not written.
    const QByteArray marked = Crlf("[RsPortSettings]\nRsPort_1 = 1\n\n");
    // A save would rewrite the spaces around the equals sign, so unchanged bytes show that no save
    // took place.
    Write(marked);
    ports.Items(0).SetPjSettingId(1);
    ASSERT_TRUE(ports.CorrectPjSettingId(list, Path()));
    EXPECT_EQ(ReadBytes(Path()), marked);
}

TEST_F(SettingsFile, CorrectionByDeletedIdsSavesToTheAppFile) {
    TRsPortSettingsList ports;
    ports.Items(0).SetPjSettingId(6);
    ports.Items(1).SetPjSettingId(2);
    // Of the deleted ids 3 and 6 only 6 is assigned, so only the first port is reset.
    ASSERT_TRUE(ports.CorrectPjSettingId(QList<qint32>{3, 6}, Path()));
    EXPECT_EQ(ports.Items(0).PjSettingId(), 0);
    EXPECT_EQ(ports.Items(1).PjSettingId(), 2);
    // The file did not exist, so it is created holding just the port section.
    EXPECT_EQ(ReadBytes(Path()), Crlf("[RsPortSettings]\nRsPort_1=0\nRsPort_2=2\n\n"));

    // A failed save is reported.
    QString error;
    // Deleting id 2 needs a save, which fails because the folder is missing.
    EXPECT_FALSE(
        ports.CorrectPjSettingId(QList<qint32>{2}, Path("missing/kvxrt-setup.ini"), &error));
    EXPECT_FALSE(error.isEmpty());
}

// Files written by hand in CP932 and in UTF-8 with a mark come back byte for byte after each
// object's load and save, Japanese names, comments and foreign sections included.
TEST_F(SettingsFile, JapaneseFixturesSurviveLoadAndSaveByteForByte) {
    struct TCase {
        const char* File;
        const char* Name;
    };
    for (const TCase& c : {TCase{"cp932.ini", "視聴覚室～２Ｆプロジェクター"},
                           TCase{"utf8bom.ini", "第1〜第2教室−プロジェクター"}}) {
        // Each file holds one numbered entry, a first port assigned to id 6 and a model read as
        // kModel_RT90B.
        const QByteArray bytes = ReadBytes(TestDataPath(c.File));
        Write(bytes);
        TPjSettingsList list = LoadedList(Path());
        ASSERT_EQ(list.Count(), 1) << c.File;
        EXPECT_EQ(list.Items(0)->PjSettingName(), QString::fromUtf8(c.Name));
        ASSERT_TRUE(list.Save(Path()));
        // A list save with unchanged values reproduces the original bytes, encoding and mark
        // included.
        EXPECT_EQ(ReadBytes(Path()), bytes) << c.File;

        TRsPortSettingsList ports;
        ASSERT_TRUE(ports.Load(Path()));
        EXPECT_EQ(ports.Items(0).PjSettingId(), 6);
        ASSERT_TRUE(ports.Save(Path()));
        TEnvSettings env;
        ASSERT_TRUE(LoadEnvSettings(env, Path()));
        EXPECT_EQ(env.Model(), kModel_RT90B);
        ASSERT_TRUE(SaveEnvSettings(env, Path()));
        // Port and environment saves after it still leave the bytes as they were.
        EXPECT_EQ(ReadBytes(Path()), bytes) << c.File;
    }
}

TEST_F(SettingsFile, Utf16FileKeepsItsEncoding) {
    const QString text = QStringLiteral("[PJ_01]\r\nName=教室\r\n\r\n[メモ]\r\n担当=山田\r\n\r\n");
    QStringEncoder encoder(QStringConverter::Utf16BE);
    // A big-endian UTF-16 file with its mark, holding one entry and a foreign section.
    Write(QByteArray("\xFE\xFF") + QByteArray(encoder(text)));
    TPjSettingsList list = LoadedList(Path());
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Items(0)->PjSettingName(), QStringLiteral("教室"));
    list.Items(0)->SetPjSettingName(QStringLiteral("第二教室"));
    ASSERT_TRUE(list.Save(Path()));

    const QByteArray saved = ReadBytes(Path());
    // The save keeps the big-endian mark and encoding.
    ASSERT_TRUE(saved.startsWith("\xFE\xFF"));
    // Stateless decoding of the bytes after the mark reports any invalid sequence through
    // hasError.
    QStringDecoder decoder(QStringConverter::Utf16BE, QStringConverter::Flag::Stateless);
    const QString savedText = decoder(saved.mid(2));
    EXPECT_FALSE(decoder.hasError());
    EXPECT_TRUE(savedText.contains(QStringLiteral("\r\nName=第二教室\r\n")));
    // The foreign section after the entry is kept as it was.
    EXPECT_TRUE(savedText.endsWith(QStringLiteral("\r\n\r\n[メモ]\r\n担当=山田\r\n\r\n")));
    EXPECT_EQ(LoadedList(Path()).Items(0)->PjSettingName(), QStringLiteral("第二教室"));
}

TEST_F(SettingsFile, ACp932FileThatMustHoldAnUnencodableNameBecomesUtf8WithBom) {
    Write(ReadBytes(TestDataPath("cp932.ini")));
    TPjSettingsList list = LoadedList(Path());
    // This name holds characters that CP932 cannot encode.
    const QString name = QStringLiteral("第1〜第2教室−");
    list.Items(0)->SetPjSettingName(name);
    ASSERT_TRUE(list.Save(Path()));
    // Instead of losing characters, the save switches the whole file to UTF-8 with a byte-order
    // mark.
    EXPECT_TRUE(ReadBytes(Path()).startsWith("\xEF\xBB\xBF"));
    EXPECT_EQ(LoadedList(Path()).Items(0)->PjSettingName(), name);
    TIniDocument ini;
    ASSERT_TRUE(ini.LoadFromFile(Path()));
    // The foreign section from the original file survives the change of encoding.
    EXPECT_EQ(ini.Value("メモ", "担当"), QStringLiteral("山田"));
}

// Tests run as root, for whom permission bits stop no write. Two failures that hold for root
// too: the folder is not there (its path runs through a regular file), and the disk fills up
// while the new file is written (a file size limit stands in for a full disk).
TEST_F(SettingsFile, ASaveThatCannotCreateItsFileFailsWithTheReason) {
    ASSERT_TRUE(WriteBytes(Path("plain-file"), "x"));
    // A path running through a regular file cannot be created, whoever runs the test.
    const QString path = Path("plain-file/kvxrt-setup.ini");
    TPjSettingsList list;
    AddUser(list, 1, QStringLiteral("a"));
    QString error;
    EXPECT_FALSE(list.Save(path, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(error.contains(path)) << "the caller names the file: " << error.toStdString();
    EXPECT_FALSE(SaveEnvSettings(TEnvSettings(), path));
    EXPECT_FALSE(TRsPortSettingsList().Save(path));
    // The regular file in the way is not touched.
    EXPECT_EQ(ReadBytes(Path("plain-file")), "x");
}

#ifdef Q_OS_UNIX
// A file size limit (RLIMIT_FSIZE) stands in for a full disk.
TEST_F(SettingsFile, ASaveThatRunsOutOfSpaceLeavesTheOldFileWhole) {
    ASSERT_TRUE(Init_DefaultIniFile(Path()));
    const QByteArray old = ReadBytes(Path());
    TPjSettingsList list = LoadedList(Path());
    list.Items(0)->SetPjSettingName(QStringLiteral("changed"));

    QString error;
    bool saved = true;
    {
        // Exceeding the size limit raises SIGXFSZ, which would end the process; ignoring it makes
        // the write fail with an error instead.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
        const rlimit restore = limit;
        // A 256-byte limit is below the size of the saved list, so writing the new contents runs
        // out.
        limit.rlim_cur = 256;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
        saved = list.Save(Path(), &error);
        // The limit and signal handler are restored before any expectation, so later tests write
        // normally.
        setrlimit(RLIMIT_FSIZE, &restore);
        std::signal(SIGXFSZ, oldHandler);
    }
    EXPECT_FALSE(saved);
    EXPECT_FALSE(error.isEmpty());
    // The old file is unchanged byte for byte and no temporary file is left beside it.
    EXPECT_EQ(ReadBytes(Path()), old);
    EXPECT_EQ(FolderEntries(), QStringList({"kvxrt-setup.ini"}));
}
#endif

TEST_F(SettingsFile, AFileThatCannotBeReadIsReportedAndNotOverwritten) {
    // A folder in the file's place, and bytes that are no text in a known encoding.
    ASSERT_TRUE(QDir(f_Dir.path()).mkdir("folder.ini"));
    const QByteArray garbage("[PJ_01]\r\nName=\x81\x20\xFF\r\n");
    ASSERT_TRUE(WriteBytes(Path("garbage.ini"), garbage));
    for (const QString& path : {Path("folder.ini"), Path("garbage.ini")}) {
        TPjSettingsList list;
        // The blank entry shows that a failed load empties the list.
        list.Init_ByBlankItem(1);
        QString error;
        EXPECT_FALSE(list.Load(path, &error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_FALSE(error.contains(path)) << "the caller names the file: " << error.toStdString();
        EXPECT_EQ(list.Count(), 0);
        TRsPortSettingsList ports;
        EXPECT_FALSE(ports.Load(path));
        // A failed port load leaves the port defaults in place.
        EXPECT_EQ(ports.Items(0).PjSettingId(), 0);
        TEnvSettings env;
        env.SetModel(kModel_RT90B);
        EXPECT_FALSE(LoadEnvSettings(env, path));
        // A failed environment load still resets the model to the default.
        EXPECT_EQ(env.Model(), kModel_RT80A);

        list.Init_ByBlankItem(1);
        // Saves refuse a file they could not read, so its contents are not lost.
        EXPECT_FALSE(list.Save(path));
        EXPECT_FALSE(ports.Save(path));
        EXPECT_FALSE(SaveEnvSettings(env, path));
        EXPECT_TRUE(Init_DefaultIniFile(path)); // it exists: left alone
    }
    EXPECT_TRUE(QFileInfo(Path("folder.ini")).isDir());
    // Both paths are still as they were before the test.
    EXPECT_EQ(ReadBytes(Path("garbage.ini")), garbage);
}
