#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>

#include "ui/log/ReadOnlyTextView.h"

class QLabel;

// A read-only log memo (lines unwrapped unless the window wraps them, vertical scroll bar always
// shown) that stays cheap however fast and however long lines come.
// - The lines that arrive within one turn of the event loop go in with one insert, and inserts
//   (with the repaints they cause) come at most every kInsertIntervalMSec; an isolated line shows
//   at once.
// - The memo holds the most recent MaxLines() lines. Once older lines have gone, a caption line
//   above them says how many are no longer shown (the run's log file keeps them).
// Each line keeps its own text, time stamp included; the lines stay in the order they came.
class TLogView : public TReadOnlyTextView {
    Q_OBJECT
public:
    static constexpr int kMaxLines = 20000;
    static constexpr int kInsertIntervalMSec = 250;
    // A burst (the event loop not coming round) goes in by this many lines at a time.
    static constexpr int kMaxInsertLines = 5000;

    explicit TLogView(QWidget* a_Parent = nullptr, int a_MaxLines = kMaxLines);

    // Adds one line at the end (shown with the next insert).
    void AppendLine(const QString& a_Line);
    // Inserts the waiting lines now.
    void Flush();

    int MaxLines() const { return f_MaxLines; }
    // Every line appended so far, shown or not.
    qint64 LineCount() const { return f_LineCount; }
    // The lines no longer shown: the oldest ones beyond MaxLines().
    qint64 HiddenLineCount() const;
    // The caption line once older lines are no longer shown, and what it shows now (empty while
    // every line is shown).
    static QString HiddenLinesCaption(qint64 a_Count);
    QString CaptionText() const;
    // What the user sees: the caption line, if any, then the lines.
    QString Text() const;

    // With a handler, the context menu offers "ログを保存...", which calls it.
    void SetSaveHandler(std::function<void()> a_Save);
    bool CanSave() const { return bool(f_Save); }
    // Saves the log as the context menu's "ログを保存..." does; nothing without a handler.
    void Save();

signals:
    // A save handler was set or taken away.
    void canSaveChanged(bool a_CanSave);

protected:
    void contextMenuEvent(QContextMenuEvent* a_Event) override;
    void resizeEvent(QResizeEvent* a_Event) override;

private:
    void PlaceCaption();

    int f_MaxLines;
    qint64 f_LineCount = 0;
    QStringList f_Pending;
    QTimer f_InsertTimer;
    QElapsedTimer f_SinceInsert;
    bool f_FollowEnd = true;
    std::function<void()> f_Save;
    QLabel* f_Caption = nullptr;
};
