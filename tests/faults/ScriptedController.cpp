/*
 * Plays the controller on the master side of a pseudo-terminal. Each frame that TFramePeer reads
 * goes to DoCommand, which hands it to OnCommand when that is set and otherwise sends the static
 * Answer. Every outgoing byte goes through SendRaw: bytes with a delay wait in f_Delayed and come
 * back to SendRaw when due, and all other bytes join f_Out, which DoWrite drains without blocking,
 * using a write watch while the line is full. A 5 ms timer paces the flood reports, and Pull stops
 * the timer, the peer and the queue and then closes the master.
 */
#include "tests/faults/ScriptedController.h"

#include <QRegularExpression>

#include "model/CL_Funcs.h"
#include "tests/support/PseudoTerminal.h"

namespace {

// The projector setting the controller holds for one RS-232C port.
struct TPortSetting {
    const char* Com; // id (hexadecimal), baud-rate, parity and flow-control codes, two timings
    const char* PowerOn;
    const char* PowerOff;
    const char* PowerStatusRequest;
    const char* Notify_Standby;
    const char* Notify_Running;
};

// Only ports 1 and 2 hold a setting, so a request for any other port gets a null here and no
// answer.
const TPortSetting* SettingOf(int a_RsPortNum) {
    static const TPortSetting port1{"071210305", "50,4F,4E,0D", "50,4F,46,0D",
                                    "3F,**",     "30,**",       "31,**"};
    static const TPortSetting port2{"092000510", "AA,01", "AA,02", "AA,03", "AA,04", "AA,05"};
    switch (a_RsPortNum) {
    case 1:
        return &port1;
    case 2:
        return &port2;
    default:
        return nullptr;
    }
}

// Turns the comma-separated byte text into the form the tool's own conversion gives, which is the
// value the answers carry.
QString WireOf(const char* a_CmdStr) {
    return GetWireStr_FromCmdStr(QString::fromLatin1(a_CmdStr));
}

} // namespace

// Delayed bytes come back through SendRaw with no delay, so when they are due they join the same
// queue and still meet the pull check.
TScriptedController::TScriptedController(TPseudoTerminal& a_Pty, QObject* a_Parent)
    : QObject(a_Parent), f_Pty(a_Pty),
      f_Delayed([this](const QByteArray& a_Bytes) { SendRaw(a_Bytes); }) {
    f_Peer = std::make_unique<TFramePeer>(a_Pty);
    f_Peer->OnFrame = [this](const QString& a_Cmd) { DoCommand(a_Cmd); };
    f_FloodTimer.setInterval(5);
    f_FloodTimer.setTimerType(Qt::PreciseTimer);
    connect(&f_FloodTimer, &QTimer::timeout, this, &TScriptedController::DoFloodTick);
}

TScriptedController::~TScriptedController() = default;

QString TScriptedController::Answer(const QString& a_Cmd) {
    // The mode commands: PJC 0 enters the settings mode, and PJC 1 or 2 returns to run mode.
    if (a_Cmd == QStringLiteral("@RUN >PJC 0")) {
        return QStringLiteral("@RUN =MOD PJC");
    }
    if (a_Cmd == QStringLiteral("@RUN >PJC 1") || a_Cmd == QStringLiteral("@RUN >PJC 2")) {
        return QStringLiteral("@RUN =MOD RUN");
    }
    static const QRegularExpression request(
        QStringLiteral(R"(^@PJC:(\d) \?(COM|PON|POF|PRQ|PNT:(\d))$)"));
    static const QRegularExpression setting(
        QStringLiteral(R"(^@PJC:(\d) >(COM|PON|POF|PRQ|PNT:\d) (.*)$)"));
    // A set command is tried first and echoed with '>' turned into '='; for example "@PJC:1 >PON
    // 50,4F" becomes "@PJC:1 =PON 50,4F".
    if (const QRegularExpressionMatch m = setting.match(a_Cmd); m.hasMatch()) {
        // A setting is answered with what was set.
        return QStringLiteral("@PJC:%1 =%2 %3").arg(m.captured(1), m.captured(2), m.captured(3));
    }
    const QRegularExpressionMatch m = request.match(a_Cmd);
    // A command that matches neither pattern, or that names a port other than 1 or 2, gets an
    // empty answer.
    const TPortSetting* port = m.hasMatch() ? SettingOf(m.captured(1).toInt()) : nullptr;
    if (port == nullptr) {
        return QString();
    }
    const QString key = m.captured(2);
    QString value;
    if (key == QStringLiteral("COM")) {
        value = QString::fromLatin1(port->Com);
    } else if (key == QStringLiteral("PON")) {
        value = WireOf(port->PowerOn);
    } else if (key == QStringLiteral("POF")) {
        value = WireOf(port->PowerOff);
    } else if (key == QStringLiteral("PRQ")) {
        value = WireOf(port->PowerStatusRequest);
    } else {
        // PNT:0 gives the standby notification; any other digit gives the running one.
        value = WireOf(m.captured(3) == QStringLiteral("0") ? port->Notify_Standby
                                                            : port->Notify_Running);
    }
    return QStringLiteral("@PJC:%1 =%2 %3").arg(m.captured(1), key, value);
}

