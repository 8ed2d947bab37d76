#pragma once

#include <QApplication>
#include <QFont>
#include <QTranslator>

#include "model/HandlerBoundary.h"

// The application object of the GUI. Our handlers drop their own exceptions at their boundary
// (model/HandlerBoundary.h); one that still reaches the event loop from elsewhere ends here, by
// the same policy.
class TKvxApplication : public QApplication {
    Q_OBJECT
public:
    TKvxApplication(int& a_Argc, char** a_Argv);

    bool notify(QObject* a_Receiver, QEvent* a_Event) override;

    // How many exceptions were dropped so far (for diagnosis).
    static int DroppedExceptionCount();
};

// Loads Qt's Japanese translations (Init_JapaneseSystemTexts), so standard buttons read はい /
// いいえ / キャンセル and the system's reasons are worded in Japanese, and sets the user-interface
// font (UiFont()). Returns false when Qt's base translation was not found.
bool Init_JapaneseUi(QApplication& a_App);

// Sets the program's icon, built into the program, on every window. The icon theme is not asked:
// its copy is an SVG, which Qt draws only with a plug-in that may be missing.
void Init_AppIcon();
