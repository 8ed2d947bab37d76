/*
 * Makes a read-only plain text view usable from the keyboard: it takes focus by Tab or click,
 * draws a ring in the highlight colour inside its viewport while focused, and turns Shift+F10 into
 * a keyboard context-menu event. The ring is painted on top of the text after the base class
 * paints, so focus changes and scrolling each ask the viewport to repaint for the ring to appear,
 * vanish or be redrawn in place.
 */
#include "ui/log/ReadOnlyTextView.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>

TReadOnlyTextView::TReadOnlyTextView(QWidget* a_Parent) : QPlainTextEdit(a_Parent) {
    setReadOnly(true);
    setFocusPolicy(Qt::StrongFocus);
    // Scrolling moves the painted pixels: the ring is painted again where the view ends.
    const auto repaint = [this] {
        // Without focus there is no ring to redraw, so scrolling then costs no extra repaint.
        if (hasFocus()) {
            viewport()->update();
        }
    };
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, repaint);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, repaint);
}

void TReadOnlyTextView::keyPressEvent(QKeyEvent* a_Event) {
    if (a_Event->key() == Qt::Key_F10 && a_Event->modifiers() == Qt::ShiftModifier) {
        // Where the Menu key opens it: at the text cursor when that is in view, otherwise at the
        // view's top left corner.
        QPoint at = cursorRect().center();
        // When the cursor has scrolled out of sight, the menu opens just inside the ring's corner,
        // at (2, 2) with the ring 2 pixels wide.
        if (!viewport()->rect().contains(at)) {
            at = QPoint(kFocusMarkWidth, kFocusMarkWidth);
        }
        QContextMenuEvent menu(QContextMenuEvent::Keyboard, at, viewport()->mapToGlobal(at));
        // A virtual call, so a subclass's own context menu opens here just as it does for a mouse
        // click.
        contextMenuEvent(&menu);
        a_Event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(a_Event);
}

void TReadOnlyTextView::paintEvent(QPaintEvent* a_Event) {
    QPlainTextEdit::paintEvent(a_Event);
    if (!hasFocus()) {
        return;
    }
    QPainter painter(viewport());
    QPen pen(palette().color(QPalette::Highlight));
    pen.setWidth(kFocusMarkWidth);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // A 2-pixel pen is centred on the path, so a 1-pixel inset keeps the whole stroke inside the
    // viewport: a 100-pixel-wide viewport gets a rectangle from 1 to 99 whose stroke covers 0 to
    // 100.
    const int inset = kFocusMarkWidth / 2;
    painter.drawRect(QRectF(viewport()->rect()).adjusted(inset, inset, -inset, -inset));
}

void TReadOnlyTextView::focusInEvent(QFocusEvent* a_Event) {
    QPlainTextEdit::focusInEvent(a_Event);
    // The ring depends on focus alone, so each focus change needs a repaint to show or clear it.
    viewport()->update();
}

void TReadOnlyTextView::focusOutEvent(QFocusEvent* a_Event) {
    QPlainTextEdit::focusOutEvent(a_Event);
    viewport()->update();
}
