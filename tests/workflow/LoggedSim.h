#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#ifdef Q_OS_WIN
#include "tests/support/WineCom.h"
#endif

// kvxrt-sim started with --verbose for a test, its standard error kept: the frames it received
// are exactly what the code under test sent over the line. Stopped by the destructor. On Windows
// (under Wine) the Linux simulator runs through TWineCom, and the device is a COM port.
class TLoggedSim {
public:
    explicit TLoggedSim(const QStringList& a_Args = {});
    ~TLoggedSim();
    TLoggedSim(const TLoggedSim&) = delete;
    TLoggedSim& operator=(const TLoggedSim&) = delete;

    // False, with ErrorString(), when the simulator did not name its device within 5 s.
    bool Start();
    const QString& DevicePath() const { return f_DevicePath; }
    const QString& ErrorString() const { return f_Error; }

    // The texts of the frames received so far, in order.
    QStringList ReceivedFrames();
    // The texts of the frames the simulator has sent so far, in order.
    QStringList SentFrames();
    // Processes events until a_Count frames have been received or a_TimeoutMSec have passed.
    QStringList WaitForReceivedFrames(int a_Count, int a_TimeoutMSec);
    // Everything received within a_MSec more (for checking that nothing else arrives).
    QStringList ReceivedFramesAfter(int a_MSec);

    // The folder the test programs find kvxrt-sim and kvxrt-cli in ($KVX_BIN_DIR).
    static QString BinDir();

private:
    void ReadLog();
    // Waits up to a_MSec for more of the simulator's log.
    void WaitForLog(int a_MSec);

    QStringList f_Args;
#ifdef Q_OS_WIN
    TWineCom f_Com;
#else
    QProcess f_Process;
#endif
    QString f_DevicePath;
    QString f_Error;
    QByteArray f_Pending;
    QStringList f_Frames;
    QStringList f_SentFrames;
};
