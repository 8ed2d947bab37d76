#include "workflow/PortSettingsWorkflow.h"

#include <QScopeGuard>
#include <utility>

#include "link/dm_IF_ForHardware.h"
#include "model/CL_Defines.h"
#include "model/CL_Funcs.h"
#include "model/CL_cls_HardwareStatus.h"
#include "settings/PjCmdTable.h"
#include "settings/cls_RsPortSettings.h"

using namespace PortSettingsTexts;

namespace {

// Marks the workflow as running for the lifetime of one sequence.
class TRunningGuard {
public:
    explicit TRunningGuard(bool& a_Flag) : f_Flag(a_Flag) { f_Flag = true; }
    ~TRunningGuard() { f_Flag = false; }
    TRunningGuard(const TRunningGuard&) = delete;
    TRunningGuard& operator=(const TRunningGuard&) = delete;

private:
    bool& f_Flag;
};

QString TwoLines(const QString& a_First, const QString& a_Second) {
    return a_First + kLineBreak + a_Second;
}

// What a step is about: "通信設定の読み込み（1）", "状態制御（電源ON）の書き込み（2-1）".
QString StepText(const QString& a_What, bool a_Write, const QString& a_Number) {
    return a_What + (a_Write ? QStringLiteral("の書き込み（") : QStringLiteral("の読み込み（")) +
           a_Number + QStringLiteral("）");
}

using TAnnounce = std::function<void(const QString&)>;
using TFailedText = std::function<QString(const QString& a_Number)>;

// The waited step that sends the serial parameters and timing ("1"), announced before it waits;
// its error text, or empty.
QString RunComStep(const TAnnounce& a_Announce, const TFailedText& a_Failed, bool a_Write,
                   const std::function<bool()>& a_Send) {
    const QString number = QStringLiteral("1");
    a_Announce(StepText(kComStep, a_Write, number));
    return a_Send() ? QString() : a_Failed(number);
}

// One waited step per projector command, "2-1", "2-2", ... in the order of the command table,
// each announced before it waits; stops at the first that fails and returns its error text, or
// empty.
QString RunCmdSteps(const TAnnounce& a_Announce, const TFailedText& a_Failed, bool a_Write,
                    const std::function<bool(const TPjCmdRow&)>& a_Send) {
    for (std::size_t i = 0; i < kPjCmdRows.size(); ++i) {
        const QString number = QStringLiteral("2-%1").arg(i + 1);
        a_Announce(StepText(kPjCmdRows[i].Caption.toString(), a_Write, number));
        if (!a_Send(kPjCmdRows[i])) {
            return a_Failed(number);
        }
    }
    return QString();
}

TPortSettingsOutcome MakeOutcome(TPortSettingsOutcome::Kind a_Kind, const QString& a_Text) {
    TPortSettingsOutcome outcome;
    outcome.Result = a_Kind;
    outcome.Text = a_Text;
    return outcome;
}

TPortSettingsOutcome BusyOutcome() {
    return MakeOutcome(TPortSettingsOutcome::Kind::Busy, kBusy);
}

} // namespace

TPortSettingsWorkflow::TPortSettingsWorkflow(Tmod_IF_ForHardware& a_Link,
                                             THardwareStatus& a_HardwareStatus,
                                             TPjSettings_ReadTemp& a_ReadTemp,
                                             std::function<void()> a_ReopenLink)
    : f_Link(a_Link), f_HardwareStatus(a_HardwareStatus), f_ReadTemp(a_ReadTemp),
      f_ReopenLink(std::move(a_ReopenLink)) {}

void TPortSettingsWorkflow::SetStepHandler(std::function<void(const QString&)> a_OnStep) {
    f_OnStep = std::move(a_OnStep);
}

void TPortSettingsWorkflow::DoProcess_AnnounceStep(const QString& a_Step) {
    if (f_OnStep) {
        f_OnStep(a_Step);
    }
}

void TPortSettingsWorkflow::DoProcess_AwaitLeaveAnswer() {
    constexpr quint32 kPollMSec = 10;
    TClock& clock = f_Link.Clock();
    const quint32 t0 = clock.Ticks();
    // Once for each leave command; the link goes on telling its answer from others after that.
    if (!std::exchange(f_LeaveAnswerToAwait, false)) {
        return;
    }
    if (f_Link.LeaveAnswerDue() && f_Link.IsOpen()) {
        DoProcess_AnnounceStep(kLeaveStep);
    }
    while (f_Link.LeaveAnswerDue() && f_Link.IsOpen() &&
           quint32(clock.Ticks() - t0) < kLeaveAnswerWaitMSec) {
        Delay_ProcessMessages(kPollMSec, clock);
    }
}

