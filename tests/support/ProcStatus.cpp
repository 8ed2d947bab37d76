/*
 * Reads /proc/<pid>/status whole and returns the first number after the line that starts with the
 * key and a colon; for example "VmRSS:   1234 kB" gives 1234.
 */
#include "tests/support/ProcStatus.h"

#include <QByteArray>
#include <QFile>
#include <QString>

qint64 ProcStatusKiB(qint64 a_Pid, const char* a_Key) {
    QFile file(QStringLiteral("/proc/%1/status").arg(a_Pid));
    if (!file.open(QIODevice::ReadOnly)) {
        return -1;
    }
    const QByteArray key = QByteArray(a_Key) + ':';
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith(key)) {
            return line.mid(key.size()).trimmed().split(' ').value(0).toLongLong();
        }
    }
    return -1;
}
