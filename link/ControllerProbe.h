#pragma once

#include <QObject>
#include <QSerialPort>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <memory>
#include <vector>

#include "link/ComPortParams.h"

// Finds the controller among serial ports: opens each port as the Open button does (38400 bit/s,
// no parity, RTS/CTS, DTR inactive), drops what already waited on it, sends only the run-mode
// query "@RUN ?MOD" and waits for the "=MOD" report. All ports are probed at the same time: the
// wait of kAnswerWaitMSec starts once every port has been asked, so a probe takes about as long
// as one port's wait, however many ports there are. The ports are opened from the event loop, one
// per turn, after Start() has returned.
class TControllerProbe : public QObject {
    Q_OBJECT
public:
    static constexpr int kAnswerWaitMSec = 1000;

    struct TResult {
        enum class Kind { Waiting, Answered, NoAnswer, OpenFailed, Cancelled };
        QString Port;
        Kind Result = Kind::Waiting;
        QString Mode; // the run mode the controller reported ("RUN", "PJC")
        QString ErrorString;
        QSerialPort::SerialPortError Error = QSerialPort::NoError;
        TPortError PortError() const { return {Port, Error, ErrorString}; }
    };

    explicit TControllerProbe(QObject* a_Parent = nullptr);
    ~TControllerProbe() override;

    // Starts probing a_Ports (names as QSerialPortInfo lists them or device paths). Results come
    // in the order of a_Ports; finished() follows when every port has its result. False, and
    // nothing changes, while a probe is still running.
    bool Start(const QStringList& a_Ports);
    // Ends the probe: ports still waiting count as cancelled and are closed.
    void Cancel();
    bool IsRunning() const { return f_Running; }
    const std::vector<TResult>& Results() const { return f_Results; }
    int DoneCount() const;

    // Probes a_Ports and waits (running the event loop) until every port has its result.
    static std::vector<TResult> ProbeAndWait(const QStringList& a_Ports);

    // The run mode of the report "@RUN =MOD <mode>" with a run mode the controller has ("RUN",
    // "PJC", "CFG"); empty for any other frame text.
    static QString RunModeOfModeReport(const QString& a_FrameText);

signals:
    void portDone(int a_Index);
    void finished();

protected:
    // Opens a port for reading and writing. Some devices take long to open (a Bluetooth serial
    // port on Windows may take seconds).
    virtual bool OpenPort(QSerialPort& a_Port);

private:
    struct TProbe;
    void OpenNext();
    // Opens port a_Index and sends the query.
    void Query(int a_Index);
    void Received(int a_Index);
    void Finish(int a_Index, TResult::Kind a_Kind, const QString& a_Mode = QString());
    void Timeout();

    std::vector<TResult> f_Results;
    std::vector<std::unique_ptr<TProbe>> f_Probes;
    QTimer f_Timer;
    bool f_Running = false;
    // The next port to open and query.
    int f_NextOpen = 0;
};
