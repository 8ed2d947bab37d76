/*
 * Sets up the GUI application: an application object whose event dispatch drops any exception
 * escaping a handler, plus start-up helpers that set the window icon and the Japanese texts and
 * font.
 */
#include "ui/main/KvxApplication.h"

#include <QIcon>

#include "model/SystemTexts.h"

#include "ui/UiFont.h"

TKvxApplication::TKvxApplication(int& a_Argc, char** a_Argv) : QApplication(a_Argc, a_Argv) {}

bool TKvxApplication::notify(QObject* a_Receiver, QEvent* a_Event) {
    try {
        return QApplication::notify(a_Receiver, a_Event);
    } catch (...) {
        DoProcess_NoteDroppedException();
        // Once its exception is dropped, the event counts as not handled.
        return false;
    }
}

int TKvxApplication::DroppedExceptionCount() {
    return ::DroppedExceptionCount();
}

void Init_AppIcon() {
    QIcon icon;
    for (int size : {16, 32, 48, 64, 128, 256}) {
        icon.addFile(QStringLiteral(":/icons/kvxrt-setup-%1.png").arg(size), QSize(size, size));
    }
    QGuiApplication::setWindowIcon(icon);
}

bool Init_JapaneseUi(QApplication& a_App) {
    // Loaded before the font is set; the font is set whether or not the translation was found.
    const bool loaded = Init_JapaneseSystemTexts(a_App);
    QApplication::setFont(UiFont());
    return loaded;
}
