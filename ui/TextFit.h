#pragma once

#include <QComboBox>
#include <QFontMetrics>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <algorithm>

// Sizes of controls from their texts, measured with the font the control really uses (with
// Japanese text that is often a fallback family, wider than the named one).

// The room kept on each side of a button's text: half a full-width character.
inline int TextPadding(const QFontMetrics& a_Metrics) {
    return a_Metrics.horizontalAdvance(QChar(0x3042)) / 2;
}

// Makes a_Button at least wide enough for its text with TextPadding on each side.
inline void FitButtonToText(QPushButton* a_Button) {
    const QFontMetrics metrics = a_Button->fontMetrics();
    const int needed = a_Button->sizeHint().width() + 2 * TextPadding(metrics);
    a_Button->setMinimumWidth(std::max(a_Button->minimumWidth(), needed));
}

// The width at which a_Combo shows its longest item in full.
inline int ComboWidthForItems(const QComboBox* a_Combo) {
    const QFontMetrics metrics = a_Combo->fontMetrics();
    int text = 0;
    for (int i = 0; i < a_Combo->count(); ++i) {
        text = std::max(text, metrics.horizontalAdvance(a_Combo->itemText(i)));
    }
    QStyleOptionComboBox option;
    option.initFrom(a_Combo);
    option.editable = a_Combo->isEditable();
    // One average character more: the style's own combo boxes keep that much room.
    const QSize contents(text + metrics.averageCharWidth(), metrics.height());
    return a_Combo->style()
        ->sizeFromContents(QStyle::CT_ComboBox, &option, contents, a_Combo)
        .width();
}

// Fixes a_Combo at a_Width, or wider where its longest item needs more.
inline void FitComboToItems(QComboBox* a_Combo, int a_Width) {
    a_Combo->setFixedWidth(std::max(a_Width, ComboWidthForItems(a_Combo)));
}
