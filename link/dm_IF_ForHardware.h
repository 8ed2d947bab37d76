#pragma once

#include <QByteArray>
#include <QObject>
#include <QSerialPort>
#include <QString>
#include <memory>
#include <optional>

#include "link/ComPortParams.h"
#include "link/SerialLine.h"
#include "model/CL_Funcs.h"
#include "model/CL_Types.h"
#include "model/CL_cls_HardwareStatus.h"
#include "model/cls_EnvSettings.h"
#include "settings/CL_cls_PjSettings.h"
#include "settings/PjCmdTable.h"

class TDebugLog;

// The one serial link to the controller: framing (ESC + text + CR), the receive buffer and the
// frame cutter, every controller command with its answer wait, and the handling of the
// controller's reports. Runs on the GUI thread.
class Tmod_IF_ForHardware : public QObject {
    Q_OBJECT
public:
    // The link writes reports into a_HardwareStatus, a_CslBoxStatus and a_ReadTemp (owned by the
    // caller, which keeps them alive longer than the link) and logs through a_Log.
    // It runs on a serial port of the PC and the system's clock.
    Tmod_IF_ForHardware(THardwareStatus& a_HardwareStatus, TCslBoxStatus& a_CslBoxStatus,
                        TPjSettings_ReadTemp& a_ReadTemp, TDebugLog& a_Log,
                        QObject* a_Parent = nullptr);
    // The same on a_Line and a_Clock (which the caller keeps alive longer than the link): every
    // wait of the link, and its frame cutter, run on a_Clock.
    Tmod_IF_ForHardware(THardwareStatus& a_HardwareStatus, TCslBoxStatus& a_CslBoxStatus,
                        TPjSettings_ReadTemp& a_ReadTemp, TDebugLog& a_Log, TSerialLine& a_Line,
                        TClock& a_Clock, QObject* a_Parent = nullptr);
    ~Tmod_IF_ForHardware() override;

    // Port name (COM3, ttyUSB0 or a device path) and the three serial parameters; 8 data bits,
    // 1 stop bit, DTR inactive. What already waits on the line is discarded. False when the
    // device cannot be opened: the port then counts as closed and LastErrorString() tells why.
    bool OpenComPort(const QString& a_ComPort, const TMyComPortSettings& a_ComSettings);
    bool CloseComPort();
    bool IsOpen() const;
    QString LastErrorString() const { return f_LastErrorString; }
    QSerialPort::SerialPortError LastError() const { return f_LastError; }
    // The last failure with the port it happened on.
    TPortError LastPortError() const { return {PortName(), f_LastError, f_LastErrorString}; }
    // CTS as the device reports it; false when closed or when the device cannot report it.
    bool CtsActive() const;
    // The port name as handed to OpenComPort (the spelling the user picked); "COM1" before.
    QString PortName() const;

    void SetEnvSetting(const QString& a_type);
    const TEnvSettings& EnvSettings() const { return f_EnvSettings; }

    // Run-time queries (never wait).
    bool SendCmd_ForRun_RequestRunMode(bool a_WaitAck = false);
    bool SendCmd_ForRun_RequestSysPowerStat();
    bool SendCmd_ForRun_RequestGpioOutputStat();
    bool SendCmd_ForRun_RequestPjPowerStat();
    bool SendCmd_ForRun_RequestHdmiOutputSelStat(int a_OutputPortNum);
    bool SendCmd_ForRun_RequestAudioOutputStat();
    bool SendCmd_ForRun_RequestInputVolume();
    bool SendCmd_ForRun_RequestMicVolume();
    bool SendCmd_ForCslDebug_RequestBatteryLevel();

    // Run-time settings (never wait).
    bool SendCmd_ForRun_SetSysPowerStat_On(const TDswStat& a_DswStat);
    bool SendCmd_ForRun_SetSysPowerStat_Off();
    bool SendCmd_ForRun_SetGpioOutputStat(int a_PortNum, quint8 a_CtrlType, int a_1ShotTimeMSec);
    bool SendCmd_ForRun_SetPjPowerStat(int a_TargetIndex, bool a_PowerStat);
    bool SendCmd_ForRun_SetHdmiOutputSelStat(int a_OutputPortNum, int a_InputSourceNum,
                                             bool a_Blackout);
    bool SendCmd_ForRun_SetAudioOutputStat(int a_SourceNum);
    bool SendCmd_ForRun_SetInputVolume(quint8 a_Vol_1, quint8 a_Vol_2, quint8 a_Vol_3,
                                       quint8 a_Vol_4, quint8 a_Vol_5, bool a_Mute);
    bool SendCmd_ForRun_SetMicVolume(quint8 a_Volume, bool a_Mute);

