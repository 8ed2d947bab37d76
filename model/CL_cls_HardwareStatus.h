/*
 * The controller's reported state is held as small enums and as parse-target classes, gathered in
 * THardwareStatus; TCslBoxStatus holds the console's battery level and TDswStat. The Helper
 * structs are stateless and turn command text (and, for GPIO, an int) into enum values, and enum
 * values into captions. The parse-target classes each start from Init and are filled by their
 * GetValue_FromCmdStr. THardwareStatus returns these parts by reference, so a caller parses
 * straight into it, for example HdmiOutputStatList()[1].GetValue_FromCmdStr(text) for HDMI output
 * 2.
 */
#pragma once

#include <QString>
#include <array>
#include <cstdint>

#include "model/CL_Types.h"

// The controller's last reported state and the operator console's state.

enum class TRunMode : std::uint8_t { rmNone, rmRunning, rmPjConfig, rmConfig };
using enum TRunMode;
// psNone comes last, not first; it is THardwareStatus's starting power state.
enum class TPowerStat : std::uint8_t { psStandby, psPowerOn, psNone };
using enum TPowerStat;
// gpioBreak is the first value and the starting state of every output field below.
enum class TGpioStat : std::uint8_t { gpioBreak, gpioMake, gpioUseDisable };
using enum TGpioStat;
// Held as a one-byte number: a reported digit 6 to 9 is stored as that number.
enum class THdmiInputSourceNum : std::uint8_t {
    // hinNone is 0, so hinSource_1 to hinSource_5 hold the numbers 1 to 5.
    hinNone,
    hinSource_1,
    hinSource_2,
    hinSource_3,
    hinSource_4,
    hinSource_5
};
using enum THdmiInputSourceNum;
// aoutNone is 0, so aoutOutput_1 and aoutOutput_2 hold 1 and 2.
enum class TAudioOutputSelStat : std::uint8_t { aoutNone, aoutOutput_1, aoutOutput_2 };
using enum TAudioOutputSelStat;

struct TRunModeHelper {
    static TRunMode GetValue_FromCmdStr(const QString& a_CmdStr);
    static QString GetCaption(TRunMode a_Value);
};

struct TPowerStatHelper {
    static TPowerStat GetValue_FromCmdStr(const QString& a_CmdStr);
    static QString GetCaption(TPowerStat a_Value);
};

struct TGpioStatHelper {
    static TGpioStat GetValue_FromCmdStr(const QString& a_CmdStr);
    // The only helper that also takes a plain integer besides command text.
    static TGpioStat GetValue_FromCmdInt(int a_CmdInt);
    static QString GetCaption(TGpioStat a_Value);
};

struct TPjPowerStatHelper {
    static TPjPowerStat GetValue_FromCmdStr(const QString& a_CmdStr);
    static QString GetCaption(TPjPowerStat a_Value);
};

// Parsing only; this helper has no caption.
struct TAudioOutputSelStatHelper {
    static TAudioOutputSelStat GetValue_FromCmdStr(const QString& a_CmdStr);
};

// The parsers below assign their fields one after the other; when a conversion fails
// (EConvertError) the fields before it keep their new values, the later ones their old ones.

class TGpioOutputStat {
public:
    // Init runs after the member initialisers, so whatever Init sets is the object's starting
    // state.
    TGpioOutputStat() { Init(); }
    void Init();
    void GetValue_FromCmdStr(const QString& a_CmdStr);
    void SetStat(int a_TargetNum, const QString& a_CmdStr);
    QString GetCmdStr() const;
    QString DisplayStr() const;

    TGpioStat MakeStat_Output_1 = gpioBreak;
    TGpioStat MakeStat_Output_2 = gpioBreak;
    TGpioStat MakeStat_Output_3 = gpioBreak;
    TGpioStat MakeStat_Output_5 = gpioBreak;
};

class THdmiOutputStat {
public:
    THdmiOutputStat() { Init(); }
    void Init();
    void GetValue_FromCmdStr(const QString& a_CmdStr);

