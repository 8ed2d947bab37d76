// The installed tool: the layout that `cmake --install` (or the Debian package, unpacked with
// dpkg-deb -x) puts under a prefix, checked with the validators Debian uses and by running the
// programs from there.
//
// The package is checked when KVX_DEB_FILE names it (scripts/package does this); otherwise the
// build folder is installed into a temporary prefix.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "kvx_version.h"
#include "tests/support/QtPrinters.h"

namespace {

// The tests expect this name as the Japanese Name of the desktop entry, as the Japanese name in
// the AppStream file and in the rendered manual pages.
const QString kProductName = QString::fromUtf8(KVX_PRODUCT_NAME);
// The programs expected in bin. Their count is also how many files bin may hold.
const QStringList kPrograms = {QStringLiteral("kvxrt-setup"), QStringLiteral("kvxrt-cli"),
                               QStringLiteral("kvxrt-sim")};
// The unprivileged account the programs run under when the tests run as root, since root may
// write into any folder.
constexpr int kNobodyId = 65534;

// Started is false when the program did not start within 10 s; then Err holds Qt's error string
// and ExitCode stays -1. Finished is false when it ran past the timeout and was killed.
struct TRunResult {
    bool Started = false;
    bool Finished = false;
    int ExitCode = -1;
    QString Out;
    QString Err;
};

// Waits up to 10 s for the start and a_TimeoutMSec for the end. On a timeout it kills the process
// and waits up to 5 s more. Output is read only after that, so both streams collect in QProcess's
// buffers until the end. A program that is not found gives Started false and ExitCode -1, so a
// check for exit code 0 fails in that case too.
TRunResult RunProgram(const QString& a_Program, const QStringList& a_Args,
                      const QProcessEnvironment& a_Env = QProcessEnvironment::systemEnvironment(),
                      int a_TimeoutMSec = 60000) {
    TRunResult result;
    QProcess process;
    process.setProcessEnvironment(a_Env);
    process.start(a_Program, a_Args);
    result.Started = process.waitForStarted(10000);
    if (!result.Started) {
        result.Err = process.errorString();
        return result;
    }
    result.Finished = process.waitForFinished(a_TimeoutMSec);
    if (!result.Finished) {
        process.kill();
        process.waitForFinished(5000);
    }
    // A crash or a kill gives -1 instead of whatever exitCode() holds, so a killed run can never
    // count as exit code 0.
    result.ExitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.Out = QString::fromUtf8(process.readAllStandardOutput());
    result.Err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

QString ReadText(const QString& a_Path) {
    QFile file(a_Path);
    // An unreadable file gives an empty string, so the contains checks that follow fail instead of
    // erroring.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The keys of the [Desktop Entry] group.
QMap<QString, QString> ReadDesktopEntry(const QString& a_Path) {
    QMap<QString, QString> entry;
    bool inGroup = false;
    const QStringList lines = ReadText(a_Path).split(QLatin1Char('\n'));
    // A group header switches inGroup, so keys of later groups are skipped. The split is at the
    // first '=', so a value may itself hold '='. A repeated key overwrites the earlier one,
    // because QMap::insert replaces.
    for (const QString& line : lines) {
        if (line.startsWith(QLatin1Char('['))) {
            inGroup = line == QStringLiteral("[Desktop Entry]");
        } else if (inGroup && line.contains(QLatin1Char('='))) {
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            entry.insert(line.left(eq).trimmed(), line.mid(eq + 1).trimmed());
        }
    }
    return entry;
}

// The install runs once per suite into a temporary folder that all tests share. A setup failure is
// stored in s_SetUpError, and each test's SetUp turns it into a failure of its own instead of
// testing a half-installed tree.
class InstalledLayout : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_Root = std::make_unique<QTemporaryDir>();
        if (!s_Root->isValid()) {
            s_SetUpError = QStringLiteral("no temporary folder: ") + s_Root->errorString();
            return;
        }
        // The programs may run under another account (see RunFromInstalledFolder).
        ::chmod(QFile::encodeName(s_Root->path()).constData(), 0755);
        // Both ways of installing must leave the files under s_Prefix: cmake through --prefix, and
        // dpkg-deb by unpacking into the root, with the package's own paths expected to begin with
        // usr.
        s_Prefix = s_Root->filePath(QStringLiteral("usr"));

        s_DebFile = qEnvironmentVariable("KVX_DEB_FILE");
        const TRunResult install =
            s_DebFile.isEmpty()
                ? RunProgram(QStringLiteral(KVX_CMAKE_COMMAND),
                             {QStringLiteral("--install"), QStringLiteral(KVX_BUILD_DIR),
                              QStringLiteral("--prefix"), s_Prefix})
                : RunProgram(QStringLiteral("dpkg-deb"),
                             {QStringLiteral("-x"), s_DebFile, s_Root->path()});
        // A missing cmake or dpkg-deb leaves ExitCode at -1 and also ends here, with the start
        // error in Err.
        if (install.ExitCode != 0) {
            s_SetUpError = QStringLiteral("installation failed: ") + install.Err + install.Out;
            return;
        }
        // The application id names the desktop entry, the AppStream file and the icon.
        const QStringList entries = QDir(Installed(QStringLiteral("share/applications")))
                                        .entryList({QStringLiteral("*.desktop")}, QDir::Files);
        // Exactly one entry is needed, because s_AppId is taken from its file name and names the
        // other installed files.
        if (entries.size() != 1) {
            s_SetUpError = QStringLiteral("not one desktop entry in share/applications: ") +
                           entries.join(QLatin1Char(' '));
            return;
        }
        // sizeof(".desktop") is 9 because it counts the closing NUL, so 8 characters are chopped:
        // "a.b.desktop" gives "a.b".
        s_AppId = entries.first().chopped(int(sizeof(".desktop")) - 1);
    }

    // Destroying the QTemporaryDir removes the whole installed tree.
    static void TearDownTestSuite() { s_Root.reset(); }

    void SetUp() override {
        if (!s_SetUpError.isEmpty()) {
            // A fatal failure in SetUp keeps gtest from running the test body.
            FAIL() << s_SetUpError.toStdString();
        }
    }

    // Paths are relative to the prefix. A leading '/' in a_RelPath would make QDir::filePath
    // return it unchanged.
    static QString Installed(const QString& a_RelPath) {
        return QDir(s_Prefix).filePath(a_RelPath);
    }
    static QString Program(const QString& a_Name) {
        return Installed(QStringLiteral("bin/") + a_Name);
    }
    static QString DesktopFile() {
        return Installed(QStringLiteral("share/applications/%1.desktop").arg(s_AppId));
    }
    static QString MetainfoFile() {
        return Installed(QStringLiteral("share/metainfo/%1.metainfo.xml").arg(s_AppId));
    }

    // Owns the temporary root. Resetting it removes everything below it.
    static std::unique_ptr<QTemporaryDir> s_Root;
    static QString s_Prefix;
    // Empty when cmake installed the build folder. The Debian test skips in that case.
    static QString s_DebFile;
    static QString s_AppId;
    static QString s_SetUpError;
};

std::unique_ptr<QTemporaryDir> InstalledLayout::s_Root;
QString InstalledLayout::s_Prefix;
QString InstalledLayout::s_DebFile;
QString InstalledLayout::s_AppId;
QString InstalledLayout::s_SetUpError;

TEST_F(InstalledLayout, HoldsTheProgramsDesktopEntryIconMetadataAndManualPages) {
    // Each program must be an executable file and have a gzipped manual page in section 1.
    for (const QString& program : kPrograms) {
        const QFileInfo exe(Program(program));
        EXPECT_TRUE(exe.isFile() && exe.isExecutable()) << exe.filePath().toStdString();
        EXPECT_TRUE(
            QFileInfo::exists(Installed(QStringLiteral("share/man/man1/%1.1.gz").arg(program))))
            << program.toStdString();
    }
    EXPECT_TRUE(QFileInfo::exists(DesktopFile()));
    EXPECT_TRUE(QFileInfo::exists(MetainfoFile()));
    EXPECT_TRUE(QFileInfo::exists(
        Installed(QStringLiteral("share/icons/hicolor/scalable/apps/%1.svg").arg(s_AppId))));
    // Nothing is installed beside the programs: the settings file is not shipped.
    EXPECT_EQ(QDir(Installed(QStringLiteral("bin"))).entryList(QDir::Files).size(),
              kPrograms.size());
}

TEST_F(InstalledLayout, DesktopEntryPassesTheValidatorAndStartsTheInstalledProgram) {
    const TRunResult validate =
        RunProgram(QStringLiteral("desktop-file-validate"), {DesktopFile()});
    // ASSERT stops the test when the validator is absent, instead of reading an empty result.
    ASSERT_TRUE(validate.Started)
        << "desktop-file-validate is missing (package desktop-file-utils; scripts/test "
           "installs it)";
    EXPECT_EQ(validate.ExitCode, 0) << validate.Out.toStdString();
    // Hints (two main categories, as intended) are fine; errors and warnings are not.
    EXPECT_FALSE(validate.Out.contains(QStringLiteral("error:")) ||
                 validate.Out.contains(QStringLiteral("warning:")))
        << validate.Out.toStdString();

    const QMap<QString, QString> entry = ReadDesktopEntry(DesktopFile());
    EXPECT_EQ(entry.value(QStringLiteral("Name[ja]")), kProductName);
    EXPECT_FALSE(entry.value(QStringLiteral("Name")).isEmpty());
    const QStringList categories =
        entry.value(QStringLiteral("Categories")).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    EXPECT_TRUE(categories.contains(QStringLiteral("Utility")))
        << categories.join(';').toStdString();
    EXPECT_TRUE(categories.contains(QStringLiteral("Settings")))
        << categories.join(';').toStdString();

    // Exec names a program of the package, found on the PATH; Icon names the installed icon.
    const QString exec = entry.value(QStringLiteral("Exec")).section(QLatin1Char(' '), 0, 0);
    EXPECT_TRUE(QFileInfo(Program(exec)).isExecutable()) << exec.toStdString();
    const QString icon = Installed(QStringLiteral("share/icons/hicolor/scalable/apps/%1.svg")
                                       .arg(entry.value(QStringLiteral("Icon"))));
    QFile svg(icon);
    ASSERT_TRUE(svg.open(QIODevice::ReadOnly)) << icon.toStdString();
    QXmlStreamReader xml(&svg);
    // Only the root element is read here: it must be svg with a 128 by 128 viewBox.
    ASSERT_TRUE(xml.readNextStartElement());
    EXPECT_EQ(xml.name().toString(), QStringLiteral("svg"));
    EXPECT_EQ(xml.attributes().value(QStringLiteral("viewBox")).toString(),
              QStringLiteral("0 0 128 128"));
    // Reading to the end catches XML errors anywhere in the file, not just in the root element
    // that was read above.
    while (!xml.atEnd()) {
        xml.readNext();
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
}

TEST_F(InstalledLayout, AppStreamMetadataPassesTheValidatorAndNamesTheDesktopEntry) {
    // --no-net keeps the validator off the network, so URL checks cannot fail it offline.
    const TRunResult validate = RunProgram(QStringLiteral("appstreamcli"),
                                           {QStringLiteral("validate"), QStringLiteral("--no-net"),
                                            QStringLiteral("--explain"), MetainfoFile()});
    ASSERT_TRUE(validate.Started)
        << "appstreamcli is missing (package appstream; scripts/test installs it)";
    EXPECT_EQ(validate.ExitCode, 0) << validate.Out.toStdString() << validate.Err.toStdString();

    // Software centres find the program through the launchable desktop entry.
    const QString metainfo = ReadText(MetainfoFile());
    const QRegularExpression launchable(
        QStringLiteral("<launchable type=\"desktop-id\">([^<]+)</launchable>"));
    const QRegularExpressionMatch match = launchable.match(metainfo);
    // The regular expression takes the first launchable of type desktop-id, and that file must
    // exist in share/applications.
    ASSERT_TRUE(match.hasMatch());
    EXPECT_TRUE(
        QFileInfo::exists(Installed(QStringLiteral("share/applications/") + match.captured(1))))
        << match.captured(1).toStdString();
    EXPECT_TRUE(
        metainfo.contains(QStringLiteral("<name xml:lang=\"ja\">%1</name>").arg(kProductName)));
    // This finds the version attribute anywhere in the file, not only in a release element.
    EXPECT_TRUE(metainfo.contains(QStringLiteral("version=\"%1\"").arg(KVX_FILE_VERSION)));
}

TEST_F(InstalledLayout, ManualPagesRenderWithoutWarningsAndNameTheProduct) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A fixed locale and a width of 100 columns make man's output and its section headings the
    // same on every machine.
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    env.insert(QStringLiteral("MANWIDTH"), QStringLiteral("100"));
    for (const QString& program : kPrograms) {
        SCOPED_TRACE(program.toStdString());
        // --warnings makes man report formatting warnings on stderr, which must stay empty. -l
        // formats the given file instead of searching the manual path.
        const TRunResult man =
            RunProgram(QStringLiteral("man"),
                       {QStringLiteral("--warnings"), QStringLiteral("-l"),
                        Installed(QStringLiteral("share/man/man1/%1.1.gz").arg(program))},
                       env);
        ASSERT_TRUE(man.Started) << "man is missing (package man-db; scripts/test installs it)";
        EXPECT_EQ(man.ExitCode, 0);
        EXPECT_EQ(man.Err, QString());
        // The rendered page begins with its header, which starts with the program name and "(1)".
        EXPECT_TRUE(man.Out.startsWith(program + QStringLiteral("(1)")))
            << man.Out.left(200).toStdString();
        for (const QString& section :
             {QStringLiteral("NAME"), QStringLiteral("SYNOPSIS"), QStringLiteral("DESCRIPTION"),
              QStringLiteral("OPTIONS"), QStringLiteral("SEE ALSO")}) {
            // A heading counts only on a line of its own, so the same word inside the text does
            // not satisfy the check.
            EXPECT_TRUE(man.Out.contains(QLatin1Char('\n') + section + QLatin1Char('\n')))
                << section.toStdString();
        }
        EXPECT_TRUE(man.Out.contains(kProductName));
        EXPECT_TRUE(man.Out.contains(QStringLiteral(KVX_FILE_VERSION)));
    }
}

TEST_F(InstalledLayout, CommandLineProgramsRunFromTheInstalledFolder) {
    // These programs run straight from the installed bin with the caller's environment, with no
    // build folder paths.
    const TRunResult cli =
        RunProgram(Program(QStringLiteral("kvxrt-cli")), {QStringLiteral("--help")});
    EXPECT_EQ(cli.ExitCode, 0) << cli.Err.toStdString();
    EXPECT_TRUE(cli.Out.contains(QStringLiteral("kvxrt-cli"))) << cli.Out.toStdString();

    const TRunResult sim =
        RunProgram(Program(QStringLiteral("kvxrt-sim")), {QStringLiteral("--version")});
    EXPECT_EQ(sim.ExitCode, 0) << sim.Err.toStdString();
    EXPECT_TRUE(sim.Out.contains(QStringLiteral(KVX_FILE_VERSION))) << sim.Out.toStdString();
}

// Installed programs live in a folder the user cannot write (/usr/bin): the settings file then
// goes to the user's configuration folder. The program folder is made read-only here, and when
// the tests run as root (who may write anywhere) the programs run as nobody.
class InstalledReadOnly : public InstalledLayout {
protected:
    void SetUp() override {
        InstalledLayout::SetUp();
        // Stops if the base SetUp failed, so bin is never made read-only for a broken install.
        if (HasFatalFailure()) {
            return;
        }
        f_Bin = Installed(QStringLiteral("bin"));
        // Mode 0555 takes away write permission from everyone, including the owner. Root ignores
        // it, which is why RunInstalled changes the account.
        ASSERT_EQ(::chmod(QFile::encodeName(f_Bin).constData(), 0555), 0);
        // A home per test name keeps the two tests from seeing each other's settings.
        f_Home = s_Root->filePath(QStringLiteral("home-%1").arg(
            ::testing::UnitTest::GetInstance()->current_test_info()->name()));
        ASSERT_TRUE(QDir().mkpath(f_Home));
        if (::geteuid() == 0) {
            // Under root the programs run as nobody, which must be able to create the
            // configuration folder here.
            ASSERT_EQ(::chown(QFile::encodeName(f_Home).constData(), kNobodyId, kNobodyId), 0);
        }
        f_Env = QProcessEnvironment::systemEnvironment();
        f_Env.insert(QStringLiteral("HOME"), f_Home);
        // ConfigIni expects the settings file below this folder.
        f_Env.insert(QStringLiteral("XDG_CONFIG_HOME"), f_Home + QStringLiteral("/.config"));
        // Lets kvxrt-setup open its window without a display.
        f_Env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        f_Env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    }

