#pragma once

#include <QString>
#include <functional>
#include <vector>

#include "model/CL_Types.h"
#include "settings/CL_cls_PjSettings.h"
#include "workflow/PjSettingsCompare.h"

class Tmod_IF_ForHardware;
class THardwareStatus;
class TRsPortSettingsList;

// Outcome of a read or write of one controller port's projector setting.
struct TPortSettingsOutcome {
    enum class Kind {
        Success,          // read: a setting was read and stored; write: the setting was written
        SuccessNoSetting, // read only: the port holds no setting
        Failed,           // Text is the two-line error text ("...に失敗しました。\r\n...")
        Busy              // another sequence is running; nothing was sent
    };
    Kind Result = Kind::Failed;
    // The message to show, lines separated by CR LF ("読み込みが完了しました。" ...).
    QString Text;
    bool IsSuccess() const { return Result == Kind::Success || Result == Kind::SuccessNoSetting; }
};

// The texts the sequences end with. Lines are separated by CR LF.
namespace PortSettingsTexts {
inline const QString kLineBreak = QStringLiteral("\r\n");
inline const QString kReadDone = QStringLiteral("読み込みが完了しました。");
inline const QString kReadNoSetting = QStringLiteral("プロジェクター通信設定がありません。");
inline const QString kWriteDone = QStringLiteral("書き込みが完了しました。");
inline const QString kWriteCheck =
    QStringLiteral("［対象機器から設定を読み込む］により結果を確認してください。");
inline const QString kReadFailed = QStringLiteral("読み込みに失敗しました。");
inline const QString kWriteFailed = QStringLiteral("書き込みに失敗しました。");
inline const QString kDipSwitch_RT80A =
    QStringLiteral("接続の確認と本体DIPスイッチ1-2がONになっているかを確認してください。");
inline const QString kDipSwitch_RT90B =
    QStringLiteral("接続の確認と本体DIPスイッチ1-5がONになっているかを確認してください。");
inline const QString kModeNotEntered =
    QStringLiteral("プロジェクター通信設定モードを実行できません。");
// Followed by the full-width step number: "（1）", "（2-1）" ... "（2-5）".
inline const QString kSendFailed = QStringLiteral("設定値の送信に失敗しました。");
// The step's answer came with a value that cannot be valid; the step number follows.
inline const QString kInvalidAnswer = QStringLiteral("対象機器からの応答が正しくありません。");
// The controller answered a set command with another value than the one sent; the step number
// follows.
inline const QString kEchoMismatch =
    QStringLiteral("対象機器が受け取った設定値が送信した値と異なります。");
// The port was closed or lost while the step's answer was awaited; the step number follows.
inline const QString kPortLost = QStringLiteral("COMポートとの接続が切れました。");
// The user stopped the sequence; it ended before its next step.
inline const QString kCancelled = QStringLiteral("中止しました。");
// The last line of a failed write: the mode was left without applying anything.
inline const QString kWriteNothingApplied =
    QStringLiteral("対象機器の設定は書き込み前のままです。");
inline const QString kBusy = QStringLiteral("読み込みまたは書き込みを実行中です。");
// The write's steps were answered but the command that makes the controller apply them could not
// be sent: the controller stays in its configuration mode.
inline const QString kApplyNotSent = QStringLiteral("設定を反映するコマンドの送信に失敗しました。");
// What a waited step is about, as the windows name it while the controller's answer is awaited.
inline const QString kEnterStep = QStringLiteral("プロジェクター通信設定モードの開始");
inline const QString kLeaveStep = QStringLiteral("プロジェクター通信設定モードの終了");
// Followed by "の読み込み（1）" or "の書き込み（1）".
inline const QString kComStep = QStringLiteral("通信設定");
} // namespace PortSettingsTexts

// The read and write sequences of one controller RS-232C port inside the controller's
// projector-configuration mode. Shared by the main window and the command line; shows nothing.
// Every step waits for the controller's own answer to it; the first failing step ends the
// sequence. The mode is always left: with update only after a write whose every step was
// answered as sent, otherwise without update, so that a failed write leaves the controller's
// setting as it was rather than half new and half old.
class TPortSettingsWorkflow {
public:
    // a_ReopenLink runs the Open-button action (open the link with 38400 bit/s, no parity,
    // RTS/CTS). At step 3 of each sequence, when the link is open, the workflow closes it and
    // calls a_ReopenLink; null leaves the link closed.
    TPortSettingsWorkflow(Tmod_IF_ForHardware& a_Link, THardwareStatus& a_HardwareStatus,
                          TPjSettings_ReadTemp& a_ReadTemp, std::function<void()> a_ReopenLink);
    TPortSettingsWorkflow(const TPortSettingsWorkflow&) = delete;
    TPortSettingsWorkflow& operator=(const TPortSettingsWorkflow&) = delete;

