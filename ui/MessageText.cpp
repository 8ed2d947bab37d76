#include "ui/MessageText.h"

#include <QMessageBox>

#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QStringList>
#include <QStyle>
#include <algorithm>

namespace {

// Where a line may break: after these characters, or before those.
bool BreaksAfter(QChar a_Char) {
    return a_Char == u'、' || a_Char == u'。' || a_Char == u'，' || a_Char == u'．' ||
           a_Char == u'）' || a_Char == u'」' || a_Char == u'：';
}
bool BreaksBefore(QChar a_Char) {
    return a_Char == u'（' || a_Char == u'「';
}

// a_Line broken at phrase ends into lines of at most a_Room pixels; a phrase longer than that
// stays whole on its own line.
QStringList BreakAtPhrases(const QString& a_Line, const QFontMetrics& a_Metrics, int a_Room) {
    QStringList phrases;
    qsizetype start = 0;
    for (qsizetype i = 0; i < a_Line.size(); ++i) {
        const bool endHere =
            BreaksAfter(a_Line.at(i)) || (i + 1 < a_Line.size() && BreaksBefore(a_Line.at(i + 1)));
        if (endHere) {
            phrases.append(a_Line.mid(start, i + 1 - start));
            start = i + 1;
        }
    }
    if (start < a_Line.size()) {
        phrases.append(a_Line.mid(start));
    }
    QStringList lines;
    QString current;
    for (const QString& phrase : phrases) {
        const QString joined = current + phrase;
        if (!current.isEmpty() && a_Metrics.horizontalAdvance(joined) > a_Room) {
            lines.append(current);
            current = phrase;
        } else {
            current = joined;
        }
    }
    lines.append(current);
    return lines;
}

} // namespace

void KeepMessageLinesWhole(QMessageBox& a_Box) {
    auto* label = a_Box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    if (label == nullptr) {
        return;
    }
    label->ensurePolished();
    const QFontMetrics metrics = label->fontMetrics();
    const QScreen* screen = a_Box.parentWidget() != nullptr ? a_Box.parentWidget()->screen()
                                                            : QGuiApplication::primaryScreen();
    const int screenWidth = screen != nullptr ? screen->availableGeometry().width() : 800;
    // The widest the box makes itself on this screen (a box wider than its text wraps the text
    // at that width), less its icon, margins and spacing.
    const int boxWidth = screenWidth <= 1024 ? screenWidth : std::min(screenWidth - 480, 1000);
    const QStyle* style = a_Box.style();
    const int chrome = style->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, &a_Box) +
                       2 * style->pixelMetric(QStyle::PM_LayoutLeftMargin, nullptr, &a_Box) +
                       2 * style->pixelMetric(QStyle::PM_LayoutHorizontalSpacing, nullptr, &a_Box) +
                       metrics.averageCharWidth() * 4 + label->indent() * 2 + 2 * label->margin();
    const int room = std::max(metrics.horizontalAdvance(QChar(0x3042)) * 10, boxWidth - chrome);

    const QString text = a_Box.text();
    const QString lineBreak =
        text.contains(QStringLiteral("\r\n")) ? QStringLiteral("\r\n") : QStringLiteral("\n");
    // A line too long for the box is broken with line separators: the box's text keeps its own
    // lines, and its words are the same with the separators taken out.
    QStringList lines;
    int widest = 0;
    bool broken = false;
    for (const QString& line : text.split(lineBreak)) {
        const QStringList parts = BreakAtPhrases(line, metrics, room);
        broken = broken || parts.size() > 1;
        for (const QString& part : parts) {
            widest = std::max(widest, metrics.horizontalAdvance(part));
        }
        lines.append(parts.join(QChar(QChar::LineSeparator)));
    }
    if (broken) {
        a_Box.setText(lines.join(lineBreak));
    }
    // As wide as the widest line: the box then leaves each line whole.
    label->setMinimumWidth(std::min(room, widest + metrics.averageCharWidth()));
}
