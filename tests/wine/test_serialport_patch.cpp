// The Windows backend of Qt Serial Port as the Windows release ships it, patched by
// packaging/windows/qtserialport-6.4.2-wine-serial.patch, run under Wine on a null-modem pair of
// COM ports whose far end the test plays. One case or more for each part of the patch (its
// header numbers them), and long runs of what the link does all the time: close and reopen the
// port while bytes come, and clear a write that the line does not take.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QList>
#include <QSerialPort>
#include <QThread>
#include <cstdio>

#include "tests/support/PseudoTerminal.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestEventLoop.h"

namespace {

// How long a test lets completions come in without running the event loop, where the fault it
// checks needs completions queued and not yet handled. Under Wine a completion comes within a
// millisecond or two of its bytes; on a slower machine the test provokes less, and still passes.
constexpr int kCompletionsComeMSec = 150;

// The number of cycles of the long runs: $KVX_SERIAL_STRESS_CYCLES, or a_Default.
int StressCycles(int a_Default) {
    bool ok = false;
    const int cycles = qEnvironmentVariableIntValue("KVX_SERIAL_STRESS_CYCLES", &ok);
    return ok && cycles > 0 ? cycles : a_Default;
}

class QtSerialPortUnderWine : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureCoreApplication();
        ASSERT_TRUE(f_Pty.IsValid());
        f_Port.setPortName(f_Pty.SlavePath());
        QObject::connect(&f_Port, &QSerialPort::readyRead,
                         [this] { f_Received += f_Port.readAll(); });
        QObject::connect(&f_Port, &QSerialPort::errorOccurred,
                         [this](QSerialPort::SerialPortError a_Error) {
                             if (a_Error != QSerialPort::NoError) {
                                 f_Errors.append(a_Error);
                                 f_ErrorTexts.append(f_Port.errorString());
                             }
                         });
    }

    bool Open() {
        if (!f_Port.open(QIODevice::ReadWrite)) {
            ADD_FAILURE() << "cannot open " << f_Port.portName().toStdString() << ": "
                          << f_Port.errorString().toStdString();
            return false;
        }
        return true;
    }

    // The far end sends a_Bytes.
    bool Send(const QByteArray& a_Bytes) { return f_Pty.Write(a_Bytes); }

    // Runs the event loop until what the port received ends with a_End.
    bool ReceiveUntil(const QByteArray& a_End, int a_TimeoutMSec = 3000) {
        return WaitFor([&] { return f_Received.endsWith(a_End); }, a_TimeoutMSec);
    }

    // What the far end gets until it ends with a_End.
    QByteArray FarEndUntil(const QByteArray& a_End, int a_TimeoutMSec = 3000) {
        return f_Pty.ReadUntil([&](const QByteArray& a_Data) { return a_Data.endsWith(a_End); },
                               a_TimeoutMSec);
    }

    std::string Errors() const { return f_ErrorTexts.join(QStringLiteral("; ")).toStdString(); }

    TPseudoTerminal f_Pty;
    QSerialPort f_Port;
    QByteArray f_Received;
    QList<QSerialPort::SerialPortError> f_Errors;
    QStringList f_ErrorTexts;
};

// Part 1: under Wine a read is kept pending; without it the port receives nothing.
TEST_F(QtSerialPortUnderWine, AnOpenPortReceivesWhatComes) {
    ASSERT_TRUE(Open());
    for (const QByteArray& chunk : {QByteArray("first"), QByteArray(" second"),
                                    QByteArray(3000, 'x') + QByteArray("third")}) {
        ASSERT_TRUE(Send(chunk));
        EXPECT_TRUE(ReceiveUntil(chunk)) << f_Received.size() << " bytes received";
    }
    EXPECT_EQ(f_Received, QByteArray("first second") + QByteArray(3000, 'x') + "third");
    EXPECT_TRUE(f_Errors.isEmpty()) << Errors();
}

