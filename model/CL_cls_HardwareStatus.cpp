/*
 * Turns status fields of the controller's text into enum members and small status structs, and
 * builds captions and command text from them. Each helper compares the field with exact strings
 * and maps everything else to one catch-all member. The structs read fixed positions with
 * SubStrAt, counting from 1. The volume structs and the HDMI blackout flag use StrToNumber and
 * StrToFlag, which throw EConvertError on a malformed field, while the GPIO and source fields fall
 * back to defaults. THardwareStatus::Init resets every part to its unknown or disabled member.
 */
#include "model/CL_cls_HardwareStatus.h"

#include "model/CL_Funcs.h"

TRunMode TRunModeHelper::GetValue_FromCmdStr(const QString& a_CmdStr) {
    // Comparison is exact and case-sensitive; "run" gives rmNone.
    if (a_CmdStr == u"RUN") {
        return rmRunning;
    }
    if (a_CmdStr == u"PJC") {
        return rmPjConfig;
    }
    if (a_CmdStr == u"CFG") {
        return rmConfig;
    }
    return rmNone;
}

QString TRunModeHelper::GetCaption(TRunMode a_Value) {
    switch (a_Value) {
    case rmRunning:
        return QStringLiteral("通常動作中");
    case rmPjConfig:
        return QStringLiteral("プロジェクター通信設定モード");
    case rmConfig:
        return QStringLiteral("その他設定モード");
    case rmNone:
        break;
    }
    return QString();
}

TPowerStat TPowerStatHelper::GetValue_FromCmdStr(const QString& a_CmdStr) {
    if (a_CmdStr == u"0") {
        return psStandby;
    }
    if (a_CmdStr == u"1") {
        return psPowerOn;
    }
    return psNone;
}

QString TPowerStatHelper::GetCaption(TPowerStat a_Value) {
    switch (a_Value) {
    case psStandby:
        return QStringLiteral("システム電源OFF");
    case psPowerOn:
        return QStringLiteral("システム電源ON");
    case psNone:
        break;
    }
    return QString();
}

TGpioStat TGpioStatHelper::GetValue_FromCmdStr(const QString& a_CmdStr) {
    if (a_CmdStr == u"0") {
        return gpioBreak;
    }
    if (a_CmdStr == u"1") {
        return gpioMake;
    }
    // Any other text, including the empty text that SubStrAt returns past the end, gives
    // gpioUseDisable.
    return gpioUseDisable;
}

TGpioStat TGpioStatHelper::GetValue_FromCmdInt(int a_CmdInt) {
    switch (a_CmdInt) {
    case 0:
        return gpioBreak;
    case 1:
        return gpioMake;
    default:
        return gpioUseDisable;
    }
}

QString TGpioStatHelper::GetCaption(TGpioStat a_Value) {
    switch (a_Value) {
    case gpioBreak:
        return QStringLiteral("0");
    case gpioMake:
        return QStringLiteral("1");
    case gpioUseDisable:
        break;
    }
    // gpioUseDisable, and any value outside the enum, is shown as "N", the same letter DisplayStr
    // puts in the unused positions 4 and 6.
    return QStringLiteral("N");
}

TPjPowerStat TPjPowerStatHelper::GetValue_FromCmdStr(const QString& a_CmdStr) {
    if (a_CmdStr == u"0") {
        return pjpsStandby;
    }
    if (a_CmdStr == u"1") {
        return pjpsRunning;
    }
    if (a_CmdStr == u"2") {
        return pjpsNone;
    }
    // The catch-all is pjpsDisable, so an empty or unknown field shows the unusable caption.
    return pjpsDisable;
}

QString TPjPowerStatHelper::GetCaption(TPjPowerStat a_Value) {
    switch (a_Value) {
    case pjpsStandby:
        return QStringLiteral("電源OFF/スタンバイ");
    case pjpsRunning:
        return QStringLiteral("通常動作中");
    case pjpsNone:
        return QStringLiteral("その他");
    case pjpsDisable:
        break;
    }
    return QStringLiteral("使用不可");
}

TAudioOutputSelStat TAudioOutputSelStatHelper::GetValue_FromCmdStr(const QString& a_CmdStr) {
    if (a_CmdStr == u"1") {
        return aoutOutput_1;
    }
    if (a_CmdStr == u"2") {
        return aoutOutput_2;
    }
    return aoutNone;
}

void TGpioOutputStat::Init() {
    MakeStat_Output_1 = gpioBreak;
    MakeStat_Output_2 = gpioBreak;
    MakeStat_Output_3 = gpioBreak;
    MakeStat_Output_5 = gpioBreak;
}

// Only positions 1, 2, 3 and 5 are read; with a short text such as "10" outputs 3 and 5 become
// gpioUseDisable.
void TGpioOutputStat::GetValue_FromCmdStr(const QString& a_CmdStr) {
    MakeStat_Output_1 = TGpioStatHelper::GetValue_FromCmdStr(SubStrAt(a_CmdStr, 1));
    MakeStat_Output_2 = TGpioStatHelper::GetValue_FromCmdStr(SubStrAt(a_CmdStr, 2));
    MakeStat_Output_3 = TGpioStatHelper::GetValue_FromCmdStr(SubStrAt(a_CmdStr, 3));
    MakeStat_Output_5 = TGpioStatHelper::GetValue_FromCmdStr(SubStrAt(a_CmdStr, 5));
}

