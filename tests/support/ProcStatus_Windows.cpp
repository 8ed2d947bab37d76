/*
 * Maps the two keys to Windows memory counters, VmRSS to the working set and VmHWM to its peak,
 * with bytes divided down to KiB; an unknown key, a process that cannot be opened or a failed
 * query gives -1.
 */
#include <cstring>
#include <windows.h>
// psapi.h needs windows.h first.
#include <psapi.h>

#include "tests/support/ProcStatus.h"

qint64 ProcStatusKiB(qint64 a_Pid, const char* a_Key) {
    HANDLE process =
        OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_VM_READ, FALSE, DWORD(a_Pid));
    if (!process) {
        return -1;
    }
    PROCESS_MEMORY_COUNTERS counters{};
    const bool ok = GetProcessMemoryInfo(process, &counters, sizeof counters);
    CloseHandle(process);
    if (!ok) {
        return -1;
    }
    if (std::strcmp(a_Key, "VmRSS") == 0) {
        return qint64(counters.WorkingSetSize / 1024);
    }
    if (std::strcmp(a_Key, "VmHWM") == 0) {
        return qint64(counters.PeakWorkingSetSize / 1024);
    }
    return -1;
}
