/*
 * Checks how InitMyAppData picks the settings file path. An explicit ini argument wins and is made
 * absolute against the current directory. Otherwise the file sits beside the executable when that
 * folder accepts files, and falls back to a subfolder of the generic config location when it does
 * not. Both executable names map to one file name.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "SettingsTestFiles.h"
#include "settings/MyAppData.h"

TEST(MyAppData, IniOptionWinsAndIsMadeAbsolute) {
    // A relative ini option is resolved against the current working directory, not against the
    // executable's folder.
    EXPECT_EQ(InitMyAppData(QStringLiteral("/usr/bin/kvxrt-setup"), QStringLiteral("sub/my.ini")),
              QDir::current().absoluteFilePath("sub/my.ini"));
}

TEST(MyAppData, FileLiesBesideAnExecutableInAWritableFolder) {
    QTemporaryDir dir;
    for (const char* exe : {"kvxrt-setup", "kvxrt-cli"}) {
        // Both executable names yield the same ini name, so the two tools share one settings file.
        EXPECT_EQ(InitMyAppData(dir.filePath(exe)), dir.filePath("kvxrt-setup.ini")) << exe;
    }
    // Finding out whether the folder takes files leaves nothing behind.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

TEST(MyAppData, FolderThatTakesNoFilesSendsTheFileToTheConfigFolder) {
    QTemporaryDir dir;
    const QString folder = dir.filePath("read-only");
    ASSERT_TRUE(QDir().mkpath(folder));
    // Owner read and execute only: the folder can be listed and entered but not written.
    ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    // If the probe can be written anyway, as a privileged user can, the fallback is unreachable;
    // the probe is removed and the test is skipped.
    if (QFile probe(folder + "/probe"); probe.open(QIODevice::WriteOnly)) {
        probe.remove();
        GTEST_SKIP() << "this user may write into a read-only folder";
    }
    const QString path = InitMyAppData(folder + "/kvxrt-setup");
    // Write permission is restored right after the call so the temporary directory can delete the
    // folder on destruction.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString configDir =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/kvxrt-setup";
    EXPECT_EQ(path, configDir + "/kvxrt-setup.ini");
}

TEST(MyAppData, WithoutAUsableExecutableFolderTheFileIsInTheConfigFolder) {
    QTemporaryDir dir;
    // A regular file where the executable's folder should be makes that folder unusable.
    ASSERT_TRUE(WriteBytes(dir.filePath("not-a-folder"), "x"));
    const QString path = InitMyAppData(dir.filePath("not-a-folder/kvxrt-cli"));
    const QString configDir =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/kvxrt-setup";
    EXPECT_EQ(path, configDir + "/kvxrt-setup.ini");
    // The fallback also creates the config folder.
    EXPECT_TRUE(QFileInfo(configDir).isDir());
}
