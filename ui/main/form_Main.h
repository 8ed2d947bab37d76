#pragma once

#include <QList>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "core/AppCore.h"
#include "link/RunLogFile.h"
#include "settings/CL_cls_PjSettings.h"
#include "ui/main/LogRouter.h"
#include "ui/main/StartOptions.h"

class QAction;
class QGroupBox;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class TComLed;
class TDropDownComboBox;
class TReadOnlyTextView;
struct TPortSettingsOutcome;
struct TWriteVerifyOutcome;

// The main window: the view of the application core. The COM port choice, the controller link's
// Open / Close, the tab "通信ポート設定" (the port settings view with read and write) and the
// log. Closing it ends the program.
class TFormMain : public QMainWindow {
    Q_OBJECT
public:
    // a_Core has started (the settings are loaded, the link exists) and outlives the window.
    TFormMain(TAppCore& a_Core, const TStartOptions& a_Options, QWidget* a_Parent = nullptr);
    ~TFormMain() override;

    TAppCore& Core() { return f_Core; }
    const TAppCore& Core() const { return f_Core; }

    // --- Hooks for the windows created after this one ---

    // Prepares the settings dialog (Init_BeforeFormShow with the read setting or null and the
    // opening mode 0 or 1), shows it modally and returns true when it closed with OK; then
    // a_DeletedIdList receives the ids the user deleted.
    using TShowPjSettingsFormFn =
        std::function<bool(const TPjSettings* a_PjSettings_Read, int a_Type_Open_PjSetting_From,
                           QList<qint32>& a_DeletedIdList)>;
    void SetPjSettingsForm(TShowPjSettingsFormFn a_ShowModal);
    // Shows the command test window modally.
    void SetCmdTestForm(std::function<void()> a_ShowModal);

    // --- Public members used by the other windows and the link ---

    // The chosen COM port name (the text of the COM port list).
    QString ComPortNum() const;
    bool IsDebugMode() const { return f_IsDebugMode; }
    // True while a read or write sequence runs.
    bool IsBusy() const { return f_IsBusy; }

    // The log: the core's log goes to LogRouter(), where the command test window and the
    // settings dialog register their memoLog.
    TLogRouter& LogRouter() { return f_LogRouter; }
    void DoProcess_WriteDebugMemo(const QString& a_LogStr);
    // Every line of the run, kept on disk.
    TRunLogFile& RunLog() { return *f_RunLog; }
    // Asks for a file (in the documents folder, kvxrt-log-YYYYMMDD-HHMMSS.txt) and saves the
    // complete log of the run there as UTF-8 text; a_View is what is saved when the log file
    // could not be kept. a_Parent owns the file dialog and any message.
    void DoProcess_SaveLog(QWidget* a_Parent, TLogView* a_View);

    // --- Port settings view (also used by the settings dialog's opener) ---
    void UpdateGui_PjSettings();
    void UpdateGui_RsPortSettings(int a_PortIndex);
    void UpdateGui_cmbPjSettingsList();
    void SelectItem_cmbPjSettingsList(const TPjSettings* a_PjSettings);
    void UpdateGui_lvPjSettings(const TPjSettings* a_PjSettings);

    // Builds the COM port list again, keeping the chosen port when it is still there.
    void Init_cmbComPortList();

    // Shows a message box owned by this window; Yes / No for a question.
    QMessageBox::StandardButton ShowMessage(QMessageBox::Icon a_Icon, const QString& a_Caption,
                                            const QString& a_Text);

public slots:
    // The enabling rules, run each time the application becomes idle.
    void ApplicationEvents1Idle();
    // Another start of the program asked this instance to come to the front.
    void ActivateFromAnotherInstance();

    void btnComPort_OpenClick();
    void btnComPort_CloseClick();
    // Probes the listed ports for the controller and chooses the first that answers.
    void btnComPort_SearchClick();
    void btnRsPortSettings_ReadClick();
    void btnRsPortSettings_WriteClick();
    // Stops the running read or write (the button beside the waiting line, or Esc).
    void btnStopSequenceClick();
    void btnPjSettingsList_ItemChangeClick();
    void btnAddReadSettingsClick();
    void menuTools_PjSettingsClick();
    void menuTools_CmdTest_ForHardwareClick();
    void menuTools_VerifyAfterWriteClick(bool a_Checked);
    void menuTools_SaveLogClick();

protected:
    void showEvent(QShowEvent* a_Event) override;
    void closeEvent(QCloseEvent* a_Event) override;

private:
    // Start-up.
    void Init_AppObjects(const TStartOptions& a_Options);
    void Init_Gui();
    void Init_Controls();
    QWidget* Init_ComPortGroup();
    QWidget* Init_RsPortSettingsTab();
    void Init_lvPjSettings();
    void Init_Gui_RsPortSettings();
    void Init_lvPjSettings_SubItems();
    void FormShow();
    void DoProcess_ShowStartupErrors();

