// Under Wine: a null-modem pair of COM ports, the far end opened with plain Win32 calls. Reads
// return at once with what has come (interval time-out MAXDWORD, totals 0); writes go straight
// through to the pseudo-terminal, which takes them at once unless the line is full.

#include <QTimer>
#include <windows.h>

#include "tests/support/PseudoTerminal.h"

TPseudoTerminal::TPseudoTerminal() {
    if (!f_Com.Start({QStringLiteral("pair")}) || f_Com.Ports().size() != 2) {
        qWarning("no null-modem pair: %s", qPrintable(f_Com.ErrorString()));
        return;
    }
    const std::wstring farName = (QStringLiteral("\\\\.\\") + f_Com.Ports().at(1)).toStdWString();
    HANDLE farEnd = CreateFileW(farName.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    if (farEnd == INVALID_HANDLE_VALUE) {
        qWarning("cannot open the far end %s: error %lu", qPrintable(f_Com.Ports().at(1)),
                 GetLastError());
        return;
    }
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = MAXDWORD;
    SetCommTimeouts(farEnd, &timeouts);
    f_FarEnd = farEnd;
    f_SlavePath = f_Com.Ports().at(0);
}

TPseudoTerminal::~TPseudoTerminal() {
    CloseMaster();
}

bool TPseudoTerminal::IsValid() const {
    return f_FarEnd != nullptr;
}

qint64 TPseudoTerminal::WriteSome(const char* a_Data, qint64 a_Size) {
    if (!f_FarEnd) {
        return -1;
    }
    DWORD written = 0;
    if (!WriteFile(f_FarEnd, a_Data, DWORD(qMin<qint64>(a_Size, 4096)), &written, nullptr)) {
        return -1;
    }
    return written;
}

QByteArray TPseudoTerminal::ReadAvailable(bool* a_Open) {
    QByteArray out;
    bool open = f_FarEnd != nullptr;
    char buf[4096];
    while (open) {
        DWORD n = 0;
        if (!ReadFile(f_FarEnd, buf, sizeof buf, &n, nullptr)) {
            open = false;
        } else if (n == 0) {
            break;
        } else {
            out.append(buf, qsizetype(n));
        }
    }
    if (a_Open) {
        *a_Open = open;
    }
    return out;
}

qint64 TPseudoTerminal::WaitingOnCodeUnderTestSide() const {
    // The port is free while the code under test has it closed: an opening of its own shows the
    // input queue, which the Linux side keeps (the helper holds the line open as well).
    const std::wstring name = (QStringLiteral("\\\\.\\") + f_SlavePath).toStdWString();
    HANDLE port = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              0, nullptr);
    if (port == INVALID_HANDLE_VALUE) {
        return -1;
    }
    DWORD errors = 0;
    COMSTAT status{};
    const bool known = ClearCommError(port, &errors, &status);
    CloseHandle(port);
    return known ? qint64(status.cbInQue) : -1;
}

std::unique_ptr<QObject> TPseudoTerminal::Watch(bool, const std::function<void()>& a_Then) {
    // A COM port has no readiness notification for a plain handle: look every millisecond.
    auto timer = std::make_unique<QTimer>();
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer.get(), &QTimer::timeout, timer.get(), a_Then);
    timer->start(1);
    return timer;
}

void TPseudoTerminal::EndWatch(std::unique_ptr<QObject>& a_Watch) {
    if (a_Watch) {
        static_cast<QTimer*>(a_Watch.get())->stop();
        a_Watch.release()->deleteLater();
    }
}

bool TPseudoTerminal::WaitUntilQueued(qsizetype, int a_TimeoutMSec) {
    // Bytes for a COM port that no program has open wait in the pair's helper, which cannot be
    // asked how many: they are given a moment to pass.
    if (!IsValid()) {
        return false;
    }
    Sleep(DWORD(qMin(a_TimeoutMSec, 100)));
    return true;
}

bool TPseudoTerminal::HoldAsAnotherProgram() {
    return IsValid() && f_Com.Deny();
}

bool TPseudoTerminal::HoldOutput(bool a_Hold) {
    return IsValid() && f_Com.HoldFirstPort(a_Hold);
}

void TPseudoTerminal::CloseMaster() {
    if (f_FarEnd) {
        CloseHandle(f_FarEnd);
        f_FarEnd = nullptr;
        f_Com.Pull();
    }
}
