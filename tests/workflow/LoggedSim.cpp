/*
 * Starts kvxrt-sim with --verbose for a test and turns its standard-error log into two ordered
 * lists of frame texts: those the simulator received and those it sent. Start must run first: it
 * launches the simulator and records the device path it reports. Every read goes through ReadLog,
 * which keeps any unfinished line in f_Pending until its newline arrives. The wait methods poll
 * every 10 ms by pairing WaitForLog with ReadLog until a frame count or a deadline is reached. On
 * Windows, TWineCom runs the simulator; elsewhere a QProcess does, and the destructor stops it.
 */
#include "tests/workflow/LoggedSim.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QThread>

TLoggedSim::TLoggedSim(const QStringList& a_Args) : f_Args(a_Args) {}

QString TLoggedSim::BinDir() {
    // A set KVX_BIN_DIR wins; otherwise the simulator is looked for beside the running test
    // binary.
    const QByteArray dir = qgetenv("KVX_BIN_DIR");
    if (!dir.isEmpty()) {
        return QString::fromLocal8Bit(dir);
    }
    return QCoreApplication::applicationDirPath();
}

#ifdef Q_OS_WIN
TLoggedSim::~TLoggedSim() = default;

bool TLoggedSim::Start() {
    if (!f_Com.StartSim(QStringList{QStringLiteral("--verbose")} + f_Args)) {
        f_Error = QStringLiteral("kvxrt-sim: ") + f_Com.ErrorString();
        return false;
    }
    // value(0) gives an empty path if no port was listed.
    f_DevicePath = f_Com.Ports().value(0);
    return true;
}

void TLoggedSim::WaitForLog(int a_MSec) {
    // Only a fixed sleep here; ReadLog then collects whatever stderr arrived.
    QThread::msleep(ulong(a_MSec));
}
#else
TLoggedSim::~TLoggedSim() {
    // Asks the simulator to stop, gives it 3 s, then kills it.
    if (f_Process.state() != QProcess::NotRunning) {
        f_Process.terminate();
        if (!f_Process.waitForFinished(3000)) {
            f_Process.kill();
            f_Process.waitForFinished(3000);
        }
    }
}

bool TLoggedSim::Start() {
    f_Process.setProgram(BinDir() + QStringLiteral("/kvxrt-sim"));
    f_Process.setArguments(QStringList{QStringLiteral("--verbose")} + f_Args);
    f_Process.start();
    if (!f_Process.waitForStarted(5000)) {
        f_Error = QStringLiteral("kvxrt-sim: ") + f_Process.errorString();
        return false;
    }
    // One 5 s budget is shared by all the waits for the first stdout line, which names the device.
    QDeadlineTimer deadline(5000);
    while (!f_Process.canReadLine() && !deadline.hasExpired()) {
        f_Process.waitForReadyRead(int(deadline.remainingTime()));
        // An exited simulator fails at once instead of using up the whole budget.
        if (f_Process.state() == QProcess::NotRunning) {
            break;
        }
    }
    if (!f_Process.canReadLine()) {
        f_Error = QStringLiteral("kvxrt-sim named no device: ") +
                  QString::fromUtf8(f_Process.readAllStandardError());
        return false;
    }
    f_DevicePath = QString::fromUtf8(f_Process.readLine()).trimmed();
    // After the device line only stderr matters, so WaitForLog's waitForReadyRead waits on it.
    f_Process.setReadChannel(QProcess::StandardError);
    return true;
}

void TLoggedSim::WaitForLog(int a_MSec) {
    f_Process.waitForReadyRead(a_MSec);
}
#endif

void TLoggedSim::ReadLog() {
    QCoreApplication::processEvents();
#ifdef Q_OS_WIN
    f_Pending += f_Com.ReadStderr();
#else
    f_Pending += f_Process.readAllStandardError();
#endif
    // Only whole lines are parsed; a trailing partial line stays in f_Pending for the next call.
    qsizetype end = 0;
    while ((end = f_Pending.indexOf('\n')) >= 0) {
        const QString line = QString::fromUtf8(f_Pending.left(end));
        f_Pending.remove(0, end + 1);
        // "kvxrt-sim [hh:mm:ss.zzz] <- TEXT" for every frame received, "-> TEXT" for every one
        // sent.
        const qsizetype received = line.indexOf(QStringLiteral("] <- "));
        const qsizetype sent = line.indexOf(QStringLiteral("] -> "));
        // A line holding both markers counts as received.
        const qsizetype mark = received >= 0 ? received : sent;
        if (mark < 0) {
            continue;
        }
        // Skips the 5-character marker: "kvxrt-sim [t] <- @RUN >PJC 0" gives "@RUN >PJC 0".
        QString text = line.mid(mark + 5);
        // The simulator may note what it did with the frame: "TEXT  (answer dropped ...)".
        const qsizetype note = text.indexOf(QStringLiteral("  ("));
        // A note is cut only if the text also ends with ')', so "X  (answer dropped)" becomes "X".
        if (note >= 0 && text.endsWith(u')')) {
            text.truncate(note);
        }
        (received >= 0 ? f_Frames : f_SentFrames).append(text);
    }
}

QStringList TLoggedSim::ReceivedFrames() {
    ReadLog();
    return f_Frames;
}

QStringList TLoggedSim::SentFrames() {
    ReadLog();
    return f_SentFrames;
}

// Returns every frame so far, which can be fewer than a_Count on timeout or more than it.
QStringList TLoggedSim::WaitForReceivedFrames(int a_Count, int a_TimeoutMSec) {
    QDeadlineTimer deadline(a_TimeoutMSec);
    ReadLog();
    while (f_Frames.size() < a_Count && !deadline.hasExpired()) {
        WaitForLog(10);
        ReadLog();
    }
    return f_Frames;
}

// Always waits out the full a_MSec, even if no frame arrives.
QStringList TLoggedSim::ReceivedFramesAfter(int a_MSec) {
    QDeadlineTimer deadline(a_MSec);
    while (!deadline.hasExpired()) {
        WaitForLog(10);
        ReadLog();
    }
    return f_Frames;
}
