#pragma once

#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <memory>

#include "link/DebugLog.h"
#include "link/dm_IF_ForHardware.h"
#include "tests/support/PseudoTerminal.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestEventLoop.h"

constexpr char ESC = '\x1b';
constexpr char CR = '\r';

inline QByteArray Frame(const QByteArray& a_Text) {
    return ESC + a_Text + CR;
}

// One controller link on a pseudo-terminal whose master side the test drives, with the state
// objects and the log that the link writes into.
struct TLinkRig {
    explicit TLinkRig(const QString& a_Model = QStringLiteral("KVX-RT80A")) {
        Log.SetTarget(&Lines);
        Link = std::make_unique<Tmod_IF_ForHardware>(HardwareStatus, CslBoxStatus, ReadTemp, Log);
        Link->SetEnvSetting(a_Model);
        QObject::connect(Link.get(), &Tmod_IF_ForHardware::runningStatusReported,
                         [this] { ++Refreshes; });
        QObject::connect(Link.get(), &Tmod_IF_ForHardware::portLost,
                         [this](const QString&) { ++PortLosts; });
        QObject::connect(Link.get(), &Tmod_IF_ForHardware::frameReceived,
                         [this](const QString& a_Frame) { Received.append(a_Frame); });
    }

    // As the main window opens the link: 38400 bit/s, no parity, RTS/CTS.
    bool Open() {
        TMyComPortSettings settings;
        settings.SetFlowControl(fcHardware);
        const bool opened = Link->OpenComPort(Pty.SlavePath(), settings);
        if (!opened) {
            ADD_FAILURE() << "cannot open " << Pty.SlavePath().toStdString() << ": "
                          << Link->LastErrorString().toStdString();
        }
        return opened;
    }

    // Writes bytes to the link and waits until a_Frames more frames were handled.
    bool Feed(const QByteArray& a_Bytes, int a_Frames = 1, int a_TimeoutMSec = 1000) {
        const qsizetype before = ReceivedLines();
        if (!Pty.Write(a_Bytes)) {
            return false;
        }
        return WaitFor([&] { return ReceivedLines() >= before + a_Frames; }, a_TimeoutMSec);
    }

    // Lets the link read and cut whatever has arrived until its buffer is idle.
    void Settle(int a_MSec = 30) { RunEventsFor(a_MSec); }

    qsizetype ReceivedLines() const { return Received.size(); }

    // The texts after the time stamp, in order.
    QStringList LogTexts() const {
        QStringList texts;
        for (const QString& line : Lines.Lines()) {
            texts.append(line.mid(line.indexOf(QStringLiteral("] ")) + 2));
        }
        return texts;
    }

    TPseudoTerminal Pty;
    THardwareStatus HardwareStatus;
    TCslBoxStatus CslBoxStatus;
    TPjSettings_ReadTemp ReadTemp;
    TMemoryLogTarget Lines;
    TDebugLog Log;
    std::unique_ptr<Tmod_IF_ForHardware> Link;
    int Refreshes = 0;
    // The frames the link handled, in order.
    QStringList Received;
    int PortLosts = 0;
};

class LinkTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureCoreApplication(); }
};

// Milliseconds a call took.
template <typename Fn> qint64 TimeOf(Fn&& a_Fn) {
    QElapsedTimer timer;
    timer.start();
    a_Fn();
    return timer.elapsed();
}
