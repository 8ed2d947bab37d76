#pragma once

#include <QByteArray>
#include <QObject>
#include <QSerialPort>
#include <QString>
#include <memory>

#include "link/ComPortParams.h"
#include "link/SerialLine.h"
#include "model/CL_Funcs.h"
#include "model/CL_Types.h"

class TDebugLog;

// Turns a command in the command byte notation ("50,4F,4E,**") into the bytes a test sends:
// "**" gives 0x2A ("*"), any other item is read as a hexadecimal number (at most eight digits)
// and gives its low eight bits. The empty command gives no bytes. False when an item is no
// hexadecimal number: the test then ends without sending; a_Cmd is left empty.
bool DoProcess_MakeTestCmd(const QString& a_CmdStr, QByteArray& a_Cmd);

// The log text of bytes: each byte as two lower-case hexadecimal digits followed by a blank.
QString FormatTestBytes(const QByteArray& a_Bytes);

inline const QString kPjLog_Sent = QStringLiteral("送-> ");
inline const QString kPjLog_Received = QStringLiteral("->受 ");

// The projector test link: sends the bytes of one projector command straight to a projector on
// the PC's serial port, with a setting's serial parameters, and logs what goes out and what
// comes back ("送-> 50 57 52 ", "->受 06 "). Runs on the GUI thread; independent of the
// controller link, but uses the same port, so the owner closes that link first.
class Tmod_IF_Pj : public QObject {
    Q_OBJECT
public:
    // It runs on a serial port of the PC and the system's clock.
    explicit Tmod_IF_Pj(TDebugLog& a_Log, QObject* a_Parent = nullptr);
    // The same on a_Line and a_Clock, which the caller keeps alive longer than the link.
    Tmod_IF_Pj(TDebugLog& a_Log, TSerialLine& a_Line, TClock& a_Clock, QObject* a_Parent = nullptr);
    ~Tmod_IF_Pj() override;

    // Port name (COM3, ttyUSB0 or a device path), then baud rate, parity and flow control from
    // a_ComSettings; 8 data bits, 1 stop bit, DTR inactive, RTS inactive without flow control.
    // An open port is closed first. False when the port cannot be opened; LastErrorString()
    // then tells why, and one log line names the port and the reason. Shows nothing.
    bool OpenComPort(const QString& a_ComPort, const TMyComPortSettings& a_ComSettings);
    bool CloseComPort();
    bool IsOpen() const { return f_ComPort1.isOpen(); }

    // Writes the bytes one at a time, in order, opening the port first with the parameters it
    // has when it is closed, then logs the sent line. False when opening or writing failed, or
    // another test is still going out; then nothing is logged.
    bool SendTestCmd(const QByteArray& a_Cmd);
    // True while a test goes out. The event loop runs meanwhile; a test started from one of its
    // handlers is refused. busyChanged follows.
    bool IsBusy() const { return f_Sending; }

    QString LastErrorString() const { return f_LastErrorString; }
    QSerialPort::SerialPortError LastError() const { return f_LastError; }
    // The last failure with the port it happened on.
    TPortError LastPortError() const { return {f_PortName, f_LastError, f_LastErrorString}; }
    TSerialLine& ComPort1() { return f_ComPort1; }

signals:
    // The bytes sent, or a chunk received, as the log shows them ("50 57 52 ", "06 ").
    void frameSent(const QString& a_Bytes);
    void frameReceived(const QString& a_Bytes);
    // IsBusy() changed.
    void busyChanged(bool a_Busy);

private:
    bool DoProcess_Open();
    void DoProcess_SetModemLines();
    // Every chunk of received bytes gives one log line.
    void ComPort1RxChar();

    TDebugLog& f_Log;
    // The serial port and the clock when the link has its own, then the ones it runs on.
    std::unique_ptr<TSerialLine> f_OwnLine;
    std::unique_ptr<TClock> f_OwnClock;
    TSerialLine& f_ComPort1;
    TClock& f_Clock;
    // The port name as handed in, for the log.
    QString f_PortName;
    QString f_LastErrorString;
    // While a command goes out: what comes meanwhile is handled once the command is logged, so
    // that a reply never shows before the command it answers.
    bool f_Sending = false;
    QSerialPort::SerialPortError f_LastError = QSerialPort::NoError;
};
