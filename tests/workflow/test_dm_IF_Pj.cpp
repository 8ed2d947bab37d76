// The projector test: byte building, and the projector link on a pseudo-terminal whose master
// side plays the projector.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTimer>
#ifndef Q_OS_WIN
#include <termios.h>
#endif

#include "link/DebugLog.h"
#include "link/VirtualLine.h"
#include "link/dm_IF_Pj.h"
#include "tests/support/PortWaitCheck.h"
#include "tests/support/PseudoTerminal.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestEventLoop.h"

namespace {

TEST(MakeTestCmd, BuildsOneBytePerItem) {
    struct TCase {
        const char* CmdStr;
        bool Ok;
        QByteArray Bytes;
    };
    const TCase cases[] = {
        {"50,4F,4E,**,**", true, QByteArray("\x50\x4F\x4E\x2A\x2A")},
        {"50,57,52,20,4F,4E,0D", true, QByteArray("PWR ON\r")},
        {"", true, QByteArray()},                // no items: nothing to send
        {"0d,ff", true, QByteArray("\x0D\xFF")}, // lower-case digits
        {"0", true, QByteArray("\x00", 1)},      // one digit
        {"1FF", true, QByteArray("\xFF")},       // the low eight bits
        {"12345678", true, QByteArray("\x78")},
        {"123456789", false, {}}, // more than a 32-bit number
        {"50,4G", false, {}},
        {"50,,4F", false, {}}, // an empty item
        {"50,", false, {}},
        {"*", false, {}},
        {"***", false, {}},
        {" 50", false, {}},
        {"0x50", false, {}},
        {"-1", false, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.CmdStr);
        QByteArray bytes("left over");
        EXPECT_EQ(DoProcess_MakeTestCmd(QString::fromLatin1(c.CmdStr), bytes), c.Ok);
        EXPECT_EQ(bytes, c.Bytes);
    }
}

TEST(MakeTestCmd, LogTextIsLowerCaseHexEachFollowedByABlank) {
    EXPECT_EQ(FormatTestBytes(QByteArray("PWR ON\r")), QStringLiteral("50 57 52 20 4f 4e 0d "));
    EXPECT_EQ(FormatTestBytes(QByteArray("\x00\xAB", 2)), QStringLiteral("00 ab "));
    EXPECT_EQ(FormatTestBytes({}), QString());
}

class PjLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureCoreApplication();
        ASSERT_TRUE(f_Pty.IsValid());
        f_Log.SetTarget(&f_LogLines);
    }

    // The log texts without their time stamps, after checking the stamp's form.
    QStringList LogTexts() const {
        static const QRegularExpression stamp(
            QStringLiteral(R"(^\[\d{4}/\d\d/\d\d \d\d:\d\d:\d\d\.\d{3}\] )"));
        QStringList texts;
        for (const QString& line : f_LogLines.Lines()) {
            const QRegularExpressionMatch m = stamp.match(line);
            EXPECT_TRUE(m.hasMatch()) << line.toStdString();
            texts.append(line.mid(m.capturedLength()));
        }
        return texts;
    }

#ifndef Q_OS_WIN
    // The line settings the projector side sees (a COM port's far end does not see them).
    termios LineSettings() const {
        termios tio{};
        EXPECT_EQ(tcgetattr(f_Pty.MasterFd(), &tio), 0);
        return tio;
    }
#endif

    static TMyComPortSettings Settings(TBaudRate a_Baud, TParityBits a_Parity,
                                       TFlowControl a_Flow) {
        TMyComPortSettings s;
        s.SetBaudrate(a_Baud);
        s.SetParity(a_Parity);
        s.SetFlowControl(a_Flow);
        return s;
    }

    TPseudoTerminal f_Pty;
    TMemoryLogTarget f_LogLines;
    TDebugLog f_Log;
    Tmod_IF_Pj f_Pj{f_Log};
};

