/*
 * Serves the simulated controller over the master side of a pseudo-terminal. Run waits with ppoll,
 * ReadMaster gathers incoming bytes, CutFrames cuts them into frames between kFrameStart and
 * kFrameEnd and hands each to the controller, and Send turns each answer into timed chunks on
 * f_Out that FlushDue writes once they are due. Reports the controller raises on its own are taken
 * and sent at the top of every loop pass, before new input is read. f_WriteBlocked and
 * f_ReadPausedUntil are shared by the loop and the write and read paths. Open must succeed before
 * Run is called.
 */
#include "sim/SimServer.h"

#include <QDateTime>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "model/CL_Defines.h"

namespace {

// Gap between the bytes of an answer with --split.
constexpr int kSplitGapMSec = 2;
// Received data without a complete frame is discarded beyond this size.
constexpr int kMaxRxBuff = 4096;
// After the far side went away, look again this much later instead of spinning.
constexpr int kHangupRetryMSec = 50;

// Queued ahead of every answer when the Noise option is set, with the same due time as that
// answer.
const QByteArray kNoise = QByteArrayLiteral("~noise~\r\n\x7f");

} // namespace

// steady_clock is not moved by changes to the wall clock, so due times and pauses stay consistent;
// only differences between these values mean anything.
qint64 SimNowMSec() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

TSimServer::TSimServer(TSimController& a_Controller, const TSimServerOptions& a_Options)
    : f_Controller(a_Controller), f_Options(a_Options) {}

// Either handle is still -1 when Open failed before reaching it.
TSimServer::~TSimServer() {
    if (f_Slave >= 0) {
        ::close(f_Slave);
    }
    if (f_Master >= 0) {
        ::close(f_Master);
    }
}

