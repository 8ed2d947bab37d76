#pragma once

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QSpinBox>
#include <QString>
#include <QStringList>
#include <array>

#include "model/CL_cls_HardwareStatus.h"
#include "model/cls_EnvSettings.h"

class QCheckBox;
class QComboBox;
class TLogView;
class QPushButton;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;
class Tmod_IF_ForHardware;

// A numeric field of the command test window. Its key filter lets digits, "+", "-" and "."
// through (at most three characters); the window's change check cleans the text and keeps the
// value within the field's range.
class TCmdTestSpinEdit : public QSpinBox {
    Q_OBJECT
public:
    explicit TCmdTestSpinEdit(QWidget* a_Parent = nullptr);

    QValidator::State validate(QString& a_Input, int& a_Pos) const override;

signals:
    // Every change of the editor's text, by the user or by the program.
    void editTextChanged(const QString& a_Text);
};

// The command test window: sends each run-time command of the controller by hand and shows
// the controller's reported state. Created hidden, shown modally as often as the user likes;
// closing only hides it. Selections, values, the state view and the log survive until the next
// showing.
class TFormCmdTest_ForHardware : public QDialog {
    Q_OBJECT
public:
    // The link and the two state objects belong to the caller and must outlive the window.
    // Loads its own copy of the environment (the target model) from the settings file.
    TFormCmdTest_ForHardware(Tmod_IF_ForHardware& a_Link, const THardwareStatus& a_HardwareStatus,
                             const TCslBoxStatus& a_CslBoxStatus, const QString& a_IniFileFullPath,
                             bool a_IsDebugMode, QWidget* a_Parent = nullptr);
    // Takes a copy of an environment that the caller has loaded.
    TFormCmdTest_ForHardware(Tmod_IF_ForHardware& a_Link, const THardwareStatus& a_HardwareStatus,
                             const TCslBoxStatus& a_CslBoxStatus, const TEnvSettings& a_EnvSettings,
                             bool a_IsDebugMode, QWidget* a_Parent = nullptr);
    ~TFormCmdTest_ForHardware() override;

    // Shows the window modally; the result is of no interest to the caller.
    void ShowModal();

    // Refreshes every value cell of the state view from the state objects. Safe from any
    // thread: off the GUI thread it hands the refresh over and waits until it is done.
    void DoProcess_UpdateGui_lvHardwareStatus_RunningStatus();

    // Where the log lines go while the window shows.
    TLogView* LogMemo() const { return memoLog; }
    QTreeWidget* HardwareStatusView() const { return lvHardwareStatus; }
    const TEnvSettings& EnvSettings() const { return f_EnvSettings; }
    bool IsDebugMode() const { return f_IsDebugMode; }
    // The row ids of the state view, in the order of its rows.
    const QStringList& ListItem_HardwareStatus() const { return f_ListItem_HardwareStatus; }

signals:
    // The window was shown (true) or hidden (false).
    void visibilityChanged(bool a_Visible);

protected:
    void showEvent(QShowEvent* a_Event) override;
    void hideEvent(QHideEvent* a_Event) override;

private:
    void FormCreate();
    void FormShow();
    void ApplicationEvents1Idle();

    void DoProcess_InitGui_Layout();
    void DoProcess_InitEnvSettings();
    void DoProcess_InitGui_ComboBoxes();
    void DoProcess_InitGui_Caption();
    void DoProcess_InitGui_lvHardwareStatus();
    void DoProcess_UpdateGui_ExecButtons();
    void DoProcess_UpdateGui_tabRun_General();
    void DoProcess_UpdateGui_tabRun_Av();
    void DoProcess_UpdateGui_lvHardwareStatus_Values();
    void DoProcess_SetGroupView(bool a_On);

    QTreeWidgetItem* HardwareStatusRow(int a_RowId) const;

    void btnMode_ExecClick();
    void btnPower_ExecClick();
    void btnGpo_ExecClick();
    void btnPjPower_ExecClick();
    void btnHdmiOutput_ExecClick();
    void btnAudioOutput_ExecClick();
    void btnVol_InputSource_ExecClick();
    void btnVol_Mic_ExecClick();
    void btnBatteryLevel_ExecClick();
    void spinValue_Change(TCmdTestSpinEdit* a_Sender);
    void OnRunningStatusReported();
    void OnLinkBusyChanged(bool a_Busy);

    Tmod_IF_ForHardware& f_Link;
    const THardwareStatus& f_HardwareStatus;
    const TCslBoxStatus& f_CslBoxStatus;
    TEnvSettings f_EnvSettings;
    bool f_IsDebugMode = false;
    QStringList f_ListItem_HardwareStatus;
    // The rows of the state view in list order, their groups (-1: no group) and the group
    // headers; the row-id list says which row belongs to which id.
    QList<QTreeWidgetItem*> f_HardwareStatusRows;
    QList<int> f_HardwareStatusRowGroups;
    std::array<QTreeWidgetItem*, 3> f_HardwareStatusGroups{}; // group ids 0, 1, 2
    bool f_GroupView = false;
    // The control that had the keyboard focus when the link began to send.
    QPointer<QWidget> f_FocusBeforeSend;

    QTabWidget* PageControl1 = nullptr;
    QWidget* tabRun_General = nullptr;
    QWidget* tabRun_Av = nullptr;
    QWidget* tabCslDebug = nullptr;

    QComboBox* cmbMode_CmdType = nullptr;
    QPushButton* btnMode_Exec = nullptr;

    QComboBox* cmbPower_CmdType = nullptr;
    QPushButton* btnPower_Exec = nullptr;
    std::array<QCheckBox*, 8> chkDsw{};

    QComboBox* cmbGpo_PortNum = nullptr;
    QComboBox* cmbGpo_CmdType = nullptr;
    QPushButton* btnGpo_Exec = nullptr;
    TCmdTestSpinEdit* spinGpo_1ShotTimeMSec = nullptr;

    QComboBox* cmbPjPower_PortNum = nullptr;
    QComboBox* cmbPjPower_CmdType = nullptr;
    QPushButton* btnPjPower_Exec = nullptr;

    QComboBox* cmbHdmiOutput_PortNum = nullptr;
    QComboBox* cmbHdmiOutput_CmdType = nullptr;
    QPushButton* btnHdmiOutput_Exec = nullptr;
    QCheckBox* chkHdmiOutput_Blackout = nullptr;

    QComboBox* cmbAudioOutput_CmdType = nullptr;
    QPushButton* btnAudioOutput_Exec = nullptr;

    QComboBox* cmbVol_InputSource_CmdType = nullptr;
    QPushButton* btnVol_InputSource_Exec = nullptr;
    std::array<TCmdTestSpinEdit*, 5> spinVol_InputSource{};
    QCheckBox* chkVol_InputSource_Mute = nullptr;

    QComboBox* cmbVol_Mic_CmdType = nullptr;
    QPushButton* btnVol_Mic_Exec = nullptr;
    TCmdTestSpinEdit* spinVol_Mic = nullptr;
    QCheckBox* chkVol_Mic_Mute = nullptr;

    QComboBox* cmbBatteryLevel_CmdType = nullptr;
    QPushButton* btnBatteryLevel_Exec = nullptr;

    QTreeWidget* lvHardwareStatus = nullptr;
    TLogView* memoLog = nullptr;
    // "ログを保存..." below the log, shown while the log can be saved: the same command as the
    // log's context menu, where a keyboard user finds it.
    QPushButton* btnSaveLog = nullptr;
};