    // Port settings view.
    void tabRsPortSettingsShow();
    void SetGroupView(bool a_On);
    void cmbRsPortSettings_PortChange(int a_Index);
    void cmbPjSettingsListChange(int a_Index);
    void lvPjSettingsSelectItem();
    void UpdateGui_btnPjSettingsList_ItemChange();
    void UpdateGui_btnAddReadSettings();
    bool IsReadSettingChosen() const;
    // The choice list shows the setting assigned to the chosen port ("未設定" for none).
    bool IsChoiceAssigned() const;
    // The note above the values while they only preview a setting the port does not have.
    void UpdateGui_txtPreview();
    qint32 ChosenPjSettingId() const;
    int ChosenRsPortIndex() const;

    // Read and write.
    void DoProcess_ReadRsPortSettings();
    void DoProcess_WriteRsPortSettings();
    void DoProcess_StoreReadSettings(int a_RsPortNum);
    // One box for a write and its read-back: information when they match, an error that lists
    // the differences when not.
    void DoProcess_ShowVerifiedWrite(const TWriteVerifyOutcome& a_Outcome);
    // Runs a sequence with the window busy: controls and menu disabled, busy cursor, and a line
    // that names the step waiting for the controller.
    void DoProcess_RunSequence(const std::function<void()>& a_Sequence);
    void DoProcess_ShowOutcome(const TPortSettingsOutcome& a_Outcome);
    void DoProcess_SetBusy(bool a_Busy);
    void UpdateGui_Waiting(const QString& a_Step);
    void DoProcess_ShowPjSettingsForm(const TPjSettings* a_PjSettings_Read,
                                      int a_Type_Open_PjSetting_From);

    bool IsLinkOpen() const;
    // A sequence runs, or the controller link sends or waits (for any window): nothing may use
    // the link or its port then.
    bool IsLinkInUse() const;
    // Disables what would use the link while it is in use, and runs the enabling rules after.
    void UpdateGui_LinkInUse();
    void UpdateGui_ComLeds();
    // After every attempt to open the link: the lamps, and why it failed.
    void DoProcess_LinkOpenFinished(bool a_Opened);
    void DoProcess_ShowFileError(const TFileError& a_Error);
    // a_FailureText with the reason the link could not be opened again during the sequence, when
    // it could not: one box tells both.
    QString WithOpenFailure(const QString& a_FailureText) const;

    TAppCore& f_Core;
    bool f_IsDebugMode = false;
    bool f_IsBusy = false;
    bool f_IsFirstShow = true;
    // Why the link could not be opened again while a sequence ran; empty when it could.
    QString f_OpenFailureText;
    // The control that had the keyboard focus when a sequence began.
    QPointer<QWidget> f_FocusBeforeBusy;
    QString f_ExtraPortName;
    std::function<QList<TComPortEntry>()> f_ComPortEnumerator;

    std::unique_ptr<TRunLogFile> f_RunLog;
    TLogRouter f_LogRouter;
    TShowPjSettingsFormFn f_ShowPjSettingsForm;
    std::function<void()> f_ShowCmdTestForm;

    // Controls (object names as in the window definition).
    QWidget* panelLeft = nullptr;
    QWidget* panelLeft_Top = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    TDropDownComboBox* cmbComPortList = nullptr;
    QPushButton* btnComPort_Open = nullptr;
    QPushButton* btnComPort_Close = nullptr;
    QPushButton* btnComPort_Search = nullptr;
    TComLed* ComLed_Conn = nullptr;
    TComLed* ComLed_Cts = nullptr;
    QTabWidget* pageMain = nullptr;
    QWidget* tabRsPortSettings = nullptr;
    QLabel* txt_Model = nullptr;
    QLabel* txtWaiting = nullptr;
    TDropDownComboBox* cmbRsPortSettings_Port = nullptr;
    QPushButton* btnRsPortSettings_Read = nullptr;
    QPushButton* btnRsPortSettings_Write = nullptr;
    QPushButton* btnStopSequence = nullptr;
    QLabel* txtEditDisabled = nullptr;
    QLabel* txtPreview = nullptr;
    QGroupBox* grpRsPortSettings_PjSettings = nullptr;
    TDropDownComboBox* cmbPjSettingsList = nullptr;
    QPushButton* btnPjSettingsList_ItemChange = nullptr;
    QPushButton* btnAddReadSettings = nullptr;
    QTreeWidget* lvPjSettings = nullptr;
    std::array<QTreeWidgetItem*, 3> f_lvGroups{};
    // The rows of the serial settings and the timing, then one per projector command.
    std::vector<QTreeWidgetItem*> f_lvRows;
    bool f_IsGroupView = true;
    TReadOnlyTextView* memoRsPortSettings_CmdStr = nullptr;
    QWidget* panelClient = nullptr;
    TLogView* memoLog = nullptr;
    QMenu* menuTools = nullptr;
    QAction* menuTools_PjSettings = nullptr;
    QAction* menuTools_CmdTest_ForHardware = nullptr;
    QAction* menuTools_VerifyAfterWrite = nullptr;
    QAction* menuTools_SaveLog = nullptr;
    QTimer* f_LedTimer = nullptr;
    QTimer* f_ComPortRescanTimer = nullptr;
};
