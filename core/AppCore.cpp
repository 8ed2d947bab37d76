/*
 * Holds the state shared by the front ends: the settings file's path, the settings lists and tool
 * options loaded from it, the controller link and the sequences built on that link. Start must run
 * once before any other method, since every other member object is made there. Each change to the
 * file goes through DoProcess_Save. After the first failed save, or a settings file that could not
 * be created, the core works without saving and keeps its lists in memory only. Port reads, writes
 * and verifies run through the workflow, and each result that is not Busy is written to the debug
 * log.
 */
#include "core/AppCore.h"

#include <QFileInfo>
#include <algorithm>

#include "link/dm_IF_ForHardware.h"
#include "settings/EnvSettingsFile.h"
#include "settings/PresetSettings.h"

// Only stores the path; nothing is read until Start.
TAppCore::TAppCore(QString a_IniFileFullPath, QObject* a_Parent)
    : QObject(a_Parent), f_IniFileFullPath(std::move(a_IniFileFullPath)) {}

TAppCore::~TAppCore() {
    // The sequences and the link go before the state objects they write into.
    f_Workflow.reset();
    f_Link.reset();
}

// Every file error names the settings file itself.
TFileError TAppCore::FileError(TFileError::Kind a_What, const QString& a_Reason) const {
    return TFileError{a_What, f_IniFileFullPath, a_Reason};
}

// A problem equal to one already noted is kept once. For example, an unreadable file that fails
// two loads with the same reason gives one entry.
void TAppCore::DoProcess_NoteStartupProblem(TFileError::Kind a_What, const QString& a_Reason) {
    const TFileError problem = FileError(a_What, a_Reason);
    if (std::find(f_StartupProblems.begin(), f_StartupProblems.end(), problem) ==
        f_StartupProblems.end()) {
        f_StartupProblems.push_back(problem);
    }
}

void TAppCore::Start() {
    if (f_IsStarted) {
        return;
    }
    // Set before any work, so a second call does nothing even if this one noted problems.
    f_IsStarted = true;
    QString error;

    // A missing file is created with the defaults.
    if (!QFileInfo::exists(f_IniFileFullPath) && !Init_DefaultIniFile(f_IniFileFullPath, &error)) {
        // With f_IsWithoutSaving set, the loads below still run and note their own Read problems,
        // and every later save is skipped.
        DoProcess_NoteStartupProblem(TFileError::Kind::Create, error);
        f_IsWithoutSaving = true;
    }

    // The settings.
    if (!LoadEnvSettings(f_EnvSettings, f_IniFileFullPath, &error)) {
        DoProcess_NoteStartupProblem(TFileError::Kind::Read, error);
    }
    f_PjSettingsList = std::make_unique<TPjSettingsList>();
    // The result is kept, because the port assignments below are only corrected against a list
    // that actually loaded.
    const bool listLoaded = f_PjSettingsList->Load(f_IniFileFullPath, &error);
    if (!listLoaded) {
        DoProcess_NoteStartupProblem(TFileError::Kind::Read, error);
    }
    // Without a file the defaults live in memory only: the presets can be used all the same.
    if (f_IsWithoutSaving) {
        AppendPresetPjSettings(*f_PjSettingsList);
    }
    f_PjSettingsList->AssignUniqueIds();
    f_PjSettingsList_Read = std::make_unique<TPjSettingsList>();
    // The target the read sequence fills, with one blank item per controller port.
    f_PjSettingsList_Read->Init_ByBlankItem(TRsPortSettingsList::PortCount);
    f_PjSettings_ReadTemp = std::make_unique<TPjSettings_ReadTemp>();
    f_RsPortSettingsList = std::make_unique<TRsPortSettingsList>();
    if (!f_RsPortSettingsList->Load(f_IniFileFullPath, &error)) {
        DoProcess_NoteStartupProblem(TFileError::Kind::Read, error);
    }
    // A list that could not be read is no reason to drop the assignments from the file.
    // Without a file the correction holds in memory; that it cannot be saved was said already.
    if (listLoaded && f_RsPortSettingsList->ClearUnknownPjSettingIds(*f_PjSettingsList)) {
        if (const auto problem = DoProcess_Save([this](QString* a_Error) {
                return f_RsPortSettingsList->Save(f_IniFileFullPath, a_Error);
            })) {
            // A failed save here becomes a startup problem, and from then on the core works
            // without saving.
            DoProcess_NoteStartupProblem(problem->What, problem->Reason);
        }
    }
    // The tool's own options; the loads above have already reported an unreadable file.
    f_ToolOptions.Load(f_IniFileFullPath);

    // The serial parameters and the state objects.
    f_ComSettings = std::make_unique<TMyComPortSettings>();
    f_HardwareStatus = std::make_unique<THardwareStatus>();
    f_CslBoxStatus = std::make_unique<TCslBoxStatus>();
    // This flag records that the user wants the link open; it stays false until OpenLink succeeds.
    f_IsComPortOpenBtnOn = false;

    // The controller link, writing into the state objects, and the sequences on it.
    f_Link = std::make_unique<Tmod_IF_ForHardware>(*f_HardwareStatus, *f_CslBoxStatus,
                                                   *f_PjSettings_ReadTemp, f_DebugLog);
    f_Link->SetEnvSetting(f_EnvSettings.Model());
    // The workflow gets ReopenLink as its callback, so it can reopen the port the same way the
    // core does.
    f_Workflow = std::make_unique<TPortSettingsWorkflow>(
        *f_Link, *f_HardwareStatus, *f_PjSettings_ReadTemp, [this] { ReopenLink(); });
    f_Workflow->SetStepHandler([this](const QString& a_Step) { emit sequenceStep(a_Step); });
}

