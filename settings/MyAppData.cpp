#include "settings/MyAppData.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace {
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

QString InitMyAppData(const QString& a_ExeFullPath, const QString& a_IniOverride) {
    if (!a_IniOverride.isEmpty()) {
        return QFileInfo(a_IniOverride).absoluteFilePath();
    }
    const QString fileName = QStringLiteral("kvxrt-setup.ini");
    const QFileInfo exe(a_ExeFullPath);
    if (CanCreateFilesIn(exe.absolutePath())) {
        return QDir(exe.absolutePath()).filePath(fileName);
    }
    // The GUI's configuration folder (~/.config/kvxrt-setup on Linux, %LOCALAPPDATA%\kvxrt-setup
    // on Windows), named here rather than taken from the running program's name, so that every
    // front end finds the same file.
    const QString genericDir =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    const QString configDir = QDir(genericDir.isEmpty() ? QDir::homePath() : genericDir)
                                  .filePath(QStringLiteral("kvxrt-setup"));
    QDir().mkpath(configDir);
    return QDir(configDir).filePath(fileName);
}
