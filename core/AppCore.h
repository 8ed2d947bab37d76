#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "link/ComPortParams.h"
#include "link/DebugLog.h"
#include "model/CL_Types.h"
#include "model/CL_cls_HardwareStatus.h"
#include "model/cls_EnvSettings.h"
#include "settings/CL_cls_PjSettings.h"
#include "settings/FileError.h"
#include "settings/PjSettingsStore.h"
#include "settings/ToolOptions.h"
#include "settings/cls_RsPortSettings.h"
#include "workflow/PjSettingsCompare.h"
#include "workflow/PortSettingsWorkflow.h"

class Tmod_IF_ForHardware;

// A write followed by its check: the name of the setting written and compared ("未設定" for
// none), the write's outcome, and when it succeeded, the read-back's own outcome and what
// differs.
struct TWriteVerifyOutcome {
    QString PjSettingName;
    TPortSettingsOutcome Write;
    std::optional<TPortSettingsOutcome> Verify;
    std::vector<TPjSettingsDifference> Differences;
};

// The application without its windows: the settings file and what it holds, the state objects
// the controller link reports into, the link and the read and write sequences. The main window
// and kvxrt-cli present it; the other windows are handed what they need of it. Shows nothing:
// problems come back as data, and the front ends word them.
//
// Every change is kept in memory first and then saved. When a save fails, the change holds all
// the same and the failure comes back once: from then on the tool works without saving until it
// ends, so that the file never holds half of what the user sees.
class TAppCore : public QObject, public TPjSettingsStore {
    Q_OBJECT
public:
    explicit TAppCore(QString a_IniFileFullPath, QObject* a_Parent = nullptr);
    ~TAppCore() override;
    TAppCore(const TAppCore&) = delete;
    TAppCore& operator=(const TAppCore&) = delete;

    // The start-up, run once and in this order: a missing settings file is created with the
    // defaults; the model, the registered settings, the list of read settings (one blank entry
    // per port) and the port assignments are loaded, and an assignment naming no registered
    // setting becomes 0 and is written back (not when the registered settings could not be
    // read: an unreadable file is never saved over); the tool's options; the serial parameters
    // and the state objects; then the controller link and the read and write sequences. A
    // problem does not end the start; each is kept once, in the order met.
    void Start();
    const std::vector<TFileError>& StartupProblems() const { return f_StartupProblems; }
    // The tool works without saving: the settings file could not be created (the tool then works
    // on the defaults, the presets included) or a save failed. Registered settings, assignments
    // and options are kept in memory until the program ends.
    bool IsWithoutSaving() const { return f_IsWithoutSaving; }

    const QString& IniFileFullPath() const { return f_IniFileFullPath; }
    const TEnvSettings& EnvSettings() const { return f_EnvSettings; }
    const TPjSettingsList& PjSettingsList() const { return *f_PjSettingsList; }
    const TPjSettingsList& PjSettingsList_Read() const { return *f_PjSettingsList_Read; }
    const TRsPortSettingsList& RsPortSettingsList() const { return *f_RsPortSettingsList; }
    const TToolOptions& ToolOptions() const { return f_ToolOptions; }
    const TMyComPortSettings& ComSettings() const { return *f_ComSettings; }
    TPjSettings_ReadTemp& PjSettings_ReadTemp() { return *f_PjSettings_ReadTemp; }
    THardwareStatus& HardwareStatus() { return *f_HardwareStatus; }
    TCslBoxStatus& CslBoxStatus() { return *f_CslBoxStatus; }
    // The log the links write through; the front end decides where its lines go.
    TDebugLog& DebugLog() { return f_DebugLog; }
    // The controller link; exists after Start.
    Tmod_IF_ForHardware& Link() { return *f_Link; }
    bool HasLink() const { return f_Link != nullptr; }

    // --- The settings file ---

    // The registered setting assigned to port a_RsPortNum (1 or 2); null for none.
    const TPjSettings* AssignedPjSettings(int a_RsPortNum) const;
    // Its name; "未設定" for none.
    QString AssignedPjSettingName(int a_RsPortNum) const;
    // The changes below hold in memory whatever their save does; an error means that the save
    // failed and the tool has just begun to work without saving (see the class).

    // Assigns the registered setting a_PjSettingId (0: none) to port a_RsPortNum and saves the
    // assignments.
    std::optional<TFileError> AssignPjSetting(int a_RsPortNum, qint32 a_PjSettingId);
    // Sets and saves the option.
    std::optional<TFileError> SetVerifyAfterWrite(bool a_On);
    // Keeps a_ComPortNum as the port the link was last opened on, saved when it changed: the
    // next start chooses it again.
    std::optional<TFileError> RememberComPort(const QString& a_ComPortNum);
    // After the settings dialog closed with OK: loads the registered settings again from the file
    // (while the tool saves; without saving the dialog's list is already the one in memory), then
    // clears the ports assigned to one of a_DeletedIdList and saves the assignments when any
    // changed.
    std::vector<TFileError> ReloadPjSettings(const QList<qint32>& a_DeletedIdList);
    // Registers a copy of a_Read under a_Name as the settings dialog does (next free id, kind
    // user) and saves the list.
    std::optional<TFileError> AddReadSetting(const TPjSettings& a_Read, const QString& a_Name);

