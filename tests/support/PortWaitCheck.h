#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <QtGlobal>

#include "tests/support/PseudoTerminal.h"

// Helpers for showing that a wait on a serial port keeps the program responsive.

// Stops the output of the code under test's side of a test line while it lives, as a line held
// by flow control or a far end that never reads does: what the code under test writes stays in
// its buffers. Restarts the output when it ends.
class THeldLine {
public:
    explicit THeldLine(TPseudoTerminal& a_Pty) : f_Pty(a_Pty), f_Held(a_Pty.HoldOutput(true)) {}
    ~THeldLine() { Release(); }
    THeldLine(const THeldLine&) = delete;
    THeldLine& operator=(const THeldLine&) = delete;

    bool IsValid() const { return f_Held; }

    // Lets the output go again.
    void Release() {
        if (f_Held) {
            f_Pty.HoldOutput(false);
            f_Held = false;
        }
    }

private:
    TPseudoTerminal& f_Pty;
    bool f_Held;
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
