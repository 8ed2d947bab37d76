#pragma once

#include <QComboBox>
#include <QFontMetrics>
#include <QPushButton>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QWidget>

// The controls of a_Window whose text does not show in full, as "name: text": a button whose
// text lacks half a full-width character of room on each side, a combo box with an item wider
// than its text field. Measured with the font each control really uses.
inline QStringList CutTexts(QWidget* a_Window) {
    QStringList cut;
    for (QPushButton* button : a_Window->findChildren<QPushButton*>()) {
        const QFontMetrics metrics = button->fontMetrics();
        QStyleOptionButton option;
        option.initFrom(button);
        const int room =
            button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button).width();
        const int padding = metrics.horizontalAdvance(QChar(0x3042)) / 2;
        if (metrics.horizontalAdvance(button->text()) + 2 * padding > room) {
            cut.append(button->objectName() + QStringLiteral(": ") + button->text());
        }
    }
    for (QComboBox* combo : a_Window->findChildren<QComboBox*>()) {
        const QFontMetrics metrics = combo->fontMetrics();
        QStyleOptionComboBox option;
        option.initFrom(combo);
        const int room =
            combo->style()
                ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo)
                .width();
        for (int i = 0; i < combo->count(); ++i) {
            if (metrics.horizontalAdvance(combo->itemText(i)) > room) {
                cut.append(combo->objectName() + QStringLiteral(": ") + combo->itemText(i));
            }
        }
    }
    return cut;
}

// The visible controls directly in a_Container that overlap one another or reach past its edge,
// as "name / name" and "name: outside".
inline QStringList OverlappingControls(QWidget* a_Container) {
    QList<QWidget*> controls;
    for (QWidget* child : a_Container->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child->isVisible()) {
            controls.append(child);
        }
    }
    QStringList found;
    for (qsizetype i = 0; i < controls.size(); ++i) {
        if (!a_Container->rect().contains(controls[i]->geometry())) {
            found.append(controls[i]->objectName() + QStringLiteral(": outside"));
        }
        for (qsizetype j = i + 1; j < controls.size(); ++j) {
            if (controls[i]->geometry().intersects(controls[j]->geometry())) {
                found.append(controls[i]->objectName() + QStringLiteral(" / ") +
                             controls[j]->objectName());
            }
        }
    }
    return found;
}
