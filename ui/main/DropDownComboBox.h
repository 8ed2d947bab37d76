#pragma once

#include <QComboBox>

// A drop-down list that tells when its list is about to open and whether it is open; the main
// window refreshes the COM port list on opening and keeps some buttons disabled while a list
// is open.
class TDropDownComboBox : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;

    // Items may carry a note (for a COM port the device's description) from here on: the open
    // list shows it after the item's text ("COM3  USB Serial Port") and grows to fit; the field
    // and currentText() keep the text alone.
    void ShowItemNotes();
    void AddItemWithNote(const QString& a_Text, const QString& a_Note);
    QString ItemNote(int a_Index) const;
    // An item's text with its note as the open list shows it.
    static QString ListText(const QString& a_Text, const QString& a_Note);

    bool IsDroppedDown() const;
    void showPopup() override;

signals:
    void popupAboutToShow();

private:
    bool f_ShowItemNotes = false;
};
