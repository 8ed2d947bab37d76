#pragma once

#include <QAbstractButton>
#include <QMessageBox>

// The answer buttons of every question box in the program read "はい" and "いいえ", whatever
// translation of the toolkit is installed.
inline void SetYesNoCaptions(QMessageBox& a_Box) {
    if (QAbstractButton* yes = a_Box.button(QMessageBox::Yes)) {
        yes->setText(QStringLiteral("はい"));
    }
    if (QAbstractButton* no = a_Box.button(QMessageBox::No)) {
        no->setText(QStringLiteral("いいえ"));
    }
}
