// One instance per executable file.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "app/SingleInstance.h"
#include "tests/support/TestEventLoop.h"

namespace {

QString UniqueName(const char* a_Tag) {
    return QStringLiteral("kvx-test-%1-%2-%3")
        .arg(QString::fromLatin1(a_Tag))
        .arg(QCoreApplication::applicationPid())
        .arg(QDateTime::currentMSecsSinceEpoch());
}

TEST(SingleInstanceTest, NameFollowsTheExecutableWithoutRegardToCase) {
    EnsureCoreApplication();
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

TEST(SingleInstanceTest, SecondStartAsksTheFirstToComeToTheFront) {
    EnsureCoreApplication();
    const QString name = UniqueName("handoff");
    TSingleInstance first(name);
    ASSERT_FALSE(first.HandOffToRunningInstance(200));
    ASSERT_TRUE(first.Listen());
    QSignalSpy spy(&first, &TSingleInstance::activationRequested);

    TSingleInstance second(name);
    EXPECT_TRUE(second.HandOffToRunningInstance(100));
    EXPECT_TRUE(WaitFor([&] { return spy.count() == 1; }, 2000));
}

TEST(SingleInstanceTest, ServerLeftByACrashDoesNotBlock) {
    EnsureCoreApplication();
    const QString name = UniqueName("stale");
    // What a crashed instance leaves: a socket file nobody listens on.
    const QString path = QDir(QDir::tempPath()).filePath(name);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(path);
    ASSERT_LT(std::size_t(native.size()), sizeof(address.sun_path));
    std::memcpy(address.sun_path, native.constData(), std::size_t(native.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(fd);
    ASSERT_TRUE(QFile::exists(path));

    TSingleInstance instance(name);
    EXPECT_FALSE(instance.HandOffToRunningInstance(200));
    EXPECT_TRUE(instance.Listen()) << instance.ErrorString().toStdString();
    TSingleInstance later(name);
    EXPECT_TRUE(later.HandOffToRunningInstance(100));
}

} // namespace
