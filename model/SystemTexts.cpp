/*
 * Loads Qt's Japanese catalogs from Qt's translations folder. Each translator is parented to the
 * application and lives as long as it; one that fails to load is deleted at once.
 */
#include "model/SystemTexts.h"

#include <QLibraryInfo>
#include <QTranslator>

bool Init_JapaneseSystemTexts(QCoreApplication& a_App) {
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    bool baseLoaded = false;
    // qtbase: file and system error texts, the standard buttons; qtserialport: the serial port's.
    for (const char* catalog : {"qtbase_ja", "qtserialport_ja"}) {
        auto* translator = new QTranslator(&a_App);
        if (translator->load(QString::fromLatin1(catalog), folder)) {
            QCoreApplication::installTranslator(translator);
            // Only qtbase decides the result; a missing serial-port catalog still yields true.
            baseLoaded = baseLoaded || qstrcmp(catalog, "qtbase_ja") == 0;
        } else {
            delete translator;
        }
    }
    return baseLoaded;
}
