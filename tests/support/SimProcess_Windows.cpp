// kvxrt-sim for a Windows test program under Wine: the Linux simulator on its pseudo-terminal,
// which a COM port of the Wine prefix leads to (TWineCom).

#include "tests/support/SimProcess.h"

#include <QDir>

TSimProcess::TSimProcess(const QStringList& a_Args) : f_Args(a_Args) {}

TSimProcess::~TSimProcess() {
    Stop();
}

QString TSimProcess::ProgramPath() {
    return TWineCom::HostBinDir() + QStringLiteral("/kvxrt-sim");
}

bool TSimProcess::Start(int a_TimeoutMSec) {
    // The Linux simulator reads and writes the files it is given by their Linux paths.
    QStringList args{QStringLiteral("sim"), ProgramPath()};
    for (const QString& arg : f_Args) {
        const QString unixPath = QDir::isAbsolutePath(arg) ? TWineCom::UnixPath(arg) : QString();
        args.append(unixPath.isEmpty() ? arg : unixPath);
    }
    if (!f_Com.Start(args, a_TimeoutMSec)) {
        f_Error = f_Com.ErrorString();
        return false;
    }
    f_DevicePath = f_Com.Ports().value(0);
    return true;
}

int TSimProcess::Stop(int a_TimeoutMSec) {
    return f_Com.Stop(a_TimeoutMSec);
}