    // How the last command that waited for its answer ended.
    enum class TAckResult {
        Answered,      // its own answer came: same addressee, same key, a valid value, and for a
                       // set command the value that was sent
        NotSent,       // the port was closed, or the command could not be sent
        NoAnswer,      // no answer to this command within the answer time
        PortLost,      // the port was closed or lost while the answer was awaited
        InvalidAnswer, // the answer came with a value that cannot be valid
        EchoMismatch   // the answer to a set command carries another value than the one sent
    };
    TAckResult LastAckResult() const { return f_LastAckResult; }
    // The value (third token) of the last awaited answer, as it came; empty before one came.
    const QString& LastAnswerValue() const { return f_LastAnswerValue; }

    // Projector-configuration commands; with a_WaitAck they wait up to 5000 ms for the answer.
    // The answer is the controller's frame with the command's addressee ("@RUN", "@PJC:1") and
    // its whole key ("=MOD", "=COM", "=PNT:1") that began after the command was written; any other
    // frame is handled as a report and does not end the wait. The answer to a query about a port's
    // setting fills the read-back holder only when its value is valid; the answer to a set command
    // must carry the value sent.
    // The controller answers the leave commands (1, 2) with its run mode, and the first such
    // answer after one is its answer, not a later enter command's: until it came, or the answer
    // time since the leave command ran out, LeaveAnswerDue() is true and a run mode other than
    // the configuration mode does not answer the enter command.
    bool SendCmd_ForRun_SetPjConfigExecType(TPjConfigExecType a_PjConfigExecType, bool a_WaitAck);
    bool LeaveAnswerDue();
    bool SendCmd_ForPjConfig_RequestComSettings(int a_RsPortNum, bool a_WaitAck);
    bool SendCmd_ForPjConfig_RequestPowerOnCmd(int a_RsPortNum, bool a_WaitAck);
    bool SendCmd_ForPjConfig_RequestPowerOffCmd(int a_RsPortNum, bool a_WaitAck);
    bool SendCmd_ForPjConfig_RequestPowerStatRequestCmd(int a_RsPortNum, bool a_WaitAck);
    bool SendCmd_ForPjConfig_RequestPowerStatNotifyCmd(int a_RsPortNum, TPjPowerStat a_PjPowerStat,
                                                       bool a_WaitAck);
    // a_PjSettings null tells the port that it has no setting.
    bool SendCmd_ForPjConfig_SetComSettings(int a_RsPortNum, const TPjSettings* a_PjSettings,
                                            bool a_WaitAck);
    bool SendCmd_ForPjConfig_SetPowerOnCmd(int a_RsPortNum, const QString& a_Cmd, bool a_WaitAck);
    bool SendCmd_ForPjConfig_SetPowerOffCmd(int a_RsPortNum, const QString& a_Cmd, bool a_WaitAck);
    bool SendCmd_ForPjConfig_SetPowerStatRequestCmd(int a_RsPortNum, const QString& a_Cmd,
                                                    bool a_WaitAck);
    bool SendCmd_ForPjConfig_SetPowerStatNotifyCmd(int a_RsPortNum, TPjPowerStat a_PjPowerStat,
                                                   const QString& a_Cmd, bool a_WaitAck);
    // The command of a row of kPjCmdRows: asked for with "@PJC:n ?" and the keyword ("?PON",
    // "?PNT:0"), written with "@PJC:n >" and the keyword, a blank and the command in the wire
    // byte notation. The answer is the report of the same keyword ("=PON", "=PNT").
    bool SendCmd_ForPjConfig_RequestCmd(int a_RsPortNum, const TPjCmdRow& a_Row, bool a_WaitAck);
    bool SendCmd_ForPjConfig_SetCmd(int a_RsPortNum, const TPjCmdRow& a_Row, const QString& a_Cmd,
                                    bool a_WaitAck);

