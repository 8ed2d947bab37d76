#pragma once

#include <QComboBox>

// A drop-down list that tells when its list is about to open and whether it is open; the main
// window refreshes the COM port list on opening and keeps some buttons disabled while a list
// is open.
class TDropDownComboBox : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;

    bool IsDroppedDown() const;
    void showPopup() override;

signals:
    void popupAboutToShow();
};
