/*
 * Turns the controller state view's row ids into display text. RowIds picks the rows for the model
 * in view order, GroupOf and GroupCaption place each row under its heading, Caption names the row,
 * and Value formats its current state from the two status objects. Every function is a pure
 * mapping that keeps no state, so a caller can walk RowIds and ask the others for each id.
 * GroupCaption, Caption and Value return empty text for ids they do not know.
 */
#include "workflow/HardwareStatusRows.h"

#include "model/CL_cls_HardwareStatus.h"
#include "model/cls_EnvSettings.h"

namespace HardwareStatusRows {

namespace {

// Gives the source number, then the blackout flag in full-width parentheses. For example, source 2
// with blackout set gives "2（ブラックアウト＝ON）".
QString HdmiText(const THdmiOutputStat& a_Stat) {
    return QString::number(int(a_Stat.HdmiInputSourceNum)) + QStringLiteral("（ブラックアウト＝") +
           (a_Stat.Blackout ? QStringLiteral("ON") : QStringLiteral("OFF")) + QStringLiteral("）");
}

} // namespace

QString GroupCaption(int a_GroupId) {
    switch (a_GroupId) {
    case 0:
        return QStringLiteral("動作全般");
    case 1:
        return QStringLiteral("映像 / 音声");
    case 2:
        return QStringLiteral("操作卓");
    default:
        return QString();
    }
}

// Relies on the row ids being numbered in view order. Ids up to 4 (through kRow_PjPower_2) fall in
// group 0, ids 5 to 9 in group 1, and anything above (kRow_Battery) in group 2. A new row id has
// to respect these ranges.
int GroupOf(int a_RowId) {
    if (a_RowId <= kRow_PjPower_2) {
        return 0;
    }
    if (a_RowId <= kRow_MicVolume) {
        return 1;
    }
    return 2;
}

QString Caption(int a_RowId) {
    switch (a_RowId) {
    case kRow_RunMode:
        return QStringLiteral("動作状態");
    case kRow_SysPower:
        return QStringLiteral("システム電源状態");
    case kRow_Gpio:
        return QStringLiteral("接点端子の状態");
    case kRow_PjPower_1:
        return QStringLiteral("プロジェクター（1）の電源状態");
    case kRow_PjPower_2:
        return QStringLiteral("プロジェクター（2）の電源状態");
    case kRow_Hdmi_1:
        return QStringLiteral("HDMI出力（1）の入力ソース");
    case kRow_Hdmi_2:
        return QStringLiteral("HDMI出力（2）の入力ソース");
    case kRow_AudioOutput:
        return QStringLiteral("音声出力ソースの選択状態");
    case kRow_InputVolume:
        return QStringLiteral("入力ソース音量");
    case kRow_MicVolume:
        return QStringLiteral("マイク音量");
    case kRow_Battery:
        return QStringLiteral("電池残量");
    default:
        return QString();
    }
}

// The RT90B list leaves out the second projector and the second HDMI output and otherwise keeps
// the same order, so GroupOf's ranges still group it correctly.
QList<int> RowIds(const TEnvSettings& a_EnvSettings) {
    if (a_EnvSettings.IsRT90B()) {
        return {kRow_RunMode,     kRow_SysPower,    kRow_Gpio,      kRow_PjPower_1, kRow_Hdmi_1,
                kRow_AudioOutput, kRow_InputVolume, kRow_MicVolume, kRow_Battery};
    }
    return {kRow_RunMode,     kRow_SysPower,  kRow_Gpio,   kRow_PjPower_1,
            kRow_PjPower_2,   kRow_Hdmi_1,    kRow_Hdmi_2, kRow_AudioOutput,
            kRow_InputVolume, kRow_MicVolume, kRow_Battery};
}

// The second-unit rows read index 1 of the projector and HDMI lists, and RowIds offers those rows
// only when the model is not RT90B.
QString Value(int a_RowId, const THardwareStatus& a_HardwareStatus,
              const TCslBoxStatus& a_CslBoxStatus) {
    switch (a_RowId) {
    case kRow_RunMode:
        return TRunModeHelper::GetCaption(a_HardwareStatus.RunMode());
    case kRow_SysPower:
        return TPowerStatHelper::GetCaption(a_HardwareStatus.PowerStat());
    case kRow_Gpio:
        return a_HardwareStatus.GpioOutpoutStat().DisplayStr();
    case kRow_PjPower_1:
        return TPjPowerStatHelper::GetCaption(a_HardwareStatus.PjPowerStatList()[0]);
    case kRow_PjPower_2:
        return TPjPowerStatHelper::GetCaption(a_HardwareStatus.PjPowerStatList()[1]);
    case kRow_Hdmi_1:
        return HdmiText(a_HardwareStatus.HdmiOutputStatList()[0]);
    case kRow_Hdmi_2:
        return HdmiText(a_HardwareStatus.HdmiOutputStatList()[1]);
    case kRow_AudioOutput:
        // The audio output selection is shown as its raw number, not as a caption.
        return QString::number(int(a_HardwareStatus.AudioOutputSelStat()));
    case kRow_InputVolume:
        return a_HardwareStatus.Volume_InputSource().DisplayStr();
    case kRow_MicVolume:
        return a_HardwareStatus.Volume_Mic().DisplayStr();
    case kRow_Battery:
        // The battery level is the one value read from the console box state rather than the
        // hardware status.
        return QString::number(a_CslBoxStatus.BatteryLevel());
    default:
        return QString();
    }
}

} // namespace HardwareStatusRows
