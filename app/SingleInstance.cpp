#include "app/SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>
#include <memory>
#include <optional>

namespace {

// A request or an answer is one line of compact JSON. Anything longer is no request of ours.
constexpr qsizetype kMaxMessageSize = 64 * 1024;
// A client that connects and says nothing is dropped after this long.
constexpr int kRequestTimeoutMSec = 5000;

const QString kKeyDisplay = QStringLiteral("display");
const QString kKeyIni = QStringLiteral("ini");
const QString kKeyRaised = QStringLiteral("raised");
const QString kKeyReason = QStringLiteral("reason");

QByteArray MessageLine(const QJsonObject& a_Object) {
    return QJsonDocument(a_Object).toJson(QJsonDocument::Compact) + '\n';
}

// The first line of a_Buffer as a JSON object; nothing while the line is incomplete.
std::optional<QJsonObject> TakeMessage(QByteArray& a_Buffer) {
    const qsizetype end = a_Buffer.indexOf('\n');
    if (end < 0) {
        return std::nullopt;
    }
    const QJsonDocument document = QJsonDocument::fromJson(a_Buffer.left(end));
    a_Buffer.remove(0, end + 1);
    return document.isObject() ? std::optional(document.object()) : QJsonObject();
}

bool SameIniFile(const QString& a_Left, const QString& a_Right) {
#ifdef Q_OS_WIN
    return a_Left.compare(a_Right, Qt::CaseInsensitive) == 0;
#else
    return a_Left == a_Right;
#endif
}

#ifdef Q_OS_UNIX
// The user's runtime folder when only the user may enter it; empty otherwise.
QString PrivateRuntimeFolder() {
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty()) {
        return QString();
    }
    constexpr QFile::Permissions kOthers = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                           QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    return (QFile::permissions(dir) & kOthers) ? QString() : dir;
}
#endif

} // namespace

bool IsWindowlessPlatform(const QString& a_Platform) {
    return a_Platform == QStringLiteral("offscreen") || a_Platform == QStringLiteral("minimal");
}

QString CurrentDisplayName() {
    const QString platform = QGuiApplication::platformName();
    QString display;
    if (platform == QStringLiteral("xcb")) {
        display = qEnvironmentVariable("DISPLAY");
    } else if (platform == QStringLiteral("wayland")) {
        display = qEnvironmentVariable("WAYLAND_DISPLAY", QStringLiteral("wayland-0"));
    }
    return platform + QLatin1Char(':') + display;
}

QString WhyRunningInstanceCannotServe(const TStartRequest& a_Running, const TStartRequest& a_New) {
    const QString platform = a_Running.Display.section(QLatin1Char(':'), 0, 0);
    if (IsWindowlessPlatform(platform)) {
        return QStringLiteral("画面に表示しない状態（%1）で動作中です。").arg(platform);
    }
    if (a_Running.Display != a_New.Display) {
        return QStringLiteral("別の画面（%1）で動作中です。").arg(a_Running.Display);
    }
    if (!SameIniFile(a_Running.IniFile, a_New.IniFile)) {
        return QStringLiteral("別の設定ファイル（%1）で動作中です。")
            .arg(a_Running.IniFile.isEmpty() ? QStringLiteral("既定の設定ファイル")
                                             : a_Running.IniFile);
    }
    return QString();
}

TSingleInstance::TSingleInstance(const QString& a_ServerName, QObject* a_Parent)
    : QObject(a_Parent), f_ServerName(a_ServerName) {
    connect(&f_Server, &QLocalServer::newConnection, this,
            &TSingleInstance::DoProcess_NewConnection);
}

QString TSingleInstance::ServerNameForExecutable(const QString& a_ExeFullPath) {
    const QFileInfo exe(a_ExeFullPath);
    QString path = exe.canonicalFilePath();
    if (path.isEmpty()) {
        path = exe.absoluteFilePath();
    }
    // The home folder stands for the user: Windows' pipe names are shared by all users.
    const QString key = path.toLower() + QLatin1Char('\n') + QDir::homePath();
    const QByteArray hash =
        QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex();
    const QString name = QStringLiteral("kvxrt-setup-%1").arg(QString::fromLatin1(hash.left(32)));
#ifdef Q_OS_UNIX
    // A socket in a folder that nobody else may enter: another user cannot take the name first.
    const QString runtimeDir = PrivateRuntimeFolder();
    return runtimeDir.isEmpty() ? QString() : QDir(runtimeDir).filePath(name);
#else
    return name;
#endif
}

TSingleInstance::THandOffResult
TSingleInstance::HandOffToRunningInstance(const TStartRequest& a_Request, int a_TimeoutMSec) {
    if (f_ServerName.isEmpty()) {
        return {};
    }
    QLocalSocket socket;
    socket.connectToServer(f_ServerName);
    if (!socket.waitForConnected(a_TimeoutMSec)) {
        return {};
    }
    socket.write(MessageLine({{kKeyDisplay, a_Request.Display}, {kKeyIni, a_Request.IniFile}}));
    socket.waitForBytesWritten(a_TimeoutMSec);
    QByteArray buffer;
    std::optional<QJsonObject> answer;
    // The answer may be here already, and the running instance hangs up right after it: what
    // came is read before each wait and once more after the last (a Windows pipe reports the
    // hang-up rather than the data when both came before the wait).
    for (bool more = true;;) {
        buffer += socket.readAll();
        answer = TakeMessage(buffer);
        if (answer || !more) {
            break;
        }
        more = buffer.size() <= kMaxMessageSize && socket.waitForReadyRead(a_TimeoutMSec);
    }
    socket.abort();
    if (!answer) {
        return {THandOff::Refused, QStringLiteral("動作中のプログラムが応答しません。")};
    }
    if (answer->value(kKeyRaised).toBool()) {
        return {THandOff::Raised, QString()};
    }
    return {THandOff::Refused, answer->value(kKeyReason).toString()};
}

bool TSingleInstance::Listen() {
    if (f_ServerName.isEmpty()) {
        return false;
    }
    f_Server.setSocketOptions(QLocalServer::UserAccessOption);
    if (f_Server.listen(f_ServerName)) {
        return true;
    }
    if (f_Server.serverError() == QAbstractSocket::AddressInUseError) {
        // Nobody answered before, so the name is left over from an instance that crashed.
        QLocalServer::removeServer(f_ServerName);
        return f_Server.listen(f_ServerName);
    }
    return false;
}

QString TSingleInstance::ErrorString() const {
    if (f_ServerName.isEmpty()) {
        return QStringLiteral("no runtime folder that only this user may enter");
    }
    return f_Server.errorString();
}

void TSingleInstance::DoProcess_NewConnection() {
    while (QLocalSocket* socket = f_Server.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QTimer::singleShot(kRequestTimeoutMSec, socket, &QLocalSocket::abort);
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer] {
            *buffer += socket->readAll();
            if (buffer->size() > kMaxMessageSize) {
                socket->abort();
                return;
            }
            const std::optional<QJsonObject> request = TakeMessage(*buffer);
            if (!request) {
                return;
            }
            const TStartRequest start{request->value(kKeyDisplay).toString(),
                                      request->value(kKeyIni).toString()};
            const QString reason =
                f_Handler ? f_Handler(start) : QStringLiteral("起動の途中です。");
            socket->write(MessageLine({{kKeyRaised, reason.isEmpty()}, {kKeyReason, reason}}));
            socket->disconnectFromServer();
        });
    }
}