// ---------------------------------------------------------------------------------------------
// The settings file

const TPjSettings* TAppCore::AssignedPjSettings(int a_RsPortNum) const {
    // Returns null when the port has no assigned setting; AssignedPjSettingName then gives
    // kNoPjSettingName.
    return GetAssignedPjSettings(*f_PjSettingsList, *f_RsPortSettingsList, a_RsPortNum);
}

QString TAppCore::AssignedPjSettingName(int a_RsPortNum) const {
    const TPjSettings* assigned = AssignedPjSettings(a_RsPortNum);
    return assigned != nullptr ? assigned->PjSettingName() : kNoPjSettingName;
}

std::optional<TFileError> TAppCore::DoProcess_Save(const std::function<bool(QString*)>& a_Save) {
    // Once the core works without saving, every save returns success without writing.
    if (f_IsWithoutSaving) {
        return std::nullopt;
    }
    QString error;
    if (a_Save(&error)) {
        return std::nullopt;
    }
    // Only the first failure is reported. For example, after a failed AssignPjSetting, a later
    // SetVerifyAfterWrite returns nullopt and writes nothing.
    f_IsWithoutSaving = true;
    return FileError(TFileError::Kind::Save, error);
}

std::optional<TFileError> TAppCore::AssignPjSetting(int a_RsPortNum, qint32 a_PjSettingId) {
    // Ports count from 1 and items from 0, so port 1 sets item 0. The change stays in memory even
    // if the save fails.
    f_RsPortSettingsList->Items(a_RsPortNum - 1).SetPjSettingId(a_PjSettingId);
    return DoProcess_Save([this](QString* a_Error) {
        return f_RsPortSettingsList->Save(f_IniFileFullPath, a_Error);
    });
}

std::optional<TFileError> TAppCore::SetVerifyAfterWrite(bool a_On) {
    f_ToolOptions.SetVerifyAfterWrite(a_On);
    return DoProcess_Save(
        [this](QString* a_Error) { return f_ToolOptions.Save(f_IniFileFullPath, a_Error); });
}

std::optional<TFileError> TAppCore::RememberComPort(const QString& a_ComPortNum) {
    // An empty port name or the one already remembered writes nothing.
    if (a_ComPortNum.isEmpty() || a_ComPortNum == f_ToolOptions.LastComPort()) {
        return std::nullopt;
    }
    f_ToolOptions.SetLastComPort(a_ComPortNum);
    return DoProcess_Save(
        [this](QString* a_Error) { return f_ToolOptions.Save(f_IniFileFullPath, a_Error); });
}

std::vector<TFileError> TAppCore::ReloadPjSettings(const QList<qint32>& a_DeletedIdList) {
    std::vector<TFileError> problems;
    QString error;
    // Without saving, the file is not read, and the in-memory list stands as it is.
    if (!f_IsWithoutSaving && !f_PjSettingsList->Load(f_IniFileFullPath, &error)) {
        problems.push_back(FileError(TFileError::Kind::Read, error));
    }
    f_PjSettingsList->AssignUniqueIds();
    // Deleted ids are cleared from the port assignments, and the port list is saved only if one
    // was cleared. The result can hold both a read and a save problem.
    if (f_RsPortSettingsList->ClearPjSettingIds(a_DeletedIdList)) {
        if (const auto problem = DoProcess_Save([this](QString* a_Error) {
                return f_RsPortSettingsList->Save(f_IniFileFullPath, a_Error);
            })) {
            problems.push_back(*problem);
        }
    }
    return problems;
}

