/*
 * Keeps one program run's log on disk in numbered files of limited size, and can copy them into
 * one saved file. AppendLogLine collects UTF-8 lines in a buffer, and a zero-delay single-shot
 * timer calls Flush at the next turn of the event loop. Flush starts a new part through
 * OpenNextPart when no file is open or the current one would overflow, and each new part prunes
 * the folder. f_Parts records this run's parts and their line counts for Files, IsEmpty and
 * SaveTo. Any failure goes through Fail, whose f_Failed stops every later write.
 */
#include "link/RunLogFile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QSaveFile>
#include <QStandardPaths>
#include <algorithm>

namespace {

// The prefix both names the files and is the pattern RemoveOldFiles matches, so only files of this
// kind are pruned.
const QString kFilePrefix = QStringLiteral("kvxrt-setup-");
const QString kFileSuffix = QStringLiteral(".log");
constexpr qint64 kCopyChunk = qint64(1) << 20;

} // namespace

QByteArray InSavedLogForm(QByteArrayView a_Utf8, TPlatform a_Platform, bool a_AtStart) {
    if (a_Platform != TPlatform::Windows) {
        return a_Utf8.toByteArray();
    }
    QByteArray bytes;
    // Leaves room for one added CR per 32 bytes plus the three mark bytes; more CRs only make the
    // array grow.
    bytes.reserve(a_Utf8.size() + a_Utf8.size() / 32 + 3);
    if (a_AtStart) {
        bytes.append("\xEF\xBB\xBF");
    }
    for (const char c : a_Utf8) {
        if (c == '\n') {
            bytes.append('\r');
        }
        bytes.append(c);
    }
    return bytes;
}

// Limits below one are raised to one, so a zero or negative size or count still gives a working
// file.
TRunLogFile::TRunLogFile(const QString& a_Folder, qint64 a_MaxFileBytes, int a_MaxFiles,
                         QObject* a_Parent)
    : QObject(a_Parent), f_Folder(a_Folder.isEmpty() ? DefaultFolder() : a_Folder),
      f_MaxFileBytes(std::max<qint64>(1, a_MaxFileBytes)), f_MaxFiles(std::max(1, a_MaxFiles)) {
    // The process id keeps apart two runs started in the same millisecond.
    f_RunName = kFilePrefix +
                QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz")) +
                QLatin1Char('-') + QString::number(QCoreApplication::applicationPid());
    f_FlushTimer.setSingleShot(true);
    connect(&f_FlushTimer, &QTimer::timeout, this, &TRunLogFile::Flush);
}

TRunLogFile::~TRunLogFile() {
    Flush();
}

QString TRunLogFile::DefaultFolder() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation))
        .filePath(QStringLiteral("logs"));
}

// Padding to five digits keeps name order equal to number order: 00002 sorts before 00010.
QString TRunLogFile::PartPath(int a_Number) const {
    return QDir(f_Folder).filePath(f_RunName + QLatin1Char('-') +
                                   QStringLiteral("%1").arg(a_Number, 5, 10, QLatin1Char('0')) +
                                   kFileSuffix);
}

void TRunLogFile::AppendLogLine(const QString& a_Line) {
    if (f_Failed) {
        return;
    }
    f_Buffer.append(a_Line.toUtf8());
    f_Buffer.append('\n');
    ++f_BufferLines;
    if (!f_FlushTimer.isActive()) {
        f_FlushTimer.start(0);
    }
}

void TRunLogFile::Flush() {
    f_FlushTimer.stop();
    if (f_Failed || f_Buffer.isEmpty()) {
        return;
    }
    // A full file gives way to the next one; an empty one takes whatever comes.
    const bool full = f_FileBytes > 0 && f_FileBytes + f_Buffer.size() > f_MaxFileBytes;
    // With a 100-byte limit, 90 bytes written plus a 20-byte buffer gives 110, so a new part
    // starts. An empty new part takes even a 150-byte buffer, so a part may exceed the limit.
    if ((!f_File.isOpen() || full) && !OpenNextPart()) {
        return;
    }
    if (f_File.write(f_Buffer) != f_Buffer.size()) {
        Fail(QStringLiteral("書き込めません"), f_File.errorString());
        return;
    }
    f_FileBytes += f_Buffer.size();
    // The last part is the open file: OpenNextPart appends it, and RemoveOldFiles leaves the
    // current file out.
    f_Parts.last().Lines += f_BufferLines;
    f_Buffer.clear();
    f_BufferLines = 0;
}

bool TRunLogFile::OpenNextPart() {
    f_File.close();
    // mkpath runs for every new part, so a folder removed during the run is made again.
    if (!QDir().mkpath(f_Folder)) {
        Fail(QStringLiteral("フォルダーを作れません"), QString());
        return false;
    }
    f_File.setFileName(PartPath(++f_PartNumber));
    f_FileBytes = 0;
    if (!f_File.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        Fail(QStringLiteral("開けません"), f_File.errorString());
        return false;
    }
    f_Parts.append({f_File.fileName(), 0});
    RemoveOldFiles();
    return true;
}

