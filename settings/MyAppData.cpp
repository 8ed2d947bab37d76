#include "settings/MyAppData.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {
QString g_IniFileFullPath;
}

const QString& IniFileFullPath() { return g_IniFileFullPath; }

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
    QString configDir = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    if (configDir.isEmpty()) {
        configDir = QDir::homePath();
    }
    QDir().mkpath(configDir);
    g_IniFileFullPath = QDir(configDir).filePath(fileName);
}
