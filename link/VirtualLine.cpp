/*
 * Provides a simulated millisecond clock and an in-memory serial line, for tests that run without
 * real time. TVirtualClock keeps actions in f_Queue, keyed by due time and scheduling order. Sleep
 * and SleepStep move time forward, and ProcessEvents runs what is due. TVirtualTimer builds a
 * repeating timer on Schedule. TMemoryLine schedules the hand-over of written bytes to f_FarEnd on
 * the same clock, and Deliver feeds the far end's bytes back in.
 */
#include "link/VirtualLine.h"

namespace {

class TVirtualTimer final : public TClockTimer {
public:
    explicit TVirtualTimer(TVirtualClock& a_Clock) : f_Clock(a_Clock) {}
    // Stopping on destruction cancels the queued action, which captures this.
    ~TVirtualTimer() override { Stop(); }
    TVirtualTimer(const TVirtualTimer&) = delete;
    TVirtualTimer& operator=(const TVirtualTimer&) = delete;

    void Start(int a_MSec) override {
        Stop();
        f_IntervalMSec = quint64(qMax(a_MSec, 0));
        Arm();
    }
    void Stop() override {
        if (f_Active) {
            f_Clock.Cancel(f_Entry);
            f_Active = false;
        }
    }
    bool IsActive() const override { return f_Active; }

private:
    void Arm() {
        f_Active = true;
        f_Entry = f_Clock.Schedule(f_IntervalMSec, [this] {
            // Like a repeating QTimer: it is due again unless its handler stops it.
            f_Active = false;
            // Re-arming before emitting lets a handler's Stop() cancel the new entry. A zero
            // interval fires once per ProcessEvents and not endlessly, because the new entry has a
            // later order number.
            Arm();
            emit timeout();
        });
    }

    TVirtualClock& f_Clock;
    quint64 f_IntervalMSec = 0;
    bool f_Active = false;
    TVirtualClock::TEntry f_Entry{};
};

} // namespace

TVirtualClock::~TVirtualClock() = default;

TVirtualClock::TEntry TVirtualClock::Schedule(quint64 a_DelayMSec, std::function<void()> a_Action) {
    // The order number breaks ties: entries due at the same time run in the order they were
    // scheduled.
    const TEntry entry{f_Now + a_DelayMSec, f_NextOrder++};
    f_Queue.emplace(entry, std::move(a_Action));
    return entry;
}

void TVirtualClock::ProcessEvents() {
    // What is scheduled during this turn for now runs in the next one, as with Qt's timers.
    const quint64 order = f_NextOrder;
    while (!f_Queue.empty()) {
        const auto first = f_Queue.begin();
        if (first->first.first > f_Now || first->first.second >= order) {
            break;
        }
        // The action is moved out and erased before it runs, so it may schedule or cancel entries
        // without spoiling the iterator.
        const std::function<void()> action = std::move(first->second);
        f_Queue.erase(first);
        action();
    }
}

void TVirtualClock::Sleep(quint32 a_MSec) {
    f_Now += a_MSec;
    // f_OnLimitExceeded runs on every Sleep that ends past f_Limit, not only the first one.
    if (f_OnLimitExceeded && f_Now > f_Limit) {
        f_OnLimitExceeded();
    }
}

void TVirtualClock::SleepStep(quint32 a_MaxMSec) {
    // With now at 100, the next entry due at 103 and a_MaxMSec 50, the step is 3. An entry already
    // due, or a_MaxMSec 0, gives 1. An empty queue gives a_MaxMSec.
    quint64 step = qMax<quint32>(a_MaxMSec, 1);
    if (!f_Queue.empty()) {
        const quint64 due = f_Queue.begin()->first.first;
        step = qBound<quint64>(1, due > f_Now ? due - f_Now : 1, step);
    }
    Sleep(quint32(step));
}

std::unique_ptr<TClockTimer> TVirtualClock::CreateTimer() {
    return std::make_unique<TVirtualTimer>(*this);
}

void TVirtualClock::RunFor(quint64 a_MSec) {
    ProcessEvents();
    // RunFor(3) calls ProcessEvents four times: once at the start and once after each of the three
    // 1 ms steps.
    for (quint64 i = 0; i < a_MSec; ++i) {
        Sleep(1);
        ProcessEvents();
    }
}

TMemoryLine::TMemoryLine(TVirtualClock& a_Clock, QObject* a_Parent)
    : TSerialLine(a_Parent), f_Clock(a_Clock) {}

bool TMemoryLine::setBaudRate(qint32 a_BaudRate) {
    f_BaudRate = a_BaudRate;
    return true;
}

bool TMemoryLine::setParity(QSerialPort::Parity a_Parity) {
    f_Parity = a_Parity;
    return true;
}