void TRunLogFile::RemoveOldFiles() {
    QStringList names = QDir(f_Folder).entryList({kFilePrefix + QLatin1Char('*') + kFileSuffix},
                                                 QDir::Files, QDir::Name);
    // The file just opened is not a candidate, so at most f_MaxFiles - 1 others stay beside it.
    // With 8 allowed and 10 others, the first 3 are removed.
    const QString current = QFileInfo(f_File.fileName()).fileName();
    names.removeAll(current);
    // Names sort by the start of their run, then by number: the oldest come first.
    for (qsizetype i = 0; i < names.size() - (f_MaxFiles - 1); ++i) {
        const QString path = QDir(f_Folder).filePath(names.at(i));
        if (!QFile::remove(path)) {
            continue;
        }
        // A removed part of this run moves its line count into f_RemovedLines, which SaveTo
        // reports in its first line.
        for (qsizetype p = 0; p < f_Parts.size(); ++p) {
            if (f_Parts.at(p).Path == path) {
                f_RemovedLines += f_Parts.at(p).Lines;
                f_Parts.removeAt(p);
                break;
            }
        }
    }
}

void TRunLogFile::Fail(const QString& a_What, const QString& a_Error) {
    f_Failed = true;
    f_File.close();
    f_Buffer.clear();
    f_BufferLines = 0;
    // The message names the file, or the folder when no file name has been set yet (mkpath failed
    // before the first part).
    QString message =
        QStringLiteral("ログファイルに%1: %2")
            .arg(a_What, QDir::toNativeSeparators(f_File.fileName().isEmpty() ? f_Folder
                                                                              : f_File.fileName()));
    if (!a_Error.isEmpty()) {
        message += QStringLiteral("（%1）").arg(a_Error);
    }
    message += QStringLiteral("。これからのログは画面にだけ表示します。");
    if (OnFailure) {
        OnFailure(message);
    }
}

QStringList TRunLogFile::Files() const {
    QStringList files;
    for (const TPart& part : f_Parts) {
        files.append(part.Path);
    }
    return files;
}

bool TRunLogFile::IsEmpty() const {
    // Buffered lines not yet flushed, and lines lost to pruning, also make the run non-empty.
    if (f_RemovedLines > 0 || f_BufferLines > 0) {
        return false;
    }
    return std::all_of(f_Parts.cbegin(), f_Parts.cend(),
                       [](const TPart& a_Part) { return a_Part.Lines == 0; });
}

bool TRunLogFile::SaveTo(const QString& a_Path, QString* a_Error, TPlatform a_Platform) {
    // Flushing first puts the lines still waiting in the buffer into the copy.
    Flush();
    const auto fail = [a_Error](const QString& a_Text) {
        if (a_Error != nullptr) {
            *a_Error = a_Text;
        }
        return false;
    };
    if (f_Failed) {
        return fail(QStringLiteral("ログファイルが使えません。"));
    }
    // QSaveFile writes to a temporary file and replaces a_Path only on commit, so a cancelled copy
    // leaves an earlier file at a_Path untouched.
    QSaveFile out(a_Path);
    if (!out.open(QIODevice::WriteOnly)) {
        return fail(out.errorString());
    }
    // Only the first piece written gets the byte-order mark. When the removed-lines note is
    // written, it is that first piece.
    bool atStart = true;
    const auto write = [&](QByteArrayView a_Utf8) {
        const QByteArray bytes = InSavedLogForm(a_Utf8, a_Platform, atStart);
        atStart = false;
        return out.write(bytes) == bytes.size();
    };
    if (f_RemovedLines > 0) {
        write(QStringLiteral(
                  "（これより前の %1 行はログフォルダーの上限を超えたため残っていません）\n")
                  .arg(f_RemovedLines)
                  .toUtf8());
    }
    for (const TPart& part : std::as_const(f_Parts)) {
        QFile in(part.Path);
        if (!in.open(QIODevice::ReadOnly)) {
            out.cancelWriting();
            return fail(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(part.Path),
                                                     in.errorString()));
        }
        // A chunk may split a UTF-8 character. InSavedLogForm works byte by byte, so where a chunk
        // ends does not change the copy. An empty read before the end counts as a read error.
        while (!in.atEnd()) {
            const QByteArray chunk = in.read(kCopyChunk);
            if (chunk.isEmpty() || !write(chunk)) {
                out.cancelWriting();
                return fail(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(part.Path),
                                                         in.errorString()));
            }
        }
    }
    if (!out.commit()) {
        return fail(out.errorString());
    }
    return true;
}
