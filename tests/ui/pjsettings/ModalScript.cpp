/*
 * Answers the modal dialogs that a test provokes. A 5 ms timer polls for the application's active
 * modal widget. Each new visible one is recorded once, then either answered by the next queued
 * step, or closed and counted when no step is left. Message boxes also have their caption, text,
 * icon and sorted button texts kept for later checks. Polling only happens while an event loop
 * runs, so the script is built and its steps queued before the code that opens the dialogs.
 * WhenDoneOrAfter is a separate helper that waits for a condition inside a modal loop.
 */
#include "ModalScript.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QInputDialog>
#include <gtest/gtest.h>
#include <memory>

TModalScript::TModalScript() {
    // A short interval, so a box shown in a nested modal loop, such as QMessageBox::exec, is
    // answered within a few milliseconds of appearing.
    f_Timer.setInterval(5);
    connect(&f_Timer, &QTimer::timeout, this, &TModalScript::Poll);
    f_Timer.start();
}

TModalScript::~TModalScript() {
    f_Timer.stop();
}

void TModalScript::AddMessageAnswer(QMessageBox::StandardButton a_Button) {
    Add([a_Button](QWidget* a_Widget) {
        auto* box = qobject_cast<QMessageBox*>(a_Widget);
        // ASSERT_NE in a void lambda only returns from the step; Poll then finds the box still
        // open, reports it and closes it.
        ASSERT_NE(box, nullptr) << "a message box was expected";
        QAbstractButton* button = box->button(a_Button);
        ASSERT_NE(button, nullptr) << "the message box has not the expected button";
        button->click();
    });
}

void TModalScript::AddInputText(const QString& a_Text) {
    Add([a_Text](QWidget* a_Widget) {
        auto* input = qobject_cast<QInputDialog*>(a_Widget);
        ASSERT_NE(input, nullptr) << "the input box was expected";
        input->setTextValue(a_Text);
        input->accept();
    });
}

void TModalScript::AddInputCancel() {
    Add([](QWidget* a_Widget) {
        auto* input = qobject_cast<QInputDialog*>(a_Widget);
        ASSERT_NE(input, nullptr) << "the input box was expected";
        input->reject();
    });
}

QStringList TModalScript::MessageTexts() const {
    QStringList texts;
    for (const TSeenMessage& message : f_Messages) {
        texts.append(message.Text);
    }
    return texts;
}

void TModalScript::Poll() {
    QWidget* modal = QApplication::activeModalWidget();
    // Each widget is handled at most once: a box a step just answered may still be the active
    // modal widget on the next tick, and f_Handled keeps the following step from being spent on
    // it.
    if (modal == nullptr || !modal->isVisible() || f_Ignored.contains(modal) ||
        f_Handled.contains(modal)) {
        return;
    }
    f_Handled.append(modal);
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        QStringList buttons;
        for (QAbstractButton* button : box->buttons()) {
            buttons.append(button->text());
        }
        // Sorted so that the list does not depend on the order in which the box lays out its
        // buttons.
        buttons.sort();
        // The box's words: without the line separators that break its long lines for the screen.
        f_Messages.append({box->windowTitle(), box->text().remove(QChar(QChar::LineSeparator)),
                           box->icon(), buttons});
    }
    if (f_Steps.isEmpty()) {
        ++f_Unexpected;
        // Rejecting a QDialog ends its exec loop with Rejected; any other modal widget is just
        // closed.
        if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            dialog->reject();
        } else {
            modal->close();
        }
        return;
    }
    const TStep step = f_Steps.takeFirst();
    // A guarded pointer, because the step may delete the dialog; it is then null and the check
    // below is skipped.
    const QPointer<QWidget> handled(modal);
    step(modal);
    // Every step closes its dialog; one that did not (a failed expectation) is closed here so
    // that the test goes on.
    if (handled && handled->isVisible()) {
        ADD_FAILURE() << "a scripted step left " << handled->metaObject()->className() << " open";
        if (auto* dialog = qobject_cast<QDialog*>(handled.data())) {
            dialog->reject();
        } else {
            handled->close();
        }
    }
}

void WhenDoneOrAfter(QObject* a_Context, const std::function<bool()>& a_Done, int a_TimeoutMSec,
                     const std::function<void()>& a_Then) {
    // Parented to a_Context so the timer goes when it does; the shared clock lives on in the
    // lambda's copies after this call returns.
    auto* poll = new QTimer(a_Context);
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    QObject::connect(poll, &QTimer::timeout, a_Context,
                     [poll, started, a_Done, a_TimeoutMSec, a_Then] {
                         // Keeps waiting only while the condition fails and time is left: with
                         // a_TimeoutMSec 2000, a_Then runs at the first 10 ms tick where a_Done
                         // holds, or after about 2 s at the latest.
                         if (!a_Done() && started->elapsed() < a_TimeoutMSec) {
                             return;
                         }
                         // Stopped before a_Then, which may itself spin a loop, so no second tick
                         // can call it again; deleteLater because the timer is still emitting the
                         // signal being handled.
                         poll->stop();
                         poll->deleteLater();
                         a_Then();
                     });
    poll->start(10);
}
