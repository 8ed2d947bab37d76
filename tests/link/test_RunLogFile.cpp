// The run's log on disk: every line in order across files, the folder's limit, and a folder or
// disk that fails without stopping anything.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "link/RunLogFile.h"
#include "tests/support/TestEventLoop.h"

namespace {

QStringList ReadLines(const QString& a_Path) {
    QFile file(a_Path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    // A saved log on Windows starts with a byte order mark and ends its lines with CR LF.
    QByteArray bytes = file.readAll();
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        bytes.remove(0, 3);
    }
    bytes.replace("\r\n", "\n");
    QStringList lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty()) {
        lines.removeLast();
    }
    return lines;
}

QString Line(int a_Number) {
    return QStringLiteral("[2021/03/04 09:05:07.042] ->受 @RUN =VLI 1 %1").arg(a_Number);
}

class RunLogFileTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureCoreApplication(); }
    QString Folder() const { return dir.filePath(QStringLiteral("logs")); }

    // a_Count lines, written in groups of a_Group as the event loop would.
    static void Append(TRunLogFile& a_Log, int a_From, int a_Count, int a_Group) {
        for (int i = a_From; i < a_From + a_Count; ++i) {
            a_Log.AppendLogLine(Line(i));
            if ((i + 1) % a_Group == 0) {
                a_Log.Flush();
            }
        }
        a_Log.Flush();
    }
    QStringList Saved(TRunLogFile& a_Log) {
        const QString path = dir.filePath(QStringLiteral("saved.txt"));
        QString error;
        EXPECT_TRUE(a_Log.SaveTo(path, &error)) << error.toStdString();
        return ReadLines(path);
    }

    QTemporaryDir dir;
};

} // namespace

TEST_F(RunLogFileTest, KeepsEveryLineInOrderAcrossFiles) {
    QStringList expected;
    for (int i = 0; i < 2000; ++i) {
        expected.append(Line(i));
    }
    // Files of about 20 lines each: the lines go on in the next file, none lost or doubled.
    TRunLogFile log(Folder(), 1000, 1000);
    Append(log, 0, 2000, 7);
    EXPECT_FALSE(log.IsFailed());
    EXPECT_GT(log.Files().size(), 50);
    QStringList concatenated;
    for (const QString& file : log.Files()) {
        EXPECT_LE(QFileInfo(file).size(), 1000) << file.toStdString();
        concatenated += ReadLines(file);
    }
    EXPECT_EQ(concatenated, expected);
    EXPECT_EQ(Saved(log), expected);
    EXPECT_EQ(log.RemovedLineCount(), 0);
}

TEST_F(RunLogFileTest, TheFolderKeepsItsNumberOfFilesOldestFirst) {
    // Files of an earlier run go first.
    ASSERT_TRUE(QDir().mkpath(Folder()));
    const QString earlier =
        QDir(Folder()).filePath(QStringLiteral("kvxrt-setup-20200101-000000-000-1-00001.log"));
    QFile old(earlier);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old\n");
    old.close();
    const QString unrelated = QDir(Folder()).filePath(QStringLiteral("notes.txt"));
    QFile notes(unrelated);
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.close();

    TRunLogFile log(Folder(), 1000, 3);
    Append(log, 0, 1000, 5);
    EXPECT_FALSE(QFileInfo::exists(earlier));
    EXPECT_TRUE(QFileInfo::exists(unrelated));
    const QStringList files =
        QDir(Folder()).entryList({QStringLiteral("*.log")}, QDir::Files, QDir::Name);
    EXPECT_EQ(files.size(), 3);
    EXPECT_EQ(log.Files().size(), 3);
    // The saved log says how many lines the limit took, then the newest lines in order.
    const QStringList saved = Saved(log);
    ASSERT_FALSE(saved.isEmpty());
    const qint64 removed = log.RemovedLineCount();
    EXPECT_GT(removed, 0);
    EXPECT_TRUE(saved.first().contains(QString::number(removed))) << saved.first().toStdString();
    QStringList newest;
    for (qint64 i = removed; i < 1000; ++i) {
        newest.append(Line(int(i)));
    }
    EXPECT_EQ(saved.mid(1), newest);
}

