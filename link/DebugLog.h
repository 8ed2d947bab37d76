#pragma once

#include <QDateTime>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>

// The tool's one log: every message exchanged with the controller and with a projector.
// A line is "[yyyy/MM/dd HH:mm:ss.zzz] " + the caller's text, its control characters shown as
// "<0A>" (two hexadecimal digits), so that every entry stays on one line.

QString FormatLogLine(const QString& a_LogStr, const QDateTime& a_Now);

// Where formatted lines go. The GUI routes them to the window that is on screen; the command
// line and the tests keep them or print them.
class TLogTarget {
public:
    virtual ~TLogTarget() = default;
    virtual void AppendLogLine(const QString& a_Line) = 0;
};

// The log entry. WriteDebugMemo may be called from any thread: off the owning thread it hands
// the text to the owning thread and blocks until the line has been appended.
class TDebugLog : public QObject {
    Q_OBJECT
public:
    explicit TDebugLog(QObject* a_Parent = nullptr);

    // Not owned; null drops lines (after formatting).
    void SetTarget(TLogTarget* a_Target) { f_Target = a_Target; }
    TLogTarget* Target() const { return f_Target; }

    void DoProcess_WriteDebugMemo(const QString& a_LogStr);

private:
    void WriteDebugMemo_InMainThread(const QString& a_LogStr);

    TLogTarget* f_Target = nullptr;
};

// Keeps every line; for tests and the command line. Thread-safe to read.
class TMemoryLogTarget : public TLogTarget {
public:
    void AppendLogLine(const QString& a_Line) override;
    QStringList Lines() const;
    void Clear();

private:
    mutable QMutex f_Mutex;
    QStringList f_Lines;
};
