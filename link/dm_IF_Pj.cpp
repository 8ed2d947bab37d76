/*
 * Builds the projector test link: a command text of comma-separated hexadecimal items becomes
 * bytes, and those bytes are written to a serial line and rendered as hexadecimal text for the log
 * and the signals. The two constructors differ only in whether the link creates its own line and
 * clock or borrows them. OpenComPort applies the settings and opens through DoProcess_Open, which
 * copies any failure into f_LastError and f_LastErrorString. SendTestCmd opens a closed port, sets
 * f_Sending, writes the bytes and waits on f_Clock with the event loop running. ComPort1RxChar,
 * fed by readyRead, stays silent while f_Sending is set and runs once more when the send ends, so
 * a reply is logged after its command.
 */
#include "link/dm_IF_Pj.h"

#include <QScopeGuard>
#include <QStringList>

#include "link/ComPortParams.h"
#include "link/DebugLog.h"
#include "model/CL_Defines.h"
#include "model/HandlerBoundary.h"

namespace {

// Gives 0 to 15 for one hexadecimal digit of either case and -1 for anything else; for example 'b'
// and 'B' both give 11.
int HexDigitValue(QChar a_Char) {
    const char16_t c = a_Char.unicode();
    if (c >= u'0' && c <= u'9') {
        return c - u'0';
    }
    if (c >= u'a' && c <= u'f') {
        return c - u'a' + 10;
    }
    if (c >= u'A' && c <= u'F') {
        return c - u'A' + 10;
    }
    return -1;
}

// Up to eight hexadecimal digits, nothing else; the low eight bits of the number.
bool ParseHexItem(const QString& a_Item, quint8& a_Byte) {
    // Eight digits fill exactly the 32 bits of value, so the shifts below cannot lose digits
    // before the mask is applied.
    if (a_Item.isEmpty() || a_Item.size() > 8) {
        return false;
    }
    quint32 value = 0;
    for (const QChar c : a_Item) {
        const int digit = HexDigitValue(c);
        if (digit < 0) {
            return false;
        }
        // For "1FF" value goes 0x1, 0x1F, 0x1FF; the mask then keeps 0xFF.
        value = (value << 4) | quint32(digit);
    }
    a_Byte = quint8(value & 0xFFu);
    return true;
}

} // namespace

bool DoProcess_MakeTestCmd(const QString& a_CmdStr, QByteArray& a_Cmd) {
    // Cleared first, so every false return leaves a_Cmd empty.
    a_Cmd.clear();
    if (a_CmdStr.isEmpty()) {
        return true;
    }
    QByteArray bytes;
    // split keeps empty parts, so "50,,4F" or a trailing comma yields an empty item, which
    // ParseHexItem rejects; blanks around an item are not digits and are rejected too.
    for (const QString& item : a_CmdStr.split(u',')) {
        // Only the exact two-character item matches; a single "*" goes to the hexadecimal parser
        // and fails.
        if (item == QStringLiteral("**")) {
            bytes.append(char(0x2A));
            continue;
        }
        quint8 byte = 0;
        if (!ParseHexItem(item, byte)) {
            return false;
        }
        bytes.append(char(byte));
    }
    // a_Cmd is assigned only after every item has parsed.
    a_Cmd = bytes;
    return true;
}

QString FormatTestBytes(const QByteArray& a_Bytes) {
    QString text;
    // Each byte takes three characters: two digits and a blank.
    text.reserve(a_Bytes.size() * 3);
    for (const char b : a_Bytes) {
        // The cast through quint8 makes a negative char such as 0xFF print as "ff" rather than as
        // a huge unsigned number; width 2 with '0' fill turns 0x06 into "06".
        text += QStringLiteral("%1 ").arg(uint(quint8(b)), 2, 16, QChar(u'0'));
    }
    return text;
}

// f_OwnLine and f_OwnClock are declared before f_ComPort1 and f_Clock, so they already exist when
// the references bind to them.
Tmod_IF_Pj::Tmod_IF_Pj(TDebugLog& a_Log, QObject* a_Parent)
    : QObject(a_Parent), f_Log(a_Log), f_OwnLine(std::make_unique<TQtSerialLine>()),
      f_OwnClock(std::make_unique<TSystemClock>()), f_ComPort1(*f_OwnLine), f_Clock(*f_OwnClock) {
    ConnectHandler(&f_ComPort1, &TSerialLine::readyRead, this, &Tmod_IF_Pj::ComPort1RxChar);
}

// The owning pointers stay null; the link only refers to a_Line and a_Clock.
Tmod_IF_Pj::Tmod_IF_Pj(TDebugLog& a_Log, TSerialLine& a_Line, TClock& a_Clock, QObject* a_Parent)
    : QObject(a_Parent), f_Log(a_Log), f_ComPort1(a_Line), f_Clock(a_Clock) {
    ConnectHandler(&f_ComPort1, &TSerialLine::readyRead, this, &Tmod_IF_Pj::ComPort1RxChar);
}

Tmod_IF_Pj::~Tmod_IF_Pj() {
    // Disconnecting first keeps a readyRead raised during close from reaching ComPort1RxChar while
    // the object is being destroyed.
    disconnect(&f_ComPort1, nullptr, this, nullptr);
    if (f_ComPort1.isOpen()) {
        f_ComPort1.close();
    }
}

bool Tmod_IF_Pj::OpenComPort(const QString& a_ComPort, const TMyComPortSettings& a_ComSettings) {
    if (f_ComPort1.isOpen()) {
        f_ComPort1.close();
    }
    ApplyComPortSettings(f_ComPort1, a_ComPort, a_ComSettings);
    // Stored before opening, so LastPortError after a failed open names this port.
    f_PortName = a_ComPort;
    return DoProcess_Open();
}

