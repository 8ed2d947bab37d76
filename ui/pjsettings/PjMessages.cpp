/*
 * Shows modal message boxes for the projector settings dialogs. Each public function fixes the
 * icon, caption and buttons and passes them to one helper, which builds, adjusts and runs the box.
 * Only the two confirmations report the answer.
 */
#include "ui/pjsettings/PjMessages.h"

#include <QMessageBox>

#include "ui/MessageBoxes.h"
#include "ui/WindowFit.h"

namespace {

int ShowMessage(QWidget* a_Parent, QMessageBox::Icon a_Icon, const QString& a_Caption,
                const QString& a_Text, QMessageBox::StandardButtons a_Buttons,
                QMessageBox::StandardButton a_Default = QMessageBox::NoButton) {
    QMessageBox box(a_Icon, a_Caption, a_Text, a_Buttons, a_Parent);
    // The text is shown literally; markup-like characters in a message are never read as rich
    // text.
    box.setTextFormat(Qt::PlainText);
    // NoButton leaves the choice of default button to Qt; only the discard confirmation passes
    // one.
    if (a_Default != QMessageBox::NoButton) {
        box.setDefaultButton(a_Default);
    }
    SetYesNoCaptions(box);
    KeepMessageLinesWhole(box);
    FitWindowToScreen(&box);
    // exec blocks until the box closes and returns the clicked standard button, which the
    // confirmations compare with Yes.
    return box.exec();
}

} // namespace

void ShowMessage_Error(QWidget* a_Parent, const QString& a_Text) {
    ShowMessage(a_Parent, QMessageBox::Critical, QStringLiteral("エラー"), a_Text, QMessageBox::Ok);
}

void ShowMessage_Info(QWidget* a_Parent, const QString& a_Text) {
    ShowMessage(a_Parent, QMessageBox::Information, QStringLiteral("情報"), a_Text,
                QMessageBox::Ok);
}

bool ShowMessage_Confirm(QWidget* a_Parent, const QString& a_Text) {
    return ShowMessage(a_Parent, QMessageBox::Question, QStringLiteral("確認"), a_Text,
                       QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

bool ShowMessage_ConfirmDiscard(QWidget* a_Parent, const QString& a_Text) {
    return ShowMessage(a_Parent, QMessageBox::Question, QStringLiteral("確認"), a_Text,
                       QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}
