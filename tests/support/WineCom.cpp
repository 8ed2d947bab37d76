/*
 * Drives the Linux helper from a Windows test program through files in a temporary folder. Start
 * launches the helper with the Linux path of that folder and waits for a "ports" or an "error"
 * file. Each request is an empty file ("pull", "deny", "hold", "stop") that the helper answers by
 * creating or removing a reply file, which WaitForFile polls for. A non-empty f_Ports marks a
 * running helper. Stop reads the exit code from "done" and drops the folder. UnixPath turns
 * Windows paths into Linux ones through a Wine export, both for the folder and for the simulator's
 * file arguments.
 */
#include "tests/support/WineCom.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>
#include <windows.h>

// The Linux path of a Windows one, from Wine's kernel32.
QString TWineCom::UnixPath(const QString& a_WindowsPath) {
    using TGetUnixName = char* (*)(LPCWSTR);
    // Looked up at run time: without Wine's kernel32 the export is absent and the result is empty.
    const auto getUnixName = reinterpret_cast<TGetUnixName>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!getUnixName) {
        return QString();
    }
    const std::wstring wide = a_WindowsPath.toStdWString();
    char* unixName = getUnixName(wide.c_str());
    if (!unixName) {
        return QString();
    }
    const QString result = QString::fromLocal8Bit(unixName);
    // The name comes from the process heap and is freed here once it has been copied.
    HeapFree(GetProcessHeap(), 0, unixName);
    return result;
}