TEST_F(PjLinkTest, SendsTheBytesAndLogsRepliesPieceByPiece) {
    ASSERT_TRUE(f_Pj.OpenComPort(f_Pty.SlavePath(), Settings(br9600, prNone, fcNone)));
    QByteArray cmd;
    ASSERT_TRUE(DoProcess_MakeTestCmd(QStringLiteral("50,57,52,20,4F,4E,0D,**"), cmd));

    ASSERT_TRUE(f_Pj.SendTestCmd(cmd));
    EXPECT_EQ(f_Pty.ReadUntil([](const QByteArray& a) { return a.size() >= 8; }, 2000),
              QByteArray("PWR ON\r*"));
    EXPECT_EQ(LogTexts(), QStringList{QStringLiteral("送-> 50 57 52 20 4f 4e 0d 2a ")});

    // An eight-byte reply in two pieces gives two lines.
    ASSERT_TRUE(f_Pty.Write(QByteArray("\x06\x01\x02", 3)));
    ASSERT_TRUE(WaitFor([&] { return f_LogLines.Lines().size() == 2; }, 2000));
    ASSERT_TRUE(f_Pty.Write(QByteArray("\x03\x04\x05\x0D\xFF")));
    ASSERT_TRUE(WaitFor([&] { return f_LogLines.Lines().size() == 3; }, 2000));
    EXPECT_EQ(LogTexts().mid(1), (QStringList{QStringLiteral("->受 06 01 02 "),
                                              QStringLiteral("->受 03 04 05 0d ff ")}));
}

// A reply that comes while the command is still going out (here: held back by the line, on
// Windows also a completion handled first) shows after the command it answers.
TEST_F(PjLinkTest, ReplyThatComesWhileTheCommandGoesOutIsLoggedAfterIt) {
    ASSERT_TRUE(f_Pj.OpenComPort(f_Pty.SlavePath(), Settings(br9600, prNone, fcNone)));
    THeldLine held(f_Pty);
    if (!held.IsValid()) {
        GTEST_SKIP() << "the line's output cannot be held here";
    }
    QTimer::singleShot(100, [&] { f_Pty.Write(QByteArray("\x06")); });
    QTimer::singleShot(400, [&] { held.Release(); });
    ASSERT_TRUE(f_Pj.SendTestCmd(QByteArray("PON\r")));
    ASSERT_TRUE(WaitFor([&] { return f_LogLines.Lines().size() == 2; }, 2000));
    EXPECT_EQ(LogTexts(),
              (QStringList{QStringLiteral("送-> 50 4f 4e 0d "), QStringLiteral("->受 06 ")}));
}

TEST_F(PjLinkTest, EmptyCommandLogsTheMarkAlone) {
    ASSERT_TRUE(f_Pj.OpenComPort(f_Pty.SlavePath(), Settings(br38400, prNone, fcNone)));
    ASSERT_TRUE(f_Pj.SendTestCmd(QByteArray()));
    EXPECT_EQ(LogTexts(), QStringList{QStringLiteral("送-> ")});
    EXPECT_TRUE(f_Pty.ReadFor(50).isEmpty());
}

#ifndef Q_OS_WIN
TEST_F(PjLinkTest, EachOpeningUsesTheSettingsGivenThen) {
    ASSERT_TRUE(f_Pj.OpenComPort(f_Pty.SlavePath(), Settings(br9600, prOdd, fcHardware)));
    termios tio = LineSettings();
    EXPECT_EQ(cfgetospeed(&tio), speed_t(B9600));
    EXPECT_EQ(tio.c_cflag & CSIZE, tcflag_t(CS8));
    EXPECT_FALSE(tio.c_cflag & CSTOPB);
    // The pseudo-terminal driver forces 8 bits without parity bit; the parity kind stays.
    EXPECT_TRUE(tio.c_cflag & PARODD);
    EXPECT_EQ(f_Pj.ComPort1().parity(), QSerialPort::OddParity);
    EXPECT_TRUE(tio.c_cflag & CRTSCTS);
    EXPECT_FALSE(tio.c_iflag & (IXON | IXOFF));

    // Opening again while open closes first and takes the new parameters.
    ASSERT_TRUE(f_Pj.OpenComPort(f_Pty.SlavePath(), Settings(br19200, prEven, fcNone)));
    tio = LineSettings();
    EXPECT_EQ(cfgetospeed(&tio), speed_t(B19200));
    EXPECT_FALSE(tio.c_cflag & PARODD);
    EXPECT_EQ(f_Pj.ComPort1().parity(), QSerialPort::EvenParity);
    EXPECT_FALSE(tio.c_cflag & CRTSCTS);
}
#endif

