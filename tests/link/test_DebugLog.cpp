// The log entry: the line format and the hand-off from other threads.
#include <QThread>

#include "tests/link/LinkFixture.h"

TEST(DebugLog, LineCarriesDateAndTimeToTheMillisecond) {
    const QDateTime at(QDate(2021, 3, 4), QTime(9, 5, 7, 42));
    // Fields are zero-padded to fixed widths, so March becomes "03" and 42 ms becomes "042".
    EXPECT_EQ(FormatLogLine(QStringLiteral("送-> @RUN ?MOD"), at),
              QStringLiteral("[2021/03/04 09:05:07.042] 送-> @RUN ?MOD"));
    // Empty text still gets the full stamp and its trailing space.
    EXPECT_EQ(FormatLogLine(QString(), QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59, 999))),
              QStringLiteral("[1999/12/31 23:59:59.999] "));
}

// A frame may carry any byte between ESC and CR; the entry stays one line whatever it holds.
TEST(DebugLog, ControlCharactersShowVisiblyAndKeepTheEntryOnOneLine) {
    const QDateTime at(QDate(2021, 3, 4), QTime(9, 5, 7, 42));
    const QString frame = QStringLiteral("->受 @RUN =MOD a\nb\rc\td") + QChar(0x1B) + QChar(0x00) +
                          QChar(0x7F) + QChar(0x85) + QStringLiteral("é~");
    const QString line = FormatLogLine(frame, at);
    // Each control character, including 0x7F and 0x85, shows as its two-digit hex code in angle
    // brackets, while é and ~ pass through unchanged.
    EXPECT_EQ(line, QStringLiteral("[2021/03/04 09:05:07.042] ->受 @RUN =MOD "
                                   "a<0A>b<0D>c<09>d<1B><00><7F><85>é~"));

    // Through the link: a received frame with a line feed is one entry on one line.
    EnsureCoreApplication();
    TLinkRig rig;
    rig.Link->AppendReceivedData(Frame("@RUN =MOD PJC\nX"));
    // WaitFor keeps events running until the line arrives or 2000 ms pass.
    ASSERT_TRUE(WaitFor([&] { return rig.ReceivedLines() == 1; }, 2000));
    EXPECT_EQ(rig.Lines.Lines().size(), 1);
    EXPECT_EQ(rig.LogTexts(), QStringList{QStringLiteral("->受 @RUN =MOD PJC<0A>X")});
}

TEST(DebugLog, WritesOneStampedLinePerText) {
    TMemoryLogTarget lines;
    TDebugLog log;
    // No target is set yet, so this text is lost; the single line checked below proves it left
    // nothing behind.
    log.DoProcess_WriteDebugMemo(QStringLiteral("dropped without a target"));
    log.SetTarget(&lines);
    const QDateTime before = QDateTime::currentDateTime();
    log.DoProcess_WriteDebugMemo(QStringLiteral("->受 @RUN =MOD PJC"));
    const QDateTime after = QDateTime::currentDateTime();
    ASSERT_EQ(lines.Lines().size(), 1);
    const QString line = lines.Lines()[0];
    EXPECT_TRUE(line.endsWith(QStringLiteral("] ->受 @RUN =MOD PJC")));
    // The stamp fills the 23 characters after the opening bracket, matching the 23-character
    // format.
    const QDateTime stamp =
        QDateTime::fromString(line.mid(1, 23), QStringLiteral("yyyy/MM/dd HH:mm:ss.zzz"));
    ASSERT_TRUE(stamp.isValid()) << line.toStdString();
    // One millisecond of slack below the earlier reading is allowed.
    EXPECT_GE(stamp, before.addMSecs(-1));
    EXPECT_LE(stamp, after);
}

namespace {

// Notes the thread each line was appended on.
class TThreadNotingTarget : public TLogTarget {
public:
    void AppendLogLine(const QString& a_Line) override {
        Lines.append(a_Line);
        Threads.append(QThread::currentThread());
    }
    QStringList Lines;
    QList<QThread*> Threads;
};

} // namespace

TEST(DebugLog, LineFromAnotherThreadIsAppendedOnTheOwningThreadBeforeTheCallerGoesOn) {
    EnsureCoreApplication();
    TThreadNotingTarget target;
    TDebugLog log;
    log.SetTarget(&target);
    bool appendedBeforeReturn = false;
    QThread* worker = QThread::create([&] {
        log.DoProcess_WriteDebugMemo(QStringLiteral("from a worker"));
        // This runs on the worker right after the call returns, so the append must already have
        // happened on the other thread.
        appendedBeforeReturn = target.Lines.size() == 1;
    });
    worker->start();
    // WaitFor keeps the test thread's event loop running, which lets the owning thread take the
    // hand-off while the worker is blocked.
    EXPECT_TRUE(WaitFor([&] { return worker->isFinished(); }, 2000));
    worker->wait();
    delete worker;
    EXPECT_TRUE(appendedBeforeReturn);
    ASSERT_EQ(target.Threads.size(), 1);
    // The line was appended on the thread that created the log, not on the worker.
    EXPECT_EQ(target.Threads[0], QThread::currentThread());
}