    // An output starts with no source selected and not blacked out.
    THdmiInputSourceNum HdmiInputSourceNum = hinNone;
    bool Blackout = false;
};

// Element 0 is HDMI output 1, element 1 HDMI output 2.
using THdmiOutputStatList = std::array<THdmiOutputStat, 2>;
// Entry 0 is projector 1, entry 1 projector 2.
using TPjPowerStatList = std::array<TPjPowerStat, 2>;

class TVolume_InputSource {
public:
    TVolume_InputSource() { Init(); }
    void Init();
    void GetValue_FromCmdStr(const QString& a_CmdStr);
    QString DisplayStr() const;

    // Five per-source volumes and one mute for them all, zero and false at the start.
    qint32 Vol_Source_1 = 0;
    qint32 Vol_Source_2 = 0;
    qint32 Vol_Source_3 = 0;
    qint32 Vol_Source_4 = 0;
    qint32 Vol_Source_5 = 0;
    bool Mute = false;
};

// One volume with its mute; THardwareStatus uses it for the microphone.
class TVolume_Mute {
public:
    TVolume_Mute() { Init(); }
    void Init();
    void GetValue_FromCmdStr(const QString& a_CmdStr);
    QString DisplayStr() const;

    qint32 Vol = 0;
    bool Mute = false;
};

// Enum values are read and set by value; every compound part is returned by reference, the
// non-const overload letting callers change it in place.
class THardwareStatus {
public:
    THardwareStatus() { Init(); }
    void Init();

    TRunMode RunMode() const { return f_RunMode; }
    void SetRunMode(TRunMode a_Value) { f_RunMode = a_Value; }
    TPowerStat PowerStat() const { return f_PowerStat; }
    void SetPowerStat(TPowerStat a_Value) { f_PowerStat = a_Value; }
    TGpioOutputStat& GpioOutpoutStat() { return f_GpioOutputStat; }
    const TGpioOutputStat& GpioOutpoutStat() const { return f_GpioOutputStat; }
    TPjPowerStatList& PjPowerStatList() { return f_PjPowerStatList; }
    const TPjPowerStatList& PjPowerStatList() const { return f_PjPowerStatList; }
    THdmiOutputStatList& HdmiOutputStatList() { return f_HdmiOutputStatList; }
    const THdmiOutputStatList& HdmiOutputStatList() const { return f_HdmiOutputStatList; }
    TAudioOutputSelStat AudioOutputSelStat() const { return f_AudioOutputSelStat; }
    void SetAudioOutputSelStat(TAudioOutputSelStat a_Value) { f_AudioOutputSelStat = a_Value; }
    TVolume_InputSource& Volume_InputSource() { return f_Volume_InputSource; }
    const TVolume_InputSource& Volume_InputSource() const { return f_Volume_InputSource; }
    TVolume_Mute& Volume_Mic() { return f_Volume_Mic; }
    const TVolume_Mute& Volume_Mic() const { return f_Volume_Mic; }

private:
    TRunMode f_RunMode = rmNone;
    TPowerStat f_PowerStat = psNone;
    TGpioOutputStat f_GpioOutputStat;
    // Both projectors start as pjpsDisable.
    TPjPowerStatList f_PjPowerStatList{pjpsDisable, pjpsDisable};
    THdmiOutputStatList f_HdmiOutputStatList;
    TAudioOutputSelStat f_AudioOutputSelStat = aoutNone;
    TVolume_InputSource f_Volume_InputSource;
    TVolume_Mute f_Volume_Mic;
};

// Has no Init: it starts with battery level 0 and a default-constructed TDswStat.
class TCslBoxStatus {
public:
    qint32 BatteryLevel() const { return f_BatteryLevel; }
    void SetBatteryLevel(qint32 a_Value) { f_BatteryLevel = a_Value; }
    const TDswStat& DswStat() const { return f_DswStat; }
    void SetDswStat(const TDswStat& a_Value) { f_DswStat = a_Value; }

private:
    qint32 f_BatteryLevel = 0;
    TDswStat f_DswStat;
};
