#include "ui/log/LogView.h"

#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <QTextCursor>
#include <algorithm>
#include <memory>

#include "model/HandlerBoundary.h"

TLogView::TLogView(QWidget* a_Parent, int a_MaxLines)
    : TReadOnlyTextView(a_Parent), f_MaxLines(std::max(1, a_MaxLines)) {
    setUndoRedoEnabled(false);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The document drops its oldest blocks beyond the bound by itself.
    setMaximumBlockCount(f_MaxLines);
    // The caption line above the lines, shown once older lines have gone.
    f_Caption = new QLabel(this);
    f_Caption->setObjectName(QStringLiteral("captionHiddenLines"));
    f_Caption->setTextFormat(Qt::PlainText);
    f_Caption->setContentsMargins(4, 0, 4, 0);
    f_Caption->setAutoFillBackground(true);
    f_Caption->hide();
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
    if (f_Pending.size() >= kMaxInsertLines) {
        Flush();
    } else if (!f_InsertTimer.isActive()) {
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
    // New lines never join a selection (select all, a drag to the end): an end of the selection
    // at the end of the log stays before them. The marker keeps that place while the lines go in
    // and the oldest ones go out.
    QTextCursor oldEnd(document());
    oldEnd.movePosition(QTextCursor::End);
    oldEnd.setKeepPositionOnInsert(true);
    const QTextCursor selection = textCursor();
    const bool anchorAtEnd = selection.hasSelection() && selection.anchor() == oldEnd.position();
    const bool positionAtEnd =
        selection.hasSelection() && selection.position() == oldEnd.position();
    appendPlainText(text);
    if (anchorAtEnd || positionAtEnd) {
        QTextCursor kept = textCursor();
        const int anchor = anchorAtEnd ? oldEnd.position() : kept.anchor();
        const int position = positionAtEnd ? oldEnd.position() : kept.position();
        kept.setPosition(anchor);
        kept.setPosition(position, QTextCursor::KeepAnchor);
        // Setting the cursor scrolls to it; the view stays where the lines put it.
        const int h = horizontalScrollBar()->value();
        const int v = verticalScrollBar()->value();
        setTextCursor(kept);
        horizontalScrollBar()->setValue(h);
        verticalScrollBar()->setValue(v);
    }
    const qint64 hidden = HiddenLineCount();
    if (hidden > 0) {
        f_Caption->setText(HiddenLinesCaption(hidden));
        if (f_Caption->isHidden()) {
            setViewportMargins(0, f_Caption->sizeHint().height(), 0, 0);
            f_Caption->show();
            PlaceCaption();
        }
    }
    if (atEnd) {
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    }
}

QString TLogView::CaptionText() const {
    return f_Caption->isHidden() ? QString() : f_Caption->text();
}

QString TLogView::Text() const {
    const QString caption = CaptionText();
    return caption.isEmpty() ? toPlainText() : caption + QLatin1Char('\n') + toPlainText();
}

void TLogView::PlaceCaption() {
    const QRect area = viewport()->geometry();
    f_Caption->setGeometry(area.left(), area.top() - f_Caption->sizeHint().height(), area.width(),
                           f_Caption->sizeHint().height());
}

void TLogView::resizeEvent(QResizeEvent* a_Event) {
    TReadOnlyTextView::resizeEvent(a_Event);
    if (!f_Caption->isHidden()) {
        PlaceCaption();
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

void TLogView::SetSaveHandler(std::function<void()> a_Save) {
    f_Save = std::move(a_Save);
    emit canSaveChanged(CanSave());
}

void TLogView::Save() {
    if (f_Save) {
        f_Save();
    }
}

void TLogView::contextMenuEvent(QContextMenuEvent* a_Event) {
    const std::unique_ptr<QMenu> menu(createStandardContextMenu(a_Event->pos()));
    if (f_Save) {
        menu->addSeparator();
        QAction* save = menu->addAction(QStringLiteral("ログを保存..."));
        save->setObjectName(QStringLiteral("actionSaveLog"));
        ConnectHandler(save, &QAction::triggered, this, [this] { f_Save(); });
    }
    menu->exec(a_Event->globalPos());
}
