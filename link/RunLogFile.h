#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>

#include "link/DebugLog.h"
#include "model/CL_Defines.h"

// A piece of a saved log, given as UTF-8 text with LF line ends, as a_Platform's users expect
// it: unchanged for Linux; for Windows with CR LF line ends and, when a_AtStart (the piece
// begins the file), a UTF-8 byte-order mark, so that Notepad shows it on every version.
QByteArray InSavedLogForm(QByteArrayView a_Utf8, TPlatform a_Platform, bool a_AtStart);

// The log of one run of the program on disk, so that nothing is lost when a log view drops its
// oldest lines. Every line goes, as UTF-8 text with the time stamp it was given, to numbered
// files in a folder:
//   kvxrt-setup-<start: yyyyMMdd-HHmmss-zzz>-<process id>-<00001, 00002, ...>.log
// A file takes at most kMaxFileBytes; then the next number starts. The folder keeps at most
// kMaxFiles such files, of this run and earlier ones; the oldest go first.
//
// Lines are written at the end of each turn of the event loop, with one write. A folder that cannot
// be made, a file that cannot be opened or a write that fails (full disk) stops the file for the
// rest of the run; OnFailure is told once, and the program goes on without it.
class TRunLogFile : public QObject, public TLogTarget {
    Q_OBJECT
public:
    static constexpr qint64 kMaxFileBytes = qint64(16) * 1024 * 1024;
    static constexpr int kMaxFiles = 8;

    // a_Folder empty: DefaultFolder().
    explicit TRunLogFile(const QString& a_Folder = QString(), qint64 a_MaxFileBytes = kMaxFileBytes,
                         int a_MaxFiles = kMaxFiles, QObject* a_Parent = nullptr);
    ~TRunLogFile() override;

    // "logs" in the user's cache folder (~/.cache/kvxrt-setup/logs, on Windows the local
    // application data folder).
    static QString DefaultFolder();

    void AppendLogLine(const QString& a_Line) override;
    // Writes the waiting lines now.
    void Flush();

    QString Folder() const { return f_Folder; }
    bool IsFailed() const { return f_Failed; }
    // This run's files still on disk, oldest first.
    QStringList Files() const;
    // Lines of this run whose file the folder's limit removed.
    qint64 RemovedLineCount() const { return f_RemovedLines; }

    // True when the run has logged no line yet.
    bool IsEmpty() const;

    // Writes every line of the run kept on disk to a_Path in a_Platform's form (above), in order;
    // when the folder's limit removed older lines, a first line says how many. False with a_Error
    // when the log file failed or the target cannot be written.
    bool SaveTo(const QString& a_Path, QString* a_Error, TPlatform a_Platform = kThisPlatform);

    // Called once, with a line for the log, when the file stops working.
    std::function<void(const QString& a_Message)> OnFailure;

private:
    struct TPart {
        QString Path;
        qint64 Lines = 0;
    };
    QString PartPath(int a_Number) const;
    bool OpenNextPart();
    void RemoveOldFiles();
    void Fail(const QString& a_What, const QString& a_Error);

    QString f_Folder;
    qint64 f_MaxFileBytes;
    int f_MaxFiles;
    QString f_RunName;
    QList<TPart> f_Parts;
    int f_PartNumber = 0;
    QFile f_File;
    qint64 f_FileBytes = 0;
    QByteArray f_Buffer;
    qint64 f_BufferLines = 0;
    qint64 f_RemovedLines = 0;
    bool f_Failed = false;
    QTimer f_FlushTimer;
};
