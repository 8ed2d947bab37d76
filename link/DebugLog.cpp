/*
 * Turns log text into one-line, time-stamped entries and hands them to a target that can be
 * swapped. TDebugLog formats each entry on the thread that owns it. A call from another thread is
 * passed to that thread, and the caller blocks until the line has been appended. TMemoryLogTarget
 * guards its list with a mutex, so any thread may append to it, read it or clear it.
 */
#include "link/DebugLog.h"

#include <QMetaObject>
#include <QMutexLocker>
#include <QThread>
#include <algorithm>

namespace {

// Covers the C0 controls 0x00 to 0x1F and the range 0x7F to 0x9F (DEL and the C1 controls).
bool IsControlChar(char16_t a_Char) {
    return a_Char < 0x20 || (a_Char >= 0x7F && a_Char <= 0x9F);
}

// Control characters as "<0A>": a line feed in a received frame must not start a line of its own.
QString VisibleControlChars(const QString& a_Text) {
    // Text without control characters is returned as it is, and no copy is built.
    if (std::none_of(a_Text.cbegin(), a_Text.cend(),
                     [](QChar a_Char) { return IsControlChar(a_Char.unicode()); })) {
        return a_Text;
    }
    QString visible;
    visible.reserve(a_Text.size() + 8);
    for (const QChar c : a_Text) {
        if (IsControlChar(c.unicode())) {
            // A line feed, 0x0A, becomes "<0A>". toUpper only changes the hex digits, since the
            // angle brackets have no case.
            visible +=
                QStringLiteral("<%1>").arg(int(c.unicode()), 2, 16, QLatin1Char('0')).toUpper();
        } else {
            visible += c;
        }
    }
    return visible;
}

} // namespace

QString FormatLogLine(const QString& a_LogStr, const QDateTime& a_Now) {
    return QStringLiteral("[") + a_Now.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss.zzz")) +
           QStringLiteral("] ") + VisibleControlChars(a_LogStr);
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
