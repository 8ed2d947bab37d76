#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>

// One running instance per executable file. The instance is named after the executable's
// canonical path, compared without regard to letter case, and the user: a second start from the
// same file asks the running instance to come to the front and ends; a copy started from
// another folder runs on its own.
class TSingleInstance : public QObject {
    Q_OBJECT
public:
    explicit TSingleInstance(const QString& a_ServerName, QObject* a_Parent = nullptr);

    // The server name for an executable: its canonical path in lower case, hashed, and the user.
    static QString ServerNameForExecutable(const QString& a_ExeFullPath);

    // True when a running instance answered; it has been asked to come to the front.
    bool HandOffToRunningInstance(int a_TimeoutMSec = 2000);
    // Starts answering later starts. A server left behind by an instance that crashed is
    // removed first. False, with ErrorString(), when listening failed.
    bool Listen();

    const QString& ServerName() const { return f_ServerName; }
    QString ErrorString() const { return f_Server.errorString(); }

signals:
    // A later start asked this instance to come to the front.
    void activationRequested();

private:
    void DoProcess_NewConnection();

    QString f_ServerName;
    QLocalServer f_Server;
};
