// The log view: the lines of a moment go in together, and the view keeps a bounded number of
// the most recent lines, a caption line above them saying how many older ones it no longer shows.
#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>
#include <functional>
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

// Select all (Ctrl+A) or a drag to the end, then more lines come: they are not selected, and
// what was selected stays selected, as far as it is still shown.
TEST(LogView, NewLinesDoNotJoinASelection) {
    constexpr int kBound = 8;
    enum class TSelect { All, LineToEnd, EndToLine, Middle };
    struct TCase {
        const char* Name;
        TSelect Select;
        int Before;    // lines shown when the selection is made
        int After;     // lines that come after it
        int From;      // the first line selected afterwards
        int To;        // one past the last
        bool Backward; // the selection was made from its end to its start
    };
    const QList<TCase> cases = {
        {"all", TSelect::All, 4, 2, 0, 4, false},
        {"from a line to the end", TSelect::LineToEnd, 4, 2, 2, 4, false},
        {"from the end up to a line", TSelect::EndToLine, 4, 2, 2, 4, true},
        {"lines in the middle", TSelect::Middle, 4, 2, 1, 3, false},
        {"all, then older lines go", TSelect::All, 6, 4, 2, 6, false},
    };
    for (const TCase& c : cases) {
        TLogView view(nullptr, kBound);
        view.resize(400, 200);
        view.show();
        for (int i = 0; i < c.Before; ++i) {
            view.AppendLine(Line(i));
        }
        view.Flush();
        QTextDocument* doc = view.document();
        QTextCursor cursor(doc);
        const int end = doc->characterCount() - 1;
        switch (c.Select) {
        case TSelect::All:
            view.setFocus();
            QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
            break;
        case TSelect::LineToEnd:
            cursor.setPosition(doc->findBlockByNumber(c.From).position());
            cursor.setPosition(end, QTextCursor::KeepAnchor);
            view.setTextCursor(cursor);
            break;
        case TSelect::EndToLine:
            cursor.setPosition(end);
            cursor.setPosition(doc->findBlockByNumber(c.From).position(), QTextCursor::KeepAnchor);
            view.setTextCursor(cursor);
            break;
        case TSelect::Middle:
            cursor.setPosition(doc->findBlockByNumber(c.From).position());
            cursor.setPosition(doc->findBlockByNumber(c.To - 1).position() +
                                   doc->findBlockByNumber(c.To - 1).length() - 1,
                               QTextCursor::KeepAnchor);
            view.setTextCursor(cursor);
            break;
        }
        ASSERT_TRUE(view.textCursor().hasSelection()) << c.Name;
        for (int i = c.Before; i < c.Before + c.After; ++i) {
            view.AppendLine(Line(i));
        }
        view.Flush();
        QStringList selected;
        for (int i = c.From; i < c.To; ++i) {
            selected.append(Line(i));
        }
        // A selection across lines has U+2029 between them.
        EXPECT_EQ(view.textCursor().selectedText(), selected.join(QChar::ParagraphSeparator))
            << c.Name;
        EXPECT_EQ(view.textCursor().position() < view.textCursor().anchor(), c.Backward) << c.Name;
        EXPECT_EQ(view.document()->lastBlock().text(), Line(c.Before + c.After - 1)) << c.Name;
    }
}

// All selected, then scrolled back to read: new lines neither select nor move the view.
TEST(LogView, NewLinesAfterASelectionLeaveAViewScrolledBackWhereItIs) {
    TLogView view;
    view.resize(300, 200);
    view.show();
    for (int i = 0; i < 200; ++i) {
        view.AppendLine(Line(i));
    }
    view.Flush();
    view.selectAll();
    view.verticalScrollBar()->setValue(10);
    view.AppendLine(Line(200));
    view.Flush();
    EXPECT_EQ(view.verticalScrollBar()->value(), 10);
    EXPECT_FALSE(view.textCursor().selectedText().contains(Line(200)));
}

// The keyboard reaches a log as any other control: it shows that it has the focus, and Shift+F10
// opens its context menu as the Menu key does, "ログを保存..." included where the log can be saved.
TEST(LogView, AFocusedViewShowsItAndShiftF10OpensItsContextMenu) {
    QWidget window;
    auto* before = new QPushButton(QStringLiteral("before"), &window);
    auto* view = new TLogView(&window);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(before);
    layout->addWidget(view);
    window.resize(300, 200);
    view->AppendLine(Line(1));
    view->Flush();
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    before->setFocus();
    QTest::qWait(10);
    const QImage unfocused = view->grab().toImage();
    QTest::keyClick(before, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), view);
    QTest::qWait(10);
    EXPECT_NE(view->grab().toImage(), unfocused) << "the focus leaves no mark";

    for (const bool canSave : {false, true}) {
        SCOPED_TRACE(canSave ? "with a save handler" : "without one");
        int saved = 0;
        view->SetSaveHandler(canSave ? std::function<void()>([&] { ++saved; }) : nullptr);
        QStringList offered;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                for (const QAction* action : menu->actions()) {
                    offered.append(action->objectName());
                }
                if (QAction* save = menu->findChild<QAction*>(QStringLiteral("actionSaveLog"))) {
                    save->trigger();
                }
                menu->close();
            }
        });
        poll.start(10);
        QTest::keyClick(view, Qt::Key_F10, Qt::ShiftModifier);
        poll.stop();
        EXPECT_FALSE(offered.isEmpty()) << "no context menu opened";
        EXPECT_EQ(offered.contains(QStringLiteral("actionSaveLog")), canSave);
        EXPECT_EQ(saved, canSave ? 1 : 0);
    }
}
