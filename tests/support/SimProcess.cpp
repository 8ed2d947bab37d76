/*
 * Runs the simulator as a child process whose standard output is a pipe, takes the device path
 * from its first output line, and ends it with SIGTERM, then SIGKILL. Start and Stop share f_Pid
 * and f_StdoutFd: a positive f_Pid marks a running child, and Stop resets both to -1, so Start may
 * be called again afterwards. The destructor calls Stop, so a started child ends with the object.
 */
#include "tests/support/SimProcess.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Steady clock, so deadlines are not moved by changes to the wall clock.
qint64 NowMSec() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

TSimProcess::TSimProcess(const QStringList& a_Args) : f_Args(a_Args) {}

TSimProcess::~TSimProcess() {
    Stop();
}

QString TSimProcess::ProgramPath() {
    // The variable, when set, wins over the folder of the running program.
    const QByteArray dir = qgetenv("KVX_BIN_DIR");
    if (!dir.isEmpty()) {
        return QString::fromLocal8Bit(dir) + QStringLiteral("/kvxrt-sim");
    }
    // The test programs are built into the same bin/ folder.
    return QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath() +
           QStringLiteral("/kvxrt-sim");
}

bool TSimProcess::Start(int a_TimeoutMSec) {
    if (f_Pid > 0) {
        f_Error = QStringLiteral("already running");
        return false;
    }
    const QByteArray program = QFile::encodeName(ProgramPath());
    // Checked before forking, so a missing program gives a clear message instead of the child's
    // exit code 127.
    if (::access(program.constData(), X_OK) != 0) {
        f_Error = QStringLiteral("%1 cannot be run (is KVX_BIN_DIR set?)").arg(ProgramPath());
        return false;
    }
    // Everything the child needs is prepared before fork: between fork and exec only
    // async-signal-safe calls are allowed.
    std::vector<QByteArray> args{program};
    for (const QString& arg : f_Args) {
        args.push_back(arg.toLocal8Bit());
    }
    // argv points into the QByteArrays held by args, so args must outlive the execv call; the list
    // ends with nullptr, as execv requires.
    std::vector<char*> argv;
    for (QByteArray& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);

    int pipeFds[2];
    // dup2 in the child makes a copy without close-on-exec, so only that copy, as standard output,
    // survives the exec.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        f_Error = QStringLiteral("pipe: %1").arg(strerror(errno));
        return false;
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        f_Error = QStringLiteral("fork: %1").arg(strerror(errno));
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        return false;
    }
    // In the child, if execv fails it exits with 127, which Stop then returns as the exit code.
    if (pid == 0) {
        ::dup2(pipeFds[1], STDOUT_FILENO);
        // The child must not hold the test's other descriptors (pseudo-terminals in
        // particular: a master kept open elsewhere never hangs up).
        ::close_range(3, ~0U, 0);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    // The write end has already been closed in this process, so read() returns 0 once the child
    // exits instead of waiting for data.
    f_Pid = pid;
    f_StdoutFd = pipeFds[0];

    // The first line of its output is the device path.
    QByteArray line;
    // The deadline is absolute, so each poll waits only for the time left: with 5000 ms and 1200
    // ms already spent, poll waits 3800 ms.
    const qint64 end = NowMSec() + a_TimeoutMSec;
    while (!line.contains('\n')) {
        const qint64 left = end - NowMSec();
        pollfd pfd{f_StdoutFd, POLLIN, 0};
        // When no time is left, poll is skipped and n = 0 counts as a timeout.
        const int n = left > 0 ? ::poll(&pfd, 1, int(left)) : 0;
        // An interrupted poll retries, with the time left computed again.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            f_Error = QStringLiteral("kvxrt-sim named no device within %1 ms").arg(a_TimeoutMSec);
            Stop();
            return false;
        }
        char buf[256];
        const ssize_t got = ::read(f_StdoutFd, buf, sizeof buf);
        if (got <= 0) {
            Stop();
            f_Error = QStringLiteral("kvxrt-sim ended before naming its device");
            return false;
        }
        line.append(buf, got);
    }
    // Only the text before the first newline is kept: "/dev/pts/3\nready" gives "/dev/pts/3", and
    // any bytes after it in the same read are not kept.
    f_DevicePath = QString::fromLocal8Bit(line.left(line.indexOf('\n')));
    return true;
}

int TSimProcess::Stop(int a_TimeoutMSec) {
    if (f_Pid <= 0) {
        return -1;
    }
    ::kill(f_Pid, SIGTERM);
    int status = 0;
    pid_t done = 0;
    // Checks every 5 ms without blocking: 3000 ms allows about 600 checks.
    const qint64 end = NowMSec() + a_TimeoutMSec;
    while ((done = ::waitpid(f_Pid, &status, WNOHANG)) == 0 && NowMSec() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Still running at the deadline: SIGKILL cannot be caught, so the blocking waitpid then
    // returns.
    if (done == 0) {
        ::kill(f_Pid, SIGKILL);
        done = ::waitpid(f_Pid, &status, 0);
    }
    // Reset before returning, so a second Stop returns -1 and Start may launch again.
    f_Pid = -1;
    if (f_StdoutFd >= 0) {
        ::close(f_StdoutFd);
        f_StdoutFd = -1;
    }
    // A child killed by a signal is not WIFEXITED and gives -1.
    return done > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
