// The state view's rows as the command line prints them and the command test window shows them.

#include <gtest/gtest.h>

#include "model/CL_cls_HardwareStatus.h"
#include "model/cls_EnvSettings.h"
#include "tests/support/QtPrinters.h"
#include "workflow/HardwareStatusRows.h"

namespace {

using namespace HardwareStatusRows;

// RT90B drops rows 4 and 6; RT80A shows all eleven rows.
TEST(HardwareStatusRows, RowsOfEachModel) {
    TEnvSettings env;
    env.SetModel(kModel_RT80A);
    EXPECT_EQ(RowIds(env), (QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    env.SetModel(kModel_RT90B);
    EXPECT_EQ(RowIds(env), (QList<int>{0, 1, 2, 3, 5, 7, 8, 9, 10}));

    // Rows 0–4 are group 0, rows 5–9 group 1, and row 10 alone group 2.
    const QList<int> groups{0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 2};
    for (int row = 0; row <= 10; ++row) {
        EXPECT_EQ(GroupOf(row), groups.at(row)) << row;
    }
    EXPECT_EQ(Caption(4), QStringLiteral("プロジェクター（2）の電源状態"));
    EXPECT_EQ(Caption(6), QStringLiteral("HDMI出力（2）の入力ソース"));
    EXPECT_EQ(GroupCaption(1), QStringLiteral("映像 / 音声"));
}

// Row 6 reads the second HDMI output, so its source 5 and blackout flag appear there, while row 5
// shows the untouched first output's defaults.
TEST(HardwareStatusRows, ValueTexts) {
    THardwareStatus hw;
    TCslBoxStatus csl;
    hw.HdmiOutputStatList()[1].HdmiInputSourceNum = hinSource_5;
    hw.HdmiOutputStatList()[1].Blackout = true;
    hw.SetAudioOutputSelStat(aoutOutput_2);
    csl.SetBatteryLevel(345);

    EXPECT_EQ(Value(5, hw, csl), QStringLiteral("0（ブラックアウト＝OFF）"));
    EXPECT_EQ(Value(6, hw, csl), QStringLiteral("5（ブラックアウト＝ON）"));
    EXPECT_EQ(Value(7, hw, csl), QStringLiteral("2"));
    // Row 10 prints the box's battery level as a plain number.
    EXPECT_EQ(Value(10, hw, csl), QStringLiteral("345"));
    hw.SetRunMode(rmPjConfig);
    EXPECT_EQ(Value(0, hw, csl), TRunModeHelper::GetCaption(rmPjConfig));
}

} // namespace
