#include "tests/support/PseudoTerminal.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace {

void MakeRaw(int a_Fd) {
    termios tio{};
    if (tcgetattr(a_Fd, &tio) == 0) {
        cfmakeraw(&tio);
        tcsetattr(a_Fd, TCSANOW, &tio);
    }
}

} // namespace

TPseudoTerminal::TPseudoTerminal() {
    int master = -1;
    int slave = -1;
    char name[256] = {};
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0) {
        return;
    }
    MakeRaw(master);
    MakeRaw(slave);
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    // Programs the test starts must not inherit the far end: a copy of the master held open by a
    // child would keep the line alive after CloseMaster().
    fcntl(master, F_SETFD, fcntl(master, F_GETFD) | FD_CLOEXEC);
    fcntl(slave, F_SETFD, fcntl(slave, F_GETFD) | FD_CLOEXEC);
    f_MasterFd = master;
    f_SlaveFd = slave;
    f_SlavePath = QString::fromLocal8Bit(name);
}

TPseudoTerminal::~TPseudoTerminal() {
    CloseMaster();
    if (f_SlaveFd >= 0) {
        ::close(f_SlaveFd);
    }
}

bool TPseudoTerminal::Write(const QByteArray& a_Bytes) {
    if (f_MasterFd < 0) {
        return false;
    }
    qsizetype done = 0;
    QElapsedTimer timer;
    timer.start();
    while (done < a_Bytes.size()) {
        const ssize_t n =
            ::write(f_MasterFd, a_Bytes.constData() + done, size_t(a_Bytes.size() - done));
        if (n > 0) {
            done += n;
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
            return false;
        } else if (timer.elapsed() > 2000) {
            return false;
        } else {
            // The code under test has not read yet: let its events run.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
    }
    return true;
}

QByteArray TPseudoTerminal::ReadNow() {
    QByteArray out;
    if (f_MasterFd < 0) {
        return out;
    }
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(f_MasterFd, buf, sizeof buf);
        if (n <= 0) {
            break;
        }
        out.append(buf, n);
    }
    return out;
}

QByteArray TPseudoTerminal::ReadUntil(const std::function<bool(const QByteArray&)>& a_Done,
                                      int a_TimeoutMSec) {
    QByteArray data;
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        data += ReadNow();
        if (a_Done(data) || timer.elapsed() >= a_TimeoutMSec) {
            return data;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        pollfd pfd{f_MasterFd, POLLIN, 0};
        ::poll(&pfd, 1, 1);
    }
}

QByteArray TPseudoTerminal::ReadFrames(int a_Count, int a_TimeoutMSec) {
    return ReadUntil([a_Count](const QByteArray& a_Data) { return a_Data.count('\r') >= a_Count; },
                     a_TimeoutMSec);
}

QByteArray TPseudoTerminal::ReadFor(int a_MSec) {
    return ReadUntil([](const QByteArray&) { return false; }, a_MSec);
}

void TPseudoTerminal::CloseMaster() {
    if (f_MasterFd >= 0) {
        ::close(f_MasterFd);
        f_MasterFd = -1;
    }
}

TFramePeer::TFramePeer(TPseudoTerminal& a_Pty, QObject* a_Parent)
    : QObject(a_Parent), f_Pty(a_Pty) {
    f_Notifier = std::make_unique<QSocketNotifier>(a_Pty.MasterFd(), QSocketNotifier::Read);
    connect(f_Notifier.get(), &QSocketNotifier::activated, this, &TFramePeer::DoRead);
}

TFramePeer::~TFramePeer() = default;

void TFramePeer::Stop() {
    if (f_Notifier) {
        f_Notifier->setEnabled(false);
        f_Notifier.reset();
    }
}

void TFramePeer::Reply(const QString& a_Text, int a_DelayMSec) {
    SendRaw(QByteArray("\x1b") + a_Text.toLatin1() + QByteArray("\r"), a_DelayMSec);
}

void TFramePeer::SendRaw(const QByteArray& a_Bytes, int a_DelayMSec) {
    if (a_DelayMSec <= 0) {
        f_Pty.Write(a_Bytes);
        return;
    }
    QTimer::singleShot(a_DelayMSec, this, [this, a_Bytes] { f_Pty.Write(a_Bytes); });
}

void TFramePeer::DoRead() {
    char buf[4096];
    const ssize_t n = ::read(f_Pty.MasterFd(), buf, sizeof buf);
    if (n < 0 && errno == EAGAIN) {
        return;
    }
    if (n <= 0) {
        // No slave side any more: stop rather than spin.
        Stop();
        return;
    }
    f_Buffer.append(buf, n);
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
