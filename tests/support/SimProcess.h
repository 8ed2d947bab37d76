#pragma once

#include <QString>
#include <QStringList>
#include <sys/types.h>
#ifdef Q_OS_WIN
#include "tests/support/WineCom.h"
#endif

// Runs kvxrt-sim (from the folder named by $KVX_BIN_DIR, else the test program's own folder)
// for a test: Start() launches it with the
// given arguments and reads the device path from the first line of its standard output; the
// destructor stops it. Its standard error goes to the test's standard error.
// On Windows (under Wine) the Linux kvxrt-sim runs through TWineCom, and the device is the COM
// port that leads to its pseudo-terminal; its error output stays in the helper's folder.
class TSimProcess {
public:
    explicit TSimProcess(const QStringList& a_Args = {});
    ~TSimProcess();
    TSimProcess(const TSimProcess&) = delete;
    TSimProcess& operator=(const TSimProcess&) = delete;

    // The path of kvxrt-sim: $KVX_BIN_DIR/kvxrt-sim, else beside the running program.
    static QString ProgramPath();

    // False, with ErrorString(), when the program cannot be started or names no device in time.
    bool Start(int a_TimeoutMSec = 5000);
    // SIGTERM, then waits; SIGKILL when it has not ended in time. The exit code, or -1 when it
    // did not exit normally (killed, or never started).
    int Stop(int a_TimeoutMSec = 3000);

    const QString& DevicePath() const { return f_DevicePath; }
    const QString& ErrorString() const { return f_Error; }

private:
    QStringList f_Args;
#ifdef Q_OS_WIN
    TWineCom f_Com;
#else
    pid_t f_Pid = -1;
    int f_StdoutFd = -1;
#endif
    QString f_DevicePath;
    QString f_Error;
};
