#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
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

// A timer that runs on a TClock: timeout comes in one of the clock's event turns a_MSec after
// Start, and again every a_MSec until Stop.
class TClockTimer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual void Start(int a_MSec) = 0;
    virtual void Stop() = 0;
    virtual bool IsActive() const = 0;

signals:
    void timeout();
};

// The time of the code that waits with the event loop running (answer waits, send waits, delays),
// and the turns of that event loop. The program runs on TSystemClock; a test or a fuzzer hands
// in a clock it drives, so that a wait of seconds costs no real time and its outcome does not
// depend on the machine's load.
class TClock {
public:
    virtual ~TClock() = default;
    // Milliseconds as an unsigned 32-bit number that wraps around.
    virtual quint32 Ticks() = 0;
    // One turn of the event loop: pending events and due timers.
    virtual void ProcessEvents() = 0;
    // Blocks the calling thread for a_MSec.
    virtual void Sleep(quint32 a_MSec) = 0;
    // The pause between two turns of a wait that ends a_MaxMSec (1 or more) from now: 1 ms, or
    // for a clock that knows that nothing happens before its next event is due, up to that
    // event, at most a_MaxMSec.
    virtual void SleepStep(quint32 a_MaxMSec) {
        Q_UNUSED(a_MaxMSec);
        Sleep(1);
    }
    virtual std::unique_ptr<TClockTimer> CreateTimer() = 0;
};

// The real time (GetTickCount32), Qt's event loop and QTimer.
class TSystemClock final : public TClock {
public:
    quint32 Ticks() override;
    void ProcessEvents() override;
    void Sleep(quint32 a_MSec) override;
    std::unique_ptr<TClockTimer> CreateTimer() override;
};

// Processes pending events, sleeps 1 ms, and repeats until a_MSec have passed, measured as the
// unsigned difference of two 32-bit tick readings (correct across the counter's wrap-around).
// With 0 it returns at once. Call it on the GUI thread only.
void Delay_ProcessMessages(quint32 a_MSec);
void Delay_ProcessMessages(quint32 a_MSec, const TTickSource& a_Tick);
void Delay_ProcessMessages(quint32 a_MSec, TClock& a_Clock);