TEST_F(RunLogFileTest, AFolderThatCannotBeMadeIsReportedOnceAndNothingStops) {
    // A regular file where the folder should be.
    const QString blocker = dir.filePath(QStringLiteral("blocker"));
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    TRunLogFile log(QDir(blocker).filePath(QStringLiteral("logs")));
    QStringList messages;
    log.OnFailure = [&messages](const QString& a_Message) { messages.append(a_Message); };
    Append(log, 0, 100, 10);
    EXPECT_TRUE(log.IsFailed());
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("ログファイル")))
        << messages[0].toStdString();
    EXPECT_TRUE(messages[0].contains(QDir::toNativeSeparators(blocker)));
    QString error;
    EXPECT_FALSE(log.SaveTo(dir.filePath(QStringLiteral("saved.txt")), &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(RunLogFileTest, AFullDiskIsReportedOnceAndTheLinesBeforeItStay) {
    TRunLogFile log(Folder(), 1000, 10);
    QStringList messages;
    log.OnFailure = [&messages](const QString& a_Message) { messages.append(a_Message); };
    Append(log, 0, 10, 10);
    ASSERT_EQ(log.Files().size(), 1);
    // The next file lands on a device that is always full.
    QString next = log.Files().first();
    next.replace(QStringLiteral("-00001.log"), QStringLiteral("-00002.log"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), next));
    Append(log, 10, 200, 10);
    EXPECT_TRUE(log.IsFailed());
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(QStringLiteral("書き込めません")))
        << messages[0].toStdString();
    QStringList first;
    for (int i = 0; i < 10; ++i) {
        first.append(Line(i));
    }
    EXPECT_EQ(ReadLines(log.Files().first()).mid(0, 10), first);
}

TEST_F(RunLogFileTest, SavedLogTakesTheFormAskedFor) {
    // Files of about 20 lines, and a folder limit that removes the oldest: the note about the
    // removed lines comes first, and the form holds across the files.
    TRunLogFile log(Folder(), 1000, 3);
    EXPECT_TRUE(log.IsEmpty());
    Append(log, 0, 200, 7);
    EXPECT_FALSE(log.IsEmpty());
    ASSERT_GT(log.RemovedLineCount(), 0);
    const QString lf = dir.filePath(QStringLiteral("lf.txt"));
    const QString crlf = dir.filePath(QStringLiteral("crlf.txt"));
    QString error;
    ASSERT_TRUE(log.SaveTo(lf, &error, TPlatform::Linux)) << error.toStdString();
    ASSERT_TRUE(log.SaveTo(crlf, &error, TPlatform::Windows)) << error.toStdString();
    QFile lfFile(lf);
    QFile crlfFile(crlf);
    ASSERT_TRUE(lfFile.open(QIODevice::ReadOnly));
    ASSERT_TRUE(crlfFile.open(QIODevice::ReadOnly));
    const QByteArray lfBytes = lfFile.readAll();
    const QByteArray crlfBytes = crlfFile.readAll();

    // Linux: UTF-8 without a mark, LF only.
    EXPECT_FALSE(lfBytes.startsWith("\xEF\xBB\xBF"));
    EXPECT_FALSE(lfBytes.contains('\r'));
    // Windows: one mark at the start, then the same text with CR LF at every line end.
    ASSERT_TRUE(crlfBytes.startsWith("\xEF\xBB\xBF"));
    EXPECT_EQ(crlfBytes.count("\xEF\xBB\xBF"), 1);
    EXPECT_EQ(crlfBytes.count('\n'), crlfBytes.count("\r\n"));
    EXPECT_EQ(crlfBytes.count('\n'), lfBytes.count('\n'));
    QByteArray back = crlfBytes.mid(3);
    back.replace("\r\n", "\n");
    EXPECT_EQ(back, lfBytes);
    const QStringList lines = QString::fromUtf8(lfBytes).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.first().contains(QString::number(log.RemovedLineCount())));
    EXPECT_EQ(lines.last(), Line(199));

    // The platform's own form is the default.
    const QString byDefault = dir.filePath(QStringLiteral("default.txt"));
    ASSERT_TRUE(log.SaveTo(byDefault, &error));
    QFile defaultFile(byDefault);
    ASSERT_TRUE(defaultFile.open(QIODevice::ReadOnly));
#ifdef Q_OS_WIN
    EXPECT_EQ(defaultFile.readAll(), crlfBytes);
#else
    EXPECT_EQ(defaultFile.readAll(), lfBytes);
#endif
}