    // The controller answers the leave command too, at once as a rule. Waits until it has
    // answered the last one sent, at most kLeaveAnswerWaitMSec; returns at once when none is
    // outstanding or the link is closed. Each sequence does this before it enters the mode, and
    // a program that ends after a sequence does it before it lets go of the port, so that the
    // answer does not wait on the line. One later still is told from the next enter command's
    // answer by the link (LeaveAnswerDue).
    void DoProcess_AwaitLeaveAnswer();

    // a_OnStep is told before each wait for the controller's answer what the step is about
    // ("プロジェクター通信設定モードの開始", "通信設定の読み込み（1）", "状態制御（電源ON）の
    // 書き込み（2-1）" ...), and gets the empty text when a sequence is over.
    void SetStepHandler(std::function<void(const QString&)> a_OnStep);

    // Reads port a_RsPortNum (1 or 2). On success with a setting the read setting is copied
    // into entry a_RsPortNum-1 of a_ReadList and RsPortNum of the holder goes back to 0.
    TPortSettingsOutcome DoProcess_ReadRsPortSettings(int a_RsPortNum, TPjSettingsList& a_ReadList);
    // Writes a_PjSettings (null: the port has no setting) to port a_RsPortNum.
    TPortSettingsOutcome DoProcess_WriteRsPortSettings(int a_RsPortNum,
                                                       const TPjSettings* a_PjSettings);

    // Reads port a_RsPortNum back after a write and compares it with a_Written (null: the port
    // was told it has no setting). a_Differences receives what differs; the outcome is the read's
    // own (a failed read leaves a_Differences empty). The tool's list of read settings is not
    // touched.
    TPortSettingsOutcome
    DoProcess_VerifyRsPortSettings(int a_RsPortNum, const TPjSettings* a_Written,
                                   std::vector<TPjSettingsDifference>& a_Differences);

    // Copies the read-back setting into entry a_RsPortNum-1 of a_ReadList (the entry object stays
    // the same; missing entries are added blank first) and sets RsPortNum of the holder to 0.
    void DoProcess_StoreReadSettings(int a_RsPortNum, TPjSettingsList& a_ReadList);

    bool IsRunning() const { return f_IsRunning; }
    // Stops the running sequence before its next step: the step whose answer is awaited ends as
    // usual, nothing more is sent but the leave command without update, and the outcome says the
    // sequence was stopped. Nothing happens when no sequence runs.
    void RequestCancel();

    // How long the leave command's answer is awaited. The controller answers it within
    // milliseconds; a controller that does not answer it should not cost every run the whole
    // answer time. An answer later than this is discarded with the rest of the line when the next
    // sequence reopens the port.
    static constexpr quint32 kLeaveAnswerWaitMSec = 1000;

private:
    // Steps 2 to 4 of both sequences. False when entering the mode failed (no answer).
    bool DoProcess_EnterPjConfigMode();
    // Enters the mode, runs a_Steps (which return their error text) when the controller is in
    // it, and leaves it with a_QuitType unless entering failed. The error text, or empty.
    QString DoProcess_RunInPjConfigMode(TPjConfigExecType a_QuitType,
                                        const std::function<QString()>& a_Steps);
    QString DipSwitchText() const;
    // The error text of step a_Number whose command just failed, by how it failed.
    QString StepFailedText(const QString& a_Number) const;
    void DoProcess_AnnounceStep(const QString& a_Step);

    Tmod_IF_ForHardware& f_Link;
    THardwareStatus& f_HardwareStatus;
    TPjSettings_ReadTemp& f_ReadTemp;
    std::function<void()> f_ReopenLink;
    std::function<void(const QString&)> f_OnStep;
    bool f_IsRunning = false;
    bool f_CancelRequested = false;
    // A leave command went out and its answer was not awaited yet.
    bool f_LeaveAnswerToAwait = false;
};

// The registered setting assigned to port a_RsPortNum (1 or 2); null when the port has no
// assignment or its id names no registered setting.
const TPjSettings* GetAssignedPjSettings(const TPjSettingsList& a_PjSettingsList,
                                         const TRsPortSettingsList& a_RsPortSettingsList,
                                         int a_RsPortNum);
