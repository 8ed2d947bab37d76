#include "settings/MyAppData.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {
QString g_IniFileFullPath;
}

const QString& IniFileFullPath() {
    return g_IniFileFullPath;
}

void InitMyAppData(const QString& a_ExeFullPath, const QString& a_IniOverride) {
    if (!a_IniOverride.isEmpty()) {
        g_IniFileFullPath = QFileInfo(a_IniOverride).absoluteFilePath();
        return;
    }
    const QString fileName = QStringLiteral("kvxrt-setup.ini");
    const QFileInfo exe(a_ExeFullPath);
    const QFileInfo folder(exe.absolutePath());
    if (folder.isDir() && folder.isWritable()) {
        g_IniFileFullPath = QDir(exe.absolutePath()).filePath(fileName);
        return;
    }
    // The GUI's configuration folder (~/.config/kvxrt-setup), named here rather than taken from
    // the running program's name, so that every front end finds the same file.
    const QString genericDir =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    const QString configDir = QDir(genericDir.isEmpty() ? QDir::homePath() : genericDir)
                                  .filePath(QStringLiteral("kvxrt-setup"));
    QDir().mkpath(configDir);
    g_IniFileFullPath = QDir(configDir).filePath(fileName);
}