void TPortSettingsWorkflow::RequestCancel() {
    f_CancelRequested = f_IsRunning;
}

QString TPortSettingsWorkflow::StepFailedText(const QString& a_Number) const {
    if (f_CancelRequested) {
        return kCancelled;
    }
    QString text;
    switch (f_Link.LastAckResult()) {
    case Tmod_IF_ForHardware::TAckResult::InvalidAnswer:
        text = kInvalidAnswer;
        break;
    case Tmod_IF_ForHardware::TAckResult::EchoMismatch:
        text = kEchoMismatch;
        break;
    case Tmod_IF_ForHardware::TAckResult::PortLost:
        text = kPortLost;
        break;
    default:
        text = kSendFailed;
        break;
    }
    return text + QStringLiteral("（") + a_Number + QStringLiteral("）");
}

QString TPortSettingsWorkflow::DipSwitchText() const {
    return f_Link.EnvSettings().IsRT90B() ? kDipSwitch_RT90B : kDipSwitch_RT80A;
}

bool TPortSettingsWorkflow::DoProcess_EnterPjConfigMode() {
    DoProcess_AwaitLeaveAnswer();
    // An old run mode must not pass the check after the start request.
    f_HardwareStatus.SetRunMode(rmNone);
    // Reopening empties the line of anything left over from earlier traffic.
    if (f_Link.IsOpen()) {
        f_Link.CloseComPort();
        if (f_ReopenLink) {
            f_ReopenLink();
        }
    }
    DoProcess_AnnounceStep(kEnterStep);
    return f_Link.SendCmd_ForRun_SetPjConfigExecType(pjcExecType_Start, true);
}

QString
TPortSettingsWorkflow::DoProcess_RunInPjConfigMode(TPjConfigExecType a_QuitType,
                                                   const std::function<QString()>& a_Steps) {
    QString errorText;
    // However the sequence ends, nothing waits any more.
    const auto stepsOver = qScopeGuard([this] { DoProcess_AnnounceStep(QString()); });
    if (!DoProcess_EnterPjConfigMode()) {
        errorText = f_CancelRequested ? kCancelled : DipSwitchText();
    } else if (f_CancelRequested) {
        errorText = kCancelled;
    } else if (TRunModeHelper::GetValue_FromCmdStr(SubStrAt(f_Link.LastAnswerValue(), 1, 3)) !=
               rmPjConfig) {
        // The answer to the enter command decides, not a report that may have come after it.
        errorText = kModeNotEntered;
    } else {
        errorText = a_Steps();
    }
    // Sent without waiting, after every sequence: a controller whose answer to the enter command
    // came late, or was lost, is in its configuration mode all the same, where the classroom
    // cannot use it. Only a write whose every step was answered as sent is applied; a failed
    // step leaves the controller's setting as it was. A write is not done until the controller
    // was told to apply it.
    const TPjConfigExecType quitType =
        errorText.isEmpty() ? a_QuitType : pjcExecType_Quit_WithoutUpdate;
    const bool leaveSent =
        f_Link.IsOpen() && f_Link.SendCmd_ForRun_SetPjConfigExecType(quitType, false);
    f_LeaveAnswerToAwait = leaveSent;
    if (!leaveSent && errorText.isEmpty() && quitType == pjcExecType_Quit_WithUpdate) {
        errorText = kApplyNotSent;
    }
    return errorText;
}

TPortSettingsOutcome
TPortSettingsWorkflow::DoProcess_ReadRsPortSettings(int a_RsPortNum, TPjSettingsList& a_ReadList) {
    if (f_IsRunning) {
        return BusyOutcome();
    }
    const TRunningGuard guard(f_IsRunning);
    f_CancelRequested = false;
    const int n = a_RsPortNum;
    // Answers of the controller's ports count only for the port being read, and nothing of an
    // earlier read may pass for this one's: an answer that does not parse, or one for the other
    // port, leaves the holder blank.
    f_ReadTemp.SetRsPortNum(n);
    TPjSettings().Clone(f_ReadTemp.PjSettings());

    Tmod_IF_ForHardware& link = f_Link;
    const TAnnounce announce = [this](const QString& a_Step) { DoProcess_AnnounceStep(a_Step); };
    const TFailedText failed = [this](const QString& a_Number) { return StepFailedText(a_Number); };
    const QString errorText = DoProcess_RunInPjConfigMode(pjcExecType_Quit_WithoutUpdate, [&] {
        const QString comError = RunComStep(announce, failed, false, [&] {
            return !f_CancelRequested && link.SendCmd_ForPjConfig_RequestComSettings(n, true);
        });
        // A port without a setting has no commands to ask for.
        if (!comError.isEmpty() || f_ReadTemp.PjSettings().PjSettingId() == 0) {
            return comError;
        }
        return RunCmdSteps(announce, failed, false, [&](const TPjCmdRow& a_Row) {
            return !f_CancelRequested && link.SendCmd_ForPjConfig_RequestCmd(n, a_Row, true);
        });
    });

    if (!errorText.isEmpty()) {
        return MakeOutcome(TPortSettingsOutcome::Kind::Failed, TwoLines(kReadFailed, errorText));
    }
    if (f_ReadTemp.PjSettings().PjSettingId() != 0) {
        DoProcess_StoreReadSettings(n, a_ReadList);
        return MakeOutcome(TPortSettingsOutcome::Kind::Success, kReadDone);
    }
    return MakeOutcome(TPortSettingsOutcome::Kind::SuccessNoSetting,
                       TwoLines(kReadDone, kReadNoSetting));
}

