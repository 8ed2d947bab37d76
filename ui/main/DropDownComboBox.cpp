#include "ui/main/DropDownComboBox.h"

#include <QAbstractItemView>

bool TDropDownComboBox::IsDroppedDown() const {
    // The list view lives in the popup; it is visible exactly while the popup is.
    return view() != nullptr && view()->isVisible();
}

void TDropDownComboBox::showPopup() {
    emit popupAboutToShow();
    QComboBox::showPopup();
}
