/*
 * Provides the text and number conversions of the protocol strings and the time base for waits
 * that keep the event loop running. TryParseNumber does the parsing for both StrToNumber, which
 * throws, and StrToNumberDef, which falls back to a default. GetWireStr_FromCmdStr and
 * GetCmdStr_FromWireStr convert between the comma-separated and the counted wire notations.
 * TSystemClock combines GetTickCount32, Qt's event processing, thread sleep and QTimer.
 * TTickSourceClock swaps in another tick counter but keeps the system's event loop, sleep and
 * timers. All three Delay_ProcessMessages overloads end in the TClock one.
 */
#include "model/CL_Funcs.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <limits>

QString SubStrAt(const QString& a_Str, int a_Pos, int a_Len) {
    // Position 0, a position past the end, or a length of 0 or less gives the empty text; mid
    // clips at the end, so SubStrAt("ABC", 3, 3) gives "C".
    if (a_Pos < 1 || a_Pos > a_Str.size() || a_Len <= 0) {
        return QString();
    }
    return a_Str.mid(a_Pos - 1, a_Len);
}

namespace {

// An optional sign, then one or more ASCII digits and nothing else; an empty text, a sign alone or
// a blank fails.
bool TryParseNumber(const QString& a_Str, int& a_Out) {
    qsizetype i = 0;
    bool negative = false;
    if (i < a_Str.size() && (a_Str[i] == u'+' || a_Str[i] == u'-')) {
        negative = a_Str[i] == u'-';
        ++i;
    }
    if (i >= a_Str.size()) {
        return false;
    }
    qint64 value = 0;
    for (; i < a_Str.size(); ++i) {
        const QChar c = a_Str[i];
        if (c < u'0' || c > u'9') {
            return false;
        }
        value = value * 10 + (c.unicode() - u'0');
        // Stopping once the magnitude passes INT_MAX + 1 keeps value from overflowing on long
        // digit runs while still letting "-2147483648" through; "2147483648" passes here and fails
        // the range check below.
        if (value > qint64(std::numeric_limits<int>::max()) + 1) {
            return false;
        }
    }
    value = negative ? -value : value;
    if (value > std::numeric_limits<int>::max() || value < std::numeric_limits<int>::min()) {
        return false;
    }
    a_Out = int(value);
    return true;
}

} // namespace

int StrToNumber(const QString& a_Str) {
    int value = 0;
    if (!TryParseNumber(a_Str, value)) {
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(a_Str));
    }
    return value;
}

int StrToNumberDef(const QString& a_Str, int a_Default) {
    int value = 0;
    return TryParseNumber(a_Str, value) ? value : a_Default;
}

bool StrToFlag(const QString& a_Str) {
    // Exactly one ASCII digit; "2" to "9" also give true.
    if (a_Str.size() == 1 && a_Str[0] >= u'0' && a_Str[0] <= u'9') {
        return a_Str[0] != u'0';
    }
    throw EConvertError(QStringLiteral("'%1' is not a valid flag character").arg(a_Str));
}

QString FormatPadded(int a_Value, int a_Digits) {
    // Widened to qint64 so that negating INT_MIN cannot overflow; FormatPadded(-5, 3) gives
    // "-005".
    const qint64 v = a_Value;
    const QString digits = QString::number(v < 0 ? -v : v).rightJustified(a_Digits, u'0');
    return v < 0 ? QStringLiteral("-") + digits : digits;
}

QString GetWireStr_FromCmdStr(const QString& a_CmdStr) {
    // A nonempty text has one element more than it has commas: "50,4F,4E,**" gives 4, so the
    // result is "04504F4E**"; the empty text gives "00".
    const int count = a_CmdStr.isEmpty() ? 0 : int(a_CmdStr.count(u',')) + 1;
    QString body = a_CmdStr;
    body.remove(u',');
    return FormatPadded(count, 2) + body;
}

