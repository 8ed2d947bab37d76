#pragma once

#include <QString>
#include <functional>

#include "settings/CL_cls_PjSettings.h"

class Tmod_IF_ForHardware;
class THardwareStatus;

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

// The read and write sequences of one controller RS-232C port inside the controller's
// projector-configuration mode. Shared by the main window and the command line; shows nothing.
class TPortSettingsWorkflow {
public:
    // a_ReopenLink runs the Open-button action (close the link if open, then open it again with
    // 38400 bit/s, no parity, RTS/CTS); it is called at step 3 of each sequence when the link is open.
    TPortSettingsWorkflow(Tmod_IF_ForHardware& a_Link, THardwareStatus& a_HardwareStatus,
                          TPjSettings_ReadTemp& a_ReadTemp, std::function<void()> a_ReopenLink);

    // Reads port a_RsPortNum (1 or 2). On success with a setting the read setting is copied
    // into entry a_RsPortNum-1 of a_ReadList and RsPortNum of the holder goes back to 0.
    TPortSettingsOutcome DoProcess_ReadRsPortSettings(int a_RsPortNum, TPjSettingsList& a_ReadList);
    // Writes a_PjSettings (null: the port has no setting) to port a_RsPortNum.
    TPortSettingsOutcome DoProcess_WriteRsPortSettings(int a_RsPortNum,
                                                       const TPjSettings* a_PjSettings);

    bool IsRunning() const { return f_IsRunning; }

private:
    Tmod_IF_ForHardware& f_Link;
    THardwareStatus& f_HardwareStatus;
    TPjSettings_ReadTemp& f_ReadTemp;
    std::function<void()> f_ReopenLink;
    bool f_IsRunning = false;
};
