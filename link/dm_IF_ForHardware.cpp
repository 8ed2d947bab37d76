#include "link/dm_IF_ForHardware.h"

#include <QLoggingCategory>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QtGlobal>
#include <exception>
#include <utility>
#include <vector>

#include "link/ComPortParams.h"
#include "link/DebugLog.h"
#include "model/CmdStrCheck.h"
#include "model/HandlerBoundary.h"

namespace {

// Positions of the frame delimiters, seen as the bytes of the receive buffer.
constexpr char kEsc = kFrameStart;
constexpr char kCr = kFrameEnd;

// The frame cutter's tick while frames wait, and the first tick after it was idle.
constexpr int kTickMSec = 1;
constexpr int kFirstTickMSec = 0;

// A send that the device has not taken within the controller's answer time counts as failed; a
// line held by RTS/CTS may take that long to let a frame out.
constexpr quint32 kWriteTimeoutMSec = kAckTimeoutMSec;

// The controller's run mode, its answer to the enter and leave commands.
const QString kRunAddress = QStringLiteral("@RUN");
const QString kModeKey = QStringLiteral("=MOD");

// Traces for support, off unless enabled with QT_LOGGING_RULES="kvx.link.debug=true".
Q_LOGGING_CATEGORY(lcLink, "kvx.link", QtInfoMsg)

QString SendMark() {
    return QStringLiteral("送-> ");
}
QString ReceiveMark() {
    return QStringLiteral("->受 ");
}

// The key of a report is the part of its second token before the first ":", the sub-number
// the part after it.
void SplitKey(const QString& a_Token2, QString& a_Key, QString& a_SubNum) {
    const qsizetype colon = a_Token2.indexOf(u':');
    if (colon < 0) {
        a_Key = a_Token2;
        a_SubNum.clear();
    } else {
        a_Key = a_Token2.left(colon);
        a_SubNum = a_Token2.mid(colon + 1);
    }
}

// The row of the first template that contains the key, compared without regard to case; -1
// when none does.
int RecogniseKey(const QString& a_Key, const QStringList& a_Templates) {
    for (int i = 0; i < a_Templates.size(); ++i) {
        if (a_Templates[i].contains(a_Key, Qt::CaseInsensitive)) {
            return i;
        }
    }
    return -1;
}

enum TRunRow { rowMod, rowPwr, rowGpo, rowPjp, rowHop, rowAop, rowVli, rowVlm };
const QStringList& RunTemplates() {
    static const QStringList templates{QStringLiteral("@RUN =MOD %s"),
                                       QStringLiteral("@RUN =PWR %d"),
                                       QStringLiteral("@RUN =GPO:0 %s"),
                                       QStringLiteral("@RUN =PJP:0 %d%d"),
                                       QStringLiteral("@RUN =HOP:%d %d%d"),
                                       QStringLiteral("@RUN =AOP %d"),
                                       QStringLiteral("@RUN =VLI %.3d%.3d%.3d%.3d%.3d%d"),
                                       QStringLiteral("@RUN =VLM %.3d%d")};
    return templates;
}

const QStringList& CslTemplates() {
    static const QStringList templates{QStringLiteral("@CSL =VLT %.4d")};
    return templates;
}

// Two hexadecimal digits; 0 when the text is not exactly that.
int HexIdOf(const QString& a_Str) {
    if (a_Str.size() != 2) {
        return 0;
    }
    int value = 0;
    for (const QChar c : a_Str) {
        const char16_t u = c.unicode();
        int digit = -1;
        if (u >= u'0' && u <= u'9') {
            digit = u - u'0';
        } else if (u >= u'A' && u <= u'F') {
            digit = u - u'A' + 10;
        } else if (u >= u'a' && u <= u'f') {
            digit = u - u'a' + 10;
        }
        if (digit < 0) {
            return 0;
        }
        value = value * 16 + digit;
    }
    return value;
}

// A decimal digit from '0' to a_Max; -1 for any other character.
int DigitUpTo(QChar a_Char, int a_Max) {
    const int digit = a_Char >= u'0' && a_Char <= u'9' ? a_Char.unicode() - u'0' : -1;
    return digit <= a_Max ? digit : -1;
}

// The parts of a "=COM" value that a setting holds.
struct TComValue {
    int Id = 0;
    TMyComPortSettings Com;
    TCmdSettings Timing;
};

// A "=COM" value as the controller sends it: the id in two hexadecimal digits, then, for a port
// with a setting, the baud-rate, parity and flow-control codes and the check interval and receive
// timeout in two digits each (1 to 99 s). A port without a setting sends the id 00, alone or
// followed by seven digits that mean nothing. Empty for any other value: nothing of it may pass
// for a setting, not even a default in place of a field that does not read.
std::optional<TComValue> ParseComValue(const QString& a_Value) {
    const int id = a_Value.size() >= 2 ? HexIdOf(a_Value.left(2)) : 0;
    const bool idIsZero = a_Value.startsWith(QStringLiteral("00"));
    if (id == 0 && !idIsZero) {
        return std::nullopt;
    }
    if (id == 0 && a_Value.size() == 2) {
        return TComValue{};
    }
    if (a_Value.size() != 9) {
        return std::nullopt;
    }
    const int baud = DigitUpTo(a_Value[2], 2);
    const int parity = DigitUpTo(a_Value[3], 2);
    const int flow = DigitUpTo(a_Value[4], 1);
    int seconds[2] = {};
    for (int i = 0; i < 2; ++i) {
        const int tens = DigitUpTo(a_Value[5 + 2 * i], 9);
        const int ones = DigitUpTo(a_Value[6 + 2 * i], 9);
        seconds[i] = tens < 0 || ones < 0 ? -1 : tens * 10 + ones;
    }
    if (id == 0) {
        // The rest means nothing, but it must still be what a controller sends.
        return baud < 0 || parity < 0 || flow < 0 || seconds[0] < 0 || seconds[1] < 0
                   ? std::nullopt
                   : std::optional<TComValue>(TComValue{});
    }
    if (baud < 0 || parity < 0 || flow < 0 || seconds[0] < 1 || seconds[1] < 1) {
        return std::nullopt;
    }
    TComValue value;
    value.Id = id;
    value.Com.SetBaudrate(GetBaudRate_FromCmdInt(baud));
    value.Com.SetParity(GetParity_FromCmdInt(parity));
    value.Com.SetFlowControl(GetFlowControl_FromCmdInt(flow));
    value.Timing.SetCmdResponseCheckInterval(seconds[0]);
    value.Timing.SetCmdReceiveTimeout(seconds[1]);
    return value;
}

// The notifications differ only in the projector state; any state goes out as the caller gives
// it.
// The addressee of the commands about an RS-232C port of the controller: "@PJC:1".
QString PjcAddress(int a_RsPortNum) {
    return QStringLiteral("@PJC:%1").arg(a_RsPortNum);
}

// The whole key of the answer to a command of a row: "=PON", "=PNT:1".
QString AnswerKey(const TPjCmdRow& a_Row) {
    return u'=' + PjCmdWireKeyword(a_Row);
}

TPjCmdRow NotifyRow(TPjPowerStat a_PjPowerStat) {
    TPjCmdRow row = PjCmdRowOf(&TCmdList::PowerStatusNotify_Standby);
    row.PjPowerStat = a_PjPowerStat;
    return row;
}

} // namespace

