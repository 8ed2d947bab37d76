// The serial link itself: opening, the frame cutter, sending and the link's log lines.
#include <QRegularExpression>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "tests/link/LinkFixture.h"

TEST_F(LinkTest, OpensWithTheControllerLineSettingsAndClosesAgain) {
    TLinkRig rig;
    ASSERT_TRUE(rig.Pty.IsValid());
    EXPECT_FALSE(rig.Link->IsOpen());
    ASSERT_TRUE(rig.Open()) << rig.Link->LastErrorString().toStdString();
    EXPECT_TRUE(rig.Link->IsOpen());
    const TSerialLine& port = rig.Link->ComPort1();
    EXPECT_TRUE(rig.Pty.SlavePath().endsWith(port.portName()));
    EXPECT_EQ(port.baudRate(), 38400);
    EXPECT_EQ(port.parity(), QSerialPort::NoParity);
    EXPECT_EQ(port.flowControl(), QSerialPort::HardwareControl);
    EXPECT_EQ(port.dataBits(), QSerialPort::Data8);
    EXPECT_EQ(port.stopBits(), QSerialPort::OneStop);
    // A pseudo-terminal has no modem lines: the DTR and CTS calls fail quietly.
    EXPECT_FALSE(rig.Link->ModemLinesSupported());
    EXPECT_FALSE(rig.Link->CtsActive());
    EXPECT_EQ(rig.PortLosts, 0);
    EXPECT_TRUE(rig.Lines.Lines().isEmpty());

    EXPECT_TRUE(rig.Link->CloseComPort());
    EXPECT_FALSE(rig.Link->IsOpen());
    EXPECT_TRUE(rig.Link->CloseComPort()) << "closing a closed port is harmless";
}

TEST_F(LinkTest, TakesTheSerialParametersHandedIn) {
    TLinkRig rig;
    TMyComPortSettings settings;
    settings.SetBaudrate(br9600);
    settings.SetParity(prEven);
    settings.SetFlowControl(fcNone);
    ASSERT_TRUE(rig.Link->OpenComPort(rig.Pty.SlavePath(), settings));
    EXPECT_EQ(rig.Link->ComPort1().baudRate(), 9600);
    EXPECT_EQ(rig.Link->ComPort1().parity(), QSerialPort::EvenParity);
    EXPECT_EQ(rig.Link->ComPort1().flowControl(), QSerialPort::NoFlowControl);
}

TEST_F(LinkTest, DeviceThatCannotBeOpenedReportsFalseWithTheReason) {
    TLinkRig rig;
    EXPECT_FALSE(
        rig.Link->OpenComPort(QStringLiteral("/dev/kvx-no-such-device"), TMyComPortSettings()));
    EXPECT_FALSE(rig.Link->IsOpen());
    EXPECT_FALSE(rig.Link->LastErrorString().isEmpty());
    EXPECT_NE(rig.Link->LastError(), QSerialPort::NoError);
    EXPECT_FALSE(rig.Link->SendCmd(QStringLiteral("@RUN ?MOD")));
    EXPECT_TRUE(rig.Lines.Lines().isEmpty());
}

struct TCutCase {
    const char* Name;
    QByteArray Bytes;
    QStringList Frames;     // handled, in order
    QByteArray RxBuffAfter; // left in the receive buffer
};

