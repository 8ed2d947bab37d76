/*
 * Joins the fixed headline with the running instance's reason and shows it in a modal error box.
 */
#include "app/StartRefusal.h"

#include <QMessageBox>

#include "ui/WindowFit.h"

QString StartRefusedText(const QString& a_Reason) {
    return QStringLiteral(
               "このプログラムは既に動作していますが、\nそのウィンドウを前面に出せません。\n") +
           a_Reason;
}

void ShowStartRefusedBox(const QString& a_Reason) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("エラー"), StartRefusedText(a_Reason),
                    QMessageBox::Ok);
    // The reason is shown as written, never read as rich text.
    box.setTextFormat(Qt::PlainText);
    FitWindowToScreen(&box);
    box.exec();
}