QByteArray Tmod_IF_ForHardware::FrameOf(const QString& a_CmdStr) {
    QByteArray frame;
    frame.reserve(a_CmdStr.size() + 2);
    frame.append(kEsc);
    for (const QChar c : a_CmdStr) {
        frame.append(char(c.unicode() & 0xFF));
    }
    frame.append(kCr);
    return frame;
}

Tmod_IF_ForHardware::Tmod_IF_ForHardware(THardwareStatus& a_HardwareStatus,
                                         TCslBoxStatus& a_CslBoxStatus,
                                         TPjSettings_ReadTemp& a_ReadTemp, TDebugLog& a_Log,
                                         QObject* a_Parent)
    : QObject(a_Parent), f_HardwareStatus(a_HardwareStatus), f_CslBoxStatus(a_CslBoxStatus),
      f_ReadTemp(a_ReadTemp), f_Log(a_Log), f_OwnLine(std::make_unique<TQtSerialLine>()),
      f_OwnClock(std::make_unique<TSystemClock>()), f_ComPort1(*f_OwnLine), f_Clock(*f_OwnClock) {
    DoProcess_Init();
}

Tmod_IF_ForHardware::Tmod_IF_ForHardware(THardwareStatus& a_HardwareStatus,
                                         TCslBoxStatus& a_CslBoxStatus,
                                         TPjSettings_ReadTemp& a_ReadTemp, TDebugLog& a_Log,
                                         TSerialLine& a_Line, TClock& a_Clock, QObject* a_Parent)
    : QObject(a_Parent), f_HardwareStatus(a_HardwareStatus), f_CslBoxStatus(a_CslBoxStatus),
      f_ReadTemp(a_ReadTemp), f_Log(a_Log), f_ComPort1(a_Line), f_Clock(a_Clock) {
    DoProcess_Init();
}

void Tmod_IF_ForHardware::DoProcess_Init() {
    f_ComPort1.setObjectName(QStringLiteral("ComPort1"));
    ApplyComPortSettings(f_ComPort1, QStringLiteral("COM1"), ControllerComSettings());
    ConnectHandler(&f_ComPort1, &TSerialLine::readyRead, this,
                   &Tmod_IF_ForHardware::ComPort1RxChar);
    ConnectHandler(&f_ComPort1, &TSerialLine::errorOccurred, this,
                   &Tmod_IF_ForHardware::ComPort1Exception);

    tmrRxBuffCheck = f_Clock.CreateTimer();
    tmrRxBuffCheck->setObjectName(QStringLiteral("tmrRxBuffCheck"));
    ConnectHandler(tmrRxBuffCheck.get(), &TClockTimer::timeout, this,
                   &Tmod_IF_ForHardware::tmrRxBuffCheckTimer);
}

Tmod_IF_ForHardware::~Tmod_IF_ForHardware() {
    tmrRxBuffCheck->Stop();
    disconnect(&f_ComPort1, nullptr, this, nullptr);
    if (f_ComPort1.isOpen()) {
        f_ComPort1.close();
    }
}

// ---------------------------------------------------------------------------------------------
// Opening and closing

bool Tmod_IF_ForHardware::OpenComPort(const QString& a_ComPort,
                                      const TMyComPortSettings& a_ComSettings) {
    if (f_ComPort1.isOpen()) {
        f_ComPort1.close();
    }
    ApplyComPortSettings(f_ComPort1, a_ComPort, a_ComSettings);
    f_PortName = a_ComPort;
    f_ComPort1.clearError();
    f_ModemLinesSupported = false;
    if (!f_ComPort1.open(QIODevice::ReadWrite)) {
        f_LastError = f_ComPort1.error();
        f_LastErrorString = f_ComPort1.errorString();
        return false;
    }
    f_LastError = QSerialPort::NoError;
    f_LastErrorString.clear();
    DoProcess_DiscardWaitingData();
    DoProcess_SetDtrInactive();
    bool cts = false;
    f_ModemLinesSupported = DoProcess_ReadCts(cts);
    return true;
}

void Tmod_IF_ForHardware::DoProcess_DiscardWaitingData() {
    // What waits on the line when the port opens (a late answer to an earlier run's command)
    // answers nothing of this run: the driver's queues and the link's receive buffer are emptied.
    DiscardWaitingData(f_ComPort1);
    f_RxBuff.clear();
    f_DiscardToCr = false;
    f_BytesBeforeSend = 0;
    f_LatestReceivedCmd.clear();
}

