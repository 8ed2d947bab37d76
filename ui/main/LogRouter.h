#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include "link/DebugLog.h"
#include "ui/log/LogView.h"

// Sends each log line to the run's log file, and to the window that is on screen: the command
// test window's log while that window shows, else the settings dialog's log while the dialog
// shows, else the main log. The windows register their memo once; a window that is destroyed
// simply drops out.
class TLogRouter : public TLogTarget {
public:
    explicit TLogRouter(TLogView* a_MainLog = nullptr) : f_MainLog(a_MainLog) {}

    void SetMainLog(TLogView* a_Memo) { f_MainLog = a_Memo; }
    // a_Window is the window whose visibility decides; a_Memo its memoLog.
    void SetCmdTestLog(QWidget* a_Window, TLogView* a_Memo);
    void SetPjSettingsLog(QWidget* a_Window, TLogView* a_Memo);
    // Where every line is kept as well, whichever window shows it; not owned, may be null.
    void SetRunLog(TLogTarget* a_RunLog) { f_RunLog = a_RunLog; }

    // The memo the next line goes to (null when none is registered).
    TLogView* CurrentTarget() const;

    void AppendLogLine(const QString& a_Line) override;

private:
    struct TWindowLog {
        QPointer<QWidget> Window;
        QPointer<TLogView> Memo;
        bool IsShowing() const { return Window && Memo && Window->isVisible(); }
    };

    TWindowLog f_CmdTestLog;
    TWindowLog f_PjSettingsLog;
    QPointer<TLogView> f_MainLog;
    TLogTarget* f_RunLog = nullptr;
};
