#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <functional>

#include "sim/SimState.h"

// The simulated controller: takes the text of one received frame and gives the texts of the
// frames it answers with. It keeps the run-time state, the projector settings of its RS-232C
// ports and the settings written in projector-configuration mode until they are applied.
class TSimController {
public:
    enum class TMode { Running, PjConfig };

    explicit TSimController(const QString& a_Model);

    bool IsRT80A() const { return f_IsRT80A; }
    int RsPortCount() const { return f_IsRT80A ? 2 : 1; }

    // A controller whose DIP switches forbid the configuration mode: ">PJC 0" goes unanswered.
    void SetDipOff(bool a_Value) { f_DipOff = a_Value; }
    // ">PJC 0" is answered with the run mode "RUN" and the mode is not entered.
    void SetWrongMode(bool a_Value) { f_WrongMode = a_Value; }
    // Commands with this keyword ("COM", "PNT") or marker and keyword ("?COM", ">PON") are
    // handled but never answered.
    void AddDropKeyword(const QString& a_Keyword) { f_DropKeywords.append(a_Keyword); }
    // A projector command written with this key ("PON", "POF", "PRQ", "PNT:0", "PNT:1") is
    // stored with its last byte changed, while the write is answered as usual: the controller
    // then holds something other than what was sent. False for an unknown key.
    bool AddCorruptKey(const QString& a_Key);
    // Called after ">PJC 1" changed stored settings, to persist them.
    void SetOnApplied(std::function<void()> a_OnApplied) { f_OnApplied = std::move(a_OnApplied); }

    TSimPortSettings& Ports() { return f_Ports; }
    const TSimPortSettings& Ports() const { return f_Ports; }
    TMode Mode() const { return f_Mode; }

    // Handles one frame text (without ESC and CR) received at a_NowMSec. Returns the answers;
    // a_Note, when given, receives why nothing was answered. Call TakeDueReports first so
    // that pulses which have ended are reported before the answer.
    QStringList HandleFrame(const QString& a_Text, qint64 a_NowMSec, QString* a_Note = nullptr);
    // Reports the controller sends on its own (a contact output pulse that ended) due by then.
    QStringList TakeDueReports(qint64 a_NowMSec);
    // The time of the next report of TakeDueReports, or -1 when none is planned.
    qint64 NextDueMSec() const;

private:
    struct TCommand {
        QString Addressee;
        QChar Marker;
        QString Keyword;
        QString Sub; // the text after ":" in the second token; null without ":"
        QString Value;
    };

    QStringList HandleRun(const TCommand& a_Cmd, qint64 a_NowMSec, QString& a_Note);
    QStringList HandleConfigRun(const QString& a_Value, QString& a_Note);
    QStringList HandlePjConfig(int a_Port, const TCommand& a_Cmd, QString& a_Note);
    QStringList HandleCsl(const TCommand& a_Cmd, QString& a_Note);

    QString ReportMode() const;
    QString ReportPower() const;
    QString ReportGpio() const;
    QString ReportPjPower() const;
    QString ReportHdmi(int a_Output) const;
    QString ReportAudio() const;
    QString ReportInputVolume() const;
    QString ReportMicVolume() const;

    bool IsDropped(const TCommand& a_Cmd) const;

    bool f_IsRT80A;
    bool f_DipOff = false;
    bool f_WrongMode = false;
    QStringList f_DropKeywords;
    QStringList f_CorruptKeys;
    std::function<void()> f_OnApplied;

    TMode f_Mode = TMode::Running;
    TSimPortSettings f_Ports;
    TSimPortSettings f_Pending;
    std::array<bool, 2> f_PendingChanged{};

    // Run-time state.
    bool f_PowerOn = false;
    std::array<bool, 4> f_GpioMake{};                     // outputs 1, 2, 3, 5
    std::array<qint64, 4> f_GpioPulseEnd{-1, -1, -1, -1}; // end of a one-shot pulse
    std::array<int, 2> f_PjPower{0, 0};                   // 0 standby, 1 running
    std::array<int, 2> f_HdmiSource{1, 1};
    std::array<bool, 2> f_HdmiBlackout{};
    int f_AudioOutput = 1;
    std::array<int, 5> f_InputVolume{50, 50, 50, 50, 50};
    bool f_InputMute = false;
    int f_MicVolume = 50;
    bool f_MicMute = false;
    int f_BatteryLevel = 85;
};
