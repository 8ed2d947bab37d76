#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

#include "tests/support/DelayedSends.h"
#ifdef Q_OS_WIN
#include "tests/support/WineCom.h"
#endif

class QSerialPort;

// A pseudo-terminal for serial tests. The code under test opens SlavePath() with its real
// QSerialPort; the test plays the far end on the master side. Both sides are in raw mode. The
// slave side stays open here as well, so the master keeps working while the code under test
// closes and reopens its port.
// On Windows (under Wine) it is a null-modem pair of COM ports (TWineCom): the code under test
// opens SlavePath() ("COM40"), the test plays the far end on the other port, and CloseMaster()
// cuts the first port's line.
class TPseudoTerminal {
public:
    TPseudoTerminal();
    ~TPseudoTerminal();
    TPseudoTerminal(const TPseudoTerminal&) = delete;
    TPseudoTerminal& operator=(const TPseudoTerminal&) = delete;

    bool IsValid() const;
    QString SlavePath() const { return f_SlavePath; }
#ifndef Q_OS_WIN
    int MasterFd() const {
        return f_MasterFd;
    }
#endif

    // Writes bytes to the code under test; false when they could not all be written.
    bool Write(const QByteArray& a_Bytes);
    // Writes what the line takes now, without waiting: the number of bytes, -1 when the line is
    // gone.
    qint64 WriteSome(const char* a_Data, qint64 a_Size);
    // What the code under test sent so far, without waiting; false in a_Open when the far end
    // can no longer be read (closed).
    QByteArray ReadAvailable(bool* a_Open = nullptr);
    // The bytes that have come to the code under test's side and wait there to be read, while
    // its port is closed; -1 when that cannot be told.
    qint64 WaitingOnCodeUnderTestSide() const;
    // Calls a_Then from the event loop whenever bytes may have come (or, with a_Write, the line
    // may take more), until the returned watch is deleted.
    std::unique_ptr<QObject> Watch(bool a_Write, const std::function<void()>& a_Then);
    // Ends a watch; it may be the watch that is calling.
    static void EndWatch(std::unique_ptr<QObject>& a_Watch);
    // Reads what the code under test sent, processing Qt events meanwhile, until a_Done holds
    // for everything read so far or a_TimeoutMSec have passed.
    QByteArray ReadUntil(const std::function<bool(const QByteArray&)>& a_Done, int a_TimeoutMSec);
    // Reads until a_Count CR characters (frame ends) have come.
    QByteArray ReadFrames(int a_Count, int a_TimeoutMSec);
    // Reads whatever comes within a_MSec.
    QByteArray ReadFor(int a_MSec);

    // Waits until at least a_Bytes that the far end wrote wait, unread, on the code under test's
    // side (also while its port is closed), at most a_TimeoutMSec. On Windows the null-modem
    // pair cannot count them: it gives them a moment to pass.
    bool WaitUntilQueued(qsizetype a_Bytes, int a_TimeoutMSec);

    // The device goes away: the master side is closed (the code under test then sees a hang-up).
    void CloseMaster();

    // Another program holds the code under test's side open, so that opening it is refused
    // (Windows answers "access denied"). False when that could not be arranged.
    bool HoldAsAnotherProgram();

    // Stops (a_Hold) or restarts the output of the code under test's side, as a line held by flow
    // control or a far end that never reads: what the code under test writes stays in its
    // buffers. False when the line's output cannot be held.
    bool HoldOutput(bool a_Hold);

private:
#ifdef Q_OS_WIN
    TWineCom f_Com;
    void* f_FarEnd = nullptr; // the HANDLE of the far end's COM port
#else
    int f_MasterFd = -1;
    int f_SlaveFd = -1;
    std::unique_ptr<QSerialPort> f_Holder;
#endif
    QString f_SlavePath;
};

// The controller's side of a frame link (ESC + text + CR) on a pseudo-terminal, driven from the
// Qt event loop: it collects the frames the code under test sends, hands each to OnFrame, and
// sends replies, optionally after a delay.
class TFramePeer : public QObject {
    Q_OBJECT
public:
    explicit TFramePeer(TPseudoTerminal& a_Pty, QObject* a_Parent = nullptr);
    ~TFramePeer() override;

    // Called with the text of every frame received (without ESC and CR).
    std::function<void(const QString& a_Text)> OnFrame;

    // ESC + a_Text + CR, now or after a_DelayMSec.
    void Reply(const QString& a_Text, int a_DelayMSec = 0);
    // Raw bytes, now or after a_DelayMSec.
    void SendRaw(const QByteArray& a_Bytes, int a_DelayMSec = 0);

    const QList<QString>& Frames() const { return f_Frames; }
    void ClearFrames() { f_Frames.clear(); }
    // Stops listening (before the master side is closed).
    void Stop();

private:
    void DoRead();

    TPseudoTerminal& f_Pty;
    std::unique_ptr<QObject> f_Watch;
    TDelayedSends f_Delayed;
    QByteArray f_Buffer;
    QList<QString> f_Frames;
};