TEST_F(LinkTest, FrameCutter) {
    const QByteArray run = "@RUN =PWR 1";
    const std::vector<TCutCase> cases = {
        {"noise before the frame is dropped", "xy" + Frame(run), {QString(run)}, ""},
        {"characters without ESC are dropped", "abc\rdef", {}, ""},
        {"an empty frame is dropped alone", Frame("") + Frame(run), {QString(run)}, ""},
        {"an ESC inside a frame belongs to the text",
         QByteArray("\x1b@R\x1bUN\r"),
         {QStringLiteral("@R\x1bUN")},
         ""},
        {"two frames in one read, in order",
         Frame(run) + Frame("@RUN =AOP 1"),
         {QString(run), QStringLiteral("@RUN =AOP 1")},
         ""},
        {"a frame without CR waits", ESC + QByteArray("@RUN =MOD PJC"), {}, "\x1b@RUN =MOD PJC"},
        {"a complete frame is cut, its successor waits",
         Frame(run) + ESC + "@RUN =A",
         {QString(run)},
         "\x1b@RUN =A"},
        {"each byte is one character of the same code",
         Frame("@RUN =MOD \xe9\xff"),
         {QStringLiteral("@RUN =MOD \u00e9\u00ff")},
         ""},
    };
    for (const TCutCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TLinkRig rig;
        ASSERT_TRUE(rig.Open());
        ASSERT_TRUE(rig.Pty.Write(c.Bytes));
        QStringList frames = c.Frames;
        if (frames.isEmpty() && c.RxBuffAfter.isEmpty()) {
            // Nothing would show that the bytes have come and gone: a frame sent a while after
            // them does (a busy machine may pass both on together; they are dropped all the same).
            RunEventsFor(300);
            EXPECT_TRUE(rig.Link->RxBuff().isEmpty()) << "kept before the frame came";
            ASSERT_TRUE(rig.Pty.Write(Frame(run)));
            frames.append(QString(run));
        }
        // Until the link has all the bytes (a busy machine may take a while to pass them on).
        WaitFor(
            [&] {
                return rig.ReceivedLines() >= frames.size() && rig.Link->RxBuff() == c.RxBuffAfter;
            },
            3000);
        rig.Settle();
        EXPECT_EQ(rig.Received, frames);
        EXPECT_EQ(rig.Link->RxBuff(), c.RxBuffAfter);
        if (!frames.isEmpty()) {
            EXPECT_EQ(rig.Link->LatestReceivedCmd(), frames.last());
        }
        // Nothing left to cut: the cutter does not tick.
        EXPECT_FALSE(rig.Link->IsRxBuffCheckActive());
    }
}

TEST_F(LinkTest, CutsOneFramePerTick) {
    TLinkRig rig;
    ASSERT_TRUE(rig.Open());
    QList<QByteArray> buffersSeen;
    QObject::connect(rig.Link.get(), &Tmod_IF_ForHardware::runningStatusReported,
                     [&] { buffersSeen.append(rig.Link->RxBuff()); });
    ASSERT_TRUE(rig.Feed(Frame("@RUN =PWR 1") + Frame("@RUN =PWR 0"), 2));
    ASSERT_EQ(buffersSeen.size(), 2);
    // While the first frame is handled the second still waits in the buffer.
    EXPECT_EQ(buffersSeen[0], Frame("@RUN =PWR 0"));
    EXPECT_EQ(buffersSeen[1], QByteArray());
    EXPECT_EQ(rig.HardwareStatus.PowerStat(), psStandby);
}

TEST_F(LinkTest, FrameIsCutSoonAfterItsLateCr) {
    TLinkRig rig;
    ASSERT_TRUE(rig.Open());
    ASSERT_TRUE(rig.Pty.Write(ESC + QByteArray("@RUN =MOD PJC")));
    rig.Settle(200);
    EXPECT_EQ(rig.ReceivedLines(), 0);
    // An incomplete frame costs no timer ticks while nothing new arrives.
    EXPECT_FALSE(rig.Link->IsRxBuffCheckActive());
    const qint64 ms = TimeOf([&] { ASSERT_TRUE(rig.Feed("\r")); });
    EXPECT_LT(ms, 1000) << "cut as soon as the CR is there";
    EXPECT_EQ(rig.HardwareStatus.RunMode(), rmPjConfig);
}

TEST_F(LinkTest, IncompleteDataBeyondTheLimitIsDiscarded) {
    TLinkRig rig;
    ASSERT_TRUE(rig.Open());
    ASSERT_TRUE(rig.Pty.Write(ESC + QByteArray(Tmod_IF_ForHardware::kRxBuffLimit + 100, 'A')));
    // The line recovers with the frame after the CR that ends the over-long one (its 64 KiB
    // may take a few seconds on a busy machine under Wine).
    ASSERT_TRUE(rig.Pty.Write("AAA\r"));
    ASSERT_TRUE(rig.Feed(Frame("@RUN =PWR 1"), 1, 10000));
    EXPECT_TRUE(rig.Link->RxBuff().isEmpty());
    EXPECT_EQ(rig.HardwareStatus.PowerStat(), psPowerOn);
    EXPECT_EQ(rig.LogTexts(), QStringList{QStringLiteral("->受 @RUN =PWR 1")});
}