bool Tmod_IF_ForHardware::CloseComPort() {
    if (f_ComPort1.isOpen()) {
        f_ComPort1.close();
    }
    return true;
}

bool Tmod_IF_ForHardware::IsOpen() const {
    return f_ComPort1.isOpen();
}

bool Tmod_IF_ForHardware::CtsActive() const {
    if (!f_ComPort1.isOpen() || !f_ModemLinesSupported) {
        return false;
    }
    bool cts = false;
    // Reading the lines changes no state of the link apart from the port's error code.
    return const_cast<Tmod_IF_ForHardware*>(this)->DoProcess_ReadCts(cts) && cts;
}

QString Tmod_IF_ForHardware::PortName() const {
    return f_PortName;
}

void Tmod_IF_ForHardware::SetEnvSetting(const QString& a_type) {
    f_EnvSettings.SetModel(a_type);
}

bool Tmod_IF_ForHardware::DoProcess_ReadCts(bool& a_Cts) {
    f_InModemLineCall = true;
    const auto done = qScopeGuard([this] { f_InModemLineCall = false; });
    f_ComPort1.clearError();
    const QSerialPort::PinoutSignals lines = f_ComPort1.pinoutSignals();
    if (f_ComPort1.error() != QSerialPort::NoError) {
        f_ComPort1.clearError();
        a_Cts = false;
        return false;
    }
    a_Cts = lines.testFlag(QSerialPort::ClearToSendSignal);
    return true;
}

void Tmod_IF_ForHardware::DoProcess_SetDtrInactive() {
    f_InModemLineCall = true;
    const auto done = qScopeGuard([this] { f_InModemLineCall = false; });
    f_ComPort1.setDataTerminalReady(false);
    f_ComPort1.clearError();
}

void Tmod_IF_ForHardware::ComPort1Exception(QSerialPort::SerialPortError a_Error) {
    if (a_Error == QSerialPort::NoError || f_InModemLineCall || !f_ComPort1.isOpen()) {
        return;
    }
    switch (a_Error) {
    case QSerialPort::ResourceError:
    case QSerialPort::ReadError:
    // An open port is refused only when its device went away: Windows answers a pending read
    // on a pulled USB adapter with "access denied" as well as with "device removed".
    case QSerialPort::PermissionError:
        f_WriteFailed = true;
        DoProcess_PortLost();
        break;
    case QSerialPort::WriteError:
        f_WriteFailed = true;
        break;
    default:
        // Other errors of an open port (framing, timeouts) are ignored.
        break;
    }
}

void Tmod_IF_ForHardware::DoProcess_PortLost() {
    // The device went away (adapter pulled, far end closed). Left open, the port would report
    // the error in a tight loop. The system's text for it is often stale, so a fixed one is used.
    const QString& name = f_PortName;
    f_LastError = f_ComPort1.error();
    f_LastErrorString = QStringLiteral("COMポートのデバイスが見つかりません（%1）").arg(name);
    f_ComPort1.close();
    f_Log.DoProcess_WriteDebugMemo(QStringLiteral("COMポート切断: ") + name);
    emit portLost(f_LastErrorString);
}

// ---------------------------------------------------------------------------------------------
// Receiving and the frame cutter

void Tmod_IF_ForHardware::ComPort1RxChar() {
    AppendReceivedData(f_ComPort1.readAll());
}

void Tmod_IF_ForHardware::AppendReceivedData(const QByteArray& a_Data) {
    if (a_Data.isEmpty()) {
        return;
    }
    QByteArrayView data(a_Data);
    if (f_DiscardToCr) {
        // The rest of a frame whose beginning was discarded goes too, up to its CR.
        const qsizetype cr = data.indexOf(kCr);
        if (cr < 0) {
            return;
        }
        f_DiscardToCr = false;
        data = data.sliced(cr + 1);
    }
    f_RxBuff.append(data);
    DoProcess_LimitRxBuff();
    DoProcess_WakeCutter();
}

void Tmod_IF_ForHardware::DoProcess_WakeCutter() {
    if (!f_InTick && !tmrRxBuffCheck->IsActive() && !f_RxBuff.isEmpty()) {
        // The first tick after the cutter was idle comes as soon as the event loop turns, so a
        // report that arrives alone is handled without a further wake-up 1 ms later; while
        // frames wait, the cutter ticks every 1 ms and cuts one frame a tick.
        tmrRxBuffCheck->Start(kFirstTickMSec);
    }
}

void Tmod_IF_ForHardware::DoProcess_LimitRxBuff() {
    // The whole buffer stays within the limit. An incomplete frame that alone does not fit is
    // discarded with the rest of it still to come; then whole frames are dropped from the front,
    // oldest first. No frame is ever cut in the middle.
    if (f_RxBuff.size() <= kRxBuffLimit) {
        return;
    }
    const qsizetype tailStart = f_RxBuff.lastIndexOf(kCr) + 1;
    if (f_RxBuff.size() - tailStart > kRxBuffLimit) {
        f_DiscardToCr = f_RxBuff.indexOf(kEsc, tailStart) >= 0;
        f_RxBuff.truncate(tailStart);
        f_BytesBeforeSend = qMin(f_BytesBeforeSend, tailStart);
    }
    const qsizetype excess = f_RxBuff.size() - kRxBuffLimit;
    if (excess > 0) {
        // The buffer ends with a CR here, so there is one at or after the last excess byte.
        DoProcess_DropRxFront(f_RxBuff.indexOf(kCr, excess - 1) + 1);
    }
}

