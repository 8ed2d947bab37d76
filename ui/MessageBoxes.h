#pragma once

#include <QAbstractButton>
#include <QMessageBox>
#include <QString>

#include "settings/FileError.h"
#include "ui/MessageText.h"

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

// A file error, worded once: the headline, the file, the reason, one line each. The reason is the
// system's text, in the language and with the punctuation the system gave it (a Japanese
// sentence with its "。", an English one with or without "."): it stands as it is, in brackets.
inline QString FileErrorText(const QString& a_Headline, const QString& a_File,
                             const QString& a_Reason) {
    QString text = a_Headline + QStringLiteral("\r\n") + a_File;
    if (!a_Reason.isEmpty()) {
        text += QStringLiteral("\r\n（%1）").arg(a_Reason);
    }
    return text;
}

// What the window says of a failed settings file operation: its headline, the file and the reason.
inline QString FileErrorText(const TFileError& a_Error) {
    QString headline;
    switch (a_Error.What) {
    case TFileError::Kind::Create:
        headline = QStringLiteral("設定ファイルを作成できませんでした。");
        break;
    case TFileError::Kind::Read:
        headline = QStringLiteral("設定ファイルを読み込めませんでした。");
        break;
    case TFileError::Kind::Save:
        headline = QStringLiteral("設定ファイルに保存できませんでした。");
        break;
    }
    return FileErrorText(headline, a_Error.Path, a_Error.Reason);
}

// What a window says when a change could not be saved: the file error, that the change holds
// until the program ends, and how to have the settings saved again. Said once: the tool works
// without saving from then on.
inline QString NotSavedText(const TFileError& a_Error) {
    return FileErrorText(a_Error) + QStringLiteral("\r\n") +
           QStringLiteral("変更はプログラムを終了するまで有効ですが、保存されません"
                          "（以降の変更も同じです）。") +
           QStringLiteral("\r\n") +
           QStringLiteral("設定を保存するには、設定ファイルに書き込めるようにするか、--ini で書き"
                          "込める場所のファイルを指定して起動し直してください。");
}
