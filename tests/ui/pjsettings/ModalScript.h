#pragma once

#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>

// Answers the modal dialogs that a dialog under test opens (message boxes, the input box, the
// command editor): each step handles the next one that appears, in order. A modal dialog that
// appears when no step is left is closed and counted in Unexpected; a step must close the dialog
// it handles.
class TModalScript : public QObject {
public:
    struct TSeenMessage {
        QString Caption;
        QString Text;
        QMessageBox::Icon Icon = QMessageBox::NoIcon;
        QStringList ButtonTexts;
    };
    using TStep = std::function<void(QWidget*)>;

    TModalScript();
    ~TModalScript() override;

    void Add(TStep a_Step) { f_Steps.append(std::move(a_Step)); }
    // Common steps.
    void AddMessageAnswer(QMessageBox::StandardButton a_Button);
    void AddInputText(const QString& a_Text); // types a_Text into the input box and presses OK
    void AddInputCancel();

    bool IsDone() const { return f_Steps.isEmpty(); }
    const QList<TSeenMessage>& Messages() const { return f_Messages; }
    QStringList MessageTexts() const;
    int Unexpected() const { return f_Unexpected; }

    // Dialogs the script never touches (the dialog under test when it runs modally).
    void Ignore(QWidget* a_Widget) { f_Ignored.append(a_Widget); }

private:
    void Poll();

    QTimer f_Timer;
    QList<TStep> f_Steps;
    QList<TSeenMessage> f_Messages;
    QList<QPointer<QWidget>> f_Handled;
    QList<QPointer<QWidget>> f_Ignored;
    int f_Unexpected = 0;
};

// Inside a modal loop: runs a_Then once a_Done holds, looking every 10 ms, or after a_TimeoutMSec
// at the latest. The enabling rules run when the loop next waits, which on a busy machine (or
// under Wine) can be later than one short timer tick.
void WhenDoneOrAfter(QObject* a_Context, const std::function<bool()>& a_Done, int a_TimeoutMSec,
                     const std::function<void()>& a_Then);
