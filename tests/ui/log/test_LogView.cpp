// The log view: the lines of a moment go in together, and the view keeps a bounded number of
// the most recent lines, a caption line above them saying how many older ones it no longer shows.
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <gtest/gtest.h>

#include "ui/log/LogView.h"

namespace {

QString Line(int a_Number) {
    return QStringLiteral("[2021/03/04 09:05:07.042] ->受 @RUN =PWR 1 #%1").arg(a_Number);
}

// What the view shows: its caption line (if any) and lines a_From .. a_To - 1.
QString Expected(qint64 a_Hidden, int a_From, int a_To) {
    QStringList lines;
    if (a_Hidden > 0) {
        lines.append(TLogView::HiddenLinesCaption(a_Hidden));
    }
    for (int i = a_From; i < a_To; ++i) {
        lines.append(Line(i));
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace

TEST(LogView, HoldsAtMostTheBoundAndSaysHowManyOlderLinesAreNotShown) {
    constexpr int kBound = 5;
    struct TCase {
        const char* Name;
        QList<int> Groups; // lines appended before each insert
        qint64 Hidden;
    };
    const QList<TCase> cases = {
        {"fewer lines than the bound", {3}, 0},
        {"exactly the bound", {2, 3}, 0},
        {"one line more, one at a time", {1, 1, 1, 1, 1, 1}, 1},
        {"many more, one at a time", {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 7},
        {"many more in one insert", {12}, 7},
        {"a full view, then more than the bound at once", {4, 4, 20}, 23},
        {"a full view, then a few", {6, 2}, 3},
    };
    for (const TCase& c : cases) {
        TLogView view(nullptr, kBound);
        int appended = 0;
        for (const int group : c.Groups) {
            for (int i = 0; i < group; ++i) {
                view.AppendLine(Line(appended++));
            }
            view.Flush();
            EXPECT_LE(view.blockCount(), kBound) << c.Name;
        }
        EXPECT_EQ(view.LineCount(), appended) << c.Name;
        EXPECT_EQ(view.HiddenLineCount(), c.Hidden) << c.Name;
        EXPECT_EQ(view.Text(), Expected(c.Hidden, appended - std::min(appended, kBound), appended))
            << c.Name;
        EXPECT_EQ(view.CaptionText().isEmpty(), c.Hidden == 0) << c.Name;
    }
}

TEST(LogView, TheLinesOfOneTurnGoInWithOneInsert) {
    TLogView view;
    view.show();
    QSignalSpy changes(view.document(), &QTextDocument::contentsChange);
    for (int i = 0; i < 300; ++i) {
        view.AppendLine(Line(i));
    }
    // Nothing is inserted while the caller still runs.
    EXPECT_EQ(view.toPlainText(), QString());
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.blockCount() == 300; }, 2000));
    EXPECT_EQ(changes.size(), 1);
    EXPECT_EQ(view.toPlainText(), Expected(0, 0, 300));
    // A later line comes at the end, once the next insert is due.
    view.AppendLine(Line(300));
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.blockCount() == 301; }, 2000));
    EXPECT_EQ(view.document()->lastBlock().text(), Line(300));
}

TEST(LogView, AFullViewFollowsTheEnd) {
    TLogView view(nullptr, 100);
    view.resize(300, 200);
    view.show();
    for (int i = 0; i < 1000; ++i) {
        view.AppendLine(Line(i));
        if (i % 30 == 0) {
            view.Flush();
        }
    }
    view.Flush();
    QTest::qWait(20);
    EXPECT_EQ(view.blockCount(), 100);
    EXPECT_EQ(view.document()->lastBlock().text(), Line(999));
    EXPECT_EQ(view.verticalScrollBar()->value(), view.verticalScrollBar()->maximum());
}
