#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <QtGlobal>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>
#endif

// Helpers for showing that a wait on a serial port keeps the program responsive.

// Stops the output of a serial device (a pseudo-terminal's slave side) while it lives, as a line
// held by flow control or a far end that never reads does: what the code under test writes
// stays in its buffers. Restarts the output when it ends. Not available on Windows.
class THeldLine {
public:
    explicit THeldLine(const QString& a_DevicePath) {
#ifndef Q_OS_WIN
        f_Fd = ::open(a_DevicePath.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (f_Fd >= 0 && ::tcflow(f_Fd, TCOOFF) != 0) {
            ::close(f_Fd);
            f_Fd = -1;
        }
#else
        Q_UNUSED(a_DevicePath);
#endif
    }
    ~THeldLine() {
        Release();
    }
    THeldLine(const THeldLine&) = delete;
    THeldLine& operator=(const THeldLine&) = delete;

    bool IsValid() const {
        return f_Fd >= 0;
    }

    // Lets the output go again.
    void Release() {
#ifndef Q_OS_WIN
        if (f_Fd >= 0) {
            ::tcflow(f_Fd, TCOON);
            ::close(f_Fd);
            f_Fd = -1;
        }
#endif
    }

private:
    int f_Fd = -1;
};

// Counts the ticks of a 20 ms timer while it lives: they come only while the event loop runs.
class TTickCounter {
public:
    TTickCounter() {
        QObject::connect(&f_Timer, &QTimer::timeout, [this] { ++f_Ticks; });
        f_Timer.start(20);
    }
    int Ticks() const { return f_Ticks; }

private:
    QTimer f_Timer;
    int f_Ticks = 0;
};