bool TMemoryLine::setFlowControl(QSerialPort::FlowControl a_FlowControl) {
    f_FlowControl = a_FlowControl;
    return true;
}

bool TMemoryLine::setDataBits(QSerialPort::DataBits a_DataBits) {
    f_DataBits = a_DataBits;
    return true;
}

bool TMemoryLine::setStopBits(QSerialPort::StopBits a_StopBits) {
    f_StopBits = a_StopBits;
    return true;
}

void TMemoryLine::SetError(QSerialPort::SerialPortError a_Error, const QString& a_Text) {
    f_Error = a_Error;
    f_ErrorString = a_Text;
    emit errorOccurred(a_Error);
}

void TMemoryLine::clearError() {
    f_Error = QSerialPort::NoError;
    f_ErrorString = QStringLiteral("No error");
}

bool TMemoryLine::open(QIODevice::OpenMode a_Mode) {
    // The open mode is ignored. A second open, or f_OpenFails set, fails with an error recorded.
    Q_UNUSED(a_Mode);
    if (f_Open) {
        SetError(QSerialPort::OpenError, QStringLiteral("Device is already open"));
        return false;
    }
    if (f_OpenFails) {
        SetError(QSerialPort::PermissionError, QStringLiteral("Permission denied"));
        return false;
    }
    f_Open = true;
    ++f_OpenCount;
    return true;
}

void TMemoryLine::close() {
    if (!f_Open) {
        SetError(QSerialPort::NotOpenError, QStringLiteral("Device is not open"));
        return;
    }
    // aboutToClose is emitted while the line is still open. Closing then drops unread input and
    // output not yet taken.
    emit aboutToClose();
    f_Open = false;
    f_In.clear();
    f_Out.clear();
}

qint64 TMemoryLine::write(const QByteArray& a_Data) {
    if (!f_Open) {
        return -1;
    }
    ++f_WriteCount;
    f_Out.append(a_Data);
    // Each write schedules a take. The first take to run takes all bytes written so far, and the
    // later ones find f_Out empty.
    f_Clock.Schedule(f_WriteDelayMSec, [this] { DoProcess_Take(); });
    return a_Data.size();
}

void TMemoryLine::DoProcess_Take() {
    // Output dropped by clear() or close() before the delay ends never reaches the far end.
    if (!f_Open || f_Out.isEmpty()) {
        return;
    }
    const QByteArray bytes = std::exchange(f_Out, QByteArray());
    f_Taken.append(bytes);
    emit bytesWritten(bytes.size());
    if (f_FarEnd) {
        f_FarEnd(bytes);
    }
}

QByteArray TMemoryLine::readAll() {
    return std::exchange(f_In, QByteArray());
}

bool TMemoryLine::clear(QSerialPort::Directions a_Directions) {
    if (!f_Open) {
        SetError(QSerialPort::NotOpenError, QStringLiteral("Device is not open"));
        return false;
    }
    if (a_Directions.testFlag(QSerialPort::Input)) {
        f_In.clear();
    }
    // f_DroppedWrites counts the clears that dropped pending output, not bytes.
    if (a_Directions.testFlag(QSerialPort::Output) && !f_Out.isEmpty()) {
        ++f_DroppedWrites;
        f_Out.clear();
    }
    return true;
}

void TMemoryLine::Deliver(const QByteArray& a_Bytes) {
    // Bytes arriving while the line is closed are lost, and an empty delivery emits no readyRead.
    if (!f_Open || a_Bytes.isEmpty()) {
        return;
    }
    f_In.append(a_Bytes);
    emit readyRead();
}

void TMemoryLine::ReportError(QSerialPort::SerialPortError a_Error) {
    SetError(a_Error, QStringLiteral("Device error"));
}

QSerialPort::PinoutSignals TMemoryLine::pinoutSignals() {
    if (!f_Open || !f_ModemLines) {
        SetError(QSerialPort::UnsupportedOperationError, QStringLiteral("Unsupported operation"));
        return QSerialPort::NoSignal;
    }
    return f_Cts ? QSerialPort::ClearToSendSignal : QSerialPort::NoSignal;
}

bool TMemoryLine::setDataTerminalReady(bool a_Set) {
    // The level is not stored. Only whether the line is open and has modem lines decides the
    // result.
    Q_UNUSED(a_Set);
    if (!f_Open || !f_ModemLines) {
        SetError(QSerialPort::UnsupportedOperationError, QStringLiteral("Unsupported operation"));
        return false;
    }
    return true;
}

bool TMemoryLine::setRequestToSend(bool a_Set) {
    return setDataTerminalReady(a_Set);
}
