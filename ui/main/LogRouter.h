#pragma once

#include <QPlainTextEdit>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "link/DebugLog.h"

// Appends one line at the end of a log memo. Keeps the view at the end only when the user had
// not scrolled away from it; stays fast however long the log grows.
void AppendLogLineTo(QPlainTextEdit* a_Memo, const QString& a_Line);

// Sends each log line to the window that is on screen: the command test window's log while that
// window shows, else the settings dialog's log while the dialog shows, else the main log.
// The windows register their memo once; a window that is destroyed simply drops out.
class TLogRouter : public TLogTarget {
public:
    explicit TLogRouter(QPlainTextEdit* a_MainLog = nullptr) : f_MainLog(a_MainLog) {}

    void SetMainLog(QPlainTextEdit* a_Memo) { f_MainLog = a_Memo; }
    // a_Window is the window whose visibility decides; a_Memo its memoLog.
    void SetCmdTestLog(QWidget* a_Window, QPlainTextEdit* a_Memo);
    void SetPjSettingsLog(QWidget* a_Window, QPlainTextEdit* a_Memo);

    // The memo the next line goes to (null when none is registered).
    QPlainTextEdit* CurrentTarget() const;

    void AppendLogLine(const QString& a_Line) override;

private:
    struct TWindowLog {
        QPointer<QWidget> Window;
        QPointer<QPlainTextEdit> Memo;
        bool IsShowing() const { return Window && Memo && Window->isVisible(); }
    };

    TWindowLog f_CmdTestLog;
    TWindowLog f_PjSettingsLog;
    QPointer<QPlainTextEdit> f_MainLog;
};
