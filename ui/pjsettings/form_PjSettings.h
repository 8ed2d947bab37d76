#pragma once

#include <QDialog>
#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QSpinBox>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "model/CL_Types.h"
#include "settings/CL_cls_PjSettings.h"
#include "settings/PjCmdTable.h"
#include "settings/PjSettingsStore.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class TLogView;
class QPushButton;
class QScrollArea;
class QTableWidget;
class Tmod_IF_Pj;

// A spin edit changed only with its arrows (buttons, Up / Down keys, wheel); no typing.
class TArrowSpinBox : public QSpinBox {
public:
    explicit TArrowSpinBox(QWidget* a_Parent = nullptr);
};

// "プロジェクター通信設定": maintains the registered projector communication settings on a working
// copy taken from the store at each opening; OK hands the copy back, Cancel drops it. Also
// registers a setting read from the controller (opening mode 1). Created once and shown modally
// as often as needed.
class TFormPjSettings : public QDialog {
    Q_OBJECT
public:
    // Opening modes.
    static constexpr int kOpen_Maintain = 0; // menu "プロジェクター通信設定..."
    static constexpr int kOpen_AddRead = 1;  // button "読み込んだ設定を追加する"

    // Rows of the command list: the rows of kPjCmdRows in their order.
    enum TCmdRow {
        crPowerOn = PjCmdIndexOf(&TCmdList::PowerOn),
        crPowerOff = PjCmdIndexOf(&TCmdList::PowerOff),
        crPowerStatusRequest = PjCmdIndexOf(&TCmdList::PowerStatusRequest),
        crPowerStatusNotify_Standby = PjCmdIndexOf(&TCmdList::PowerStatusNotify_Standby),
        crPowerStatusNotify_Running = PjCmdIndexOf(&TCmdList::PowerStatusNotify_Running),
        crCount = int(kPjCmdRows.size())
    };

    // a_Store: where each opening takes the registered settings from and OK leaves them; it
    // outlives the dialog. a_PjLink: the projector test link, owned by the caller; its log lines
    // reach memoLog through the caller's log routing. a_ComPortNum: the COM port chosen in the
    // main window.
    TFormPjSettings(TPjSettingsStore& a_Store, Tmod_IF_Pj& a_PjLink,
                    std::function<QString()> a_ComPortNum, QWidget* a_Parent = nullptr);
    ~TFormPjSettings() override;

    // Prepares an opening: a new working copy from the store, mode
    // a_Type_Open_PjSetting_From and, when a_PjSettings_Read is given, a copy of it added as a new
    // unnamed entry (the dialog keeps no reference to it). False when the settings cannot be read
    // (a_Error tells why): the dialog must not be shown then, as OK would save a list the user
    // never saw.
    bool Init_BeforeFormShow(const TPjSettings* a_PjSettings_Read, int a_Type_Open_PjSetting_From,
                             QString* a_Error = nullptr);

    // Init_BeforeFormShow, then shows the dialog modally. True when it closed with OK (the store
    // has the working copy); a_DeletedIdList then receives the ids deleted in this opening.
    // Settings that cannot be read are reported ("エラー") and the dialog is not shown.
    bool ShowModal(const TPjSettings* a_PjSettings_Read, int a_Type_Open_PjSetting_From,
                   QList<qint32>& a_DeletedIdList);

    // The ids of the settings deleted in this opening, in the order of deletion, each once.
    // Meaningful after OK.
    const QList<qint32>& DeletedIdList() const { return f_DeletedIdList; }

    // The working copy and the editing state.
    const TPjSettingsList& PjSettingsList() const { return *f_PjSettingsList; }
    TPjSettings* SelectedPjSettings() const;
    bool PjSettingNameEditing() const { return f_PjSettingNameEditing; }
    int Type_Open_PjSetting_From() const { return f_Type_Open_PjSetting_From; }
    // True when the working copy differs from the list as loaded at this opening, or a name
    // different from the entry's is being typed.
    bool IsWorkingCopyChanged() const;

    // The enabling rules; run whenever the application becomes idle while the dialog shows.
    void ApplicationEvents1Idle();

