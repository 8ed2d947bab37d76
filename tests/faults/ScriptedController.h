#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>

#include "tests/support/DelayedSends.h"

class TFramePeer;
class TPseudoTerminal;

// The controller's end of the line on a pseudo-terminal, driven from the test's event loop, with
// faults the test switches on. It holds a projector setting for each RS-232C port and answers
// every command as the controller does (Answer) unless OnCommand decides otherwise. Sending never
// blocks: bytes wait in a queue until the line takes them.
class TScriptedController : public QObject {
    Q_OBJECT
public:
    explicit TScriptedController(TPseudoTerminal& a_Pty, QObject* a_Parent = nullptr);
    ~TScriptedController() override;

    // Called with the text of every frame received (without ESC and CR). Unset, every command
    // gets its normal answer at once.
    std::function<void(const QString& a_Cmd)> OnCommand;

    // The controller's answer to a command; empty when the controller does not answer it.
    static QString Answer(const QString& a_Cmd);
    // The setting the controller holds for a port, as the tool's command line prints it
    // ("ID=7", "Name=<ポート1から読み込んだ設定>", ... thirteen lines).
    static QStringList ReadBackLines(int a_RsPortNum);

    // ESC + a_Text + CR, now or after a_DelayMSec.
    void SendFrame(const QString& a_Text, int a_DelayMSec = 0);
    void SendRaw(const QByteArray& a_Bytes, int a_DelayMSec = 0);

    // Unrequested reports, paced to a_BytesPerSec, for a_MSec.
    void StartFlood(const QStringList& a_Reports, int a_BytesPerSec, int a_MSec);
    bool IsFlooding() const { return f_FloodTimer.isActive(); }
    qint64 FloodBytesSent() const { return f_FloodBytes; }
    qint64 FloodFramesSent() const { return f_FloodFrames; }

    // The device goes away: nothing is read or written any more and the master side closes.
    void Pull();

    const QList<QString>& Frames() const;
    // Bytes queued and not yet taken by the line.
    qsizetype PendingBytes() const { return f_Out.size() - f_OutPos; }

private:
    void DoCommand(const QString& a_Cmd);
    void DoWrite();
    void DoFloodTick();

    TPseudoTerminal& f_Pty;
    // Reads the frames the tool sends.
    std::unique_ptr<TFramePeer> f_Peer;
    // Set while bytes wait for the line.
    std::unique_ptr<QObject> f_WriteWatch;
    bool f_Pulled = false;
    QByteArray f_Out;
    qsizetype f_OutPos = 0;
    // What is sent after a delay, in the order of its times.
    TDelayedSends f_Delayed;

    QTimer f_FloodTimer;
    QElapsedTimer f_FloodClock;
    QStringList f_FloodReports;
    int f_FloodBytesPerSec = 0;
    int f_FloodMSec = 0;
    qint64 f_FloodBytes = 0;
    qint64 f_FloodFrames = 0;
};