std::optional<TFileError> TAppCore::AddReadSetting(const TPjSettings& a_Read,
                                                   const QString& a_Name) {
    // The copy is added in memory first, so it stays there even when the save fails.
    f_PjSettingsList->AddUserCopy(a_Read, a_Name);
    return DoProcess_Save(
        [this](QString* a_Error) { return f_PjSettingsList->Save(f_IniFileFullPath, a_Error); });
}

std::optional<TFileError> TAppCore::LoadPjSettings(TPjSettingsList& a_PjSettingsList) const {
    if (f_IsWithoutSaving) {
        // Without saving, the caller gets a copy of the in-memory list instead of the file's
        // contents.
        a_PjSettingsList.CopyFrom(*f_PjSettingsList);
        return std::nullopt;
    }
    QString error;
    if (!a_PjSettingsList.Load(f_IniFileFullPath, &error)) {
        return FileError(TFileError::Kind::Read, error);
    }
    return std::nullopt;
}

std::optional<TFileError> TAppCore::SavePjSettings(const TPjSettingsList& a_PjSettingsList) {
    const auto problem = DoProcess_Save(
        [&](QString* a_Error) { return a_PjSettingsList.Save(f_IniFileFullPath, a_Error); });
    // Without saving, the list in memory is the only one there is.
    if (f_IsWithoutSaving) {
        f_PjSettingsList->CopyFrom(a_PjSettingsList);
        f_PjSettingsList->AssignUniqueIds();
    }
    return problem;
}

// ---------------------------------------------------------------------------------------------
// The controller link

bool TAppCore::OpenLink(const QString& a_ComPortNum) {
    *f_ComSettings = ControllerComSettings();
    // The serial parameters are reset on each open. The flag records the result, and the signal
    // fires whether the open succeeded or failed.
    f_IsComPortOpenBtnOn = f_Link->OpenComPort(a_ComPortNum, *f_ComSettings);
    emit linkOpenFinished(f_IsComPortOpenBtnOn);
    return f_IsComPortOpenBtnOn;
}

void TAppCore::CloseLink() {
    f_Link->CloseComPort();
    f_IsComPortOpenBtnOn = false;
}

// Closes the port but keeps the flag, so ResumeLink opens it again; CloseLink clears the flag as
// well.
void TAppCore::SuspendLink() {
    if (IsLinkOpen()) {
        f_Link->CloseComPort();
    }
}

void TAppCore::ResumeLink() {
    if (f_IsComPortOpenBtnOn) {
        ReopenLink();
    }
}

void TAppCore::ReopenLink() {
    // Takes the port from the front end's source when one is set, otherwise the port the link last
    // used.
    OpenLink(f_ComPortNumSource ? f_ComPortNumSource() : f_Link->PortName());
}

// Returns the port that was open before the search (empty if none) and closes it while the search
// runs.
QString TAppCore::BeginControllerSearch() {
    const QString openBefore = OpenedComPortNum();
    SuspendLink();
    return openBefore;
}

void TAppCore::EndControllerSearch(const QString& a_OpenBefore, const QString& a_AnsweringPort,
                                   bool a_Cancelled) {
    // Only a link that was open before is reopened. The answering port is preferred, and a
    // cancelled search with no answer returns to the old port. For example, if COM3 was open and
    // the search found COM5, COM5 is opened.
    if (!a_OpenBefore.isEmpty()) {
        if (!a_AnsweringPort.isEmpty()) {
            OpenLink(a_AnsweringPort);
        } else if (a_Cancelled) {
            OpenLink(a_OpenBefore);
        }
    }
    // The wish follows the state the search leaves: a link lost before the search is not opened
    // again later (after the settings dialog, for a read) on a port the search did not find.
    f_IsComPortOpenBtnOn = IsLinkOpen();
}

bool TAppCore::IsLinkOpen() const {
    // The null check covers calls made before Start creates the link.
    return f_Link != nullptr && f_Link->IsOpen();
}

QString TAppCore::OpenedComPortNum() const {
    return IsLinkOpen() ? f_Link->PortName() : QString();
}

TPortError TAppCore::LastPortError() const {
    return f_Link->LastPortError();
}

