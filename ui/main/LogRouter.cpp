/*
 * Routes log lines: each goes first to the run log, if one is set, then to at most one memo,
 * chosen by which registered window is visible at that moment.
 */
#include "ui/main/LogRouter.h"

void TLogRouter::SetCmdTestLog(QWidget* a_Window, TLogView* a_Memo) {
    f_CmdTestLog = {a_Window, a_Memo};
}

void TLogRouter::SetPjSettingsLog(QWidget* a_Window, TLogView* a_Memo) {
    f_PjSettingsLog = {a_Window, a_Memo};
}

TLogView* TLogRouter::CurrentTarget() const {
    if (f_CmdTestLog.IsShowing()) {
        return f_CmdTestLog.Memo;
    }
    if (f_PjSettingsLog.IsShowing()) {
        return f_PjSettingsLog.Memo;
    }
    // May be null when no main log was set or it has been destroyed, and the line then reaches the
    // run log alone.
    return f_MainLog;
}

void TLogRouter::AppendLogLine(const QString& a_Line) {
    if (f_RunLog != nullptr) {
        f_RunLog->AppendLogLine(a_Line);
    }
    if (TLogView* memo = CurrentTarget()) {
        memo->AppendLine(a_Line);
    }
}