    // Frames one message text and sends it; false when the port is closed, the write failed or
    // the link is busy.
    bool SendCmd(const QString& a_CmdStr);

    // True while a message goes out or a command waits for its answer. The windows run the event
    // loop meanwhile; a send started from one of their handlers then is refused (false, nothing
    // written or logged), so that one command never cuts into another. busyChanged follows.
    bool IsBusy() const { return f_BusyDepth > 0; }

    // For tests and tools.
    const QByteArray& RxBuff() const { return f_RxBuff; }
    const QString& LatestReceivedCmd() const { return f_LatestReceivedCmd; }
    TSerialLine& ComPort1() { return f_ComPort1; }
    // The clock of the link's waits; what waits for the link's answers uses it too.
    TClock& Clock() { return f_Clock; }
    // The frame cutter ticks only while received characters wait to be cut.
    bool IsRxBuffCheckActive() const { return tmrRxBuffCheck->IsActive(); }
    // Whether the open device reports its modem lines; when it does not, sends skip the CTS wait.
    bool ModemLinesSupported() const { return f_ModemLinesSupported; }

    // The receive path without a serial device, for tests, fuzzing and benchmarks: bytes as if
    // the port had delivered them, and one tick of the frame cutter (what the timer runs).
    void AppendReceivedData(const QByteArray& a_Data);
    void RunFrameCutterTick() { tmrRxBuffCheckTimer(); }

    // The frame of a message text: ESC, each character as the low eight bits of its code, CR.
    static QByteArray FrameOf(const QString& a_CmdStr);
    // Whether a_Frame is the controller's answer with the addressee a_Address ("@RUN",
    // "@PJC:1") and the key a_Key ("=MOD", "=PNT:1"), both compared whole and case-sensitively.
    static bool IsAnswer(const QString& a_Frame, const QString& a_Address, const QString& a_Key);
    // The run-mode query, the only message that may go to a port not known to be the controller.
    static inline const QString kCmd_RequestRunMode = QStringLiteral("@RUN ?MOD");

    // The receive buffer never holds more than this. Beyond it whole frames are dropped, oldest
    // first, and a frame that alone does not fit is discarded up to its CR.
    static constexpr qsizetype kRxBuffLimit = 64 * 1024;

signals:
    // A message went out (its text without ESC and CR), or a complete frame came in and is about
    // to be handled. The log shows the same events.
    void frameSent(const QString& a_CmdStr);
    void frameReceived(const QString& a_Frame);
    // A run-time ("@RUN") or console ("@CSL") report was handled; the state view refreshes.
    void runningStatusReported();
    // The device went away while open; the link has closed the port.
    void portLost(const QString& a_Reason);
    // IsBusy() changed.
    void busyChanged(bool a_Busy);

private:
    // Keeps the link busy while it lives. The scope of a waiting command lets its own send
    // through (the first one that follows), and no other.
    class TBusyScope {
    public:
        enum TOwnSend { kNoOwnSend, kOwnSendDue };
        explicit TBusyScope(Tmod_IF_ForHardware& a_Link, TOwnSend a_OwnSend = kNoOwnSend);
        ~TBusyScope();
        TBusyScope(const TBusyScope&) = delete;
        TBusyScope& operator=(const TBusyScope&) = delete;

    private:
        Tmod_IF_ForHardware& f_Link;
    };

    // The construction shared by both constructors.
    void DoProcess_Init();

    // Serial port events and the frame cutter.
    void ComPort1RxChar();
    void ComPort1Exception(QSerialPort::SerialPortError a_Error);
    void tmrRxBuffCheckTimer();
    void DoProcess_LimitRxBuff();
    // Starts the frame cutter when frames wait and it is idle.
    void DoProcess_WakeCutter();
    void DoProcess_PortLost();
    // Empties the driver's queues and the receive buffer of a port just opened.
    void DoProcess_DiscardWaitingData();
    // Modem-line calls; a device without modem lines (a pseudo-terminal) fails them quietly.
    bool DoProcess_ReadCts(bool& a_Cts);
    void DoProcess_SetDtrInactive();

