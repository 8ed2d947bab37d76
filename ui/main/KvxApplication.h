#pragma once

#include <QApplication>
#include <QFont>
#include <QTranslator>
#include <exception>
#include <utility>

// The application object of the GUI. No exception crosses the event loop: one that escapes an
// event handler, a timer tick or a slot ends there, without a message and without a log line,
// and the program goes on with the next event. C++ has no catchable counterpart of an access
// violation or an invalid-pointer error (those end the process), so nothing is shown.
class TKvxApplication : public QApplication {
    Q_OBJECT
public:
    TKvxApplication(int& a_Argc, char** a_Argv);

    bool notify(QObject* a_Receiver, QEvent* a_Event) override;

    // How many exceptions were dropped so far (for diagnosis).
    static int DroppedExceptionCount();
};

// Runs a_Body; an exception it raises is dropped like one that reaches the event loop.
template <typename TBody> void DoProcess_DropExceptions(TBody&& a_Body) noexcept {
    try {
        std::forward<TBody>(a_Body)();
    } catch (...) {
        // Dropped by policy: the program goes on with the next event.
    }
}

// Loads Qt's Japanese translation, so standard buttons read はい / いいえ / キャンセル, and sets
// the user-interface font. Returns false when the translation file was not found.
bool Init_JapaneseUi(QApplication& a_App);

// "Meiryo UI" 9 pt where it is installed, otherwise the system's Japanese UI font at 9 pt.
QFont JapaneseUiFont();
