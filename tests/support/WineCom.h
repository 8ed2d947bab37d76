#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

// Serial ports of a Windows test program under Wine. Windows has no pseudo-terminals, but Wine
// runs Linux programs, and a COM port of the Wine prefix may lead to one: this starts the Linux
// helper kvx-wine-com (tests/wine/wine_com.c), which runs the simulator or a null-modem pair on
// pseudo-terminals and links them as free COM ports. The helper's path is $KVX_WINE_COM;
// $KVX_HOST_BIN_DIR holds the Linux kvxrt-sim. The helper ends with this object, or with the
// wrapper that runs the test program ($KVX_WINE_OWNER_PID) if the program dies.
class TWineCom {
public:
    TWineCom();
    ~TWineCom();
    TWineCom(const TWineCom&) = delete;
    TWineCom& operator=(const TWineCom&) = delete;

    // Runs the helper with a_Args ("sim", PROGRAM, ARGS... or "pair") and waits for its ports.
    bool Start(const QStringList& a_Args, int a_TimeoutMSec = 10000);
    // Runs the Linux kvxrt-sim with a_SimArgs, its files given by their Windows paths.
    bool StartSim(const QStringList& a_SimArgs, int a_TimeoutMSec = 10000);
    // The COM ports, "COM40" or "COM40", "COM41" (the far end of the first).
    const QStringList& Ports() const { return f_Ports; }
    const QString& ErrorString() const { return f_Error; }
    bool IsRunning() const { return !f_Ports.isEmpty(); }

    // What the simulator wrote to its error output since the last call.
    QByteArray ReadStderr();
    // The pair's first port loses its far end, as when a USB adapter is pulled.
    void Pull();
    // Opening the first port is refused with "access denied" from now on, as for a COM port that
    // another program holds; false when the helper did not confirm it in time.
    bool Deny();
    // Stops (a_Hold) or restarts the output of the pair's first port; false when the helper did
    // not confirm it in time.
    bool HoldFirstPort(bool a_Hold);
    // Ends the helper and what it runs; the simulator's exit code, or -1.
    int Stop(int a_TimeoutMSec = 5000);

    // The folder of the Linux kvxrt-sim.
    static QString HostBinDir();
    // The Linux path of a Windows path (the file need not exist yet); empty when not under Wine.
    static QString UnixPath(const QString& a_WindowsPath);

private:
    QString File(const QString& a_Name) const;
    void Touch(const QString& a_Name) const;
    // Waits up to 2 s until the helper's file a_Name exists (or, with a_Exists false, is gone):
    // how the helper confirms a request. False when it did not in time.
    bool WaitForFile(const QString& a_Name, bool a_Exists = true) const;

    std::unique_ptr<QTemporaryDir> f_Dir;
    QStringList f_Ports;
    QString f_Error;
    qint64 f_StderrPos = 0;
};
