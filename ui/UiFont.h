#pragma once

#include <QFont>
#include <QFontDatabase>
#include <QStringList>

// The families every window asks for, in order of preference: the Japanese user-interface faces
// of Windows, then Japanese faces common on Linux, then the system's own user-interface font.
// Only installed faces are named: a font takes its metrics and the glyphs it can find from its
// first family, so a missing first face would leave Latin text and digits in whatever the system
// substitutes (a serif face) and kanji without glyphs.
inline QStringList UiFontFamilies() {
    static const char16_t* const kPreferred[] = {
        u"Meiryo UI",    u"Yu Gothic UI",      u"MS UI Gothic", u"Noto Sans CJK JP",
        u"Noto Sans JP", u"IPAexGothic",       u"IPAGothic",    u"TakaoPGothic",
        u"VL PGothic",   u"Source Han Sans JP"};
    const QStringList installed = QFontDatabase::families();
    QStringList families;
    for (const char16_t* preferred : kPreferred) {
        const QString family = QString::fromUtf16(preferred);
        if (installed.contains(family, Qt::CaseInsensitive)) {
            families.append(family);
        }
    }
    for (const QString& family : QFontDatabase::systemFont(QFontDatabase::GeneralFont).families()) {
        if (!families.contains(family, Qt::CaseInsensitive)) {
            families.append(family);
        }
    }
    return families;
}

// The program's user-interface font: the families above at 9 points.
inline QFont UiFont() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setFamilies(UiFontFamilies());
    font.setPointSize(9);
    return font;
}
