#include "ui/main/DropDownComboBox.h"

#include <QAbstractItemView>
#include <QStyledItemDelegate>

namespace {

// The item role that holds a note.
constexpr int kNoteRole = Qt::UserRole + 1;

// Draws and measures the items of the open list with their notes.
class TNoteDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* a_Option,
                         const QModelIndex& a_Index) const override {
        QStyledItemDelegate::initStyleOption(a_Option, a_Index);
        a_Option->text =
            TDropDownComboBox::ListText(a_Option->text, a_Index.data(kNoteRole).toString());
    }
};

} // namespace

void TDropDownComboBox::ShowItemNotes() {
    f_ShowItemNotes = true;
    setItemDelegate(new TNoteDelegate(this));
}

void TDropDownComboBox::AddItemWithNote(const QString& a_Text, const QString& a_Note) {
    addItem(a_Text);
    setItemData(count() - 1, a_Note, kNoteRole);
}

QString TDropDownComboBox::ItemNote(int a_Index) const {
    return itemData(a_Index, kNoteRole).toString();
}

QString TDropDownComboBox::ListText(const QString& a_Text, const QString& a_Note) {
    return a_Note.isEmpty() ? a_Text : a_Text + QStringLiteral("  ") + a_Note;
}

bool TDropDownComboBox::IsDroppedDown() const {
    // The list view lives in the popup; it is visible exactly while the popup is.
    return view() != nullptr && view()->isVisible();
}

void TDropDownComboBox::showPopup() {
    emit popupAboutToShow();
    if (f_ShowItemNotes) {
        // The list is as wide as its longest text with its note, at least as wide as the field.
        view()->setMinimumWidth(view()->sizeHintForColumn(0));
    }
    QComboBox::showPopup();
}
