// kvxrt-sim for a Windows test program under Wine: the Linux simulator on its pseudo-terminal,
// which a COM port of the Wine prefix leads to (TWineCom).

#include "tests/support/SimProcess.h"

TSimProcess::TSimProcess(const QStringList& a_Args) : f_Args(a_Args) {}

TSimProcess::~TSimProcess() {
    Stop();
}

QString TSimProcess::ProgramPath() {
    return TWineCom::HostBinDir() + QStringLiteral("/kvxrt-sim");
}

bool TSimProcess::Start(int a_TimeoutMSec) {
    if (!f_Com.StartSim(f_Args, a_TimeoutMSec)) {
        f_Error = f_Com.ErrorString();
        return false;
    }
    f_DevicePath = f_Com.Ports().value(0);
    return true;
}

int TSimProcess::Stop(int a_TimeoutMSec) {
    return f_Com.Stop(a_TimeoutMSec);
}
