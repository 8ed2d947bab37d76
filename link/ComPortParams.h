#pragma once

#include <QSerialPort>

#include <QString>
#include <functional>

#include "link/SerialLine.h"
#include "model/CL_Defines.h"
#include "model/CL_Funcs.h"
#include "model/CL_Types.h"

// The serial parameters of the tool's types as QSerialPort takes them.
QSerialPort::Parity GetQtParity(TParityBits a_Parity);
// fcCustom has no counterpart and gives no flow control.
QSerialPort::FlowControl GetQtFlowControl(TFlowControl a_FlowControl);

// Sets the port name, then the baud rate, parity and flow control of a_ComSettings in that
// order, and the fixed 8 data bits and 1 stop bit. The port (a QSerialPort or a TSerialLine) is
// not opened.
template <typename TPort>
void ApplyComPortSettings(TPort& a_Port, const QString& a_PortName,
                          const TMyComPortSettings& a_ComSettings) {
    a_Port.setPortName(a_PortName);
    a_Port.setBaudRate(BaudRateValue(a_ComSettings.Baudrate()));
    a_Port.setParity(GetQtParity(a_ComSettings.Parity()));
    a_Port.setFlowControl(GetQtFlowControl(a_ComSettings.FlowControl()));
    a_Port.setDataBits(QSerialPort::Data8);
    a_Port.setStopBits(QSerialPort::OneStop);
}

// Empties what waits on a port that was just opened: bytes that came while it was closed (a late
// answer to an earlier run's command) answer nothing that is asked now. The driver's queues in
// both directions and the port's own buffers are emptied, and its error code is reset.
template <typename TPort> void DiscardWaitingData(TPort& a_Port) {
    a_Port.clear(QSerialPort::AllDirections);
    a_Port.clearError();
}

// How the tool opens the controller's line (the Open button, the controller search): 38400 bit/s,
// no parity, RTS/CTS.
TMyComPortSettings ControllerComSettings();

// A serial port that could not be used: the port as the user named it, what kind of failure the
// system reported and its reason. Each front end words it in its own way.
struct TPortError {
    QString Port;
    QSerialPort::SerialPortError Kind = QSerialPort::NoError;
    QString Reason;
};

// What to tell the user when a serial port cannot be opened because it is refused (on Linux
// the user must be in the dialout group; on Windows another program holds the port); empty for
// any other error.
QString PortPermissionHint(QSerialPort::SerialPortError a_Error,
                           TPlatform a_Platform = kThisPlatform);

// How a wait for written bytes ended.
enum class TWriteWaitResult {
    Written,  // every byte was handed to the device
    Failed,   // a_Failed() turned true
    Closed,   // the port was closed (or closed and opened again) meanwhile
    TimedOut, // not taken in time; what was left has been dropped
};

// Waits, with a_Clock's event loop running, until the a_Bytes bytes just written to a_Port (the end
// of its output queue) have been handed to the device. What counts is what the port reports as
// written from the start of the wait on, so a queue that something else emptied is no success.
// Ends early when a_Failed() turns true (a write error seen by the caller's error handler) or the
// port closes. After a_TimeoutMSec the bytes still waiting are dropped. A line held by flow
// control, or a far end that never reads, thus costs at most the timeout, and the windows stay
// responsive meanwhile.
TWriteWaitResult WaitForBytesWritten_ProcessMessages(TSerialLine& a_Port, TClock& a_Clock,
                                                     qint64 a_Bytes, quint32 a_TimeoutMSec,
                                                     const std::function<bool()>& a_Failed);

// The log line for a port that could not be opened: the name as the user gave it and the
// system's reason.
QString PortOpenFailedLogText(const QString& a_PortName, const QString& a_Reason);
inline QString PortOpenFailedLogText(const TPortError& a_Error) {
    return PortOpenFailedLogText(a_Error.Port, a_Error.Reason);
}