// Any port other than 1 gets port 2's lines.
QStringList TScriptedController::ReadBackLines(int a_RsPortNum) {
    if (a_RsPortNum == 1) {
        return {QStringLiteral("ID=7"),
                QStringLiteral("Name=<ポート1から読み込んだ設定>"),
                QStringLiteral("Type=2"),
                QStringLiteral("Baudrate=19200"),
                QStringLiteral("Parity=2"),
                QStringLiteral("FlowControl=1"),
                QStringLiteral("CmdResponseCheckInterval=3"),
                QStringLiteral("CmdReceiveTimeout=5"),
                QStringLiteral("Cmd_PowerOn=50,4F,4E,0D"),
                QStringLiteral("Cmd_PowerOff=50,4F,46,0D"),
                QStringLiteral("Cmd_PowerStatusRequest=3F,**"),
                QStringLiteral("Cmd_PowerStatusNotify_Standby=30,**"),
                QStringLiteral("Cmd_PowerStatusNotify_Running=31,**")};
    }
    return {QStringLiteral("ID=9"),
            QStringLiteral("Name=<ポート2から読み込んだ設定>"),
            QStringLiteral("Type=2"),
            QStringLiteral("Baudrate=38400"),
            QStringLiteral("Parity=0"),
            QStringLiteral("FlowControl=0"),
            QStringLiteral("CmdResponseCheckInterval=5"),
            QStringLiteral("CmdReceiveTimeout=10"),
            QStringLiteral("Cmd_PowerOn=AA,01"),
            QStringLiteral("Cmd_PowerOff=AA,02"),
            QStringLiteral("Cmd_PowerStatusRequest=AA,03"),
            QStringLiteral("Cmd_PowerStatusNotify_Standby=AA,04"),
            QStringLiteral("Cmd_PowerStatusNotify_Running=AA,05")};
}

void TScriptedController::SendFrame(const QString& a_Text, int a_DelayMSec) {
    SendRaw(QByteArray("\x1b") + a_Text.toLatin1() + QByteArray("\r"), a_DelayMSec);
}

void TScriptedController::SendRaw(const QByteArray& a_Bytes, int a_DelayMSec) {
    // Delayed bytes skip the pull check here and meet it when they are due.
    if (a_DelayMSec > 0) {
        f_Delayed.Add(a_Bytes, a_DelayMSec);
        return;
    }
    // Once the device is pulled, bytes are dropped without any error.
    if (f_Pulled) {
        return;
    }
    f_Out.append(a_Bytes);
    DoWrite();
}

void TScriptedController::StartFlood(const QStringList& a_Reports, int a_BytesPerSec, int a_MSec) {
    f_FloodReports = a_Reports;
    f_FloodBytesPerSec = a_BytesPerSec;
    f_FloodMSec = a_MSec;
    f_FloodBytes = 0;
    f_FloodFrames = 0;
    f_FloodClock.start();
    f_FloodTimer.start();
}

void TScriptedController::DoFloodTick() {
    const qint64 elapsed = f_FloodClock.elapsed();
    // The timer also stops once the device is pulled, so IsFlooding turns false early.
    if (elapsed >= f_FloodMSec || f_Pulled) {
        f_FloodTimer.stop();
        return;
    }
    // Whole frames, as many as the line's rate allows by now.
    const qint64 due = elapsed * f_FloodBytesPerSec / 1000;
    for (;;) {
        // The reports are sent in turn, by frame count, starting again at the first after the
        // last.
        const QString& report = f_FloodReports.at(int(f_FloodFrames % f_FloodReports.size()));
        // Two more bytes for the ESC and CR that SendFrame adds.
        const qint64 size = report.size() + 2;
        if (f_FloodBytes + size > due) {
            break;
        }
        SendFrame(report);
        f_FloodBytes += size;
        ++f_FloodFrames;
    }
}

void TScriptedController::Pull() {
    f_FloodTimer.stop();
    f_Peer->Stop();
    f_Pulled = true;
    // With the watch ended and the queue emptied, DoWrite no longer runs and PendingBytes reads
    // zero.
    TPseudoTerminal::EndWatch(f_WriteWatch);
    f_Out.clear();
    f_OutPos = 0;
    f_Pty.CloseMaster();
}

void TScriptedController::DoCommand(const QString& a_Cmd) {
    // A set OnCommand replaces the normal answer completely; it must send one itself if one is
    // wanted.
    if (OnCommand) {
        OnCommand(a_Cmd);
    } else if (const QString answer = Answer(a_Cmd); !answer.isEmpty()) {
        SendFrame(answer);
    }
}

void TScriptedController::DoWrite() {
    // A write of zero bytes or fewer stops the loop, and the watch resumes it later.
    while (f_OutPos < f_Out.size() && !f_Pulled) {
        const qint64 n = f_Pty.WriteSome(f_Out.constData() + f_OutPos, f_Out.size() - f_OutPos);
        if (n <= 0) {
            break; // the line is full or gone: wait for the watch
        }
        f_OutPos += n;
    }
    // Taken bytes leave the queue in one go, not per write: megabytes go out in small pieces.
    if (f_OutPos == f_Out.size() || f_OutPos > 64 * 1024) {
        f_Out.remove(0, f_OutPos);
        f_OutPos = 0;
    }
    // The write watch exists only while unsent bytes remain, and only one is created at a time.
    if (f_Out.isEmpty() || f_Pulled) {
        TPseudoTerminal::EndWatch(f_WriteWatch);
    } else if (!f_WriteWatch) {
        f_WriteWatch = f_Pty.Watch(true, [this] { DoWrite(); });
    }
}

const QList<QString>& TScriptedController::Frames() const {
    return f_Peer->Frames();
}
