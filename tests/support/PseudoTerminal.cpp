// The far end of a serial test line, as far as it is the same on every platform: reading with a
// time limit and the frame peer. The line itself: PseudoTerminal_Posix.cpp, _Windows.cpp.

#include "tests/support/PseudoTerminal.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

bool TPseudoTerminal::Write(const QByteArray& a_Bytes) {
    qsizetype done = 0;
    QElapsedTimer timer;
    timer.start();
    while (done < a_Bytes.size()) {
        const qint64 n = WriteSome(a_Bytes.constData() + done, a_Bytes.size() - done);
        if (n < 0 || (n == 0 && timer.elapsed() > 2000)) {
            return false;
        }
        done += n;
        if (n == 0) {
            // The code under test has not read yet: let its events run.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
    }
    return true;
}

QByteArray TPseudoTerminal::ReadUntil(const std::function<bool(const QByteArray&)>& a_Done,
                                      int a_TimeoutMSec) {
    QByteArray data;
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        data += ReadAvailable();
        if (a_Done(data) || timer.elapsed() >= a_TimeoutMSec) {
            return data;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
}

QByteArray TPseudoTerminal::ReadFrames(int a_Count, int a_TimeoutMSec) {
    return ReadUntil([a_Count](const QByteArray& a_Data) { return a_Data.count('\r') >= a_Count; },
                     a_TimeoutMSec);
}

QByteArray TPseudoTerminal::ReadFor(int a_MSec) {
    return ReadUntil([](const QByteArray&) { return false; }, a_MSec);
}

TFramePeer::TFramePeer(TPseudoTerminal& a_Pty, QObject* a_Parent)
    : QObject(a_Parent), f_Pty(a_Pty),
      f_Delayed([this](const QByteArray& a_Bytes) { f_Pty.Write(a_Bytes); }) {
    f_Watch = a_Pty.Watch(false, [this] { DoRead(); });
}

TFramePeer::~TFramePeer() = default;

void TFramePeer::Stop() {
    TPseudoTerminal::EndWatch(f_Watch);
}

void TFramePeer::Reply(const QString& a_Text, int a_DelayMSec) {
    SendRaw(QByteArray("\x1b") + a_Text.toLatin1() + QByteArray("\r"), a_DelayMSec);
}

void TFramePeer::SendRaw(const QByteArray& a_Bytes, int a_DelayMSec) {
    if (a_DelayMSec <= 0) {
        f_Pty.Write(a_Bytes);
        return;
    }
    f_Delayed.Add(a_Bytes, a_DelayMSec);
}

void TFramePeer::DoRead() {
    bool open = true;
    const QByteArray data = f_Pty.ReadAvailable(&open);
    if (!open) {
        // No code under test's side any more: stop rather than spin.
        Stop();
        return;
    }
    f_Buffer.append(data);
    for (;;) {
        const qsizetype esc = f_Buffer.indexOf('\x1b');
        const qsizetype cr = f_Buffer.indexOf('\r', esc < 0 ? 0 : esc);
        if (esc < 0 || cr < 0) {
            break;
        }
        const QString text = QString::fromLatin1(f_Buffer.mid(esc + 1, cr - esc - 1));
        f_Buffer.remove(0, cr + 1);
        f_Frames.append(text);
        if (OnFrame) {
            OnFrame(text);
        }
    }
}
