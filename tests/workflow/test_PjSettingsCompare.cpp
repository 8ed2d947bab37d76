// What a write's read-back is compared on, and how a difference is worded.

#include <gtest/gtest.h>

#include "settings/CL_cls_PjSettings.h"
#include "settings/PresetSettings.h"
#include "tests/support/QtPrinters.h"
#include "workflow/PjSettingsCompare.h"

namespace {

std::unique_ptr<TPjSettings> Copy(const TPjSettings& a_From) {
    auto copy = std::make_unique<TPjSettings>();
    a_From.Clone(*copy);
    return copy;
}

} // namespace

TEST(PjSettingsCompare, ComparesWhatTheControllerHoldsAndNotTheToolsOwnNames) {
    TPjSettingsList presets;
    AppendPresetPjSettings(presets);
    const TPjSettings& written = *presets.Items(1);
    ASSERT_FALSE(written.CmdList().PowerOn.isEmpty());

    // Read back under another name, id and kind, with lower-case hexadecimal digits.
    auto read = Copy(written);
    read->SetPjSettingName(QStringLiteral("読み込み"));
    read->SetPjSettingId(9);
    read->SetPjSettingType(pjtRead);
    TCmdList& cmds = read->CmdList();
    cmds.PowerOn = cmds.PowerOn.toLower();
    EXPECT_TRUE(CompareWrittenAndRead(&written, read.get()).empty());

    const TBaudRate otherBaudrate =
        written.ComPortSettings().Baudrate() == br9600 ? br19200 : br9600;
    read->ComPortSettings().SetBaudrate(otherBaudrate);
    cmds.PowerOff = QStringLiteral("30");
    const auto differences = CompareWrittenAndRead(&written, read.get());
    ASSERT_EQ(differences.size(), 2u);
    // By the captions and values the windows show, not by the settings file's keys.
    EXPECT_EQ(differences[0].Caption, QStringLiteral("ボーレート"));
    EXPECT_EQ(differences[0].Written,
              QStringLiteral("%1 bps").arg(BaudRateValue(written.ComPortSettings().Baudrate())));
    EXPECT_EQ(differences[0].Read, QStringLiteral("%1 bps").arg(BaudRateValue(otherBaudrate)));
    EXPECT_FALSE(differences[0].IsCmd);
    EXPECT_EQ(differences[1],
              (TPjSettingsDifference{QStringLiteral("状態制御（電源OFF）"),
                                     written.CmdList().PowerOff, QStringLiteral("30"), true}));
}

// Each value on a line of its own under its caption, the labels of equal width; the bytes of a
// command that differ are marked, those only one side has on that side.
TEST(PjSettingsCompare, DifferenceListMarksTheBytesThatDiffer) {
    struct TCase {
        TPjSettingsDifference Difference;
        QStringList Lines;
        QString LogLine;
    };
    const TCase cases[] = {
        {{"状態要求", "3F,0d,**", "3F,0A,**", true},
         {"状態要求", "　書き込み：3F,[0d],**", "　読み込み：3F,[0A],**"},
         "状態要求: 書き込み=3F,[0d],** 読み込み=3F,[0A],**"},
        {{"状態制御（電源ON）", "50,4F,4E", "50,4F", true},
         {"状態制御（電源ON）", "　書き込み：50,4F,[4E]", "　読み込み：50,4F"},
         "状態制御（電源ON）: 書き込み=50,4F,[4E] 読み込み=50,4F"},
        {{"状態制御（電源OFF）", "", "30", true},
         {"状態制御（電源OFF）", "　書き込み：（なし）", "　読み込み：[30]"},
         "状態制御（電源OFF）: 書き込み=（なし） 読み込み=[30]"},
        {{"パリティビット", "偶数", "なし", false},
         {"パリティビット", "　書き込み：偶数", "　読み込み：なし"},
         "パリティビット: 書き込み=偶数 読み込み=なし"},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(VerifyTexts::DifferenceLines({c.Difference}), c.Lines);
        EXPECT_EQ(VerifyTexts::DifferenceLogLine(c.Difference), c.LogLine);
    }
}

TEST(PjSettingsCompare, APortWithoutASettingOnOneSideIsOneDifference) {
    TPjSettingsList presets;
    AppendPresetPjSettings(presets);
    EXPECT_TRUE(CompareWrittenAndRead(nullptr, nullptr).empty());
    EXPECT_EQ(CompareWrittenAndRead(nullptr, presets.Items(0)),
              (std::vector<TPjSettingsDifference>{{"設定", "なし", "あり"}}));
    EXPECT_EQ(CompareWrittenAndRead(presets.Items(0), nullptr),
              (std::vector<TPjSettingsDifference>{{"設定", "あり", "なし"}}));
}