struct TBoundCase {
    const char* Name;
    QList<QByteArray> Reads; // as the port delivers them, without a tick in between
    QStringList Frames;      // handled, in order
};

// Runs the frame cutter until the buffer holds nothing more it can cut; the texts handled.
QStringList CutAll(TLinkRig& a_Rig) {
    for (qsizetype before = -1; before != a_Rig.Link->RxBuff().size();) {
        before = a_Rig.Link->RxBuff().size();
        a_Rig.Link->RunFrameCutterTick();
    }
    return a_Rig.Received;
}

TEST_F(LinkTest, ReceiveBufferStaysWithinItsLimitAndDropsOnlyWholeFrames) {
    constexpr qsizetype kLimit = Tmod_IF_ForHardware::kRxBuffLimit;
    const QByteArray run = "@RUN =PWR 1";
    const std::vector<TBoundCase> cases = {
        {"an over-long frame in one read is dropped whole",
         {Frame(QByteArray(kLimit + 6 * 1024, 'A')), Frame(run)},
         {QString(run)}},
        {"an over-long frame whose CR comes in the read that crosses the limit",
         {ESC + QByteArray(kLimit - 4 * 1024, 'A'), QByteArray(10 * 1024, 'A') + CR + Frame(run)},
         {QString(run)}},
        {"an incomplete frame beyond the limit goes up to its CR, ESC inside included",
         {ESC + QByteArray(kLimit + 100, 'A'), "AAA" + Frame("@RUN =PWR 0") + Frame(run)},
         {QString(run)}},
        {"noise without ESC beyond the limit costs no frame",
         {QByteArray(kLimit + 100, 'x'), Frame(run)},
         {QString(run)}},
        {"complete frames before an over-long tail are kept",
         {Frame("@RUN =AOP 1") + ESC + QByteArray(kLimit + 100, 'A'), "A\r" + Frame(run)},
         {QStringLiteral("@RUN =AOP 1"), QString(run)}},
    };
    for (const TBoundCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TLinkRig rig;
        for (const QByteArray& read : c.Reads) {
            rig.Link->AppendReceivedData(read);
            EXPECT_LE(rig.Link->RxBuff().size(), kLimit);
        }
        EXPECT_EQ(CutAll(rig), c.Frames);
    }
}

TEST_F(LinkTest, BacklogOfCompleteFramesDropsTheOldestWholeFrames) {
    constexpr qsizetype kLimit = Tmod_IF_ForHardware::kRxBuffLimit;
    TLinkRig rig;
    // 1 MiB of numbered frames in 4 KiB reads, faster than the cutter takes them.
    QByteArray burst;
    int count = 0;
    while (burst.size() < 1024 * 1024) {
        burst += Frame(QStringLiteral("@RUN =NUM %1").arg(count++, 6, 10, QChar(u'0')).toLatin1());
    }
    for (qsizetype at = 0; at < burst.size(); at += 4096) {
        rig.Link->AppendReceivedData(burst.mid(at, 4096));
        ASSERT_LE(rig.Link->RxBuff().size(), kLimit);
    }
    const QStringList handled = CutAll(rig);
    ASSERT_FALSE(handled.isEmpty());
    static const QRegularExpression whole(QStringLiteral("^@RUN =NUM (\\d{6})$"));
    int previous = -1;
    for (const QString& text : handled) {
        const QRegularExpressionMatch m = whole.match(text);
        ASSERT_TRUE(m.hasMatch()) << "a cut frame was handled: " << text.left(40).toStdString();
        const int number = m.captured(1).toInt();
        EXPECT_GT(number, previous);
        previous = number;
    }
    // The newest frames are the ones kept.
    EXPECT_EQ(previous, count - 1);
    EXPECT_TRUE(rig.Link->RxBuff().isEmpty());
}

QStringList g_Messages;
void CollectMessage(QtMsgType, const QMessageLogContext&, const QString& a_Text) {
    g_Messages.append(a_Text);
}