// Part 2: the completions are handed over one at a time. Here a write's and then a read's
// completion come in together, and a slot closes the port while the first is handed over:
// close() waits for the completion of the read in progress, which is then still in the
// notifier's queue. Taken with the batch, it could not be waited for (close() took its 5 s), and
// the counts left over had a wait take a result from an empty queue.
TEST_F(QtSerialPortUnderWine, APortClosedFromASlotWhileCompletionsAreQueuedClosesAtOnce) {
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(Open());
        qint64 closeMSec = -1;
        const QMetaObject::Connection closing =
            QObject::connect(&f_Port, &QSerialPort::bytesWritten, [&] {
                QElapsedTimer timer;
                timer.start();
                f_Port.close();
                closeMSec = timer.elapsed();
            });
        // The write completes within flush() (the line takes it at once), the read when the
        // far end's bytes come; the event loop runs only afterwards.
        f_Port.write("ping");
        f_Port.flush();
        ASSERT_TRUE(Send("pong"));
        QThread::msleep(kCompletionsComeMSec);
        WaitFor([&] { return closeMSec >= 0; }, 3000);
        QObject::disconnect(closing);
        EXPECT_GE(closeMSec, 0) << "bytesWritten() never came";
        EXPECT_LT(closeMSec, 1000);
        EXPECT_FALSE(f_Port.isOpen());
        EXPECT_EQ(FarEndUntil("ping"), QByteArray("ping"));

        // The next open works as the first did.
        f_Received.clear();
        ASSERT_TRUE(Open());
        ASSERT_TRUE(Send("again"));
        EXPECT_TRUE(ReceiveUntil("again"));
        f_Port.close();
    }
    EXPECT_TRUE(f_Errors.isEmpty()) << Errors();
}

// Part 3: a device that hangs up (an adapter pulled) is reported as gone.
TEST_F(QtSerialPortUnderWine, ADeviceThatHangsUpIsAResourceError) {
    ASSERT_TRUE(Open());
    ASSERT_TRUE(Send("hello"));
    ASSERT_TRUE(ReceiveUntil("hello"));
    f_Pty.CloseMaster();
    EXPECT_TRUE(WaitFor([&] { return !f_Errors.isEmpty(); }, 3000));
    EXPECT_EQ(f_Errors.value(0), QSerialPort::ResourceError) << Errors();
}

// Part 4, reading: the bytes that the pending read took before a clear are dropped with it, and
// what comes after the clear is delivered.
TEST_F(QtSerialPortUnderWine, BytesReadBeforeAClearAreNotDeliveredAfterIt) {
    ASSERT_TRUE(Open());
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const QByteArray old = "old answer " + QByteArray::number(round);
        const QByteArray next = "next answer " + QByteArray::number(round);
        ASSERT_TRUE(Send(old));
        // The pending read takes the bytes; their completion waits for the event loop.
        QThread::msleep(kCompletionsComeMSec);
        ASSERT_TRUE(f_Port.clear(QSerialPort::Input));
        f_Received.clear();
        ASSERT_TRUE(Send(next));
        EXPECT_TRUE(ReceiveUntil(next));
        RunEventsFor(50);
        EXPECT_EQ(f_Received, next);
    }
    EXPECT_TRUE(f_Errors.isEmpty()) << Errors();
}

// Part 4, writing: a write that the line holds back, cleared, is not sent when the line goes
// again, is no error, and the next write and its answer go through.
TEST_F(QtSerialPortUnderWine, AHeldWriteClearedIsDroppedAndTheNextWriteIsAnswered) {
    ASSERT_TRUE(Open());
    ASSERT_TRUE(f_Pty.HoldOutput(true));
    f_Port.write("held back");
    // The write starts from the event loop and stays in progress.
    ASSERT_TRUE(WaitFor([&] { return f_Port.bytesToWrite() > 0; }, 1000));
    RunEventsFor(100);
    EXPECT_GT(f_Port.bytesToWrite(), 0);
    ASSERT_TRUE(f_Port.clear(QSerialPort::Output));
    RunEventsFor(100);
    EXPECT_EQ(f_Port.bytesToWrite(), 0);
    ASSERT_TRUE(f_Pty.HoldOutput(false));

    f_Port.write("question");
    EXPECT_EQ(FarEndUntil("question"), QByteArray("question"));
    ASSERT_TRUE(Send("answer"));
    EXPECT_TRUE(ReceiveUntil("answer"));
    EXPECT_EQ(f_Received, QByteArray("answer"));
    EXPECT_TRUE(f_Errors.isEmpty()) << Errors();
}