    // The settings dialog's store: the settings file while the tool saves, else the registered
    // settings in memory.
    std::optional<TFileError> LoadPjSettings(TPjSettingsList& a_PjSettingsList) const override;
    std::optional<TFileError> SavePjSettings(const TPjSettingsList& a_PjSettingsList) override;

    // --- The controller link ---

    // The Open button: 38400 bit/s, no parity, RTS/CTS on a_ComPortNum. Whether the user wants
    // the link open follows the result. linkOpenFinished follows every attempt, also those of
    // the sequences and of ResumeLink.
    bool OpenLink(const QString& a_ComPortNum);
    // The Close button.
    void CloseLink();
    // Closes the link while another part uses the port, keeping the user's wish; ResumeLink
    // opens it again when the user had it open.
    void SuspendLink();
    void ResumeLink();
    // The controller search probes every port, the link's own too: the link lets go of its port
    // meanwhile. Returns the port the link was open on; empty when it was closed.
    QString BeginControllerSearch();
    // After the search the link is open only where the controller answered: on a_AnsweringPort
    // when the link was open (on a_OpenBefore) before the search. When no port answered the link
    // stays closed, unless the search was cancelled: then it is open again on a_OpenBefore.
    // Whether the user wants the link open follows what the search leaves.
    void EndControllerSearch(const QString& a_OpenBefore, const QString& a_AnsweringPort,
                             bool a_Cancelled);
    bool IsComPortOpenBtnOn() const { return f_IsComPortOpenBtnOn; }
    bool IsLinkOpen() const;
    // The port the link is open on; empty while it is closed.
    QString OpenedComPortNum() const;
    TPortError LastPortError() const;
    // Where a sequence or ResumeLink opens the link again: by default the port last tried.
    void SetComPortNumSource(std::function<QString()> a_Source);

    // --- Reading and writing a controller port ---

    // Reads port a_RsPortNum (1 or 2) into its entry of the read settings.
    TPortSettingsOutcome ReadRsPortSettings(int a_RsPortNum);
    // Writes the setting assigned to port a_RsPortNum (not one merely chosen in a list).
    TPortSettingsOutcome WriteRsPortSettings(int a_RsPortNum);
    // Before a program that ran a sequence ends: waits for the controller's answer to the last
    // leave command, at most the answer time, so that it does not wait on the line for the next.
    void AwaitLeaveAnswer();
    // Stops the running read or write before its next step (it leaves the mode without update).
    void CancelSequence();
    // Reads the port back and compares it with the assigned setting. The log gets the outcome:
    // "照合: 一致", or "照合: 不一致" and one line per difference, or that the read failed.
    TPortSettingsOutcome VerifyRsPortSettings(int a_RsPortNum,
                                              std::vector<TPjSettingsDifference>& a_Differences);
    // Writes port a_RsPortNum and, when the write succeeded, reads it back and compares.
    TWriteVerifyOutcome WriteAndVerifyRsPortSettings(int a_RsPortNum);

signals:
    void linkOpenFinished(bool a_Opened);
    // While a read or write runs: the step whose answer is awaited next, as the windows name it;
    // the empty text when the sequence is over.
    void sequenceStep(const QString& a_Step);

private:
    // Opens the link on the port the source names, or the one last tried.
    void ReopenLink();
    // Writes how a read or write ended into the log: "結果: 読み込み（RS-232C-1） ..." with the
    // outcome's text on one line.
    void DoProcess_LogOutcome(const QString& a_What, int a_RsPortNum,
                              const TPortSettingsOutcome& a_Outcome);
    void DoProcess_NoteStartupProblem(TFileError::Kind a_What, const QString& a_Reason);
    // Runs a_Save unless the tool works without saving; a failed save turns that on.
    std::optional<TFileError> DoProcess_Save(const std::function<bool(QString*)>& a_Save);
    TFileError FileError(TFileError::Kind a_What, const QString& a_Reason) const;

    const QString f_IniFileFullPath;
    std::vector<TFileError> f_StartupProblems;
    bool f_IsStarted = false;
    bool f_IsWithoutSaving = false;

    // Created by Start, in this order.
    TEnvSettings f_EnvSettings;
    std::unique_ptr<TPjSettingsList> f_PjSettingsList;
    std::unique_ptr<TPjSettingsList> f_PjSettingsList_Read;
    std::unique_ptr<TPjSettings_ReadTemp> f_PjSettings_ReadTemp;
    std::unique_ptr<TRsPortSettingsList> f_RsPortSettingsList;
    TToolOptions f_ToolOptions;
    std::unique_ptr<TMyComPortSettings> f_ComSettings;
    std::unique_ptr<THardwareStatus> f_HardwareStatus;
    std::unique_ptr<TCslBoxStatus> f_CslBoxStatus;
    TDebugLog f_DebugLog;
    std::unique_ptr<Tmod_IF_ForHardware> f_Link;
    std::unique_ptr<TPortSettingsWorkflow> f_Workflow;

    bool f_IsComPortOpenBtnOn = false;
    std::function<QString()> f_ComPortNumSource;
};
