#include "workflow/PortSettingsWorkflow.h"

#include <QScopeGuard>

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

QString SendFailedText(const QString& a_Step) {
    return kSendFailed + QStringLiteral("（") + a_Step + QStringLiteral("）");
}

// What a step is about: "通信設定の読み込み（1）", "状態制御（電源ON）の書き込み（2-1）".
QString StepText(const QString& a_What, bool a_Write, const QString& a_Number) {
    return a_What + (a_Write ? QStringLiteral("の書き込み（") : QStringLiteral("の読み込み（")) +
           a_Number + QStringLiteral("）");
}

using TAnnounce = std::function<void(const QString&)>;

// The waited step that sends the serial parameters and timing ("1"), announced before it waits;
// its error text, or empty.
QString RunComStep(const TAnnounce& a_Announce, bool a_Write, const std::function<bool()>& a_Send) {
    const QString number = QStringLiteral("1");
    a_Announce(StepText(kComStep, a_Write, number));
    return a_Send() ? QString() : SendFailedText(number);
}

// One waited step per projector command, "2-1", "2-2", ... in the order of the command table,
// each announced before it waits; stops at the first that fails and returns its error text, or
// empty.
QString RunCmdSteps(const TAnnounce& a_Announce, bool a_Write,
                    const std::function<bool(const TPjCmdRow&)>& a_Send) {
    for (std::size_t i = 0; i < kPjCmdRows.size(); ++i) {
        const QString number = QStringLiteral("2-%1").arg(i + 1);
        a_Announce(StepText(kPjCmdRows[i].Caption.toString(), a_Write, number));
        if (!a_Send(kPjCmdRows[i])) {
            return SendFailedText(number);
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
      f_ReopenLink(std::move(a_ReopenLink)) {
    f_RunModeAnswerConnection = QObject::connect(
        &f_Link, &Tmod_IF_ForHardware::frameReceived, [this](const QString& a_Frame) {
            if (Tmod_IF_ForHardware::IsAnswer(a_Frame, QStringLiteral("=MOD"))) {
                f_LeaveAnswerPending = false;
            }
        });
}

TPortSettingsWorkflow::~TPortSettingsWorkflow() {
    QObject::disconnect(f_RunModeAnswerConnection);
}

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
    const quint32 t0 = GetTickCount32();
    if (f_LeaveAnswerPending && f_Link.IsOpen()) {
        DoProcess_AnnounceStep(kLeaveStep);
    }
    while (f_LeaveAnswerPending && f_Link.IsOpen() &&
           quint32(GetTickCount32() - t0) < kAckTimeoutMSec) {
        Delay_ProcessMessages(kPollMSec);
    }
    f_LeaveAnswerPending = false;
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
    bool startFailed = false;
    // However the sequence ends, nothing waits any more.
    const auto stepsOver = qScopeGuard([this] { DoProcess_AnnounceStep(QString()); });
    if (!DoProcess_EnterPjConfigMode()) {
        startFailed = true;
        errorText = DipSwitchText();
    } else if (f_HardwareStatus.RunMode() != rmPjConfig) {
        errorText = kModeNotEntered;
    } else {
        errorText = a_Steps();
    }
    // Sent without waiting, also after a failed step; never when the mode was not entered. A
    // write whose steps all went through is not done until the controller was told to apply them.
    if (!startFailed) {
        f_LeaveAnswerPending = f_Link.SendCmd_ForRun_SetPjConfigExecType(a_QuitType, false);
        if (!f_LeaveAnswerPending && errorText.isEmpty() &&
            a_QuitType == pjcExecType_Quit_WithUpdate) {
            errorText = kApplyNotSent;
        }
    }
    return errorText;
}

TPortSettingsOutcome
TPortSettingsWorkflow::DoProcess_ReadRsPortSettings(int a_RsPortNum, TPjSettingsList& a_ReadList) {
    if (f_IsRunning) {
        return BusyOutcome();
    }
    const TRunningGuard guard(f_IsRunning);
    const int n = a_RsPortNum;
    // Answers of the controller's ports count only for the port being read, and nothing of an
    // earlier read may pass for this one's: an answer that does not parse, or one for the other
    // port, leaves the holder blank.
    f_ReadTemp.SetRsPortNum(n);
    TPjSettings().Clone(f_ReadTemp.PjSettings());

    Tmod_IF_ForHardware& link = f_Link;
    const TAnnounce announce = [this](const QString& a_Step) { DoProcess_AnnounceStep(a_Step); };
    const QString errorText = DoProcess_RunInPjConfigMode(pjcExecType_Quit_WithoutUpdate, [&] {
        const QString comError = RunComStep(
            announce, false, [&] { return link.SendCmd_ForPjConfig_RequestComSettings(n, true); });
        // A port without a setting has no commands to ask for.
        if (!comError.isEmpty() || f_ReadTemp.PjSettings().PjSettingId() == 0) {
            return comError;
        }
        return RunCmdSteps(announce, false, [&](const TPjCmdRow& a_Row) {
            return link.SendCmd_ForPjConfig_RequestCmd(n, a_Row, true);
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
    const int n = a_RsPortNum;

    Tmod_IF_ForHardware& link = f_Link;
    const TAnnounce announce = [this](const QString& a_Step) { DoProcess_AnnounceStep(a_Step); };
    // The controller applies what it has accepted, also when a later step failed.
    const QString errorText = DoProcess_RunInPjConfigMode(pjcExecType_Quit_WithUpdate, [&] {
        const QString comError = RunComStep(announce, true, [&] {
            return link.SendCmd_ForPjConfig_SetComSettings(n, a_PjSettings, true);
        });
        if (!comError.isEmpty() || a_PjSettings == nullptr) {
            return comError;
        }
        const TCmdList& cmds = a_PjSettings->CmdList();
        return RunCmdSteps(announce, true, [&](const TPjCmdRow& a_Row) {
            return link.SendCmd_ForPjConfig_SetCmd(n, a_Row, cmds.*a_Row.Member, true);
        });
    });

    if (!errorText.isEmpty()) {
        return MakeOutcome(TPortSettingsOutcome::Kind::Failed, TwoLines(kWriteFailed, errorText));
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
