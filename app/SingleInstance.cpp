#include "app/SingleInstance.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QLocalSocket>
#include <unistd.h>

namespace {
const QByteArray kActivateRequest = "activate\n";
const QByteArray kActivateAnswer = "ok\n";
} // namespace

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
    const QByteArray hash =
        QCryptographicHash::hash(path.toLower().toUtf8(), QCryptographicHash::Sha256).toHex();
    return QStringLiteral("kvxrt-setup-%1-%2")
        .arg(QString::fromLatin1(hash.left(24)))
        .arg(quint64(::getuid()));
}

bool TSingleInstance::HandOffToRunningInstance(int a_TimeoutMSec) {
    QLocalSocket socket;
    socket.connectToServer(f_ServerName);
    if (!socket.waitForConnected(a_TimeoutMSec)) {
        return false;
    }
    socket.write(kActivateRequest);
    socket.waitForBytesWritten(a_TimeoutMSec);
    // The answer tells that the request was taken; a running instance that is slow to answer
    // still counts as running.
    socket.waitForReadyRead(a_TimeoutMSec);
    socket.disconnectFromServer();
    return true;
}

bool TSingleInstance::Listen() {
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

void TSingleInstance::DoProcess_NewConnection() {
    while (QLocalSocket* socket = f_Server.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->readAll().contains(kActivateRequest)) {
                return;
            }
            socket->write(kActivateAnswer);
            socket->flush();
            emit activationRequested();
        });
    }
}
