#include "model/RunningMark.h"

#include <QtGlobal>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

TRunningMark::TRunningMark() {
#ifdef Q_OS_WIN
    // Owned by nobody: it only has to exist. Every running copy holds a handle to the same one.
    f_Handle = CreateMutexW(nullptr, FALSE, L"" KVX_RUNNING_MARK);
#endif
}

TRunningMark::~TRunningMark() {
#ifdef Q_OS_WIN
    if (f_Handle != nullptr) {
        CloseHandle(f_Handle);
    }
#endif
}