// Part 4, at length: a held write cleared, the line going again just before or just after the
// clear, then a normal write and its answer. The write given up may have gone out when the line
// took it before the clear, whole; no other bytes may.
TEST_F(QtSerialPortUnderWine, ClearingHeldWritesAgainAndAgain) {
    const int cycles = StressCycles(100);
    ASSERT_TRUE(Open());
    int sentAnyway = 0;
    QElapsedTimer timer;
    timer.start();
    for (int cycle = 0; cycle < cycles && !HasFailure(); ++cycle) {
        SCOPED_TRACE(cycle);
        const QByteArray held = "held " + QByteArray::number(cycle) + ";";
        const QByteArray question = "question " + QByteArray::number(cycle) + ";";
        const QByteArray answer = "answer " + QByteArray::number(cycle) + ";";
        ASSERT_TRUE(f_Pty.HoldOutput(true));
        f_Port.write(held);
        ASSERT_TRUE(WaitFor([&] { return f_Port.bytesToWrite() > 0; }, 1000));
        RunEventsFor(2);
        const bool releaseFirst = cycle % 2 == 1;
        if (releaseFirst) {
            ASSERT_TRUE(f_Pty.HoldOutput(false));
        }
        ASSERT_TRUE(f_Port.clear(QSerialPort::Output));
        if (!releaseFirst) {
            ASSERT_TRUE(f_Pty.HoldOutput(false));
        }
        f_Port.write(question);
        const QByteArray got = FarEndUntil(question);
        if (got == held + question) {
            ++sentAnyway;
        } else {
            ASSERT_EQ(got, question);
        }
        f_Received.clear();
        ASSERT_TRUE(Send(answer));
        ASSERT_TRUE(ReceiveUntil(answer));
        ASSERT_EQ(f_Received, answer);
    }
    EXPECT_TRUE(f_Errors.isEmpty()) << Errors();
    std::printf("%d held writes cleared in %lld ms; %d had gone out before the clear\n", cycles,
                static_cast<long long>(timer.elapsed()), sentAnyway);
}

// Part 5: the port closed and reopened while bytes come, with a read pending or just completed
// and not yet handled. After each reopening the port delivers the rest of what was on its way
// (the line keeps it), in order, then the next bytes; no completion of the closed handle is
// taken for one of the new one's (as an error, bytes twice, or no more reading at all).
TEST_F(QtSerialPortUnderWine, ReopeningWhileBytesComeLosesNoOrderAndReportsNoError) {
    const int cycles = StressCycles(200);
    ASSERT_TRUE(Open());
    QElapsedTimer timer;
    timer.start();
    for (int cycle = 0; cycle < cycles && !HasFailure(); ++cycle) {
        SCOPED_TRACE(cycle);
        const QByteArray burst = "<burst " + QByteArray::number(cycle) + " abcdefghij>";
        const QByteArray marker = "<marker " + QByteArray::number(cycle) + ">";
        ASSERT_TRUE(Send(burst));
        switch (cycle % 3) {
        case 0: // closed while the bytes are on their way
            break;
        case 1: // closed when the read has completed, before its completion is handled
            QThread::msleep(2);
            break;
        default: // closed with a new read pending after some of the bytes were handled
            WaitFor([&] { return !f_Received.isEmpty(); }, 1000);
            break;
        }
        f_Port.close();
        f_Received.clear();
        ASSERT_TRUE(Open());
        ASSERT_TRUE(Send(marker));
        ASSERT_TRUE(ReceiveUntil(marker, 3000)) << f_Received.toStdString();
        const QByteArray before = f_Received.chopped(marker.size());
        ASSERT_TRUE(burst.endsWith(before)) << "after the reopening: " << f_Received.toStdString();
        ASSERT_TRUE(f_Errors.isEmpty()) << Errors();
        f_Received.clear();
    }
    std::printf("%d closings and reopenings in %lld ms\n", cycles,
                static_cast<long long>(timer.elapsed()));
}

} // namespace
