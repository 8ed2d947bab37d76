#pragma once

#include <QPalette>
#include <QStyleOptionViewItem>
#include <QStyledItemDelegate>

// Draws a selected row's text in the palette's highlighted-text colour, whichever colour role
// the style uses for it; unselected rows keep the view's own text colour.
class TSelectedTextDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* a_Option,
                         const QModelIndex& a_Index) const override {
        QStyledItemDelegate::initStyleOption(a_Option, a_Index);
        if (a_Option->state.testFlag(QStyle::State_Selected)) {
            for (const QPalette::ColorGroup group :
                 {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
                a_Option->palette.setColor(
                    group, QPalette::Text,
                    a_Option->palette.color(group, QPalette::HighlightedText));
            }
        }
    }
};