    // What a waiting command expects of its answer.
    struct TAwaitedAnswer {
        QString Address;             // "@RUN", "@PJC:1"
        QString Key;                 // "=MOD", "=COM", "=PNT:1"
        std::optional<QString> Echo; // a set command: the value sent, which the answer repeats
    };
    // A command with or without its answer wait.
    bool DoProcess_SendCmdWithAck(const QString& a_CmdStr, bool a_WaitAck,
                                  const TAwaitedAnswer& a_Awaited);
    void DoProcess_PrepareWaitAck();
    // Cuts and handles, as reports, the complete frames that came before the awaited command is
    // written.
    void DoProcess_HandleFramesBeforeAnswer();
    // Removes a_Count bytes from the front of the receive buffer.
    void DoProcess_DropRxFront(qsizetype a_Count);
    bool WaitAck();
    // Takes the value of the awaited answer: checks it and, for a query about a port's setting,
    // fills the read-back holder.
    TAckResult DoProcess_TakeAnswer(const QStringList& a_Pieces);
    bool DoProcess_WriteFrame(const QByteArray& a_Frame);

    // Handling of a cut frame.
    void DoProcess_ReceivedCmd(const QString& a_ReceivedCmd);
    void DoProcess_ReceivedCmd_ForRun(const QString& a_Token2, const QString& a_Value);
    // An answer about port a_RsPortNum's setting; false when its value cannot be valid, and then
    // nothing is set.
    bool DoProcess_ReceivedCmd_ForPjConfig(int a_RsPortNum, const QString& a_Token2,
                                           const QString& a_Value);
    void DoProcess_ReceivedCmd_ForCslDebug(const QString& a_Token2, const QString& a_Value);
    bool DoProcess_ReceivedCmd_ForPjConfig_ComSettings(int a_RsPortNum, const QString& a_Value);
    // An answer with one of the projector commands; a_Row is the row of its key.
    bool DoProcess_ReceivedCmd_ForPjConfig_Cmd(const TPjCmdRow& a_Row, const QString& a_Value);

    THardwareStatus& f_HardwareStatus;
    TCslBoxStatus& f_CslBoxStatus;
    TPjSettings_ReadTemp& f_ReadTemp;
    TDebugLog& f_Log;
    TEnvSettings f_EnvSettings;
    // The serial port and the clock when the link has its own, then the ones it runs on.
    std::unique_ptr<TSerialLine> f_OwnLine;
    std::unique_ptr<TClock> f_OwnClock;
    TSerialLine& f_ComPort1;
    TClock& f_Clock;
    std::unique_ptr<TClockTimer> tmrRxBuffCheck;
    QByteArray f_RxBuff;
    QString f_LatestReceivedCmd;
    // What the waiting command expects (none when no command waits), and how its answer was
    // taken once it came.
    std::optional<TAwaitedAnswer> f_Awaited;
    // What the command about to be written will await; it is awaited once the command is written.
    std::optional<TAwaitedAnswer> f_AwaitedOnWrite;
    std::optional<TAckResult> f_AwaitedResult;
    // When the last leave command whose answer has not come was written.
    std::optional<quint32> f_LeaveSentTicks;
    TAckResult f_LastAckResult = TAckResult::NoAnswer;
    QString f_LastAnswerValue;
    QString f_PortName = QStringLiteral("COM1");
    QString f_LastErrorString;
    QSerialPort::SerialPortError f_LastError = QSerialPort::NoError;
    // True after the beginning of an over-long frame was discarded: what comes up to its CR goes
    // too.
    bool f_DiscardToCr = false;
    // How many of the first bytes in f_RxBuff came before the awaited command was written: a frame
    // that begins among them is not the command's answer. f_AnswerBarred is true while such a
    // frame is handled.
    qsizetype f_BytesBeforeSend = 0;
    bool f_AnswerBarred = false;
    // True while a tick cuts and handles a frame; receiving then does not restart the cutter.
    bool f_InTick = false;
    // While a frame goes out: frames that come meanwhile are cut once it is logged, so that an
    // answer never shows before the command it answers.
    bool f_Sending = false;
    // How many busy scopes are open, and whether the waiting command's own send is still to
    // come.
    int f_BusyDepth = 0;
    bool f_OwnSendDue = false;
    // True while a modem-line call runs: its errors are not the device's.
    bool f_InModemLineCall = false;
    // Whether the open device reports its modem lines (CTS); false for pseudo-terminals.
    bool f_ModemLinesSupported = false;
    // Set by a write error or a lost device during the current send.
    bool f_WriteFailed = false;
};