void Tmod_IF_ForHardware::tmrRxBuffCheckTimer() {
    tmrRxBuffCheck->Stop();
    if (f_RxBuff.isEmpty() || f_InTick || f_Sending) {
        return;
    }
    f_InTick = true;
    bool waitForMore = false;
    const auto done = qScopeGuard([this, &waitForMore] {
        f_InTick = false;
        // A frame still waiting for its CR is looked at again when more characters arrive.
        if (!f_RxBuff.isEmpty() && !waitForMore) {
            tmrRxBuffCheck->Start(kTickMSec);
        }
    });

    const qsizetype p = f_RxBuff.indexOf(kEsc);
    const qsizetype q = f_RxBuff.indexOf(kCr);
    if (p < 0) {
        DoProcess_DropRxFront(f_RxBuff.size());
    } else if (p > 0) {
        DoProcess_DropRxFront(p);
    } else if (q < 0) {
        waitForMore = true;
    } else if (q == 1) {
        // An empty frame is dropped alone; what follows it is cut as usual.
        DoProcess_DropRxFront(2);
    } else {
        const QString text = QString::fromLatin1(f_RxBuff.constData() + 1, q - 1);
        // A frame that began before the awaited command was written cannot answer it.
        const QScopedValueRollback<bool> keep(f_AnswerBarred, f_BytesBeforeSend > 0);
        DoProcess_DropRxFront(q + 1);
        try {
            DoProcess_ReceivedCmd(text);
        } catch (const std::exception& e) {
            // Nothing may leave through the event loop: the failure ends this frame's handling
            // without a message; the next frame is cut at the next tick.
            qCDebug(lcLink, "frame handling failed: %s", e.what());
        } catch (...) {
            qCDebug(lcLink, "frame handling failed");
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Sending

Tmod_IF_ForHardware::TBusyScope::TBusyScope(Tmod_IF_ForHardware& a_Link, TOwnSend a_OwnSend)
    : f_Link(a_Link) {
    if (f_Link.f_BusyDepth++ == 0) {
        f_Link.f_OwnSendDue = a_OwnSend == kOwnSendDue;
        emit f_Link.busyChanged(true);
    }
}

Tmod_IF_ForHardware::TBusyScope::~TBusyScope() {
    if (--f_Link.f_BusyDepth == 0) {
        f_Link.f_OwnSendDue = false;
        emit f_Link.busyChanged(false);
    }
}

bool Tmod_IF_ForHardware::SendCmd(const QString& a_CmdStr) {
    if (!f_ComPort1.isOpen()) {
        return false;
    }
    // Another command is going out or waiting for its answer, and this one was started from a
    // handler that runs inside that wait: it would cut into the other's bytes or answer.
    if (IsBusy() && !std::exchange(f_OwnSendDue, false)) {
        qCDebug(lcLink) << "send refused while the link is busy:" << a_CmdStr;
        return false;
    }
    const TBusyScope busy(*this);
    const quint32 t0 = f_Clock.Ticks();
    if (f_ComPort1.flowControl() == QSerialPort::HardwareControl && f_ModemLinesSupported) {
        // The message goes out after at most about a second whether or not CTS came.
        for (;;) {
            bool cts = false;
            if (DoProcess_ReadCts(cts) && cts) {
                break;
            }
            Delay_ProcessMessages(kAckPollIntervalMSec, f_Clock);
            if (!f_ComPort1.isOpen()) {
                return false;
            }
            if (quint32(f_Clock.Ticks() - t0) > kCtsWaitLimitMSec) {
                break;
            }
        }
    }
    if (f_AwaitedOnWrite) {
        // What came before (while CTS was awaited) is handled as reports first, so that it is
        // logged before the command; none of it answers the command. Nothing is cut while the
        // command goes out, so the answer is awaited from here.
        DoProcess_HandleFramesBeforeAnswer();
        f_BytesBeforeSend = f_RxBuff.size();
        f_Awaited = std::exchange(f_AwaitedOnWrite, std::nullopt);
    }
    const bool outerSending = std::exchange(f_Sending, true);
    const auto sent = qScopeGuard([this, outerSending] {
        f_Sending = outerSending;
        if (!f_Sending) {
            DoProcess_WakeCutter();
        }
    });
    if (!DoProcess_WriteFrame(FrameOf(a_CmdStr))) {
        return false;
    }
    f_Log.DoProcess_WriteDebugMemo(SendMark() + a_CmdStr);
    emit frameSent(a_CmdStr);
    return true;
}

bool Tmod_IF_ForHardware::DoProcess_WriteFrame(const QByteArray& a_Frame) {
    f_WriteFailed = false;
    if (f_ComPort1.write(a_Frame) != a_Frame.size()) {
        return false;
    }
    // Hand the bytes to the device now so that a failure is known to the caller.
    return WaitForBytesWritten_ProcessMessages(
               f_ComPort1, f_Clock, a_Frame.size(), kWriteTimeoutMSec,
               [this] { return f_WriteFailed; }) == TWriteWaitResult::Written;
}

bool Tmod_IF_ForHardware::DoProcess_SendCmdWithAck(const QString& a_CmdStr, bool a_WaitAck,
                                                   const TAwaitedAnswer& a_Awaited) {
    // One command at a time: busy until its answer wait is over (see SendCmd).
    if (IsBusy()) {
        f_LastAckResult = TAckResult::NotSent;
        return false;
    }
    const TBusyScope busy(*this, TBusyScope::kOwnSendDue);
    if (!a_WaitAck) {
        return SendCmd(a_CmdStr);
    }
    f_LastAnswerValue.clear();
    if (!f_ComPort1.isOpen()) {
        f_LastAckResult = TAckResult::NotSent;
        return false;
    }
    DoProcess_PrepareWaitAck();
    // The answer is taken when its frame is handled, so an unasked report that follows it before
    // the next look cannot hide it. Restored on the way out in case a wait runs inside another.
    const std::optional<TAwaitedAnswer> outer = std::exchange(f_Awaited, std::nullopt);
    const std::optional<TAckResult> outerResult = std::exchange(f_AwaitedResult, std::nullopt);
    // The answer is awaited from the moment the command is written (SendCmd).
    f_AwaitedOnWrite = a_Awaited;
    const bool sent = SendCmd(a_CmdStr);
    f_AwaitedOnWrite.reset();
    const bool result = sent && WaitAck();
    // A port that went away while the command went out or while its answer was awaited is lost.
    const TAckResult ended = f_ComPort1.isOpen()
                                 ? (sent ? TAckResult::NoAnswer : TAckResult::NotSent)
                                 : TAckResult::PortLost;
    f_LastAckResult = sent ? f_AwaitedResult.value_or(ended) : ended;
    f_Awaited = outer;
    f_AwaitedResult = outerResult;
    return result;
}

bool Tmod_IF_ForHardware::IsAnswer(const QString& a_Frame, const QString& a_Address,
                                   const QString& a_Key) {
    const QStringList pieces = a_Frame.split(u' ');
    return pieces.size() >= 2 && pieces[0] == a_Address && pieces[1] == a_Key;
}

void Tmod_IF_ForHardware::DoProcess_HandleFramesBeforeAnswer() {
    for (qsizetype before = f_RxBuff.size(); f_RxBuff.contains(kCr) && !f_InTick;
         before = f_RxBuff.size()) {
        tmrRxBuffCheckTimer();
        if (f_RxBuff.size() >= before) {
            break;
        }
    }
}

void Tmod_IF_ForHardware::DoProcess_DropRxFront(qsizetype a_Count) {
    f_RxBuff.remove(0, a_Count);
    f_BytesBeforeSend = qMax<qsizetype>(0, f_BytesBeforeSend - a_Count);
}

void Tmod_IF_ForHardware::DoProcess_PrepareWaitAck() {
    // Frames received before the command are cut and handled first, so none of them can be
    // taken for its answer. A frame whose CR never comes is dropped after the answer timeout.
    const quint32 t0 = f_Clock.Ticks();
    while (!f_RxBuff.isEmpty()) {
        if (quint32(f_Clock.Ticks() - t0) >= kAckTimeoutMSec) {
            DoProcess_DropRxFront(f_RxBuff.size());
            break;
        }
        Delay_ProcessMessages(kAckPollIntervalMSec, f_Clock);
    }
    f_LatestReceivedCmd.clear();
}

bool Tmod_IF_ForHardware::WaitAck() {
    const quint32 t0 = f_Clock.Ticks();
    for (;;) {
        Delay_ProcessMessages(kAckPollIntervalMSec, f_Clock);
        if (f_AwaitedResult) {
            return *f_AwaitedResult == TAckResult::Answered;
        }
        // A closed or lost port cannot bring the answer any more.
        if (!f_ComPort1.isOpen()) {
            return false;
        }
        if (quint32(f_Clock.Ticks() - t0) > kAckTimeoutMSec) {
            return false;
        }
    }
}

Tmod_IF_ForHardware::TAckResult
Tmod_IF_ForHardware::DoProcess_TakeAnswer(const QStringList& a_Pieces) {
    const TAwaitedAnswer& awaited = *f_Awaited;
    const QString value = a_Pieces.value(2);
    f_LastAnswerValue = value;
    if (awaited.Echo) {
        // The controller repeats what it took; anything else is not what was sent.
        return a_Pieces.size() == 3 && value == *awaited.Echo ? TAckResult::Answered
                                                              : TAckResult::EchoMismatch;
    }
    if (a_Pieces.size() > 3) {
        return TAckResult::InvalidAnswer;
    }
    if (awaited.Address.startsWith(QStringLiteral("@PJC:"))) {
        const int rsPortNum = StrToNumberDef(awaited.Address.mid(5), -1);
        return DoProcess_ReceivedCmd_ForPjConfig(rsPortNum, a_Pieces[1], value)
                   ? TAckResult::Answered
                   : TAckResult::InvalidAnswer;
    }
    return TAckResult::Answered;
}

// Run-time queries

bool Tmod_IF_ForHardware::SendCmd_ForRun_RequestRunMode(bool a_WaitAck) {
    Q_UNUSED(a_WaitAck); // the run mode is shown when it comes; the request never waits
    return SendCmd(kCmd_RequestRunMode);
}

bool Tmod_IF_ForHardware::SendCmd_ForRun_RequestSysPowerStat() {
    return SendCmd(QStringLiteral("@RUN ?PWR"));
}

bool Tmod_IF_ForHardware::SendCmd_ForRun_RequestGpioOutputStat() {
    return SendCmd(QStringLiteral("@RUN ?GPO:0"));
}

bool Tmod_IF_ForHardware::SendCmd_ForRun_RequestPjPowerStat() {
    return SendCmd(QStringLiteral("@RUN ?PJP:0"));
}

bool Tmod_IF_ForHardware::SendCmd_ForRun_RequestHdmiOutputSelStat(int a_OutputPortNum) {
    return SendCmd(QStringLiteral("@RUN ?HOP:%1").arg(a_OutputPortNum));
}

bool Tmod_IF_ForHardware::SendCmd_ForRun_RequestAudioOutputStat() {
    return SendCmd(QStringLiteral("@RUN ?AOP"));
}

bool Tmod_IF_ForHardware::SendCmd_ForRun_RequestInputVolume() {
    return SendCmd(QStringLiteral("@RUN ?VLI"));
}

bool Tmod_IF_ForHardware::SendCmd_ForRun_RequestMicVolume() {
    return SendCmd(QStringLiteral("@RUN ?VLM"));
}

bool Tmod_IF_ForHardware::SendCmd_ForCslDebug_RequestBatteryLevel() {
    return SendCmd(QStringLiteral("@CSL ?VLT"));
}

// Run-time settings

bool Tmod_IF_ForHardware::SendCmd_ForRun_SetSysPowerStat_On(const TDswStat& a_DswStat) {
    return SendCmd(QStringLiteral("@RUN >PWR 1") + a_DswStat.GetCmdStr());
}

bool Tmod_IF_ForHardware::SendCmd_ForRun_SetSysPowerStat_Off() {
    return SendCmd(QStringLiteral("@RUN >PWR 0"));
}

bool Tmod_IF_ForHardware::SendCmd_ForRun_SetGpioOutputStat(int a_PortNum, quint8 a_CtrlType,
                                                           int a_1ShotTimeMSec) {
    QString text = QStringLiteral("@RUN >GPO:%1 %2").arg(a_PortNum).arg(a_CtrlType);
    if (a_1ShotTimeMSec != -1) {
        text += FormatPadded(a_1ShotTimeMSec, 3);
    }
    return SendCmd(text);
}

bool Tmod_IF_ForHardware::SendCmd_ForRun_SetPjPowerStat(int a_TargetIndex, bool a_PowerStat) {
    return SendCmd(QStringLiteral("@RUN >PJP:%1 %2")
                       .arg(a_TargetIndex)
                       .arg(a_PowerStat ? QStringLiteral("1") : QStringLiteral("0")));
}

bool Tmod_IF_ForHardware::SendCmd_ForRun_SetHdmiOutputSelStat(int a_OutputPortNum,
                                                              int a_InputSourceNum,
                                                              bool a_Blackout) {
    return SendCmd(QStringLiteral("@RUN >HOP:%1 %2%3")
                       .arg(a_OutputPortNum)
                       .arg(a_InputSourceNum)
                       .arg(a_Blackout ? 1 : 0));
}

bool Tmod_IF_ForHardware::SendCmd_ForRun_SetAudioOutputStat(int a_SourceNum) {
    return SendCmd(QStringLiteral("@RUN >AOP %1").arg(a_SourceNum));
}

bool Tmod_IF_ForHardware::SendCmd_ForRun_SetInputVolume(quint8 a_Vol_1, quint8 a_Vol_2,
                                                        quint8 a_Vol_3, quint8 a_Vol_4,
                                                        quint8 a_Vol_5, bool a_Mute) {
    return SendCmd(QStringLiteral("@RUN >VLI ") + FormatPadded(a_Vol_1, 3) +
                   FormatPadded(a_Vol_2, 3) + FormatPadded(a_Vol_3, 3) + FormatPadded(a_Vol_4, 3) +
                   FormatPadded(a_Vol_5, 3) + QString::number(a_Mute ? 1 : 0));
}

bool Tmod_IF_ForHardware::SendCmd_ForRun_SetMicVolume(quint8 a_Volume, bool a_Mute) {
    return SendCmd(QStringLiteral("@RUN >VLM ") + FormatPadded(a_Volume, 3) +
                   QString::number(a_Mute ? 1 : 0));
}

// Projector-configuration commands

bool Tmod_IF_ForHardware::SendCmd_ForRun_SetPjConfigExecType(TPjConfigExecType a_PjConfigExecType,
                                                             bool a_WaitAck) {
    const bool sent =
        DoProcess_SendCmdWithAck(QStringLiteral("@RUN >PJC %1").arg(int(a_PjConfigExecType)),
                                 a_WaitAck, {kRunAddress, kModeKey, std::nullopt});
    if (a_PjConfigExecType != pjcExecType_Start && sent && !a_WaitAck) {
        f_LeaveSentTicks = f_Clock.Ticks();
    }
    return sent;
}

bool Tmod_IF_ForHardware::LeaveAnswerDue() {
    if (f_LeaveSentTicks && quint32(f_Clock.Ticks() - *f_LeaveSentTicks) > kAckTimeoutMSec) {
        f_LeaveSentTicks.reset();
    }
    return f_LeaveSentTicks.has_value();
}

bool Tmod_IF_ForHardware::SendCmd_ForPjConfig_RequestComSettings(int a_RsPortNum, bool a_WaitAck) {
    return DoProcess_SendCmdWithAck(
        QStringLiteral("@PJC:%1 ?COM").arg(a_RsPortNum), a_WaitAck,
        {PjcAddress(a_RsPortNum), QStringLiteral("=COM"), std::nullopt});
}

bool Tmod_IF_ForHardware::SendCmd_ForPjConfig_RequestPowerOnCmd(int a_RsPortNum, bool a_WaitAck) {
    return SendCmd_ForPjConfig_RequestCmd(a_RsPortNum, PjCmdRowOf(&TCmdList::PowerOn), a_WaitAck);
}

bool Tmod_IF_ForHardware::SendCmd_ForPjConfig_RequestPowerOffCmd(int a_RsPortNum, bool a_WaitAck) {
    return SendCmd_ForPjConfig_RequestCmd(a_RsPortNum, PjCmdRowOf(&TCmdList::PowerOff), a_WaitAck);
}

bool Tmod_IF_ForHardware::SendCmd_ForPjConfig_RequestPowerStatRequestCmd(int a_RsPortNum,
                                                                         bool a_WaitAck) {
    return SendCmd_ForPjConfig_RequestCmd(a_RsPortNum, PjCmdRowOf(&TCmdList::PowerStatusRequest),
                                          a_WaitAck);
}

bool Tmod_IF_ForHardware::SendCmd_ForPjConfig_RequestPowerStatNotifyCmd(int a_RsPortNum,
                                                                        TPjPowerStat a_PjPowerStat,
                                                                        bool a_WaitAck) {
    return SendCmd_ForPjConfig_RequestCmd(a_RsPortNum, NotifyRow(a_PjPowerStat), a_WaitAck);
}

bool Tmod_IF_ForHardware::SendCmd_ForPjConfig_RequestCmd(int a_RsPortNum, const TPjCmdRow& a_Row,
                                                         bool a_WaitAck) {
    return DoProcess_SendCmdWithAck(
        PjcAddress(a_RsPortNum) + QStringLiteral(" ?") + PjCmdWireKeyword(a_Row), a_WaitAck,
        {PjcAddress(a_RsPortNum), AnswerKey(a_Row), std::nullopt});
}

bool Tmod_IF_ForHardware::SendCmd_ForPjConfig_SetComSettings(int a_RsPortNum,
                                                             const TPjSettings* a_PjSettings,
                                                             bool a_WaitAck) {
    QString value;
    if (a_PjSettings == nullptr) {
        value = FormatPadded(0, 2);
    } else {
        const TMyComPortSettings& com = a_PjSettings->ComPortSettings();
        const TCmdSettings& timing = a_PjSettings->CmdSettings();
        value = FormatPadded(a_PjSettings->PjSettingId(), 2) +
                QString::number(GetCmdInt_FromBaudRate(com.Baudrate())) +
                QString::number(GetCmdInt_FromParity(com.Parity())) +
                QString::number(GetCmdInt_FromFlowControl(com.FlowControl())) +
                FormatPadded(timing.CmdResponseCheckInterval(), 2) +
                FormatPadded(timing.CmdReceiveTimeout(), 2);
    }
    return DoProcess_SendCmdWithAck(PjcAddress(a_RsPortNum) + QStringLiteral(" >COM ") + value,
                                    a_WaitAck,
                                    {PjcAddress(a_RsPortNum), QStringLiteral("=COM"), value});
}

bool Tmod_IF_ForHardware::SendCmd_ForPjConfig_SetPowerOnCmd(int a_RsPortNum, const QString& a_Cmd,
                                                            bool a_WaitAck) {
    return SendCmd_ForPjConfig_SetCmd(a_RsPortNum, PjCmdRowOf(&TCmdList::PowerOn), a_Cmd,
                                      a_WaitAck);
}

bool Tmod_IF_ForHardware::SendCmd_ForPjConfig_SetPowerOffCmd(int a_RsPortNum, const QString& a_Cmd,
                                                             bool a_WaitAck) {
    return SendCmd_ForPjConfig_SetCmd(a_RsPortNum, PjCmdRowOf(&TCmdList::PowerOff), a_Cmd,
                                      a_WaitAck);
}

bool Tmod_IF_ForHardware::SendCmd_ForPjConfig_SetPowerStatRequestCmd(int a_RsPortNum,
                                                                     const QString& a_Cmd,
                                                                     bool a_WaitAck) {
    return SendCmd_ForPjConfig_SetCmd(a_RsPortNum, PjCmdRowOf(&TCmdList::PowerStatusRequest), a_Cmd,
                                      a_WaitAck);
}

bool Tmod_IF_ForHardware::SendCmd_ForPjConfig_SetPowerStatNotifyCmd(int a_RsPortNum,
                                                                    TPjPowerStat a_PjPowerStat,
                                                                    const QString& a_Cmd,
                                                                    bool a_WaitAck) {
    return SendCmd_ForPjConfig_SetCmd(a_RsPortNum, NotifyRow(a_PjPowerStat), a_Cmd, a_WaitAck);
}

bool Tmod_IF_ForHardware::SendCmd_ForPjConfig_SetCmd(int a_RsPortNum, const TPjCmdRow& a_Row,
                                                     const QString& a_Cmd, bool a_WaitAck) {
    const QString value = GetWireStr_FromCmdStr(a_Cmd);
    return DoProcess_SendCmdWithAck(PjcAddress(a_RsPortNum) + QStringLiteral(" >") +
                                        PjCmdWireKeyword(a_Row) + u' ' + value,
                                    a_WaitAck, {PjcAddress(a_RsPortNum), AnswerKey(a_Row), value});
}

// ---------------------------------------------------------------------------------------------
// Handling of the controller's reports

void Tmod_IF_ForHardware::DoProcess_ReceivedCmd(const QString& a_ReceivedCmd) {
    f_Log.DoProcess_WriteDebugMemo(ReceiveMark() + a_ReceivedCmd);
    emit frameReceived(a_ReceivedCmd);
    f_LatestReceivedCmd = a_ReceivedCmd;
    const QStringList pieces = a_ReceivedCmd.split(u' ');
    // A run mode that comes while a leave command's answer is due is that answer.
    const bool leaveAnswer =
        pieces.size() >= 2 && pieces[0] == kRunAddress && pieces[1] == kModeKey &&
        LeaveAnswerDue() &&
        TRunModeHelper::GetValue_FromCmdStr(SubStrAt(pieces.value(2), 1, 3)) != rmPjConfig;
    if (leaveAnswer) {
        f_LeaveSentTicks.reset();
    }
    // Only the waiting command's own answer ends its wait, and the first one decides.
    if (f_Awaited && !f_AwaitedResult && !f_AnswerBarred && !leaveAnswer && pieces.size() >= 2 &&
        pieces[0] == f_Awaited->Address && pieces[1] == f_Awaited->Key) {
        try {
            f_AwaitedResult = DoProcess_TakeAnswer(pieces);
        } catch (const EKvxError&) {
            f_AwaitedResult = TAckResult::InvalidAnswer;
        }
    }
    try {
        if (pieces.size() < 2) {
            return;
        }
        const QString& token1 = pieces[0];
        const QString& token2 = pieces[1];
        const QString token3 = pieces.size() >= 3 ? pieces[2] : QString();
        const bool isReport = token2.startsWith(u'=');
        if (token1.startsWith(QStringLiteral("@RUN"), Qt::CaseInsensitive)) {
            if (isReport) {
                DoProcess_ReceivedCmd_ForRun(token2, token3);
            }
        } else if (token1.startsWith(QStringLiteral("@PJC"), Qt::CaseInsensitive)) {
            // A port's setting is taken only from the answer to the command that asked for it
            // (above): a report that answers no waiting command, a late copy of an earlier
            // answer or another port's, changes nothing.
        } else if (token1.startsWith(QStringLiteral("@CSL"), Qt::CaseInsensitive) && isReport) {
            DoProcess_ReceivedCmd_ForCslDebug(token2, token3);
        }
    } catch (const EKvxError&) {
        // A value that does not convert ends the handling of its frame. What was set before it
        // stays; the frame was logged and stored.
    }
}

void Tmod_IF_ForHardware::DoProcess_ReceivedCmd_ForRun(const QString& a_Token2,
                                                       const QString& a_Value) {
    QString key;
    QString subNum;
    SplitKey(a_Token2, key, subNum);
    switch (RecogniseKey(key, RunTemplates())) {
    case rowMod:
        f_HardwareStatus.SetRunMode(TRunModeHelper::GetValue_FromCmdStr(SubStrAt(a_Value, 1, 3)));
        break;
    case rowPwr:
        f_HardwareStatus.SetPowerStat(
            TPowerStatHelper::GetValue_FromCmdStr(SubStrAt(a_Value, 1, 1)));
        break;
    case rowGpo:
        f_HardwareStatus.GpioOutpoutStat().GetValue_FromCmdStr(SubStrAt(a_Value, 1, 6));
        break;
    case rowPjp: {
        TPjPowerStatList& list = f_HardwareStatus.PjPowerStatList();
        if (f_EnvSettings.IsRT90B()) {
            list[0] = TPjPowerStatHelper::GetValue_FromCmdStr(SubStrAt(a_Value, 1, 1));
        } else if (f_EnvSettings.IsRT80A()) {
            list[0] = TPjPowerStatHelper::GetValue_FromCmdStr(SubStrAt(a_Value, 1, 1));
            list[1] = TPjPowerStatHelper::GetValue_FromCmdStr(SubStrAt(a_Value, 2, 1));
        }
        break;
    }
    case rowHop:
        if (subNum == QStringLiteral("1")) {
            f_HardwareStatus.HdmiOutputStatList()[0].GetValue_FromCmdStr(SubStrAt(a_Value, 1, 2));
        } else if (subNum == QStringLiteral("2")) {
            f_HardwareStatus.HdmiOutputStatList()[1].GetValue_FromCmdStr(SubStrAt(a_Value, 1, 2));
        }
        break;
    case rowAop:
        f_HardwareStatus.SetAudioOutputSelStat(
            TAudioOutputSelStatHelper::GetValue_FromCmdStr(SubStrAt(a_Value, 1, 1)));
        break;
    case rowVli:
        f_HardwareStatus.Volume_InputSource().GetValue_FromCmdStr(SubStrAt(a_Value, 1, 16));
        break;
    case rowVlm:
        f_HardwareStatus.Volume_Mic().GetValue_FromCmdStr(SubStrAt(a_Value, 1, 4));
        break;
    default:
        break;
    }
    emit runningStatusReported();
}

bool Tmod_IF_ForHardware::DoProcess_ReceivedCmd_ForPjConfig(int a_RsPortNum,
                                                            const QString& a_Token2,
                                                            const QString& a_Value) {
    // Only the port being read fills the holder; outside a read that port is 0.
    if (a_RsPortNum != f_ReadTemp.RsPortNum()) {
        return true;
    }
    if (a_Token2 == QStringLiteral("=COM")) {
        return DoProcess_ReceivedCmd_ForPjConfig_ComSettings(a_RsPortNum, a_Value);
    }
    for (const TPjCmdRow& row : kPjCmdRows) {
        if (a_Token2 == AnswerKey(row)) {
            return DoProcess_ReceivedCmd_ForPjConfig_Cmd(row, a_Value);
        }
    }
    return false;
}

bool Tmod_IF_ForHardware::DoProcess_ReceivedCmd_ForPjConfig_ComSettings(int a_RsPortNum,
                                                                        const QString& a_Value) {
    // The id comes in hexadecimal, although the set command writes it in decimal.
    const std::optional<TComValue> value = ParseComValue(a_Value);
    if (!value) {
        return false;
    }
    TPjSettings& settings = f_ReadTemp.PjSettings();
    settings.SetPjSettingType(pjtRead);
    settings.SetPjSettingId(value->Id);
    settings.SetPjSettingName(QStringLiteral("<ポート%1から読み込んだ設定>").arg(a_RsPortNum));
    settings.ComPortSettings().SetBaudrate(value->Com.Baudrate());
    settings.ComPortSettings().SetParity(value->Com.Parity());
    settings.ComPortSettings().SetFlowControl(value->Com.FlowControl());
    settings.CmdSettings().SetCmdResponseCheckInterval(value->Timing.CmdResponseCheckInterval());
    settings.CmdSettings().SetCmdReceiveTimeout(value->Timing.CmdReceiveTimeout());
    return true;
}

bool Tmod_IF_ForHardware::DoProcess_ReceivedCmd_ForPjConfig_Cmd(const TPjCmdRow& a_Row,
                                                                const QString& a_Value) {
    // The count must match the bytes, and each byte must be one: a truncated or corrupted
    // command is not stored in part.
    QString cmd;
    if (!GetCmdStr_FromCheckedWireStr(a_Value, cmd)) {
        return false;
    }
    TPjSettings& settings = f_ReadTemp.PjSettings();
    settings.SetPjSettingType(pjtRead);
    settings.CmdList().*a_Row.Member = cmd;
    return true;
}

void Tmod_IF_ForHardware::DoProcess_ReceivedCmd_ForCslDebug(const QString& a_Token2,
                                                            const QString& a_Value) {
    // Here the key is the whole second token.
    if (RecogniseKey(a_Token2, CslTemplates()) == 0) {
        f_CslBoxStatus.SetBatteryLevel(StrToNumber(a_Value));
    }
    emit runningStatusReported();
}
