#pragma once

#include <QtGlobal>

// A memory figure of a running process from /proc/PID/status, in KiB: "VmRSS" (resident now) or
// "VmHWM" (the peak so far). -1 when the process or the line is not there. On Windows the same
// figures are the process's working set and its peak.
qint64 ProcStatusKiB(qint64 a_Pid, const char* a_Key);
