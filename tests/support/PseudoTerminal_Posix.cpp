#include <QElapsedTimer>
#include <QSerialPort>
#include <QSocketNotifier>
#include <QThread>
#include <cerrno>
#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "tests/support/PseudoTerminal.h"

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

bool TPseudoTerminal::IsValid() const {
    return f_MasterFd >= 0;
}

bool TPseudoTerminal::HoldAsAnotherProgram() {
    // A serial port opened elsewhere is locked: a second opening is refused, in this process too.
    f_Holder = std::make_unique<QSerialPort>(f_SlavePath);
    return f_Holder->open(QIODevice::ReadWrite);
}

qint64 TPseudoTerminal::WriteSome(const char* a_Data, qint64 a_Size) {
    if (f_MasterFd < 0) {
        return -1;
    }
    for (;;) {
        const ssize_t n = ::write(f_MasterFd, a_Data, size_t(a_Size));
        if (n >= 0) {
            return n;
        }
        if (errno == EAGAIN) {
            return 0;
        }
        if (errno != EINTR) {
            return -1;
        }
    }
}

QByteArray TPseudoTerminal::ReadAvailable(bool* a_Open) {
    QByteArray out;
    bool open = f_MasterFd >= 0;
    char buf[4096];
    while (open) {
        const ssize_t n = ::read(f_MasterFd, buf, sizeof buf);
        if (n > 0) {
            out.append(buf, n);
            continue;
        }
        open = n < 0 && (errno == EAGAIN || errno == EINTR);
        break;
    }
    if (a_Open) {
        *a_Open = open;
    }
    return out;
}

qint64 TPseudoTerminal::WaitingOnCodeUnderTestSide() const {
    // The slave side held here shares its input queue with every opening of the device.
    int waiting = 0;
    if (f_SlaveFd < 0 || ::ioctl(f_SlaveFd, FIONREAD, &waiting) != 0) {
        return -1;
    }
    return waiting;
}

std::unique_ptr<QObject> TPseudoTerminal::Watch(bool a_Write, const std::function<void()>& a_Then) {
    auto notifier = std::make_unique<QSocketNotifier>(f_MasterFd, a_Write ? QSocketNotifier::Write
                                                                          : QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, notifier.get(), a_Then);
    return notifier;
}

void TPseudoTerminal::EndWatch(std::unique_ptr<QObject>& a_Watch) {
    if (a_Watch) {
        static_cast<QSocketNotifier*>(a_Watch.get())->setEnabled(false);
        a_Watch.release()->deleteLater();
    }
}

bool TPseudoTerminal::WaitUntilQueued(qsizetype a_Bytes, int a_TimeoutMSec) {
    // The slave side held here shares the line's input queue with the code under test's port.
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        int queued = 0;
        if (f_SlaveFd < 0 || ::ioctl(f_SlaveFd, TIOCINQ, &queued) != 0) {
            return false;
        }
        if (queued >= a_Bytes) {
            return true;
        }
        if (timer.elapsed() >= a_TimeoutMSec) {
            return false;
        }
        QThread::msleep(1);
    }
}

bool TPseudoTerminal::HoldOutput(bool a_Hold) {
    return f_SlaveFd >= 0 && ::tcflow(f_SlaveFd, a_Hold ? TCOOFF : TCOON) == 0;
}

void TPseudoTerminal::CloseMaster() {
    if (f_MasterFd >= 0) {
        ::close(f_MasterFd);
        f_MasterFd = -1;
    }
}
