/*
 * Converts the serial-parameter enums to and from their protocol codes, decimal texts and
 * captions. Unknown inputs fall back to fixed members: rates to br38400, parity codes to prNone,
 * flow codes to fcNone. TMyComPortSettings applies the same rate rule when a rate is stored.
 * TDswStat turns its eight flags into a text of "0" and "1" characters and parses such a text
 * back.
 */
#include "model/CL_Types.h"

#include "model/CL_Funcs.h"

int BaudRateValue(TBaudRate a_BaudRate) {
    switch (a_BaudRate) {
    case br1200:
        return 1200;
    case br2400:
        return 2400;
    case br4800:
        return 4800;
    case br9600:
        return 9600;
    case br19200:
        return 19200;
    case br38400:
        return 38400;
    case br57600:
        return 57600;
    case br115200:
        return 115200;
    case brCustom:
        break;
    }
    // brCustom, and any value outside the enum, gives 0.
    return 0;
}

bool IsValidBaudRate(TBaudRate a_BaudRate) {
    return a_BaudRate == br9600 || a_BaudRate == br19200 || a_BaudRate == br38400;
}

// Only 9600 and 19200 have codes of their own; every other member, br1200 included, shares code 2
// with br38400.
int GetCmdInt_FromBaudRate(TBaudRate a_BaudRate) {
    switch (a_BaudRate) {
    case br9600:
        return 0;
    case br19200:
        return 1;
    default:
        return 2;
    }
}

TBaudRate GetBaudRate_FromCmdInt(int a_CmdInt) {
    switch (a_CmdInt) {
    case 0:
        return br9600;
    case 1:
        return br19200;
    default:
        return br38400;
    }
}

TBaudRate GetBaudRate_FromStr(const QString& a_Str) {
    // A text that is not an integer falls back to 38400, and an integer other than 9600 or 19200,
    // such as "4800", also gives br38400.
    switch (StrToNumberDef(a_Str, 38400)) {
    case 9600:
        return br9600;
    case 19200:
        return br19200;
    default:
        return br38400;
    }
}

QString GetStr_FromBaudRate(TBaudRate a_BaudRate) {
    return QString::number(BaudRateValue(a_BaudRate));
}

TParityBits GetParity_FromCmdInt(int a_CmdInt) {
    switch (a_CmdInt) {
    case 1:
        return prOdd;
    case 2:
        return prEven;
    default:
        return prNone;
    }
}

int GetCmdInt_FromParity(TParityBits a_Parity) {
    // The ordinal is the code, so prOdd gives 1 and prEven gives 2; for 0 to 2
    // GetParity_FromCmdInt returns the same member.
    return int(a_Parity);
}

QString GetCaption_Parity(TParityBits a_Parity) {
    switch (a_Parity) {
    case prNone:
        return QStringLiteral("なし");
    case prOdd:
        return QStringLiteral("あり（奇数）");
    case prEven:
        return QStringLiteral("あり（偶数）");
    // prMark and prSpace have no caption.
    default:
        return QString();
    }
}

int GetCmdInt_FromFlowControl(TFlowControl a_FlowControl) {
    return a_FlowControl == fcHardware ? 1 : 0;
}

// Only code 1 selects hardware flow control; every other code gives fcNone.
TFlowControl GetFlowControl_FromCmdInt(int a_CmdInt) {
    return a_CmdInt == 1 ? fcHardware : fcNone;
}

QString GetCaption_FlowControl(TFlowControl a_FlowControl) {
    switch (a_FlowControl) {
    case fcHardware:
        return QStringLiteral("あり（RTS/CTS）");
    case fcNone:
        return QStringLiteral("なし");
    default:
        return QString();
    }
}

void TMyComPortSettings::Init() {
    f_Baudrate = br38400;
    f_Parity = prNone;
    f_FlowControl = fcNone;
}

void TMyComPortSettings::SetBaudrate(TBaudRate a_Value) {
    // For example br115200 or brCustom is stored as br38400.
    f_Baudrate = IsValidBaudRate(a_Value) ? a_Value : br38400;
}

QString TDswStat::GetCmdStr() const {
    QString s;
    for (const bool bit : DswBitStat) {
        s += bit ? u'1' : u'0';
    }
    return s;
}

void TDswStat::SetValue_ByCmdStr(const QString& a_CmdStr) {
    // The length is checked before any flag changes.
    if (a_CmdStr.size() != qsizetype(DswBitStat.size())) {
        throw EKvxError(QStringLiteral("TDswStat.SetValue_ByCmdStr コマンド長エラー"));
    }
    for (std::size_t k = 0; k < DswBitStat.size(); ++k) {
        // Each character goes through StrToFlag, so any digit other than '0' sets its flag.
        DswBitStat[k] = StrToFlag(a_CmdStr.mid(qsizetype(k), 1));
    }
}
