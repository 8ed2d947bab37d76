#include "ui/main/KvxApplication.h"

#include <QFontDatabase>
#include <QIcon>

#include "model/SystemTexts.h"

TKvxApplication::TKvxApplication(int& a_Argc, char** a_Argv) : QApplication(a_Argc, a_Argv) {}

bool TKvxApplication::notify(QObject* a_Receiver, QEvent* a_Event) {
    try {
        return QApplication::notify(a_Receiver, a_Event);
    } catch (...) {
        DoProcess_NoteDroppedException();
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

QFont JapaneseUiFont() {
    // In order of preference; the first installed one wins.
    static const char* const kFamilies[] = {
        "Meiryo UI",   "Meiryo",    "Yu Gothic UI", "Noto Sans CJK JP", "Noto Sans JP",
        "IPAexGothic", "IPAGothic", "TakaoPGothic", "VL PGothic",       "Source Han Sans JP"};
    const QStringList installed = QFontDatabase::families();
    for (const char* family : kFamilies) {
        if (installed.contains(QString::fromUtf8(family), Qt::CaseInsensitive)) {
            return QFont(QString::fromUtf8(family), 9);
        }
    }
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSize(9);
    return font;
}

bool Init_JapaneseUi(QApplication& a_App) {
    const bool loaded = Init_JapaneseSystemTexts(a_App);
    QApplication::setFont(JapaneseUiFont());
    return loaded;
}