namespace {

// A missing or unreadable file gives an empty array, which callers take as not written yet.
QByteArray ReadWhole(const QString& a_Path) {
    QFile file(a_Path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TWineCom::TWineCom() = default;

TWineCom::~TWineCom() {
    Stop();
}

QString TWineCom::HostBinDir() {
    return qEnvironmentVariable("KVX_HOST_BIN_DIR");
}

QString TWineCom::File(const QString& a_Name) const {
    // Needs f_Dir; every caller here reaches it only while the folder exists.
    return f_Dir->filePath(a_Name);
}

void TWineCom::Touch(const QString& a_Name) const {
    QFile file(File(a_Name));
    // Opening for writing creates an empty file; only its existence is read by the helper.
    file.open(QIODevice::WriteOnly);
}

bool TWineCom::StartSim(const QStringList& a_SimArgs, int a_TimeoutMSec) {
    // The Linux simulator reads and writes the files it is given by their Linux paths.
    QStringList args{QStringLiteral("sim"), HostBinDir() + QStringLiteral("/kvxrt-sim")};
    for (const QString& arg : a_SimArgs) {
        // A drive-letter argument such as "C:\x.bin" is converted; other arguments, or ones
        // UnixPath cannot convert, pass unchanged.
        const bool windowsPath = arg.size() > 2 && arg.at(1) == u':';
        const QString unixPath = windowsPath ? UnixPath(arg) : QString();
        args.append(unixPath.isEmpty() ? arg : unixPath);
    }
    return Start(args, a_TimeoutMSec);
}

bool TWineCom::Start(const QStringList& a_Args, int a_TimeoutMSec) {
    if (IsRunning()) {
        f_Error = QStringLiteral("already running");
        return false;
    }
    const QString helper = qEnvironmentVariable("KVX_WINE_COM");
    if (helper.isEmpty()) {
        f_Error = QStringLiteral("KVX_WINE_COM names no helper (run under build-win/wine-run.sh)");
        return false;
    }
    // A new folder for each start.
    f_Dir = std::make_unique<QTemporaryDir>();
    const QString dir = UnixPath(f_Dir->path());
    if (!f_Dir->isValid() || dir.isEmpty()) {
        f_Error = QStringLiteral("no folder for the helper's files (not under Wine?)");
        return false;
    }
    // Each argument is quoted and followed by a space: helper, /tmp/d, pair give "helper" "/tmp/d"
    // "pair" with a trailing space.
    QString commandLine;
    for (const QString& arg : QStringList{helper, dir} + a_Args) {
        commandLine += QLatin1Char('"') + arg + QStringLiteral("\" ");
    }
    std::wstring command = commandLine.toStdWString();
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // CreateProcessW may modify the command buffer, hence the non-const wstring.
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        f_Error = QStringLiteral("cannot start %1: error %2").arg(helper).arg(GetLastError());
        return false;
    }
    // A Linux program has no Windows process to wait for.
    if (process.hProcess) {
        CloseHandle(process.hProcess);
    }
    if (process.hThread) {
        CloseHandle(process.hThread);
    }
    const QDeadlineTimer deadline(a_TimeoutMSec);
    while (!deadline.hasExpired()) {
        // "ports" is checked before "error" in each 5 ms round, so if both exist the start
        // succeeds.
        if (QFile::exists(File(QStringLiteral("ports")))) {
            // "COM40 COM41\n" gives "COM40" and "COM41".
            f_Ports = QString::fromLatin1(ReadWhole(File(QStringLiteral("ports"))))
                          .split(QLatin1Char(' '), Qt::SkipEmptyParts);
            for (QString& port : f_Ports) {
                port = port.trimmed();
            }
            return true;
        }
        if (QFile::exists(File(QStringLiteral("error")))) {
            f_Error = QString::fromLocal8Bit(ReadWhole(File(QStringLiteral("error")))).trimmed();
            Stop();
            return false;
        }
        QThread::msleep(5);
    }
    f_Error = QStringLiteral("%1 named no port within %2 ms").arg(helper).arg(a_TimeoutMSec);
    Stop();
    return false;
}

// f_StderrPos is the offset already returned: after a first call of 120 bytes, the next call
// starts at 120.
QByteArray TWineCom::ReadStderr() {
    if (!f_Dir) {
        return QByteArray();
    }
    QFile file(File(QStringLiteral("stderr")));
    if (!file.open(QIODevice::ReadOnly) || !file.seek(f_StderrPos)) {
        return QByteArray();
    }
    const QByteArray data = file.readAll();
    f_StderrPos += data.size();
    return data;
}

void TWineCom::Pull() {
    if (!IsRunning()) {
        return;
    }
    // The result of WaitForFile is not used: this returns after at most 2 s either way.
    Touch(QStringLiteral("pull"));
    // Done when the helper says so, as closing a pseudo-terminal's far end is done when the
    // call returns.
    WaitForFile(QStringLiteral("pulled"));
}

bool TWineCom::Deny() {
    if (!IsRunning()) {
        return false;
    }
    Touch(QStringLiteral("deny"));
    return WaitForFile(QStringLiteral("denied"));
}

bool TWineCom::HoldFirstPort(bool a_Hold) {
    if (!IsRunning()) {
        return false;
    }
    if (a_Hold) {
        Touch(QStringLiteral("hold"));
    } else {
        // Removing "hold" asks for output to restart; the helper answers by removing "held".
        QFile::remove(File(QStringLiteral("hold")));
    }
    // The helper answers by making "held" mirror "hold" once the line is stopped or going again.
    return WaitForFile(QStringLiteral("held"), a_Hold);
}

bool TWineCom::WaitForFile(const QString& a_Name, bool a_Exists) const {
    // A fixed 2 s, whatever timeout the caller's Start had, checked every 5 ms.
    const QDeadlineTimer deadline(2000);
    while (QFile::exists(File(a_Name)) != a_Exists) {
        if (deadline.hasExpired()) {
            return false;
        }
        QThread::msleep(5);
    }
    return true;
}

int TWineCom::Stop(int a_TimeoutMSec) {
    // Runs whenever the folder exists, even when no ports were named, as after an error or a
    // timeout in Start.
    if (!f_Dir) {
        return -1;
    }
    Touch(QStringLiteral("stop"));
    int code = -1;
    const QDeadlineTimer deadline(a_TimeoutMSec);
    while (!deadline.hasExpired()) {
        const QByteArray done = ReadWhole(File(QStringLiteral("done")));
        // The file counts only once it ends with a newline, so a partly written file is not
        // parsed: "3\n" gives 3.
        if (done.endsWith('\n')) {
            code = done.trimmed().toInt();
            break;
        }
        QThread::msleep(5);
    }
    // Clearing the ports makes IsRunning false, so later requests return at once.
    f_Ports.clear();
    // A helper that has not ended yet still needs its folder to see the stop sign.
    f_Dir->setAutoRemove(code != -1 || QFile::exists(File(QStringLiteral("done"))));
    // Destroying the QTemporaryDir deletes the folder only when auto-remove was left on.
    f_Dir.reset();
    return code;
}
