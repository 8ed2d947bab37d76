// The command line of the program.

#include <gtest/gtest.h>

#include "ui/main/StartOptions.h"

namespace {

// The switch counts only as a whole argument after the program's name, in any letter case: a dash,
// extra letters, a leading space or a missing slash make it an ordinary argument.
TEST(StartOptionsTest, DebugSwitchInAnyCaseAndPosition) {
    const struct {
        QStringList Args;
        bool Debug;
    } cases[] = {
        {{"kvxrt-setup"}, false},
        {{"kvxrt-setup", "/debug"}, true},
        {{"kvxrt-setup", "/DEBUG"}, true},
        {{"kvxrt-setup", "--ini", "a.ini", "/Debug"}, true},
        {{"kvxrt-setup", "-debug"}, false},
        {{"kvxrt-setup", "/debugx"}, false},
        {{"kvxrt-setup", " /debug"}, false},
        {{"kvxrt-setup", "debug"}, false},
        // The program's own name does not count.
        {{"/debug"}, false},
    };
    // The joined arguments name the failing case.
    for (const auto& c : cases) {
        EXPECT_EQ(ParseStartOptions(c.Args).IsDebugMode, c.Debug) << c.Args.join(' ').toStdString();
    }
}

TEST(StartOptionsTest, ValueOptionsInBothFormsAndOthersIgnored) {
    // An unknown word is skipped, "--ini=x.ini" is the joined form, and the last "--port", lacking
    // a value, leaves the earlier "/dev/pts/3" in place.
    const TStartOptions options =
        ParseStartOptions({"/opt/kvx/kvxrt-setup", "--port", "/dev/pts/3", "unknown", "--ini=x.ini",
                           "--screenshot", "shot.png", "--port"});
    // The first argument is kept as the program's path, as given.
    EXPECT_EQ(options.ExeFullPath, QStringLiteral("/opt/kvx/kvxrt-setup"));
    EXPECT_EQ(options.PortName, QStringLiteral("/dev/pts/3"));
    EXPECT_EQ(options.IniFile, QStringLiteral("x.ini"));
    EXPECT_EQ(options.ScreenshotFile, QStringLiteral("shot.png"));
    EXPECT_FALSE(options.IsDebugMode);
}

// The short forms count wherever they stand among other arguments; a word that follows "--port" is
// that option's value, so "--help" there is the port name, not a request for help.
TEST(StartOptionsTest, HelpAndVersionAmongOtherArguments) {
    const struct {
        QStringList Args;
        bool Help;
        bool Version;
    } cases[] = {
        {{"kvxrt-setup", "--help"}, true, false},
        {{"kvxrt-setup", "/debug", "-h", "--ini", "a.ini"}, true, false},
        {{"kvxrt-setup", "--version"}, false, true},
        {{"kvxrt-setup", "-v"}, false, true},
        // Options of the GUI toolkit are single words, not letter groups holding -h or -v.
        {{"kvxrt-setup", "-reverse", "-style", "fusion"}, false, false},
        {{"kvxrt-setup", "--port", "--help"}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Args.join(' ').toStdString());
        const TStartOptions options = ParseStartOptions(c.Args);
        EXPECT_EQ(options.ShowHelp, c.Help);
        EXPECT_EQ(options.ShowVersion, c.Version);
    }
    // The help text mentions the program and every option it accepts, the slash switch included.
    const QString help = StartOptionsHelpText();
    for (const char* expected : {"kvxrt-setup", "--port", "--ini", "--screenshot", "/debug"}) {
        EXPECT_TRUE(help.contains(QLatin1String(expected))) << expected;
    }
    EXPECT_TRUE(StartOptionsVersionText().startsWith(QStringLiteral("kvxrt-setup ")));
}

} // namespace

// A port the user names in another spelling of a listed port takes that entry's place, e.g.
// "/dev/ttyUSB0" replaces "ttyUSB0"; an exact match changes nothing, an unknown port goes at the
// end, and an empty name leaves the list as it is.
TEST(StartOptionsTest, PortNamedByTheUserKeepsItsSpellingInTheList) {
    const QStringList listed{QStringLiteral("ttyS0"), QStringLiteral("ttyUSB0")};
    struct TCase {
        QString User;
        QStringList Expected;
    };
    const TCase cases[] = {
        {QString(), listed},
        {QStringLiteral("/dev/ttyUSB0"), {QStringLiteral("ttyS0"), QStringLiteral("/dev/ttyUSB0")}},
        {QStringLiteral("ttyS0"), listed},
        {QStringLiteral("/dev/pts/3"), listed + QStringList{QStringLiteral("/dev/pts/3")}},
        {QStringLiteral("\\\\.\\COM3"), {QStringLiteral("\\\\.\\COM3"), QStringLiteral("COM4")}},
    };
    for (const TCase& c : cases) {
        // The Windows-style case gets its own base list, so "\\\\.\\COM3" has a "COM3" entry to
        // replace.
        const QStringList base = c.User.contains(QStringLiteral("COM"))
                                     ? QStringList{QStringLiteral("COM3"), QStringLiteral("COM4")}
                                     : listed;
        EXPECT_EQ(ComPortListWith(base, c.User), c.Expected) << c.User.toStdString();
    }
}
