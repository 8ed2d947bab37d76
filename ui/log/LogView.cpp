#include "ui/log/LogView.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <algorithm>
#include <memory>

TLogView::TLogView(QWidget* a_Parent, int a_MaxLines)
    : QPlainTextEdit(a_Parent), f_MaxLines(std::max(1, a_MaxLines)) {
    setReadOnly(true);
    setUndoRedoEnabled(false);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    // One more block than lines: the first says how many older lines are not shown.
    setMaximumBlockCount(f_MaxLines + 1);
    f_InsertTimer.setSingleShot(true);
    connect(&f_InsertTimer, &QTimer::timeout, this, &TLogView::Flush);
    // A view at its end stays at its end, also when a wider line brings the horizontal scroll
    // bar; one the user scrolled back stays where it is.
    QScrollBar* bar = verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this,
            [this, bar](int a_Value) { f_FollowEnd = a_Value >= bar->maximum(); });
    connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int a_Maximum) {
        if (f_FollowEnd) {
            bar->setValue(a_Maximum);
        }
    });
}

void TLogView::AppendLine(const QString& a_Line) {
    ++f_LineCount;
    f_Pending.append(a_Line);
    // While the event loop does not come round, only the lines that can still be shown wait.
    if (f_Pending.size() > f_MaxLines) {
        f_Pending.remove(0, f_Pending.size() - f_MaxLines);
    }
    if (!f_InsertTimer.isActive()) {
        const qint64 since =
            f_SinceInsert.isValid() ? f_SinceInsert.elapsed() : kInsertIntervalMSec;
        f_InsertTimer.start(int(std::max<qint64>(0, kInsertIntervalMSec - since)));
    }
}

void TLogView::Flush() {
    f_InsertTimer.stop();
    if (f_Pending.isEmpty()) {
        return;
    }
    f_SinceInsert.start();
    const QString text = f_Pending.join(QLatin1Char('\n'));
    f_Pending.clear();
    const bool atEnd = f_FollowEnd;
    // The document drops its oldest blocks beyond the maximum block count by itself, the caption
    // first; once it is full, its first block is the oldest line and becomes the caption.
    appendPlainText(text);
    const qint64 hidden = HiddenLineCount();
    if (hidden > 0) {
        QTextCursor cursor(document()->firstBlock());
        if (document()->blockCount() > f_MaxLines) {
            cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
            cursor.insertText(HiddenLinesCaption(hidden));
        } else {
            // Lines were dropped before they were shown: the caption goes on top.
            cursor.insertText(HiddenLinesCaption(hidden));
            cursor.insertBlock();
        }
    }
    if (atEnd) {
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    }
}

qint64 TLogView::HiddenLineCount() const {
    return std::max<qint64>(0, f_LineCount - f_MaxLines);
}

QString TLogView::HiddenLinesCaption(qint64 a_Count) {
    return QStringLiteral(
               "（これより前の %1 行は表示していません。ログを保存すると全部の行を保存します）")
        .arg(a_Count);
}

void TLogView::contextMenuEvent(QContextMenuEvent* a_Event) {
    const std::unique_ptr<QMenu> menu(createStandardContextMenu(a_Event->pos()));
    if (f_Save) {
        menu->addSeparator();
        QAction* save = menu->addAction(QStringLiteral("ログを保存…"));
        save->setObjectName(QStringLiteral("actionSaveLog"));
        connect(save, &QAction::triggered, this, [this] { f_Save(); });
    }
    menu->exec(a_Event->globalPos());
}