    // Controls, owned by the dialog.
    QLabel* Label3 = nullptr;
    QComboBox* cmbPjSettingsList = nullptr;
    QPushButton* btnAdd = nullptr;
    QPushButton* btnDel = nullptr;
    QLabel* txtEditDeleted = nullptr;
    QWidget* panelMain = nullptr;
    QLabel* Label20 = nullptr;
    QLineEdit* edtPjSettingName = nullptr;
    QPushButton* btnPjSettingNameEdit = nullptr;
    QLabel* txtEditDisabled = nullptr;
    QGroupBox* grpBasic = nullptr;
    QComboBox* cmbBaudrate = nullptr;
    QComboBox* cmbParity = nullptr;
    QComboBox* cmbFlowControl = nullptr;
    QGroupBox* grpCmdSettings = nullptr;
    TArrowSpinBox* edtCmdResponseCheckInterval = nullptr;
    TArrowSpinBox* edtCmdReceieveTimeout = nullptr;
    QGroupBox* grpCmdList = nullptr;
    QTableWidget* lvCmdList = nullptr;
    QPushButton* btnCmdEdit = nullptr;
    QPushButton* btnCmdTest = nullptr;
    // The log of the projector test; the caller's log routing appends to it while the dialog
    // shows. Never cleared.
    TLogView* memoLog = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

public slots:
    // Closing without OK: when the working copy differs from the file, asks first whether to
    // drop the changes; "いいえ" keeps the dialog open.
    void reject() override;

protected:
    void showEvent(QShowEvent* a_Event) override;
    void hideEvent(QHideEvent* a_Event) override;
    bool eventFilter(QObject* a_Watched, QEvent* a_Event) override;

private:
    void Init_Controls();

    // Event handlers.
    void FormShow();
    void FormClose();
    void btnAddClick();
    void btnDelClick();
    void btnPjSettingNameEditClick();
    void cmbPjSettingsListChange();
    void cmbBaudrateChange();
    void cmbParityChange();
    void cmbFlowControlChange();
    void edtCmdResponseCheckIntervalChange();
    void edtCmdReceieveTimeoutChange();
    void btnCmdEditClick();
    void btnCmdTestClick();
    void OnTestBusyChanged(bool a_Busy);
    void btnOkClick();

    // Steps.
    std::optional<TFileError> DoProcess_Init(const TPjSettings* a_PjSettings_Read,
                                             int a_Type_Open_PjSetting_From);
    void DoProcess_InitWorkingData();
    void DoProcess_InitGui();
    void DoProcess_UpdateGui_cmbPjSettingsList(const TPjSettings* a_PjSettings);
    void DoProcess_ClearGui_PjSetting();
    void DoProcess_UpdateGui_PjSetting(const TPjSettings* a_PjSettings);
    void DoProcess_AddPjSetting(const QString& a_PjSettingName);
    void DoProcess_AddPjSetting_Read(const TPjSettings& a_PjSettings_Read);
    void DoProcess_DeletePjSetting();
    bool IsPjSettingNameChanged() const;
    bool IsValidNewPjSettingName(const QString& a_PjSettingName);
    bool IsValidPjSettingName(const QString& a_PjSettingName);
    int SelectedCmdRow() const;
    QString CmdCell(int a_Row) const;
    void SetCmdCell(int a_Row, const QString& a_CmdStr);

    TPjSettingsStore& f_Store;
    Tmod_IF_Pj& f_PjLink;
    std::function<QString()> f_ComPortNum;

    std::unique_ptr<TPjSettingsList> f_PjSettingsList;
    // The list as loaded at this opening, for the question before dropping changes.
    std::unique_ptr<TPjSettingsList> f_PjSettingsList_Loaded;
    bool f_PjSettingNameEditing = false;
    std::unique_ptr<TMyComPortSettings> f_ComSettings;
    QList<qint32> f_DeletedIdList;
    int f_Type_Open_PjSetting_From = kOpen_Maintain;

    QMetaObject::Connection f_IdleConnection;
    // What holds the setting: it scrolls where the screen is small.
    QScrollArea* f_Scroll = nullptr;
    // The control that had the keyboard focus when a test began to go out.
    QPointer<QWidget> f_FocusBeforeTest;
};