TEST_F(PjLinkTest, ClosedPortIsOpenedAgainWithItsParametersToSend) {
    ASSERT_TRUE(f_Pj.OpenComPort(f_Pty.SlavePath(), Settings(br19200, prNone, fcNone)));
    ASSERT_TRUE(f_Pj.CloseComPort());
    EXPECT_FALSE(f_Pj.IsOpen());

    ASSERT_TRUE(f_Pj.SendTestCmd(QByteArray("\x50")));
    EXPECT_TRUE(f_Pj.IsOpen());
    EXPECT_EQ(f_Pty.ReadUntil([](const QByteArray& a) { return !a.isEmpty(); }, 2000),
              QByteArray("\x50"));
#ifndef Q_OS_WIN
    termios tio = LineSettings();
    EXPECT_EQ(cfgetospeed(&tio), speed_t(B19200));
#endif
}

TEST_F(PjLinkTest, MissingPortFailsWithOneLogLinePerAttempt) {
    const QString port = QStringLiteral("/dev/kvx-no-such-port");
    EXPECT_FALSE(f_Pj.OpenComPort(port, Settings(br9600, prNone, fcNone)));
    EXPECT_FALSE(f_Pj.IsOpen());
    EXPECT_EQ(f_Pj.LastError(), QSerialPort::DeviceNotFoundError);
    EXPECT_FALSE(f_Pj.LastErrorString().isEmpty());
    const QString expected =
        QStringLiteral("COMポート %1 を開けません（%2）").arg(port, f_Pj.LastErrorString());
    ASSERT_EQ(f_LogLines.Lines().size(), 1);
    EXPECT_TRUE(f_LogLines.Lines()[0].endsWith(expected)) << f_LogLines.Lines()[0].toStdString();
    // A send on the port that cannot be opened fails as well, says why, and sends nothing.
    EXPECT_FALSE(f_Pj.SendTestCmd(QByteArray("\x50")));
    ASSERT_EQ(f_LogLines.Lines().size(), 2);
    EXPECT_TRUE(f_LogLines.Lines()[1].endsWith(expected));
}

TEST_F(PjLinkTest, LineThatHoldsItsOutputFailsTheTestWithinTheAnswerTime) {
    ASSERT_TRUE(f_Pj.OpenComPort(f_Pty.SlavePath(), Settings(br9600, prNone, fcHardware)));
    THeldLine held(f_Pty);
    if (!held.IsValid()) {
        GTEST_SKIP() << "the line's output cannot be held here";
    }
    QElapsedTimer elapsed;
    elapsed.start();
    const TTickCounter ticker;
    EXPECT_FALSE(f_Pj.SendTestCmd(QByteArray("PWR ON\r")));
    EXPECT_LT(elapsed.elapsed(), 8000);
    EXPECT_GT(ticker.Ticks(), 50) << "the event loop ran during the wait";
    EXPECT_EQ(f_Pj.LastError(), QSerialPort::TimeoutError);
    EXPECT_EQ(LogTexts(), QStringList{QStringLiteral(
                              "結果: コマンド送信に失敗しました（送信がタイムアウトしました）")});
    // The bytes that were not taken are dropped, and the next test goes out.
    held.Release();
    EXPECT_TRUE(f_Pty.ReadFor(100).isEmpty());
    EXPECT_TRUE(f_Pj.SendTestCmd(QByteArray("\x50")));
    EXPECT_EQ(f_Pty.ReadUntil([](const QByteArray& a) { return !a.isEmpty(); }, 2000),
              QByteArray("\x50"));
}

// One test at a time: a test started from a handler that runs while another goes out is refused
// at once, so it can neither cut into the other's bytes nor make them look sent.
TEST_F(PjLinkTest, TestStartedWhileAnotherGoesOutIsRefused) {
    ASSERT_TRUE(f_Pj.OpenComPort(f_Pty.SlavePath(), Settings(br9600, prNone, fcHardware)));
    QList<bool> busyChanges;
    QObject::connect(&f_Pj, &Tmod_IF_Pj::busyChanged,
                     [&busyChanges](bool a_Busy) { busyChanges.append(a_Busy); });
    THeldLine held(f_Pty);
    if (!held.IsValid()) {
        GTEST_SKIP() << "the line's output cannot be held here";
    }
    bool busyInside = false;
    bool innerResult = true;
    qint64 innerMSec = -1;
    QTimer::singleShot(100, [&] {
        busyInside = f_Pj.IsBusy();
        QElapsedTimer inner;
        inner.start();
        innerResult = f_Pj.SendTestCmd(QByteArray("\x51"));
        innerMSec = inner.elapsed();
    });
    QTimer::singleShot(400, [&] { held.Release(); });
    EXPECT_TRUE(f_Pj.SendTestCmd(QByteArray("PWR ON\r")));
    EXPECT_TRUE(busyInside);
    EXPECT_FALSE(innerResult);
    EXPECT_LT(innerMSec, 100) << "refused at once, without a wait of its own";
    EXPECT_FALSE(f_Pj.IsBusy());
    EXPECT_EQ(busyChanges, (QList<bool>{true, false}));
    EXPECT_EQ(f_Pty.ReadFor(200), QByteArray("PWR ON\r"));
    EXPECT_EQ(LogTexts(), QStringList{QStringLiteral("送-> 50 57 52 20 4f 4e 0d ")});
}