    void TearDown() override {
        // f_Bin is empty when SetUp stopped before setting it. Restoring write permission lets
        // later tests and the removal of the temporary root delete entries in bin.
        if (!f_Bin.isEmpty()) {
            ::chmod(QFile::encodeName(f_Bin).constData(), 0755);
        }
    }

    TRunResult RunInstalled(const QString& a_Program, const QStringList& a_Args,
                            int a_TimeoutMSec = 60000) {
        // Without root, permission checks already apply to the caller, so the program runs
        // directly.
        if (::geteuid() != 0) {
            return RunProgram(Program(a_Program), a_Args, f_Env, a_TimeoutMSec);
        }
        // setpriv switches the real and effective user and group to 65534 and clears the
        // supplementary groups, so no group of root gives write access to bin.
        QStringList args = {QStringLiteral("--reuid=%1").arg(kNobodyId),
                            QStringLiteral("--regid=%1").arg(kNobodyId),
                            QStringLiteral("--clear-groups"), Program(a_Program)};
        args += a_Args;
        return RunProgram(QStringLiteral("setpriv"), args, f_Env, a_TimeoutMSec);
    }

    QString ConfigIni() const {
        return f_Home + QStringLiteral("/.config/kvxrt-setup/kvxrt-setup.ini");
    }

