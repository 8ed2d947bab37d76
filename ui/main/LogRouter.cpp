#include "ui/main/LogRouter.h"

void AppendLogLineTo(QPlainTextEdit* a_Memo, const QString& a_Line) {
    if (a_Memo == nullptr) {
        return;
    }
    // appendPlainText adds one block at the end without touching the earlier ones and keeps
    // the view at the end when it was there.
    a_Memo->appendPlainText(a_Line);
}

void TLogRouter::SetCmdTestLog(QWidget* a_Window, QPlainTextEdit* a_Memo) {
    f_CmdTestLog = {a_Window, a_Memo};
}

void TLogRouter::SetPjSettingsLog(QWidget* a_Window, QPlainTextEdit* a_Memo) {
    f_PjSettingsLog = {a_Window, a_Memo};
}

QPlainTextEdit* TLogRouter::CurrentTarget() const {
    if (f_CmdTestLog.IsShowing()) {
        return f_CmdTestLog.Memo;
    }
    if (f_PjSettingsLog.IsShowing()) {
        return f_PjSettingsLog.Memo;
    }
    return f_MainLog;
}

void TLogRouter::AppendLogLine(const QString& a_Line) {
    AppendLogLineTo(CurrentTarget(), a_Line);
}