// On failure a_Error is set and the handles already opened stay with the object, for the
// destructor to close.
bool TSimServer::Open(QString& a_Error) {
    f_Master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (f_Master < 0 || ::grantpt(f_Master) != 0 || ::unlockpt(f_Master) != 0) {
        a_Error = QStringLiteral("cannot open a pseudo-terminal: %1").arg(strerror(errno));
        return false;
    }
    const char* name = ::ptsname(f_Master);
    if (!name) {
        a_Error = QStringLiteral("cannot name the pseudo-terminal: %1").arg(strerror(errno));
        return false;
    }
    f_DevicePath = QString::fromLocal8Bit(name);
    f_Slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (f_Slave < 0) {
        a_Error = QStringLiteral("cannot open %1: %2").arg(f_DevicePath, strerror(errno));
        return false;
    }
    // Raw 8-bit line, like the controller's port: no echo, no CR/LF translation.
    termios tio{};
    // The line settings are applied only when they can be read; if tcgetattr fails, the line stays
    // as the system set it and Open still succeeds.
    if (::tcgetattr(f_Slave, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::cfsetispeed(&tio, B38400);
        ::cfsetospeed(&tio, B38400);
        ::tcsetattr(f_Slave, TCSANOW, &tio);
    }
    ::fcntl(f_Master, F_SETFL, ::fcntl(f_Master, F_GETFL) | O_NONBLOCK);
    return true;
}

void TSimServer::Run(const volatile std::sig_atomic_t& a_Stop, const sigset_t& a_WaitMask) {
    while (!a_Stop) {
        qint64 now = SimNowMSec();
        for (const QString& report : f_Controller.TakeDueReports(now)) {
            Send(report, now);
        }
        FlushDue(now);

        // The wake time is the earliest of the controller's next report, the first queued chunk
        // and the end of a read pause; -1 means none, and ppoll then waits without a timeout. The
        // queue is left out while writes are blocked, because POLLOUT wakes the loop then.
        qint64 wake = f_Controller.NextDueMSec();
        if (!f_Out.empty() && !f_WriteBlocked && (wake < 0 || f_Out.front().Due < wake)) {
            wake = f_Out.front().Due;
        }
        const bool readPaused = f_ReadPausedUntil > now;
        if (readPaused && (wake < 0 || f_ReadPausedUntil < wake)) {
            wake = f_ReadPausedUntil;
        }
        // POLLIN is left out while reading is paused; POLLOUT is asked for only after a write was
        // refused.
        pollfd pfd{f_Master, short((readPaused ? 0 : POLLIN) | (f_WriteBlocked ? POLLOUT : 0)), 0};
        timespec timeout{};
        if (wake >= 0) {
            // With wake 1250 and now 1000 the wait is 250 ms: tv_sec 0, tv_nsec 250000000. A wake
            // already past gives a zero timeout, so ppoll returns at once.
            const qint64 wait = std::max<qint64>(0, wake - now);
            timeout.tv_sec = wait / 1000;
            timeout.tv_nsec = long(wait % 1000) * 1000000L;
        }
        // ppoll uses a_WaitMask only for the wait, so a stop signal that stays blocked elsewhere
        // is delivered here and ends the wait with n < 0.
        const int n = ::ppoll(&pfd, 1, wake >= 0 ? &timeout : nullptr, &a_WaitMask);
        if (n <= 0) {
            continue; // timeout, or a signal (a_Stop is looked at by the loop)
        }
        // The clock is read again because the wait may have been long; frames read now are stamped
        // with the time they arrived.
        now = SimNowMSec();
        // A write refused earlier may go on again; the queue is flushed at the top of the next
        // pass.
        if (pfd.revents & POLLOUT) {
            f_WriteBlocked = false;
        }
        // POLLIN wins over a hangup reported together with it, so data still readable is taken
        // first and the pause is set only when nothing is readable.
        if (pfd.revents & POLLIN) {
            ReadMaster(now);
        } else if (pfd.revents & (POLLHUP | POLLERR)) {
            f_ReadPausedUntil = now + kHangupRetryMSec;
        }
    }
}

void TSimServer::ReadMaster(qint64 a_Now) {
    char buf[1024];
    for (;;) {
        // Open made the master non-blocking, so this reads until EAGAIN and one wake-up takes
        // every byte that has arrived.
        const ssize_t n = ::read(f_Master, buf, sizeof buf);
        if (n > 0) {
            f_RxBuff.append(buf, n);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            // EIO: no one has the device open; look again a little later.
            f_ReadPausedUntil = a_Now + kHangupRetryMSec;
        }
        break;
    }
    // Frames are cut even after a failed read, from whatever the buffer already holds.
    CutFrames(a_Now);
}

// Takes every complete frame out of f_RxBuff in order and leaves an incomplete one for a later
// read. For example, "xx", start, "A", end, start, "B" discards "xx", handles "A" and keeps start,
// "B" until its end arrives.
void TSimServer::CutFrames(qint64 a_Now) {
    for (;;) {
        const qsizetype esc = f_RxBuff.indexOf(kFrameStart);
        if (esc < 0) {
            if (!f_RxBuff.isEmpty()) {
                Log(QStringLiteral("discarded %1 bytes outside frames").arg(f_RxBuff.size()));
            }
            f_RxBuff.clear();
            return;
        }
        if (esc > 0) {
            Log(QStringLiteral("discarded %1 bytes outside frames").arg(esc));
            f_RxBuff.remove(0, esc);
        }
        const qsizetype cr = f_RxBuff.indexOf(kFrameEnd);
        if (cr < 0) {
            // The limit applies only while no end has arrived; a longer frame whose end comes in
            // the same read is still handled.
            if (f_RxBuff.size() > kMaxRxBuff) {
                Log(QStringLiteral("discarded %1 bytes without a frame end").arg(f_RxBuff.size()));
                f_RxBuff.clear();
            }
            return;
        }
        // With the start at 0 and the end at 5, mid(1, 4) takes bytes 1 to 4, without the start
        // and end bytes.
        QByteArray frame = f_RxBuff.mid(1, cr - 1);
        f_RxBuff.remove(0, cr + 1);
        // A frame start inside a frame begins the frame again.
        const qsizetype restart = frame.lastIndexOf(kFrameStart);
        // For example start, "AB", start, "CD", end leaves "CD".
        if (restart >= 0) {
            frame.remove(0, restart + 1);
        }
        // Latin-1 maps each byte to exactly one character, so no byte is lost on the way to the
        // controller.
        const QString text = QString::fromLatin1(frame);
        QString note;
        const QStringList answers = f_Controller.HandleFrame(text, a_Now, &note);
        Log(QStringLiteral("<- ") + text +
            (answers.isEmpty() ? QStringLiteral("  (") + note + QStringLiteral(")") : QString()));
        // Answers use the arrival time of the frame, so DelayMSec counts from the command, not
        // from when Send runs.
        for (const QString& answer : answers) {
            Send(answer, a_Now);
        }
    }
}

void TSimServer::Send(const QString& a_Text, qint64 a_Now) {
    if (f_Options.Silent) {
        Log(QStringLiteral("-- ") + a_Text + QStringLiteral("  (not sent: --silent)"));
        return;
    }
    Log(QStringLiteral("-> ") + a_Text +
        (f_Options.DelayMSec > 0 ? QStringLiteral("  (in %1 ms)").arg(f_Options.DelayMSec)
                                 : QString()));
    const qint64 due = a_Now + f_Options.DelayMSec;
    if (f_Options.Noise) {
        Enqueue(due, kNoise);
    }
    const QByteArray frame = kFrameStart + a_Text.toLatin1() + kFrameEnd;
    // With Split, a five-byte frame due at 100 becomes chunks due at 100, 102, 104, 106 and 108.
    if (f_Options.Split) {
        for (qsizetype i = 0; i < frame.size(); ++i) {
            Enqueue(due + i * kSplitGapMSec, frame.mid(i, 1));
        }
    } else {
        Enqueue(due, frame);
    }
    // Writes at once whatever is already due, such as the whole answer when DelayMSec is 0 and
    // Split is off.
    FlushDue(SimNowMSec());
}

void TSimServer::Enqueue(qint64 a_Due, const QByteArray& a_Bytes) {
    // Output keeps its order: nothing goes out before what was queued earlier.
    const qint64 due = f_Out.empty() ? a_Due : std::max(a_Due, f_Out.back().Due);
    f_Out.push_back({due, a_Bytes});
}

void TSimServer::FlushDue(qint64 a_Now) {
    // Stops at the first chunk not yet due; because Enqueue keeps due times in order, none behind
    // it can be due either.
    while (!f_WriteBlocked && !f_Out.empty() && f_Out.front().Due <= a_Now) {
        TChunk& chunk = f_Out.front();
        const ssize_t n = ::write(f_Master, chunk.Bytes.constData(), size_t(chunk.Bytes.size()));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                f_WriteBlocked = true; // the device's input queue is full; wait for room
                return;
            }
            // Any other error drops only this chunk; later chunks, such as the rest of a split
            // answer, are still written.
            Log(QStringLiteral("write failed: %1; answer discarded").arg(strerror(errno)));
            f_Out.pop_front();
            continue;
        }
        // A partial write keeps the unwritten rest at the front and tries again at once; if the
        // master then refuses, f_WriteBlocked waits for POLLOUT.
        if (n < chunk.Bytes.size()) {
            chunk.Bytes.remove(0, n);
            continue;
        }
        f_Out.pop_front();
    }
}

void TSimServer::Log(const QString& a_Line) const {
    if (!f_Options.Verbose) {
        return;
    }
    // The time of day is for reading the log only; all scheduling uses SimNowMSec.
    const QString line =
        QStringLiteral("kvxrt-sim [%1] %2\n")
            .arg(QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss.zzz")), a_Line);
    std::fputs(line.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
}
