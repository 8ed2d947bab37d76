#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <functional>

// What a start of the program asks of an instance that is already running: where its window
// would appear, and which settings file was asked for with --ini (empty: the usual one).
struct TStartRequest {
    QString Display;
    QString IniFile;
};

// Where the windows of this process appear: the platform plugin and, for X11 and Wayland, the
// display it talks to ("xcb::0", "wayland:wayland-0", "windows:", "offscreen:").
QString CurrentDisplayName();

// Whether the platform shows no windows (offscreen, minimal): an instance there has no window to
// bring to the front, and a box there would wait for an answer that nobody can give.
bool IsWindowlessPlatform(const QString& a_Platform);

// Why the running instance a_Running cannot bring its window to the front for the new start
// a_New; empty when it can. A window on the offscreen platform, on another display, or an
// instance working on another settings file cannot serve the new start.
QString WhyRunningInstanceCannotServe(const TStartRequest& a_Running, const TStartRequest& a_New);

// One running instance per executable file and user. The instance is named after the
// executable's canonical path, compared without regard to letter case, and the user's home
// folder; a copy started from another folder runs on its own. On Linux the name is a socket in
// the user's runtime folder (only the user may enter it); on Windows a named pipe that only the
// user may open.
class TSingleInstance : public QObject {
    Q_OBJECT
public:
    // The running instance's answer: empty when its window came to the front, else the reason
    // why it could not.
    using TActivationHandler = std::function<QString(const TStartRequest&)>;

    enum class THandOff {
        NoInstance, // nobody answered: this start is the first
        Raised,     // the running instance's window came to the front
        Refused,    // an instance runs but could not show its window; see Reason
    };
    struct THandOffResult {
        THandOff Outcome = THandOff::NoInstance;
        QString Reason;
    };

    // An empty a_ServerName disables the single-instance check: nothing answers and Listen()
    // fails.
    explicit TSingleInstance(const QString& a_ServerName, QObject* a_Parent = nullptr);

    // The server name for an executable, or empty when the user has no private runtime folder.
    static QString ServerNameForExecutable(const QString& a_ExeFullPath);

    // Asks a running instance to come to the front for a_Request.
    THandOffResult HandOffToRunningInstance(const TStartRequest& a_Request,
                                            int a_TimeoutMSec = 3000);
    // Starts answering later starts. A server left behind by an instance that crashed is
    // removed first. False, with ErrorString(), when listening failed.
    bool Listen();
    // Decides each later start; without a handler every start is refused.
    void SetActivationHandler(TActivationHandler a_Handler) { f_Handler = std::move(a_Handler); }

    const QString& ServerName() const { return f_ServerName; }
    QString ErrorString() const;

private:
    void DoProcess_NewConnection();

    QString f_ServerName;
    QLocalServer f_Server;
    TActivationHandler f_Handler;
};
