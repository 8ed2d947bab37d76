#pragma once

#include <QString>
#include <functional>
#include <stdexcept>

// Errors raised by the protocol parsers and value types. They never cross the
// event loop: the frame handling drops them (see link/).
class EKvxError : public std::runtime_error {
public:
    explicit EKvxError(const QString& a_Message)
        : std::runtime_error(a_Message.toStdString()), f_Message(a_Message) {}
    const QString& Message() const { return f_Message; }

private:
    QString f_Message;
};

// A text that is not a number or not a flag character.
class EConvertError : public EKvxError {
public:
    using EKvxError::EKvxError;
};

// Positions count from 1; a position beyond the end gives the empty text.
QString SubStrAt(const QString& a_Str, int a_Pos, int a_Len = 1);

// Decimal integer with an optional sign; anything else throws EConvertError.
int StrToNumber(const QString& a_Str);
// The same, with a_Default instead of a failure.
int StrToNumberDef(const QString& a_Str, int a_Default);
// "0" gives false, "1" to "9" give true; anything else throws EConvertError.
bool StrToFlag(const QString& a_Str);

// printf-style "%.Nd": at least a_Digits digits, the sign in front of the padded digits.
QString FormatPadded(int a_Value, int a_Digits);

// Command byte notation ("50,4F,4E,**") to wire byte notation ("04504F4E**": two or more
// decimal count digits, then the elements without separators) and back. Neither validates
// its input.
QString GetWireStr_FromCmdStr(const QString& a_CmdStr);
// a_WireStr is the wire text without its two count digits.
QString GetCmdStr_FromWireStr(const QString& a_WireStr);

// A millisecond tick counter read as an unsigned 32-bit number.
using TTickSource = std::function<quint32()>;
quint32 GetTickCount32();

// Processes pending events, sleeps 1 ms, and repeats until a_MSec have passed, measured as the
// unsigned difference of two 32-bit tick readings (correct across the counter's wrap-around).
// With 0 it returns at once. Call it on the GUI thread only.
void Delay_ProcessMessages(quint32 a_MSec);
void Delay_ProcessMessages(quint32 a_MSec, const TTickSource& a_Tick);
