#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <utility>

#include "link/SerialLine.h"
#include "model/CL_Funcs.h"

// A clock and a serial line that a test or a fuzzer drives: no real time passes and no device is
// involved, so the order, the split and the timing of every byte are the driver's choice and the
// outcome is the same on every run and every machine.

// Virtual time. It moves only when the code under test sleeps (Sleep) or the driver advances it
// (RunFor). Timers and scheduled actions run in the turns of ProcessEvents whose time has come, in
// the order of their time and, at the same time, of their scheduling. Qt's own events are not
// processed by these turns.
class TVirtualClock final : public TClock {
public:
    // The tick counter starts at a_StartTicks (a value just below the wrap-around tries that
    // out).
    explicit TVirtualClock(quint32 a_StartTicks = 0) : f_Start(a_StartTicks) {}
    ~TVirtualClock() override;
    TVirtualClock(const TVirtualClock&) = delete;
    TVirtualClock& operator=(const TVirtualClock&) = delete;

    quint32 Ticks() override { return quint32(f_Start + f_Now); }
    void ProcessEvents() override;
    void Sleep(quint32 a_MSec) override;
    // Nothing happens between the scheduled actions: the step goes on to the next one due (at
    // least 1 ms, as a real sleep), without changing what the wait sees.
    void SleepStep(quint32 a_MaxMSec) override;
    std::unique_ptr<TClockTimer> CreateTimer() override;

    // Milliseconds since the clock was made, without wrap-around.
    quint64 Elapsed() const { return f_Now; }
    // a_OnExceeded runs when a sleep takes the time beyond a_MSec since the clock was made: a
    // wait that does not end is reported instead of running on for ever.
    void SetElapsedLimit(quint64 a_MSec, std::function<void()> a_OnExceeded) {
        f_Limit = a_MSec;
        f_OnLimitExceeded = std::move(a_OnExceeded);
    }

    using TEntry = std::pair<quint64, quint64>; // the due time and the scheduling order
    // Runs a_Action in the first turn a_DelayMSec or more from now.
    TEntry Schedule(quint64 a_DelayMSec, std::function<void()> a_Action);
    void Cancel(const TEntry& a_Entry) { f_Queue.erase(a_Entry); }
    bool HasScheduled() const { return !f_Queue.empty(); }

    // Turns the event loop a millisecond at a time for a_MSec, as the program's idle event loop
    // does; with 0, one turn.
    void RunFor(quint64 a_MSec);

private:
    quint32 f_Start;
    quint64 f_Now = 0;
    quint64 f_NextOrder = 0;
    quint64 f_Limit = 0;
    std::function<void()> f_OnLimitExceeded;
    std::map<TEntry, std::function<void()>> f_Queue;
};

// The PC's end of a serial line whose far end the driver plays. What the link writes is handed to
// the far end (SetFarEnd) in the turn in which the device takes it; what the far end sends
// (Deliver) is read by the link in the turn in which it arrives, with one readyRead per delivery.
class TMemoryLine final : public TSerialLine {
    Q_OBJECT
public:
    explicit TMemoryLine(TVirtualClock& a_Clock, QObject* a_Parent = nullptr);

    // Called with the bytes the device took, in order.
    void SetFarEnd(std::function<void(const QByteArray&)> a_Taken) {
        f_FarEnd = std::move(a_Taken);
    }
    // How long the device takes to take written bytes (a line held by flow control takes long).
    void SetWriteDelay(quint32 a_MSec) { f_WriteDelayMSec = a_MSec; }
    // Whether the device reports modem lines, and CTS.
    void SetModemLines(bool a_Supported, bool a_Cts = true) {
        f_ModemLines = a_Supported;
        f_Cts = a_Cts;
    }
    // Whether open fails, as for a port that another program holds.
    void SetOpenFails(bool a_Fails) { f_OpenFails = a_Fails; }

    // Bytes from the far end, now (nothing when the port is closed).
    void Deliver(const QByteArray& a_Bytes);
    // The device reports an error, as a driver does (ResourceError for a pulled adapter).
    void ReportError(QSerialPort::SerialPortError a_Error);

    // What went out since the line was made, in order.
    const QByteArray& Taken() const { return f_Taken; }
    int OpenCount() const { return f_OpenCount; }
    // How many times the link wrote to the line.
    int WriteCount() const { return f_WriteCount; }
    // How many times written bytes were dropped before the device took them (clear(Output)).
    int DroppedWrites() const { return f_DroppedWrites; }

    void setPortName(const QString& a_Name) override { f_PortName = a_Name; }
    QString portName() const override { return f_PortName; }
    bool setBaudRate(qint32 a_BaudRate) override;
    qint32 baudRate() const override { return f_BaudRate; }
    bool setParity(QSerialPort::Parity a_Parity) override;
    QSerialPort::Parity parity() const override { return f_Parity; }
    bool setFlowControl(QSerialPort::FlowControl a_FlowControl) override;
    QSerialPort::FlowControl flowControl() const override { return f_FlowControl; }
    bool setDataBits(QSerialPort::DataBits a_DataBits) override;
    QSerialPort::DataBits dataBits() const override { return f_DataBits; }
    bool setStopBits(QSerialPort::StopBits a_StopBits) override;
    QSerialPort::StopBits stopBits() const override { return f_StopBits; }

    bool open(QIODevice::OpenMode a_Mode) override;
    void close() override;
    bool isOpen() const override { return f_Open; }
    QSerialPort::SerialPortError error() const override { return f_Error; }
    QString errorString() const override { return f_ErrorString; }
    void clearError() override;

    qint64 write(const QByteArray& a_Data) override;
    bool putChar(char a_Char) override { return write(QByteArray(1, a_Char)) == 1; }
    qint64 bytesToWrite() const override { return f_Out.size(); }
    QByteArray readAll() override;
    bool clear(QSerialPort::Directions a_Directions) override;

    QSerialPort::PinoutSignals pinoutSignals() override;
    bool setDataTerminalReady(bool a_Set) override;
    bool setRequestToSend(bool a_Set) override;

private:
    void SetError(QSerialPort::SerialPortError a_Error, const QString& a_Text);
    void DoProcess_Take();

    TVirtualClock& f_Clock;
    std::function<void(const QByteArray&)> f_FarEnd;
    quint32 f_WriteDelayMSec = 0;
    bool f_ModemLines = false;
    bool f_Cts = true;
    bool f_OpenFails = false;
    bool f_Open = false;
    int f_OpenCount = 0;
    int f_WriteCount = 0;
    int f_DroppedWrites = 0;
    QString f_PortName;
    qint32 f_BaudRate = 9600;
    QSerialPort::Parity f_Parity = QSerialPort::NoParity;
    QSerialPort::FlowControl f_FlowControl = QSerialPort::NoFlowControl;
    QSerialPort::DataBits f_DataBits = QSerialPort::Data8;
    QSerialPort::StopBits f_StopBits = QSerialPort::OneStop;
    QSerialPort::SerialPortError f_Error = QSerialPort::NoError;
    QString f_ErrorString;
    QByteArray f_In;
    QByteArray f_Out;
    QByteArray f_Taken;
};