void TAppCore::SetComPortNumSource(std::function<QString()> a_Source) {
    f_ComPortNumSource = std::move(a_Source);
}

// ---------------------------------------------------------------------------------------------
// Reading and writing a controller port

TPortSettingsOutcome TAppCore::ReadRsPortSettings(int a_RsPortNum) {
    const TPortSettingsOutcome outcome =
        f_Workflow->DoProcess_ReadRsPortSettings(a_RsPortNum, *f_PjSettingsList_Read);
    DoProcess_LogOutcome(QStringLiteral("読み込み"), a_RsPortNum, outcome);
    return outcome;
}

TPortSettingsOutcome TAppCore::WriteRsPortSettings(int a_RsPortNum) {
    // The setting may be null for an unassigned port; the log then shows the unset name.
    const TPjSettings* setting = AssignedPjSettings(a_RsPortNum);
    const TPortSettingsOutcome outcome =
        f_Workflow->DoProcess_WriteRsPortSettings(a_RsPortNum, setting);
    DoProcess_LogOutcome(QStringLiteral("書き込み「%1」")
                             .arg(setting ? setting->PjSettingName() : QStringLiteral("未設定")),
                         a_RsPortNum, outcome);
    return outcome;
}

void TAppCore::DoProcess_LogOutcome(const QString& a_What, int a_RsPortNum,
                                    const TPortSettingsOutcome& a_Outcome) {
    // The record of a room shows how each sequence ended, with the words the user saw, whichever
    // front end ran it; a refused start sent nothing and is no part of it.
    if (a_Outcome.Result == TPortSettingsOutcome::Kind::Busy) {
        return;
    }
    f_DebugLog.DoProcess_WriteDebugMemo(
        QStringLiteral("結果: %1（RS-232C-%2） ").arg(a_What).arg(a_RsPortNum) +
        QString(a_Outcome.Text).replace(PortSettingsTexts::kLineBreak, QStringLiteral(" ")));
}

void TAppCore::CancelSequence() {
    if (f_Workflow != nullptr) {
        f_Workflow->RequestCancel();
    }
}

void TAppCore::AwaitLeaveAnswer() {
    if (f_Workflow != nullptr) {
        f_Workflow->DoProcess_AwaitLeaveAnswer();
    }
}

TPortSettingsOutcome
TAppCore::VerifyRsPortSettings(int a_RsPortNum, std::vector<TPjSettingsDifference>& a_Differences) {
    // A failed read logs its reason on one line, a match logs one line, and a mismatch logs a
    // header followed by one line per difference.
    const TPortSettingsOutcome outcome = f_Workflow->DoProcess_VerifyRsPortSettings(
        a_RsPortNum, AssignedPjSettings(a_RsPortNum), a_Differences);
    // The record of a room shows how the check ended, whichever front end ran it.
    const QString port = QStringLiteral("（RS-232C-%1）").arg(a_RsPortNum);
    if (outcome.Result == TPortSettingsOutcome::Kind::Busy) {
        return outcome;
    }
    if (!outcome.IsSuccess()) {
        f_DebugLog.DoProcess_WriteDebugMemo(
            QStringLiteral("照合: 読み込めません") + port + QStringLiteral(" ") +
            QString(outcome.Text).replace(PortSettingsTexts::kLineBreak, QStringLiteral(" ")));
        return outcome;
    }
    if (a_Differences.empty()) {
        f_DebugLog.DoProcess_WriteDebugMemo(VerifyTexts::kMatch + port);
        return outcome;
    }
    f_DebugLog.DoProcess_WriteDebugMemo(VerifyTexts::kMismatch + port);
    for (const TPjSettingsDifference& difference : a_Differences) {
        f_DebugLog.DoProcess_WriteDebugMemo(QStringLiteral("照合: ") +
                                            VerifyTexts::DifferenceLogLine(difference));
    }
    return outcome;
}

TWriteVerifyOutcome TAppCore::WriteAndVerifyRsPortSettings(int a_RsPortNum) {
    TWriteVerifyOutcome outcome;
    outcome.PjSettingName = AssignedPjSettingName(a_RsPortNum);
    outcome.Write = WriteRsPortSettings(a_RsPortNum);
    // The check runs only after a fully successful write; otherwise Verify and Differences keep
    // their defaults.
    if (outcome.Write.Result == TPortSettingsOutcome::Kind::Success) {
        outcome.Verify = VerifyRsPortSettings(a_RsPortNum, outcome.Differences);
    }
    return outcome;
}
