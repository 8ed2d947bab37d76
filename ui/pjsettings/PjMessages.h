#pragma once

#include <QString>

class QWidget;

// The message boxes of the projector settings dialogs. a_Text holds its lines separated by CR LF.

// Caption "エラー", error icon, OK button.
void ShowMessage_Error(QWidget* a_Parent, const QString& a_Text);
// Caption "情報", information icon, OK button.
void ShowMessage_Info(QWidget* a_Parent, const QString& a_Text);
// Caption "確認", question icon, Yes and No buttons; true for Yes.
bool ShowMessage_Confirm(QWidget* a_Parent, const QString& a_Text);
// The same for a question whose Yes throws work away: No is the default, so Enter keeps the work.
bool ShowMessage_ConfirmDiscard(QWidget* a_Parent, const QString& a_Text);
