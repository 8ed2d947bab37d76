#include "link/DebugLog.h"

#include <QMetaObject>
#include <QMutexLocker>
#include <QThread>

QString FormatLogLine(const QString& a_LogStr, const QDateTime& a_Now) {
    return QStringLiteral("[") + a_Now.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss.zzz")) +
           QStringLiteral("] ") + a_LogStr;
}

TDebugLog::TDebugLog(QObject* a_Parent) : QObject(a_Parent) {}

void TDebugLog::DoProcess_WriteDebugMemo(const QString& a_LogStr) {
    if (QThread::currentThread() == thread()) {
        WriteDebugMemo_InMainThread(a_LogStr);
        return;
    }
    // Another thread: the owning thread appends the line while this caller waits for it.
    QMetaObject::invokeMethod(
        this, [this, a_LogStr] { WriteDebugMemo_InMainThread(a_LogStr); },
        Qt::BlockingQueuedConnection);
}

void TDebugLog::WriteDebugMemo_InMainThread(const QString& a_LogStr) {
    const QString line = FormatLogLine(a_LogStr, QDateTime::currentDateTime());
    if (f_Target != nullptr) {
        f_Target->AppendLogLine(line);
    }
}

void TMemoryLogTarget::AppendLogLine(const QString& a_Line) {
    const QMutexLocker lock(&f_Mutex);
    f_Lines.append(a_Line);
}

QStringList TMemoryLogTarget::Lines() const {
    const QMutexLocker lock(&f_Mutex);
    return f_Lines;
}

void TMemoryLogTarget::Clear() {
    const QMutexLocker lock(&f_Mutex);
    f_Lines.clear();
}
