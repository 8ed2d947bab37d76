#pragma once

#include <QByteArray>
#include <QString>
#include <csignal>
#include <deque>

#include "sim/SimController.h"

struct TSimServerOptions {
    int DelayMSec = 0;    // every answer goes out this long after its command arrived
    bool Silent = false;  // nothing is ever sent
    bool Noise = false;   // bytes outside frames before every answer
    bool Split = false;   // answers go out one byte at a time with short gaps
    bool Verbose = false; // what is received and sent is logged to stderr
};

// Serves the simulated controller on the master side of a pseudo-terminal. The slave side is
// the device that the tool opens; the server keeps a handle on it itself, so the tool may close
// and open the device again as often as it likes.
class TSimServer {
public:
    TSimServer(TSimController& a_Controller, const TSimServerOptions& a_Options);
    ~TSimServer();
    TSimServer(const TSimServer&) = delete;
    TSimServer& operator=(const TSimServer&) = delete;

    bool Open(QString& a_Error);
    const QString& DevicePath() const { return f_DevicePath; }

    // Serves until a_Stop becomes non-zero. The signals that set it must be blocked by the
    // caller; a_WaitMask is the signal mask to wait with (the same set unblocked).
    void Run(const volatile std::sig_atomic_t& a_Stop, const sigset_t& a_WaitMask);

private:
    struct TChunk {
        qint64 Due;
        QByteArray Bytes;
    };

    void ReadMaster(qint64 a_Now);
    void CutFrames(qint64 a_Now);
    void Send(const QString& a_Text, qint64 a_Now);
    void Enqueue(qint64 a_Due, const QByteArray& a_Bytes);
    void FlushDue(qint64 a_Now);
    void Log(const QString& a_Line) const;

    TSimController& f_Controller;
    TSimServerOptions f_Options;
    int f_Master = -1;
    int f_Slave = -1;
    QString f_DevicePath;
    QByteArray f_RxBuff;
    std::deque<TChunk> f_Out;
    bool f_WriteBlocked = false;
    qint64 f_ReadPausedUntil = -1;
};

// Milliseconds of a monotonic clock.
qint64 SimNowMSec();
