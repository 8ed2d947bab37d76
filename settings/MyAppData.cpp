#include "settings/MyAppData.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace {
QString g_IniFileFullPath;

// Whether this user may create files in a_Folder. Asked by creating one: the folder's attributes
// do not say it on Windows, where a folder under Program Files looks writable but is not.
bool CanCreateFilesIn(const QString& a_Folder) {
    if (!QFileInfo(a_Folder).isDir()) {
        return false;
    }
    QTemporaryFile probe(QDir(a_Folder).filePath(QStringLiteral("kvxrt-setup-XXXXXX.tmp")));
    return probe.open();
}
} // namespace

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
    if (CanCreateFilesIn(exe.absolutePath())) {
        g_IniFileFullPath = QDir(exe.absolutePath()).filePath(fileName);
        return;
    }
    // The GUI's configuration folder (~/.config/kvxrt-setup on Linux, %LOCALAPPDATA%\kvxrt-setup
    // on Windows), named here rather than taken from the running program's name, so that every
    // front end finds the same file.
    const QString genericDir =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    const QString configDir = QDir(genericDir.isEmpty() ? QDir::homePath() : genericDir)
                                  .filePath(QStringLiteral("kvxrt-setup"));
    QDir().mkpath(configDir);
    g_IniFileFullPath = QDir(configDir).filePath(fileName);
}