// Characters are paired into elements, and '+' is an element on its own that restarts the pairing:
// "504F+4E" builds "50,4F,+,4E," and the last comma is cut, giving "50,4F,+,4E".
QString GetCmdStr_FromWireStr(const QString& a_WireStr) {
    QString result;
    bool pending = false;
    for (const QChar c : a_WireStr) {
        if (c == u'+') {
            result += QStringLiteral("+,");
            pending = false;
        } else if (pending) {
            result += c;
            result += u',';
            pending = false;
        } else {
            result += c;
            pending = true;
        }
    }
    const qsizetype lastComma = result.lastIndexOf(u',');
    if (lastComma >= 0) {
        result.truncate(lastComma);
    }
    return result;
}

quint32 GetTickCount32() {
    // The timer starts on the first call, so ticks count from then; as a 32-bit millisecond count
    // the value wraps after about 49.7 days.
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return quint32(timer.elapsed());
}

namespace {

// A repeating QTimer with millisecond precision.
class TQtClockTimer final : public TClockTimer {
public:
    TQtClockTimer() {
        f_Timer.setTimerType(Qt::PreciseTimer);
        // Forwards each QTimer timeout to TClockTimer::timeout, the signal users of TClockTimer
        // connect to.
        QObject::connect(&f_Timer, &QTimer::timeout, this, &TClockTimer::timeout);
    }
    void Start(int a_MSec) override { f_Timer.start(a_MSec); }
    void Stop() override { f_Timer.stop(); }
    bool IsActive() const override { return f_Timer.isActive(); }

private:
    QTimer f_Timer;
};

// The system's event loop and sleep with another tick counter.
class TTickSourceClock final : public TClock {
public:
    // Keeps a reference, so a_Tick must outlive the clock; in Delay_ProcessMessages both live only
    // for that call.
    explicit TTickSourceClock(const TTickSource& a_Tick) : f_Tick(a_Tick) {}
    quint32 Ticks() override { return f_Tick(); }
    void ProcessEvents() override { f_System.ProcessEvents(); }
    void Sleep(quint32 a_MSec) override { f_System.Sleep(a_MSec); }
    // Timers come from the system clock and follow real time, not f_Tick.
    std::unique_ptr<TClockTimer> CreateTimer() override { return f_System.CreateTimer(); }

private:
    const TTickSource& f_Tick;
    TSystemClock f_System;
};

} // namespace

quint32 TSystemClock::Ticks() {
    return GetTickCount32();
}

void TSystemClock::ProcessEvents() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void TSystemClock::Sleep(quint32 a_MSec) {
    QThread::msleep(a_MSec);
}

std::unique_ptr<TClockTimer> TSystemClock::CreateTimer() {
    return std::make_unique<TQtClockTimer>();
}

void Delay_ProcessMessages(quint32 a_MSec) {
    TSystemClock clock;
    Delay_ProcessMessages(a_MSec, clock);
}

void Delay_ProcessMessages(quint32 a_MSec, const TTickSource& a_Tick) {
    TTickSourceClock clock(a_Tick);
    Delay_ProcessMessages(a_MSec, clock);
}

void Delay_ProcessMessages(quint32 a_MSec, TClock& a_Clock) {
    if (a_MSec == 0) {
        return;
    }
    const quint32 t0 = a_Clock.Ticks();
    // Unsigned subtraction handles the wrap: with t0 = 0xFFFFFFF0 and a reading of 0x10, elapsed
    // is 0x20, i.e. 32 ms.
    for (quint32 elapsed = quint32(a_Clock.Ticks() - t0); elapsed < a_MSec;
         elapsed = quint32(a_Clock.Ticks() - t0)) {
        a_Clock.ProcessEvents();
        // The remaining time, at least 1 here, lets a driven clock jump straight to the end of the
        // wait.
        a_Clock.SleepStep(a_MSec - elapsed);
    }
}