void TGpioOutputStat::SetStat(int a_TargetNum, const QString& a_CmdStr) {
    const TGpioStat stat = TGpioStatHelper::GetValue_FromCmdStr(a_CmdStr);
    // Target 0 sets all four outputs; 4, 6 or any other number changes nothing.
    switch (a_TargetNum) {
    case 0:
        MakeStat_Output_1 = MakeStat_Output_2 = MakeStat_Output_3 = MakeStat_Output_5 = stat;
        break;
    case 1:
        MakeStat_Output_1 = stat;
        break;
    case 2:
        MakeStat_Output_2 = stat;
        break;
    case 3:
        MakeStat_Output_3 = stat;
        break;
    case 5:
        MakeStat_Output_5 = stat;
        break;
    default:
        break;
    }
}

QString TGpioOutputStat::GetCmdStr() const {
    // Outputs 1, 0, N and 1 give "1,0,N,N,1,N" and thus "10NN1N"; the six positions match those
    // GetValue_FromCmdStr reads.
    return DisplayStr().remove(u',');
}

QString TGpioOutputStat::DisplayStr() const {
    return QStringList{TGpioStatHelper::GetCaption(MakeStat_Output_1),
                       TGpioStatHelper::GetCaption(MakeStat_Output_2),
                       TGpioStatHelper::GetCaption(MakeStat_Output_3),
                       QStringLiteral("N"),
                       TGpioStatHelper::GetCaption(MakeStat_Output_5),
                       QStringLiteral("N")}
        .join(u',');
}

void THdmiOutputStat::Init() {
    HdmiInputSourceNum = hinNone;
    Blackout = false;
}

void THdmiOutputStat::GetValue_FromCmdStr(const QString& a_CmdStr) {
    // The first character is the source number, with 0 for a non-digit or empty field; the second
    // goes through StrToFlag, which throws after the source number has already been stored.
    HdmiInputSourceNum =
        THdmiInputSourceNum(std::uint8_t(StrToNumberDef(SubStrAt(a_CmdStr, 1), 0)));
    Blackout = StrToFlag(SubStrAt(a_CmdStr, 2));
}

namespace {

QString MuteSuffix(bool a_Mute) {
    return QStringLiteral("（ミュート＝") +
           (a_Mute ? QStringLiteral("ON") : QStringLiteral("OFF")) + QStringLiteral("）");
}

} // namespace

void TVolume_InputSource::Init() {
    Vol_Source_1 = Vol_Source_2 = Vol_Source_3 = Vol_Source_4 = Vol_Source_5 = 0;
    Mute = false;
}

void TVolume_InputSource::GetValue_FromCmdStr(const QString& a_CmdStr) {
    // Five three-digit volumes at positions 1, 4, 7, 10 and 13, then the mute flag at 16:
    // "0100200300400501" gives 10, 20, 30, 40, 50 with mute set. A bad field throws with the
    // earlier volumes already stored.
    Vol_Source_1 = StrToNumber(SubStrAt(a_CmdStr, 1, 3));
    Vol_Source_2 = StrToNumber(SubStrAt(a_CmdStr, 4, 3));
    Vol_Source_3 = StrToNumber(SubStrAt(a_CmdStr, 7, 3));
    Vol_Source_4 = StrToNumber(SubStrAt(a_CmdStr, 10, 3));
    Vol_Source_5 = StrToNumber(SubStrAt(a_CmdStr, 13, 3));
    Mute = StrToFlag(SubStrAt(a_CmdStr, 16));
}

QString TVolume_InputSource::DisplayStr() const {
    return QStringList{QString::number(Vol_Source_1), QString::number(Vol_Source_2),
                       QString::number(Vol_Source_3), QString::number(Vol_Source_4),
                       QString::number(Vol_Source_5)}
               .join(u',') +
           MuteSuffix(Mute);
}

void TVolume_Mute::Init() {
    Vol = 0;
    Mute = false;
}

void TVolume_Mute::GetValue_FromCmdStr(const QString& a_CmdStr) {
    // "0251" gives volume 25 with mute set.
    Vol = StrToNumber(SubStrAt(a_CmdStr, 1, 3));
    Mute = StrToFlag(SubStrAt(a_CmdStr, 4));
}

QString TVolume_Mute::DisplayStr() const {
    return QString::number(Vol) + MuteSuffix(Mute);
}

void THardwareStatus::Init() {
    f_RunMode = rmNone;
    f_PowerStat = psNone;
    f_GpioOutputStat.Init();
    // Both entries start as pjpsDisable, the same member an unknown field maps to.
    f_PjPowerStatList = {pjpsDisable, pjpsDisable};
    for (auto& hdmi : f_HdmiOutputStatList) {
        hdmi.Init();
    }
    f_AudioOutputSelStat = aoutNone;
    f_Volume_InputSource.Init();
    f_Volume_Mic.Init();
}
