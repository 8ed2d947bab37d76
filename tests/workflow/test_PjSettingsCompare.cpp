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
    EXPECT_EQ(VerifyTexts::DifferenceLine(differences[0]),
              QStringLiteral("Baudrate: 書き込み=%1 読み込み=%2")
                  .arg(GetStr_FromBaudRate(written.ComPortSettings().Baudrate()),
                       GetStr_FromBaudRate(otherBaudrate)));
    EXPECT_EQ(
        VerifyTexts::DifferenceLine(differences[1]),
        QStringLiteral("Cmd_PowerOff: 書き込み=%1 読み込み=30").arg(written.CmdList().PowerOff));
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
