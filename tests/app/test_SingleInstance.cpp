// One instance per executable file and user. The program's application object is made here as
// in the rest of this test program, whichever case runs first.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <future>
#ifdef Q_OS_UNIX
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include "app/SingleInstance.h"
#include "tests/support/TestEventLoop.h"
#include "tests/ui/main/MainTestSupport.h"

namespace {

QString UniqueName(const char* a_Tag) {
    return QStringLiteral("kvx-test-%1-%2-%3")
        .arg(QString::fromLatin1(a_Tag))
        .arg(QCoreApplication::applicationPid())
        .arg(QDateTime::currentMSecsSinceEpoch());
}

// A later start asks from a thread of its own, as another process would, while this thread's
// event loop lets the running instance answer.
TSingleInstance::THandOffResult HandOff(const QString& a_Name, const TStartRequest& a_Request,
                                        int a_TimeoutMSec = 3000) {
    auto answer = std::async(std::launch::async, [&] {
        TSingleInstance later(a_Name);
        return later.HandOffToRunningInstance(a_Request, a_TimeoutMSec);
    });
    WaitFor([&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
            a_TimeoutMSec * 3);
    return answer.get();
}

TEST(SingleInstanceTest, NameFollowsTheExecutableWithoutRegardToCase) {
    EnsureKvxApplication();
    const QString a =
        TSingleInstance::ServerNameForExecutable(QStringLiteral("/opt/KVX/kvxrt-setup"));
    EXPECT_EQ(a, TSingleInstance::ServerNameForExecutable(QStringLiteral("/opt/kvx/KVXRT-SETUP")));
    EXPECT_NE(a,
              TSingleInstance::ServerNameForExecutable(QStringLiteral("/opt/other/kvxrt-setup")));
    // The canonical path: another spelling of the same file is the same instance.
    EXPECT_EQ(TSingleInstance::ServerNameForExecutable(QCoreApplication::applicationFilePath()),
              TSingleInstance::ServerNameForExecutable(
                  QCoreApplication::applicationDirPath() + QStringLiteral("/./") +
                  QFileInfo(QCoreApplication::applicationFilePath()).fileName()));
}

#ifdef Q_OS_UNIX
// Another local user cannot take the name first: the socket lies in the user's runtime folder,
// which only the user may enter; a runtime folder open to others is not used.
TEST(SingleInstanceTest, NameLiesInAFolderOnlyTheUserMayEnter) {
    EnsureKvxApplication();
    constexpr QFile::Permissions kOthers = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                           QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    QTemporaryDir privateDir;
    QTemporaryDir openDir;
    ASSERT_TRUE(QFile::setPermissions(privateDir.path(),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    ASSERT_TRUE(QFile::setPermissions(
        openDir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                            QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    const auto nameWithRuntimeDir = [](const QString& a_Dir) {
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(a_Dir));
        return TSingleInstance::ServerNameForExecutable(QStringLiteral("/opt/kvx/kvxrt-setup"));
    };
    const QString name = nameWithRuntimeDir(privateDir.path());
    const QString notOpen = nameWithRuntimeDir(openDir.path());
    qputenv("XDG_RUNTIME_DIR", saved);

    EXPECT_EQ(QFileInfo(name).absolutePath(), privateDir.path());
    EXPECT_FALSE(notOpen.startsWith(openDir.path())) << notOpen.toStdString();
    if (!notOpen.isEmpty()) {
        EXPECT_EQ(QFile::permissions(QFileInfo(notOpen).absolutePath()) & kOthers, 0);
    }

    TSingleInstance instance(name);
    ASSERT_TRUE(instance.Listen()) << instance.ErrorString().toStdString();
    EXPECT_TRUE(QFileInfo::exists(name));
}
#endif

TEST(SingleInstanceTest, RunningInstanceDecidesEachLaterStart) {
    EnsureKvxApplication();
    const QString name = UniqueName("handoff");
    TSingleInstance first(name);
    const TStartRequest self{QStringLiteral("xcb::0"), QString()};
    ASSERT_EQ(first.HandOffToRunningInstance(self, 200).Outcome,
              TSingleInstance::THandOff::NoInstance);
    ASSERT_TRUE(first.Listen());

    // Before the windows exist, a start is refused.
    TSingleInstance::THandOffResult result = HandOff(name, self);
    EXPECT_EQ(result.Outcome, TSingleInstance::THandOff::Refused);
    EXPECT_FALSE(result.Reason.isEmpty());

    QList<TStartRequest> seen;
    first.SetActivationHandler([&](const TStartRequest& a_Start) {
        seen.append(a_Start);
        return a_Start.IniFile.isEmpty() ? QString() : QStringLiteral("別の設定ファイル");
    });
    result = HandOff(name, self);
    EXPECT_EQ(result.Outcome, TSingleInstance::THandOff::Raised);
    EXPECT_TRUE(result.Reason.isEmpty());

    const TStartRequest other{QStringLiteral("xcb::1"), QStringLiteral("/home/u/設定 a.ini")};
    result = HandOff(name, other);
    EXPECT_EQ(result.Outcome, TSingleInstance::THandOff::Refused);
    EXPECT_EQ(result.Reason, QStringLiteral("別の設定ファイル"));

    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(seen[1].Display, other.Display);
    EXPECT_EQ(seen[1].IniFile, other.IniFile);
}

// A client that sends no request of ours gets no answer and does not stop later starts.
TEST(SingleInstanceTest, GarbageOnTheSocketIsDropped) {
    EnsureKvxApplication();
    const QString name = UniqueName("garbage");
    TSingleInstance first(name);
    ASSERT_TRUE(first.Listen());
    int calls = 0;
    first.SetActivationHandler([&](const TStartRequest&) {
        ++calls;
        return QString();
    });

    QLocalSocket flood;
    flood.connectToServer(name);
    ASSERT_TRUE(flood.waitForConnected(2000));
    flood.write(QByteArray(200 * 1024, 'x'));
    EXPECT_TRUE(WaitFor([&] { return flood.state() == QLocalSocket::UnconnectedState; }, 5000));

    QLocalSocket notJson;
    notJson.connectToServer(name);
    ASSERT_TRUE(notJson.waitForConnected(2000));
    notJson.write("activate\n");
    EXPECT_TRUE(WaitFor([&] { return notJson.bytesAvailable() > 0; }, 2000));
    EXPECT_EQ(calls, 1); // answered like a start without display or file

    EXPECT_EQ(HandOff(name, {}).Outcome, TSingleInstance::THandOff::Raised);
    EXPECT_EQ(calls, 2);
}

TEST(SingleInstanceTest, StartsThatTheRunningInstanceCannotServe) {
    const QString ini = QStringLiteral("/home/u/a.ini");
    const struct {
        const char* Case;
        TStartRequest Running;
        TStartRequest New;
        const char* ReasonPart; // empty: the window comes to the front
    } cases[] = {
        {"same display and file", {"xcb::0", ini}, {"xcb::0", ini}, ""},
        {"both with the usual file", {"windows:", ""}, {"windows:", ""}, ""},
        {"offscreen", {"offscreen:", ""}, {"offscreen:", ""}, "offscreen"},
        {"minimal", {"minimal:", ""}, {"xcb::0", ""}, "minimal"},
        {"another display", {"xcb::0", ""}, {"xcb::1", ""}, "xcb::0"},
        {"another platform", {"xcb::0", ""}, {"wayland:wayland-0", ""}, "xcb::0"},
        {"another file", {"xcb::0", ini}, {"xcb::0", "/home/u/b.ini"}, "a.ini"},
        {"a file against the usual one", {"xcb::0", ""}, {"xcb::0", ini}, "既定の設定ファイル"},
    };
    for (const auto& c : cases) {
        const QString reason = WhyRunningInstanceCannotServe(c.Running, c.New);
        if (*c.ReasonPart == '\0') {
            EXPECT_TRUE(reason.isEmpty()) << c.Case << ": " << reason.toStdString();
        } else {
            EXPECT_TRUE(reason.contains(QString::fromUtf8(c.ReasonPart)))
                << c.Case << ": " << reason.toStdString();
        }
    }
}

#ifdef Q_OS_UNIX
// A crashed instance leaves its socket file behind; a Windows pipe goes with its process.
TEST(SingleInstanceTest, ServerLeftByACrashDoesNotBlock) {
    EnsureKvxApplication();
    QTemporaryDir runtime;
    const QString name = QDir(runtime.path()).filePath(QStringLiteral("kvxrt-setup-stale"));
    // What a crashed instance leaves: a socket file nobody listens on.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(name);
    ASSERT_LT(std::size_t(native.size()), sizeof(address.sun_path));
    std::memcpy(address.sun_path, native.constData(), std::size_t(native.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(fd);
    ASSERT_TRUE(QFile::exists(name));

    TSingleInstance instance(name);
    EXPECT_EQ(instance.HandOffToRunningInstance({}, 200).Outcome,
              TSingleInstance::THandOff::NoInstance);
    EXPECT_TRUE(instance.Listen()) << instance.ErrorString().toStdString();
    instance.SetActivationHandler([](const TStartRequest&) { return QString(); });
    EXPECT_EQ(HandOff(name, {}).Outcome, TSingleInstance::THandOff::Raised);
}
#endif

} // namespace