    // Checks that nothing was written beside the programs and that the settings file in the
    // configuration folder holds the [System] and [PJ_01] sections, which the program writes.
    void ExpectSettingsInConfigFolder() {
        EXPECT_FALSE(QFileInfo::exists(f_Bin + QStringLiteral("/kvxrt-setup.ini")));
        const QString ini = ReadText(ConfigIni());
        EXPECT_TRUE(ini.contains(QStringLiteral("[System]"))) << ConfigIni().toStdString();
        EXPECT_TRUE(ini.contains(QStringLiteral("[PJ_01]"))) << ini.toStdString();
    }

    QString f_Bin;
    QString f_Home;
    QProcessEnvironment f_Env;
};

TEST_F(InstalledReadOnly, CommandLineKeepsTheSettingsInTheUsersConfigurationFolder) {
    const TRunResult list = RunInstalled(QStringLiteral("kvxrt-cli"), {QStringLiteral("list")});
    EXPECT_EQ(list.ExitCode, 0) << list.Err.toStdString();
    // The listing must show RsPort_1 with value 0.
    EXPECT_TRUE(list.Out.contains(QStringLiteral("RsPort_1=0"))) << list.Out.toStdString();
    ExpectSettingsInConfigFolder();
}

TEST_F(InstalledReadOnly, DesktopToolRendersItsWindowAndKeepsTheSettingsInTheConfigurationFolder) {
    // The screenshot goes into the home folder, because bin is read-only and, under root, nobody
    // owns only the home.
    const QString shot = f_Home + QStringLiteral("/main-window.png");
    const TRunResult gui =
        RunInstalled(QStringLiteral("kvxrt-setup"), {QStringLiteral("--screenshot"), shot});
    // ASSERT stops here because a killed run leaves no image worth checking.
    ASSERT_TRUE(gui.Finished) << "kvxrt-setup --screenshot did not end";
    EXPECT_EQ(gui.ExitCode, 0) << gui.Err.toStdString();
    // A missing or unreadable file gives a null image of width 0, which fails the size check.
    const QImage image(shot);
    EXPECT_GE(image.width(), 300) << shot.toStdString();
    EXPECT_GE(image.height(), 200);
    ExpectSettingsInConfigFolder();
}

TEST_F(InstalledLayout, DebianPackageDependsOnTheQtRuntimeJapaneseFontAndTranslations) {
    if (s_DebFile.isEmpty()) {
        GTEST_SKIP() << "no package given (KVX_DEB_FILE; scripts/package sets it)";
    }
    // dpkg-deb -f prints each requested field as "Name: value".
    const TRunResult fields = RunProgram(
        QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), s_DebFile, QStringLiteral("Package"),
                                     QStringLiteral("Version"), QStringLiteral("Depends")});
    ASSERT_EQ(fields.ExitCode, 0) << fields.Err.toStdString();
    EXPECT_TRUE(fields.Out.contains(QStringLiteral("Package: kvxrt-setup\n")));
    EXPECT_TRUE(fields.Out.contains(QStringLiteral("Version: %1\n").arg(KVX_FILE_VERSION)));
    // Takes everything after "Depends: " to the end of the output.
    const QString depends = fields.Out.section(QStringLiteral("Depends: "), 1);
    for (const QString& package :
         {QStringLiteral("libqt6core6"), QStringLiteral("libqt6gui6"),
          QStringLiteral("libqt6widgets6"), QStringLiteral("libqt6serialport6"),
          QStringLiteral("libqt6network6"), QStringLiteral("qt6-qpa-plugins"),
          QStringLiteral("qt6-translations-l10n"), QStringLiteral("fonts-noto-cjk")}) {
        // A package counts only as a whole item, preceded by the start or ", " and followed by a
        // space, a comma or the end, so "libqt6core6t64" does not match "libqt6core6".
        EXPECT_TRUE(QRegularExpression(
                        QStringLiteral("(^|, )%1( |,|$)").arg(QRegularExpression::escape(package)))
                        .match(depends.trimmed())
                        .hasMatch())
            << package.toStdString() << " missing from: " << depends.toStdString();
    }
}

} // namespace