TEST_F(LinkTest, FailureWhileHandlingAFrameIsDroppedSilently) {
    TLinkRig rig;
    QObject::connect(rig.Link.get(), &Tmod_IF_ForHardware::runningStatusReported,
                     [] { throw std::runtime_error("refresh failed"); });
    g_Messages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(CollectMessage);
    rig.Link->AppendReceivedData(Frame("@RUN =PWR 1") + Frame("@RUN =AOP 1"));
    const QStringList handled = CutAll(rig);
    qInstallMessageHandler(previous);
    EXPECT_TRUE(g_Messages.isEmpty()) << g_Messages.join(u'|').toStdString();
    // The next frame is cut and handled as usual.
    EXPECT_EQ(handled, QStringList({QStringLiteral("@RUN =PWR 1"), QStringLiteral("@RUN =AOP 1")}));
    EXPECT_EQ(rig.HardwareStatus.PowerStat(), psPowerOn);
}

TEST_F(LinkTest, SendWaitsForAHeldLineUpToTheAnswerTimeout) {
    TLinkRig rig;
    ASSERT_TRUE(rig.Open());
    // Far more than the pseudo-terminal holds: the write waits until the far end reads.
    const QString text(256 * 1024, u'A');
    const qsizetype frameSize = text.size() + 2;
    std::atomic<qsizetype> received{0};
    std::thread reader([&] {
        // The far end holds the line for 1.5 s, then takes everything.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (received < frameSize && std::chrono::steady_clock::now() < end) {
            const qsizetype n = rig.Pty.ReadAvailable().size();
            received += n;
            if (n == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
    });
    const bool sent = rig.Link->SendCmd(text);
    reader.join();
    EXPECT_TRUE(sent);
    EXPECT_EQ(received.load(), frameSize) << "nothing of the frame was cancelled";
    EXPECT_EQ(rig.Lines.Lines().size(), 1);
}

// Opening starts from an empty line: a frame begun before a close and an answer that came while
// the port was closed (a late answer to an earlier run's command) are gone; what comes after the
// open is received.
TEST_F(LinkTest, OpeningDiscardsWhatIsWaitingOnTheLine) {
    TLinkRig rig;
    ASSERT_TRUE(rig.Open());
    const QByteArray begun = ESC + QByteArray("@RUN =M");
    ASSERT_TRUE(rig.Pty.Write(begun));
    ASSERT_TRUE(WaitFor([&] { return rig.Link->RxBuff() == begun; }, 3000))
        << "the link never read the begun frame";
    ASSERT_TRUE(rig.Link->CloseComPort());
    const QByteArray late = Frame("@RUN =MOD RUN") + Frame("@RUN =PWR 1");
    ASSERT_TRUE(rig.Pty.Write(late));
    // The line passes the bytes on in its own time: the open must find them all there.
    ASSERT_TRUE(WaitFor([&] { return rig.Pty.WaitingOnCodeUnderTestSide() == late.size(); }, 3000))
        << "the late answer never reached the closed port";
    ASSERT_TRUE(rig.Open());
    EXPECT_TRUE(rig.Link->RxBuff().isEmpty());
    // A late answer that the open had left would come before this frame and be received first.
    ASSERT_TRUE(rig.Feed(Frame("@RUN =MOD PJC")));
    EXPECT_EQ(rig.Received, QStringList{QStringLiteral("@RUN =MOD PJC")});
    EXPECT_EQ(rig.HardwareStatus.RunMode(), rmPjConfig);
    EXPECT_EQ(rig.HardwareStatus.PowerStat(), psNone);
}

TEST_F(LinkTest, SendFramesTheTextAndLogsIt) {
    TLinkRig rig;
    ASSERT_TRUE(rig.Open());
    QStringList signalledSent;
    QObject::connect(rig.Link.get(), &Tmod_IF_ForHardware::frameSent,
                     [&](const QString& a_CmdStr) { signalledSent.append(a_CmdStr); });
    // With RTS/CTS on a line without modem lines nothing waits for CTS.
    bool sent = false;
    const qint64 ms = TimeOf([&] { sent = rig.Link->SendCmd(QStringLiteral("@RUN ?MOD")); });
    EXPECT_TRUE(sent);
    EXPECT_LT(ms, 900) << "no CTS wait";
    EXPECT_EQ(rig.Pty.ReadFrames(1, 1000), Frame("@RUN ?MOD"));
    const QStringList lines = rig.Lines.Lines();
    ASSERT_EQ(lines.size(), 1);
    static const QRegularExpression stamped(QStringLiteral(
        "^\\[\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}\\] 送-> @RUN \\?MOD$"));
    EXPECT_TRUE(stamped.match(lines[0]).hasMatch()) << lines[0].toStdString();

    ASSERT_TRUE(rig.Feed(Frame("@RUN =MOD RUN")));
    EXPECT_EQ(rig.LogTexts().last(), QStringLiteral("->受 @RUN =MOD RUN"));
    EXPECT_TRUE(rig.Lines.Lines().last().startsWith(u'['));
    // The frame signals carry the same events as the log.
    EXPECT_EQ(signalledSent, QStringList{QStringLiteral("@RUN ?MOD")});
    EXPECT_EQ(rig.Received, QStringList{QStringLiteral("@RUN =MOD RUN")});
}

TEST_F(LinkTest, EachCharacterTravelsAsItsLowEightBits) {
    TLinkRig rig;
    ASSERT_TRUE(rig.Open());
    ASSERT_TRUE(rig.Link->SendCmd(QStringLiteral("\u00e9\u3042")));
    EXPECT_EQ(rig.Pty.ReadFrames(1, 1000), Frame("\xe9\x42"));
}

TEST_F(LinkTest, SendingWhileClosedWritesAndLogsNothing) {
    TLinkRig rig;
    ASSERT_TRUE(rig.Open());
    ASSERT_TRUE(rig.Link->CloseComPort());
    EXPECT_FALSE(rig.Link->SendCmd(QStringLiteral("@RUN ?MOD")));
    EXPECT_FALSE(rig.Link->SendCmd_ForRun_SetSysPowerStat_Off());
    bool waited = true;
    const qint64 ms = TimeOf(
        [&] { waited = rig.Link->SendCmd_ForRun_SetPjConfigExecType(pjcExecType_Start, true); });
    EXPECT_FALSE(waited);
    EXPECT_LT(ms, 90) << "a closed port fails at once, without waiting";
    EXPECT_TRUE(rig.Lines.Lines().isEmpty());
    EXPECT_TRUE(rig.Pty.ReadFor(50).isEmpty());
}

TEST(PortPermissionHintTest, NamesEachSystemsFixForARefusedPortAndNothingElse) {
    const QString linux = PortPermissionHint(QSerialPort::PermissionError, TPlatform::Linux);
    EXPECT_TRUE(linux.contains(QStringLiteral("dialout"))) << linux.toStdString();
    // On Windows a refused COM port is held by another program: close it; no Linux group.
    const QString windows = PortPermissionHint(QSerialPort::PermissionError, TPlatform::Windows);
    EXPECT_TRUE(windows.contains(QStringLiteral("他のプログラムがこの COM ポートを使用中です")))
        << windows.toStdString();
    EXPECT_TRUE(windows.contains(QStringLiteral("終了"))) << windows.toStdString();
    EXPECT_FALSE(windows.contains(QStringLiteral("dialout")));
    EXPECT_FALSE(windows.contains(QStringLiteral("sudo")));
    // The system the program runs on is the default.
    EXPECT_EQ(PortPermissionHint(QSerialPort::PermissionError),
              PortPermissionHint(QSerialPort::PermissionError, kThisPlatform));
#ifdef Q_OS_WIN
    EXPECT_EQ(kThisPlatform, TPlatform::Windows);
#else
    EXPECT_EQ(kThisPlatform, TPlatform::Linux);
#endif
    for (const QSerialPort::SerialPortError other :
         {QSerialPort::NoError, QSerialPort::DeviceNotFoundError, QSerialPort::OpenError,
          QSerialPort::ResourceError}) {
        EXPECT_TRUE(PortPermissionHint(other, TPlatform::Linux).isEmpty()) << other;
        EXPECT_TRUE(PortPermissionHint(other, TPlatform::Windows).isEmpty()) << other;
    }
}
