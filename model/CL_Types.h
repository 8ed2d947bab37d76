#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>

// Serial parameter types of a projector link. The members the tool never
// selects are kept so that the fallback rules apply to real values.

enum class TBaudRate : std::uint8_t {
    br1200,
    br2400,
    br4800,
    br9600,
    br19200,
    br38400,
    br57600,
    br115200,
    brCustom
};
using enum TBaudRate;

// The ordinal of a member is its parity code: none 0, odd 1, even 2, mark 3, space 4.
enum class TParityBits : std::uint8_t { prNone, prOdd, prEven, prMark, prSpace };
using enum TParityBits;

enum class TFlowControl : std::uint8_t { fcNone, fcHardware, fcSoftware, fcCustom };
using enum TFlowControl;

// The bit rate of a member in bit/s; 0 for brCustom.
int BaudRateValue(TBaudRate a_BaudRate);

bool IsValidBaudRate(TBaudRate a_BaudRate);
int GetCmdInt_FromBaudRate(TBaudRate a_BaudRate);
TBaudRate GetBaudRate_FromCmdInt(int a_CmdInt);
TBaudRate GetBaudRate_FromStr(const QString& a_Str);
// The decimal text of a rate: "9600", "19200", "38400".
QString GetStr_FromBaudRate(TBaudRate a_BaudRate);

TParityBits GetParity_FromCmdInt(int a_CmdInt);
int GetCmdInt_FromParity(TParityBits a_Parity);
QString GetCaption_Parity(TParityBits a_Parity);

int GetCmdInt_FromFlowControl(TFlowControl a_FlowControl);
TFlowControl GetFlowControl_FromCmdInt(int a_CmdInt);
QString GetCaption_FlowControl(TFlowControl a_FlowControl);

// Serial parameters of one projector link. Data bits (8) and stop bits (1) are fixed by the links.
class TMyComPortSettings {
public:
    TMyComPortSettings() { Init(); }

    void Init();

    TBaudRate Baudrate() const { return f_Baudrate; }
    // Stores br9600, br19200 or br38400; any other member stores br38400.
    void SetBaudrate(TBaudRate a_Value);
    TParityBits Parity() const { return f_Parity; }
    void SetParity(TParityBits a_Value) { f_Parity = a_Value; }
    TFlowControl FlowControl() const { return f_FlowControl; }
    void SetFlowControl(TFlowControl a_Value) { f_FlowControl = a_Value; }

    bool operator==(const TMyComPortSettings&) const = default;

private:
    TBaudRate f_Baudrate = br38400;
    TParityBits f_Parity = prNone;
    TFlowControl f_FlowControl = fcNone;
};

// The eight DIP-switch flags; flag 1 (index 0) is switch 1.
struct TDswStat {
    std::array<bool, 8> DswBitStat{};

    // Eight characters, "1" for a set flag, switch 1 first.
    QString GetCmdStr() const;
    // Exactly eight flag characters; another length throws EKvxError with the length message
    // and changes nothing; a character that is no flag character throws EConvertError after the
    // flags before it were set.
    void SetValue_ByCmdStr(const QString& a_CmdStr);

    bool operator==(const TDswStat&) const = default;
};

enum class TPjPowerStat : std::uint8_t { pjpsStandby, pjpsRunning, pjpsNone, pjpsDisable };
using enum TPjPowerStat;

enum class TPjConfigExecType : std::uint8_t {
    pjcExecType_Start,
    pjcExecType_Quit_WithUpdate,
    pjcExecType_Quit_WithoutUpdate
};
using enum TPjConfigExecType;
