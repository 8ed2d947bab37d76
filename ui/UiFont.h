#pragma once

#include <QFont>
#include <QFontDatabase>
#include <QStringList>

// The families every window asks for, in order of preference: the Japanese user-interface faces
// of Windows, then Japanese faces common on Linux, then the system's own user-interface font.
// A family that is not installed is passed over, so Latin text and digits never fall back to a
// serif face.
inline QStringList UiFontFamilies() {
    QStringList families{QStringLiteral("Meiryo UI"),    QStringLiteral("Yu Gothic UI"),
                         QStringLiteral("MS UI Gothic"), QStringLiteral("Noto Sans CJK JP"),
                         QStringLiteral("Noto Sans JP"), QStringLiteral("IPAexGothic"),
                         QStringLiteral("IPAGothic"),    QStringLiteral("TakaoPGothic"),
                         QStringLiteral("VL PGothic"),   QStringLiteral("Source Han Sans JP")};
    for (const QString& family : QFontDatabase::systemFont(QFontDatabase::GeneralFont).families()) {
        if (!families.contains(family, Qt::CaseInsensitive)) {
            families.append(family);
        }
    }
    return families;
}

// The program's user-interface font: the families above at a_PointSize points.
inline QFont UiFont(int a_PointSize = 9) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setFamilies(UiFontFamilies());
    font.setPointSize(a_PointSize);
    return font;
}