TPortSettingsOutcome
TPortSettingsWorkflow::DoProcess_WriteRsPortSettings(int a_RsPortNum,
                                                     const TPjSettings* a_PjSettings) {
    if (f_IsRunning) {
        return BusyOutcome();
    }
    const TRunningGuard guard(f_IsRunning);
    f_CancelRequested = false;
    const int n = a_RsPortNum;

    Tmod_IF_ForHardware& link = f_Link;
    const TAnnounce announce = [this](const QString& a_Step) { DoProcess_AnnounceStep(a_Step); };
    const TFailedText failed = [this](const QString& a_Number) { return StepFailedText(a_Number); };
    const QString errorText = DoProcess_RunInPjConfigMode(pjcExecType_Quit_WithUpdate, [&] {
        const QString comError = RunComStep(announce, failed, true, [&] {
            return !f_CancelRequested &&
                   link.SendCmd_ForPjConfig_SetComSettings(n, a_PjSettings, true);
        });
        if (!comError.isEmpty() || a_PjSettings == nullptr) {
            return comError;
        }
        const TCmdList& cmds = a_PjSettings->CmdList();
        return RunCmdSteps(announce, failed, true, [&](const TPjCmdRow& a_Row) {
            return !f_CancelRequested &&
                   link.SendCmd_ForPjConfig_SetCmd(n, a_Row, cmds.*a_Row.Member, true);
        });
    });

    if (!errorText.isEmpty()) {
        // Unless the apply command itself could not be sent after a complete write, nothing was
        // applied.
        const QString text = TwoLines(kWriteFailed, errorText);
        return MakeOutcome(TPortSettingsOutcome::Kind::Failed,
                           errorText == kApplyNotSent ? text
                                                      : TwoLines(text, kWriteNothingApplied));
    }
    return MakeOutcome(TPortSettingsOutcome::Kind::Success, TwoLines(kWriteDone, kWriteCheck));
}

TPortSettingsOutcome TPortSettingsWorkflow::DoProcess_VerifyRsPortSettings(
    int a_RsPortNum, const TPjSettings* a_Written,
    std::vector<TPjSettingsDifference>& a_Differences) {
    a_Differences.clear();
    TPjSettingsList readList;
    const TPortSettingsOutcome outcome = DoProcess_ReadRsPortSettings(a_RsPortNum, readList);
    if (outcome.IsSuccess()) {
        const TPjSettings* read = outcome.Result == TPortSettingsOutcome::Kind::Success
                                      ? readList.Items(a_RsPortNum - 1)
                                      : nullptr;
        a_Differences = CompareWrittenAndRead(a_Written, read);
    }
    return outcome;
}

void TPortSettingsWorkflow::DoProcess_StoreReadSettings(int a_RsPortNum,
                                                        TPjSettingsList& a_ReadList) {
    if (a_RsPortNum < 1) {
        return;
    }
    if (a_ReadList.Count() < a_RsPortNum) {
        a_ReadList.Init_ByBlankItem(a_RsPortNum - a_ReadList.Count());
    }
    f_ReadTemp.PjSettings().Clone(*a_ReadList.Items(a_RsPortNum - 1));
    // Later answers of the port no longer belong to a read.
    f_ReadTemp.SetRsPortNum(0);
}

const TPjSettings* GetAssignedPjSettings(const TPjSettingsList& a_PjSettingsList,
                                         const TRsPortSettingsList& a_RsPortSettingsList,
                                         int a_RsPortNum) {
    if (a_RsPortNum < 1 || a_RsPortNum > a_RsPortSettingsList.Count()) {
        return nullptr;
    }
    const qint32 id = a_RsPortSettingsList.Items(a_RsPortNum - 1).PjSettingId();
    if (id == 0) {
        return nullptr;
    }
    return a_PjSettingsList.GetItem(id);
}