TEST_F(PjLinkTest, PortClosedWhileATestGoesOutFailsItAndSaysSo) {
    ASSERT_TRUE(f_Pj.OpenComPort(f_Pty.SlavePath(), Settings(br9600, prNone, fcHardware)));
    THeldLine held(f_Pty);
    if (!held.IsValid()) {
        GTEST_SKIP() << "the line's output cannot be held here";
    }
    QTimer::singleShot(100, [&] { f_Pj.CloseComPort(); });
    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_FALSE(f_Pj.SendTestCmd(QByteArray("PWR ON\r")));
    EXPECT_LT(elapsed.elapsed(), 2000) << "ended by the close, not by the timeout";
    EXPECT_EQ(f_Pj.LastError(), QSerialPort::NotOpenError);
    EXPECT_EQ(f_Pj.LastErrorString(), QStringLiteral("送信中にCOMポートが閉じられました"));
    EXPECT_FALSE(f_Pj.IsOpen());
    EXPECT_FALSE(f_Pj.IsBusy());
    held.Release();
    EXPECT_TRUE(f_Pty.ReadFor(100).isEmpty());
    // Nothing is logged as sent; the record says the test did not go out, and why.
    EXPECT_EQ(LogTexts(),
              QStringList{QStringLiteral(
                  "結果: コマンド送信に失敗しました（送信中にCOMポートが閉じられました）")});
}

// The time a projector's line takes to take a test's bytes, on an in-memory line and a virtual
// clock: up to the answer time the test goes out and is logged; beyond it the test fails as
// timed out, the log says so, and its bytes never go out.
TEST(PjLinkTiming, TestNotTakenWithinTheAnswerTimeFailsAndIsDropped) {
    struct TCase {
        quint32 TakenAfterMSec;
        bool Sent;
    };
    for (const TCase& c : {TCase{0, true}, TCase{kAckTimeoutMSec - 1, true},
                           TCase{kAckTimeoutMSec, false}, TCase{3 * kAckTimeoutMSec, false}}) {
        SCOPED_TRACE(c.TakenAfterMSec);
        TVirtualClock clock;
        TMemoryLine line(clock);
        TMemoryLogTarget lines;
        TDebugLog log;
        log.SetTarget(&lines);
        Tmod_IF_Pj pj(log, line, clock);
        ASSERT_TRUE(pj.OpenComPort(QStringLiteral("VCOM2"), TMyComPortSettings()));
        line.SetWriteDelay(c.TakenAfterMSec);
        EXPECT_EQ(pj.SendTestCmd(QByteArray("PWR ON\r")), c.Sent);
        EXPECT_EQ(pj.LastError(), c.Sent ? QSerialPort::NoError : QSerialPort::TimeoutError);
        // Either the test as sent or why it was not.
        ASSERT_EQ(lines.Lines().size(), 1U);
        EXPECT_EQ(lines.Lines()[0].contains(QStringLiteral("結果: コマンド送信に失敗しました")),
                  !c.Sent);
        EXPECT_LE(clock.Elapsed(), quint64(kAckTimeoutMSec));
        clock.RunFor(4 * kAckTimeoutMSec);
        EXPECT_EQ(line.Taken(), c.Sent ? QByteArray("PWR ON\r") : QByteArray());
        // A reply is logged after the test it answers.
        line.Deliver(QByteArray("\x06"));
        EXPECT_EQ(lines.Lines().size(), 2U);
    }
}

} // namespace