bool Tmod_IF_Pj::DoProcess_Open() {
    // Reset so that a successful open leaves no earlier error behind.
    f_LastError = QSerialPort::NoError;
    f_LastErrorString.clear();
    if (!f_ComPort1.open(QIODevice::ReadWrite)) {
        f_LastError = f_ComPort1.error();
        f_LastErrorString = f_ComPort1.errorString();
        // The port's error is copied and then cleared so that it cannot make a later check such as
        // CloseComPort's error() test fail.
        f_ComPort1.clearError();
        f_Log.DoProcess_WriteDebugMemo(PortOpenFailedLogText(LastPortError()));
        return false;
    }
    DoProcess_SetModemLines();
    return true;
}

void Tmod_IF_Pj::DoProcess_SetModemLines() {
    // A device without modem lines (a pseudo-terminal) refuses these calls; the port stays usable.
    f_ComPort1.setDataTerminalReady(false);
    // Under hardware flow control the port drives RTS itself, so it is set only without it.
    if (f_ComPort1.flowControl() != QSerialPort::HardwareControl) {
        f_ComPort1.setRequestToSend(false);
    }
    // Refusals of the modem-line calls leave an error on the port; clearing it keeps the open
    // reported as successful for later checks.
    f_ComPort1.clearError();
}

bool Tmod_IF_Pj::CloseComPort() {
    // Closing a port that is not open counts as success.
    if (!f_ComPort1.isOpen()) {
        return true;
    }
    if (f_Sending) {
        // The test still going out is given up: what the line holds back is dropped, so that
        // closing does not wait for it to drain.
        f_ComPort1.clear(QSerialPort::Output);
    }
    f_ComPort1.close();
    // The outcome is read from the port's error after close, then cleared so the next operation
    // starts without it.
    const bool ok = f_ComPort1.error() == QSerialPort::NoError;
    f_ComPort1.clearError();
    return ok;
}

bool Tmod_IF_Pj::SendTestCmd(const QByteArray& a_Cmd) {
    // A test started from a handler that runs while another goes out would cut into its bytes.
    if (f_Sending) {
        return false;
    }
    // A closed port is reopened with the parameters last applied to it.
    if (!f_ComPort1.isOpen() && !DoProcess_Open()) {
        return false;
    }
    // Set before the first write so that ComPort1RxChar ignores any readyRead handled during the
    // wait.
    f_Sending = true;
    emit busyChanged(true);
    bool ok = false;
    // Runs on every return below. f_Sending is cleared before ComPort1RxChar is called, otherwise
    // that call would return at once. On success it runs after the sent line was logged, so input
    // held back during the send is logged after it.
    const auto sent = qScopeGuard([this, &ok] {
        f_Sending = false;
        // The record of a room shows a test that did not go out, and why.
        if (!ok) {
            f_Log.DoProcess_WriteDebugMemo(
                QStringLiteral("結果: コマンド送信に失敗しました（%1）").arg(f_LastErrorString));
        }
        ComPort1RxChar();
        emit busyChanged(false);
    });
    for (const char b : a_Cmd) {
        if (!f_ComPort1.putChar(b)) {
            f_LastError = f_ComPort1.error();
            f_LastErrorString = f_ComPort1.errorString();
            f_ComPort1.clearError();
            return false;
        }
    }
    // The bytes go out while the event loop runs; a line that does not take them within the
    // controller's answer time (flow control held, no cable) fails the test.
    const auto writeFailed = [this] {
        // Only write and resource errors end the wait early; other port errors leave it running
        // until the bytes go out or time runs out.
        const QSerialPort::SerialPortError error = f_ComPort1.error();
        return error == QSerialPort::WriteError || error == QSerialPort::ResourceError;
    };
    // Waits, through f_Clock, for a_Cmd.size() bytes to leave within kAckTimeoutMSec (5000 ms);
    // each outcome other than Written fills f_LastError and f_LastErrorString for the guard's log
    // line.
    switch (WaitForBytesWritten_ProcessMessages(f_ComPort1, f_Clock, a_Cmd.size(), kAckTimeoutMSec,
                                                writeFailed)) {
    case TWriteWaitResult::Written:
        break;
    case TWriteWaitResult::Failed:
        f_LastError = f_ComPort1.error();
        f_LastErrorString = f_ComPort1.errorString();
        f_ComPort1.clearError();
        return false;
    case TWriteWaitResult::Closed:
        f_LastError = QSerialPort::NotOpenError;
        f_LastErrorString = QStringLiteral("送信中にCOMポートが閉じられました");
        f_ComPort1.clearError();
        return false;
    case TWriteWaitResult::TimedOut:
        f_LastError = QSerialPort::TimeoutError;
        f_LastErrorString = QStringLiteral("送信がタイムアウトしました");
        f_ComPort1.clearError();
        return false;
    }
    // ok becomes true only after Written, so every earlier return makes the guard log a failure.
    ok = true;
    const QString text = FormatTestBytes(a_Cmd);
    f_Log.DoProcess_WriteDebugMemo(kPjLog_Sent + text);
    emit frameSent(text);
    return true;
}

void Tmod_IF_Pj::ComPort1RxChar() {
    // While sending, incoming bytes stay in the port's buffer until the guard's call reads them.
    if (f_Sending || !f_ComPort1.isOpen()) {
        return;
    }
    const QByteArray received = f_ComPort1.readAll();
    // A readyRead whose data was already read gives no log line.
    if (received.isEmpty()) {
        return;
    }
    // Each chunk gives one log line and one frameReceived, so a reply that arrives in pieces shows
    // as several lines.
    const QString text = FormatTestBytes(received);
    f_Log.DoProcess_WriteDebugMemo(kPjLog_Received + text);
    emit frameReceived(text);
}
