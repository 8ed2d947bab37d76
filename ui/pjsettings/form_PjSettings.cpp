/*
 * Edits the stored list of projector settings in a dialog that works on a copy of it. The copy is
 * loaded from f_Store, and the combo box chooses which entry the panel shows. The panel's handlers
 * write each change straight into the selected entry. An idle hook recomputes which controls are
 * enabled after each batch of events. OK saves the whole list, and Cancel asks before dropping a
 * copy that differs from the snapshot taken at load. A command test opens the COM port through
 * f_PjLink, and the dialog closes it when it hides. DoProcess_Init, through ShowModal or
 * Init_BeforeFormShow, must run before the dialog is shown.
 */
#include "ui/pjsettings/form_PjSettings.h"

#include <QAbstractEventDispatcher>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include "link/ComPortParams.h"
#include "link/dm_IF_Pj.h"
#include "model/HandlerBoundary.h"
#include "ui/MessageBoxes.h"
#include "ui/TextFit.h"
#include "ui/WindowFit.h"
#include "ui/log/LogView.h"
#include "ui/pjsettings/PjMessages.h"
#include "ui/pjsettings/form_CmdEdit.h"
#include "workflow/PjSettingNames.h"

namespace {

// Callers keep a_Row within 0..crCount-1; the index is not checked here.
const TPjCmdRow& CmdRow(int a_Row) {
    return kPjCmdRows[std::size_t(a_Row)];
}

// Only the commands the controller sends to the projector can be tried on the projector.
bool IsTestableRow(int a_Row) {
    // The range test comes first, so a row of -1 (nothing selected) returns false before CmdRow is
    // reached.
    return a_Row >= 0 && a_Row < TFormPjSettings::crCount && CmdRow(a_Row).SentToProjector;
}

QLabel* MakeRedNote(const QString& a_Text, QWidget* a_Parent) {
    auto* note = new QLabel(a_Text, a_Parent);
    QPalette palette = note->palette();
    palette.setColor(QPalette::WindowText, Qt::red);
    note->setPalette(palette);
    QFont font = note->font();
    font.setBold(true);
    note->setFont(font);
    // Starts hidden; DoProcess_UpdateGui_PjSetting shows it only while a preset is selected.
    note->setVisible(false);
    return note;
}

QComboBox* MakeDropDownList(const QStringList& a_Items, QWidget* a_Parent) {
    auto* combo = new QComboBox(a_Parent);
    combo->addItems(a_Items);
    // The popup is as tall as the item count, so every item shows without scrolling.
    combo->setMaxVisibleItems(int(a_Items.size()));
    combo->setMinimumWidth(ComboWidthForItems(combo));
    return combo;
}

void SetEnabledIf(QWidget* a_Widget, bool a_Enabled) {
    // isEnabledTo(parent) reads the widget's own flag even while a parent group is disabled.
    // Writing only on a difference keeps each idle pass from calling setEnabled again and again.
    if (a_Widget->isEnabledTo(a_Widget->parentWidget()) != a_Enabled) {
        a_Widget->setEnabled(a_Enabled);
    }
}

// Compares entry by entry in order, so the same entries in another order count as a change. A
// deletion alone makes the counts differ and returns false at once.
bool SameList(const TPjSettingsList& a_Left, const TPjSettingsList& a_Right) {
    if (a_Left.Count() != a_Right.Count()) {
        return false;
    }
    for (int i = 0; i < a_Left.Count(); ++i) {
        if (!a_Left.Items(i)->SameValues(*a_Right.Items(i))) {
            return false;
        }
    }
    return true;
}

} // namespace

// ---- TArrowSpinBox ----

TArrowSpinBox::TArrowSpinBox(QWidget* a_Parent) : QSpinBox(a_Parent) {
    setRange(1, 99);
    // No text can be typed, so the value never goes empty or leaves 1..99.
    lineEdit()->setReadOnly(true);
}

// ---- TFormPjSettings ----

TFormPjSettings::TFormPjSettings(TPjSettingsStore& a_Store, Tmod_IF_Pj& a_PjLink,
                                 std::function<QString()> a_ComPortNum, QWidget* a_Parent)
    : QDialog(a_Parent), f_Store(a_Store), f_PjLink(a_PjLink),
      f_ComPortNum(std::move(a_ComPortNum)), f_PjSettingsList(std::make_unique<TPjSettingsList>()),
      f_PjSettingsList_Loaded(std::make_unique<TPjSettingsList>()),
      f_ComSettings(std::make_unique<TMyComPortSettings>()) {
    setWindowTitle(QStringLiteral("プロジェクター通信設定"));
    setSizeGripEnabled(true);
    // The controls must exist before the resize, so that FitWindowToScreen works on the intended
    // size.
    Init_Controls();
    resize(662, 661);
    FitWindowToScreen(this, TWindowFit::Maximizable);
}

TFormPjSettings::~TFormPjSettings() {
    // After FormClose the connection is empty, and disconnect just returns false.
    disconnect(f_IdleConnection);
}

void TFormPjSettings::Init_Controls() {
    // The setting scrolls where the screen is smaller than its minimum size; OK and Cancel stay
    // in view below it.
    auto* contents = new QWidget(this);
    // Top strip: the setting choice with add and delete.
    Label3 = new QLabel(QStringLiteral("設定名："), contents);
    cmbPjSettingsList = new QComboBox(contents);
    // The choice takes all spare width of the top strip; the buttons keep their own size.
    cmbPjSettingsList->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    Label3->setBuddy(cmbPjSettingsList);
    btnAdd = new QPushButton(QStringLiteral("追加..."), contents);
    btnDel = new QPushButton(QStringLiteral("削除"), contents);
    txtEditDeleted = MakeRedNote(QStringLiteral("※ プリセットのため削除不可"), contents);
    auto* topRow = new QHBoxLayout;
    topRow->addWidget(Label3);
    topRow->addWidget(cmbPjSettingsList, 1);
    topRow->addWidget(btnAdd);
    topRow->addWidget(btnDel);
    topRow->addWidget(txtEditDeleted);

    // panelMain: everything that belongs to the selected setting.
    panelMain = new QWidget(contents);
    Label20 = new QLabel(QStringLiteral("設定名："), panelMain);
    edtPjSettingName = new QLineEdit(panelMain);
    // eventFilter catches Return and Enter in this field, but only while f_PjSettingNameEditing is
    // set.
    edtPjSettingName->installEventFilter(this);
    Label20->setBuddy(edtPjSettingName);
    btnPjSettingNameEdit = new QPushButton(QStringLiteral("設定名編集"), panelMain);
    txtEditDisabled = MakeRedNote(QStringLiteral("※ プリセットのため編集不可"), panelMain);
    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(Label20);
    nameRow->addWidget(edtPjSettingName, 1);
    nameRow->addWidget(btnPjSettingNameEdit);
    nameRow->addWidget(txtEditDisabled);

    grpBasic = new QGroupBox(QStringLiteral("基本設定"), panelMain);
    cmbBaudrate = MakeDropDownList(
        {QStringLiteral("9600"), QStringLiteral("19200"), QStringLiteral("38400")}, grpBasic);
    // cmbParityChange turns currentIndex into a value with GetParity_FromCmdInt, so this item
    // order defines what each index means. The same holds for the flow control list below. Baud
    // rates are converted from their text instead.
    cmbParity = MakeDropDownList(
        {GetCaption_Parity(prNone), GetCaption_Parity(prOdd), GetCaption_Parity(prEven)}, grpBasic);
    cmbFlowControl = MakeDropDownList(
        {GetCaption_FlowControl(fcNone), GetCaption_FlowControl(fcHardware)}, grpBasic);
    auto* basicGrid = new QGridLayout(grpBasic);
    basicGrid->addWidget(new QLabel(QStringLiteral("ボーレート："), grpBasic), 0, 0);
    basicGrid->addWidget(cmbBaudrate, 0, 1);
    basicGrid->addWidget(new QLabel(QStringLiteral("bps"), grpBasic), 0, 2);
    basicGrid->addWidget(new QLabel(QStringLiteral("パリティビット："), grpBasic), 1, 0);
    basicGrid->addWidget(cmbParity, 1, 1);
    basicGrid->addWidget(new QLabel(QStringLiteral("フロー制御："), grpBasic), 2, 0);
    basicGrid->addWidget(cmbFlowControl, 2, 1);
    // The empty stretching column keeps the combos at their own width, on the left.
    basicGrid->setColumnStretch(3, 1);

    grpCmdSettings = new QGroupBox(QStringLiteral("コマンド設定"), panelMain);
    edtCmdResponseCheckInterval = new TArrowSpinBox(grpCmdSettings);
    edtCmdReceieveTimeout = new TArrowSpinBox(grpCmdSettings);
    auto* cmdGrid = new QGridLayout(grpCmdSettings);
    cmdGrid->addWidget(new QLabel(QStringLiteral("疎通確認時のコマンド送信間隔："), grpCmdSettings),
                       0, 0);
    cmdGrid->addWidget(edtCmdResponseCheckInterval, 0, 1);
    cmdGrid->addWidget(new QLabel(QStringLiteral("秒"), grpCmdSettings), 0, 2);
    cmdGrid->addWidget(new QLabel(QStringLiteral("コマンド受信タイムアウト："), grpCmdSettings), 1,
                       0);
    cmdGrid->addWidget(edtCmdReceieveTimeout, 1, 1);
    cmdGrid->addWidget(new QLabel(QStringLiteral("秒"), grpCmdSettings), 1, 2);
    cmdGrid->setColumnStretch(3, 1);
    // The empty last row absorbs extra height when this group is stretched to match grpBasic
    // beside it.
    cmdGrid->setRowStretch(2, 1);

    grpCmdList = new QGroupBox(QStringLiteral("電源状態関連コマンド設定"), panelMain);
    lvCmdList = new QTableWidget(crCount, 2, grpCmdList);
    lvCmdList->setHorizontalHeaderLabels(
        {QStringLiteral("コマンド種別"), QStringLiteral("コマンド")});
    lvCmdList->verticalHeader()->setVisible(false);
    lvCmdList->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvCmdList->setSelectionMode(QAbstractItemView::SingleSelection);
    // Cells are never edited in place; column 1 changes only through TFormCmdEdit in
    // btnCmdEditClick.
    lvCmdList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvCmdList->setShowGrid(true);
    lvCmdList->setWordWrap(false);
    // Arrow keys move between the rows; Tab goes on to the next control.
    lvCmdList->setTabKeyNavigation(false);
    lvCmdList->setColumnWidth(0, 150);
    lvCmdList->setColumnWidth(1, 450);
    lvCmdList->horizontalHeader()->setStretchLastSection(true);
    lvCmdList->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Only the caption column is filled here. DoProcess_ClearGui_PjSetting creates the column 1
    // items.
    for (int row = 0; row < crCount; ++row) {
        lvCmdList->setItem(row, 0, new QTableWidgetItem(CmdRow(row).Caption.toString()));
    }
    // All five rows in view without scrolling.
    lvCmdList->setMinimumHeight(lvCmdList->horizontalHeader()->sizeHint().height() +
                                lvCmdList->verticalHeader()->defaultSectionSize() * crCount +
                                2 * lvCmdList->frameWidth() + 2);
    btnCmdEdit = new QPushButton(QStringLiteral("編集..."), grpCmdList);
    btnCmdTest = new QPushButton(QStringLiteral("コマンドテスト（→プロジェクター）"), grpCmdList);
    memoLog = new TLogView(grpCmdList);
    auto* cmdButtonRow = new QHBoxLayout;
    cmdButtonRow->addStretch(1);
    cmdButtonRow->addWidget(btnCmdEdit);
    cmdButtonRow->addWidget(btnCmdTest);
    auto* cmdListLayout = new QVBoxLayout(grpCmdList);
    // The table and the log split any extra height equally.
    cmdListLayout->addWidget(lvCmdList, 1);
    cmdListLayout->addLayout(cmdButtonRow);
    cmdListLayout->addWidget(memoLog, 1);

    auto* paramRow = new QHBoxLayout;
    paramRow->addWidget(grpBasic, 1);
    paramRow->addWidget(grpCmdSettings, 1);
    auto* panelLayout = new QVBoxLayout(panelMain);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->addLayout(nameRow);
    panelLayout->addLayout(paramRow);
    panelLayout->addWidget(grpCmdList, 1);

    // Bottom: OK saves; Cancel is the default button and answers Esc and Enter.
    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnCancel = new QPushButton(QStringLiteral("キャンセル"), this);
    btnCancel->setDefault(true);
    auto* bottomRow = new QHBoxLayout;
    bottomRow->addStretch(1);
    bottomRow->addWidget(btnOk);
    bottomRow->addWidget(btnCancel);

    auto* contentsLayout = new QVBoxLayout(contents);
    contentsLayout->setContentsMargins(0, 0, 0, 0);
    contentsLayout->addLayout(topRow);
    contentsLayout->addWidget(panelMain, 1);
    auto* layout = new QVBoxLayout(this);
    // Kept so that FormShow can scroll back to the top on each opening.
    f_Scroll = NewFitScrollArea(contents, this);
    layout->addWidget(f_Scroll, 1);
    layout->addLayout(bottomRow);
    // findChildren searches recursively, so buttons inside the group boxes are fitted too.
    for (QPushButton* button : findChildren<QPushButton*>()) {
        FitButtonToText(button);
    }

    // The choice lists react to the user's choice only; the spin edits also to values set here.
    ConnectHandler(cmbPjSettingsList, &QComboBox::activated, this,
                   &TFormPjSettings::cmbPjSettingsListChange);
    ConnectHandler(cmbBaudrate, &QComboBox::activated, this, &TFormPjSettings::cmbBaudrateChange);
    ConnectHandler(cmbParity, &QComboBox::activated, this, &TFormPjSettings::cmbParityChange);
    ConnectHandler(cmbFlowControl, &QComboBox::activated, this,
                   &TFormPjSettings::cmbFlowControlChange);
    ConnectHandler(edtCmdResponseCheckInterval, &QSpinBox::valueChanged, this,
                   &TFormPjSettings::edtCmdResponseCheckIntervalChange);
    ConnectHandler(edtCmdReceieveTimeout, &QSpinBox::valueChanged, this,
                   &TFormPjSettings::edtCmdReceieveTimeoutChange);
    ConnectHandler(btnAdd, &QPushButton::clicked, this, &TFormPjSettings::btnAddClick);
    ConnectHandler(btnDel, &QPushButton::clicked, this, &TFormPjSettings::btnDelClick);
    ConnectHandler(btnPjSettingNameEdit, &QPushButton::clicked, this,
                   &TFormPjSettings::btnPjSettingNameEditClick);
    ConnectHandler(btnCmdEdit, &QPushButton::clicked, this, &TFormPjSettings::btnCmdEditClick);
    ConnectHandler(btnCmdTest, &QPushButton::clicked, this, &TFormPjSettings::btnCmdTestClick);
    ConnectHandler(btnOk, &QPushButton::clicked, this, &TFormPjSettings::btnOkClick);
    ConnectHandler(btnCancel, &QPushButton::clicked, this, &TFormPjSettings::reject);
    // While a test goes out no other can start; closing the dialog is still possible and ends it.
    ConnectHandler(&f_PjLink, &Tmod_IF_Pj::busyChanged, this, &TFormPjSettings::OnTestBusyChanged);
}

// ---- Opening ----

bool TFormPjSettings::Init_BeforeFormShow(const TPjSettings* a_PjSettings_Read,
                                          int a_Type_Open_PjSetting_From, QString* a_Error) {
    // Only the reason is handed out. A false return still leaves the dialog initialised, with an
    // empty list.
    const auto problem = DoProcess_Init(a_PjSettings_Read, a_Type_Open_PjSetting_From);
    if (problem && a_Error != nullptr) {
        *a_Error = problem->Reason;
    }
    return !problem;
}

std::optional<TFileError> TFormPjSettings::DoProcess_Init(const TPjSettings* a_PjSettings_Read,
                                                          int a_Type_Open_PjSetting_From) {
    // Fresh working data first, so nothing from a previous opening reaches the new list or its
    // snapshot.
    DoProcess_InitWorkingData();
    const auto problem = f_Store.LoadPjSettings(*f_PjSettingsList);
    if (!problem) {
        // The ids are made unique before the snapshot is copied, so the snapshot equals the
        // working list exactly and a fresh opening counts as unchanged.
        f_PjSettingsList->AssignUniqueIds();
        f_PjSettingsList_Loaded->CopyFrom(*f_PjSettingsList);
    } else {
        // On a load failure both lists are empty. Cancel then asks only if something was added.
        f_PjSettingsList->Clear();
    }
    DoProcess_InitGui();
    f_Type_Open_PjSetting_From = a_Type_Open_PjSetting_From;
    // The read setting becomes an extra entry that is missing from the snapshot. For example, one
    // loaded entry plus the read one gives counts 2 and 1, so SameList reports a change and Cancel
    // asks first.
    if (a_PjSettings_Read != nullptr) {
        DoProcess_AddPjSetting_Read(*a_PjSettings_Read);
    }
    return problem;
}

bool TFormPjSettings::ShowModal(const TPjSettings* a_PjSettings_Read,
                                int a_Type_Open_PjSetting_From, QList<qint32>& a_DeletedIdList) {
    // The dialog is not shown yet, so the error box is parented to the caller's window, and exec
    // is skipped.
    if (const auto problem = DoProcess_Init(a_PjSettings_Read, a_Type_Open_PjSetting_From)) {
        ShowMessage_Error(parentWidget(), FileErrorText(*problem));
        return false;
    }
    if (exec() != QDialog::Accepted) {
        return false;
    }
    // The caller gets the deleted ids only after OK; on Cancel its list is left as it was.
    a_DeletedIdList = f_DeletedIdList;
    return true;
}

void TFormPjSettings::DoProcess_InitWorkingData() {
    f_PjSettingNameEditing = false;
    f_ComSettings = std::make_unique<TMyComPortSettings>();
    // Replacing the lists destroys the old entries. The combo still lists them until
    // DoProcess_InitGui clears it.
    f_PjSettingsList = std::make_unique<TPjSettingsList>();
    f_PjSettingsList_Loaded = std::make_unique<TPjSettingsList>();
    f_DeletedIdList.clear();
    f_Type_Open_PjSetting_From = kOpen_Maintain;
}

void TFormPjSettings::DoProcess_InitGui() {
    // The size the window has now becomes its minimum.
    setMinimumSize(size());
    // A list left from the previous opening must not stay on offer.
    cmbPjSettingsList->clear();
    // With index -1, SelectedPjSettings returns null until an entry is set as current.
    cmbPjSettingsList->setCurrentIndex(-1);
    DoProcess_ClearGui_PjSetting();
    // An empty list leaves the panel cleared and nothing selected.
    if (!f_PjSettingsList->IsEmpty()) {
        const TPjSettings* first = f_PjSettingsList->Items(0);
        DoProcess_UpdateGui_cmbPjSettingsList(first);
        DoProcess_UpdateGui_PjSetting(first);
    }
}

void TFormPjSettings::showEvent(QShowEvent* a_Event) {
    QDialog::showEvent(a_Event);
    // Spontaneous show events come from the window system, for example restoring a minimized
    // window. They skip FormShow, so the focus and scroll reset happen once per opening.
    if (!a_Event->spontaneous()) {
        DoProcess_DropExceptions([this] { FormShow(); });
    }
}

void TFormPjSettings::FormShow() {
    // One enabling pass now, so the first painted frame is right before the idle hook first fires.
    ApplicationEvents1Idle();
    // Each opening starts at the top, on the choice of the setting (or on its name while that
    // waits to be confirmed), wherever the focus was when the dialog last closed.
    f_Scroll->verticalScrollBar()->setValue(0);
    f_Scroll->horizontalScrollBar()->setValue(0);
    if (f_PjSettingNameEditing) {
        edtPjSettingName->setFocus();
    } else {
        cmbPjSettingsList->setFocus();
    }
    // The guard keeps a repeated show from adding a second connection.
    if (!f_IdleConnection) {
        // aboutToBlock is emitted each time the event loop is about to wait, so enabling is
        // recomputed after every batch of events.
        f_IdleConnection = ConnectHandler(QAbstractEventDispatcher::instance(),
                                          &QAbstractEventDispatcher::aboutToBlock, this,
                                          &TFormPjSettings::ApplicationEvents1Idle);
    }
}

void TFormPjSettings::hideEvent(QHideEvent* a_Event) {
    // Minimizing is spontaneous and keeps the port and the idle hook; only a real hide runs
    // FormClose.
    if (!a_Event->spontaneous()) {
        DoProcess_DropExceptions([this] { FormClose(); });
    }
    QDialog::hideEvent(a_Event);
}

void TFormPjSettings::FormClose() {
    disconnect(f_IdleConnection);
    f_IdleConnection = {};
    if (f_PjLink.IsOpen()) {
        // A port left open by a command test is closed with the dialog.
        f_PjLink.CloseComPort();
    }
}

// ---- Showing a setting ----

TPjSettings* TFormPjSettings::SelectedPjSettings() const {
    const int index = cmbPjSettingsList->currentIndex();
    // Index -1 after a clear, or an index past the end, gives null; every caller checks for it.
    if (index < 0 || index >= f_PjSettingsList->Count()) {
        return nullptr;
    }
    return f_PjSettingsList->Items(index);
}

void TFormPjSettings::DoProcess_UpdateGui_cmbPjSettingsList(const TPjSettings* a_PjSettings) {
    cmbPjSettingsList->clear();
    for (int i = 0; i < f_PjSettingsList->Count(); ++i) {
        cmbPjSettingsList->addItem(f_PjSettingsList->Items(i)->PjSettingName());
    }
    // At least 1, so an empty list never sets zero visible items.
    cmbPjSettingsList->setMaxVisibleItems(qMax(1, f_PjSettingsList->Count()));
    // The entry itself, not the first one with its id: ids of a hand-edited file may repeat.
    cmbPjSettingsList->setCurrentIndex(f_PjSettingsList->IndexOf(a_PjSettings));
}

void TFormPjSettings::DoProcess_ClearGui_PjSetting() {
    edtPjSettingName->clear();
    cmbBaudrate->setCurrentIndex(0);
    cmbParity->setCurrentIndex(0);
    cmbFlowControl->setCurrentIndex(0);
    for (int row = 0; row < crCount; ++row) {
        // Creates the empty command cells once. Later the cells only change their text.
        if (lvCmdList->item(row, 1) == nullptr) {
            lvCmdList->setItem(row, 1, new QTableWidgetItem);
        }
    }
}

void TFormPjSettings::DoProcess_UpdateGui_PjSetting(const TPjSettings* a_PjSettings) {
    const bool isPreset = a_PjSettings->IsPreset();
    edtPjSettingName->setText(a_PjSettings->PjSettingName());
    txtEditDeleted->setVisible(isPreset);
    txtEditDisabled->setVisible(isPreset);
    // Delete requires maintenance mode and a user entry. ApplicationEvents1Idle recomputes this on
    // the next pass.
    btnDel->setEnabled(f_Type_Open_PjSetting_From == kOpen_Maintain && !isPreset);
    // A preset's values cannot be edited; the projector test's log stays readable (it scrolls
    // and its text can be copied), so the panel itself stays enabled.
    for (QWidget* part :
         {static_cast<QWidget*>(Label20), static_cast<QWidget*>(grpBasic),
          static_cast<QWidget*>(grpCmdSettings), static_cast<QWidget*>(lvCmdList)}) {
        // The panel itself stays enabled for presets; only these parts are disabled.
        part->setEnabled(!isPreset);
    }

    const TMyComPortSettings& com = a_PjSettings->ComPortSettings();
    // findText gives -1 for a rate not among the three items, and the box then shows nothing.
    cmbBaudrate->setCurrentIndex(cmbBaudrate->findText(GetStr_FromBaudRate(com.Baudrate())));
    cmbParity->setCurrentIndex(cmbParity->findText(GetCaption_Parity(com.Parity())));
    cmbFlowControl->setCurrentIndex(
        cmbFlowControl->findText(GetCaption_FlowControl(com.FlowControl())));

    // setValue clamps to 1..99. When the shown number changes, valueChanged writes it into the
    // selected entry, which callers have already made this entry.
    edtCmdResponseCheckInterval->setValue(a_PjSettings->CmdSettings().CmdResponseCheckInterval());
    edtCmdReceieveTimeout->setValue(a_PjSettings->CmdSettings().CmdReceiveTimeout());

    for (int row = 0; row < crCount; ++row) {
        // The pointer to member in each kPjCmdRows row picks the command string of CmdList shown
        // in that row.
        SetCmdCell(row, a_PjSettings->CmdList().*CmdRow(row).Member);
    }
}

QString TFormPjSettings::CmdCell(int a_Row) const {
    const QTableWidgetItem* cell = lvCmdList->item(a_Row, 1);
    // A missing cell reads as an empty string.
    return cell != nullptr ? cell->text() : QString();
}

void TFormPjSettings::SetCmdCell(int a_Row, const QString& a_CmdStr) {
    QTableWidgetItem* cell = lvCmdList->item(a_Row, 1);
    if (cell == nullptr) {
        lvCmdList->setItem(a_Row, 1, new QTableWidgetItem(a_CmdStr));
    } else {
        cell->setText(a_CmdStr);
    }
}

int TFormPjSettings::SelectedCmdRow() const {
    const QModelIndexList rows = lvCmdList->selectionModel()->selectedRows();
    // Selection is single-row, so there is at most one row; -1 means none.
    return rows.isEmpty() ? -1 : rows.first().row();
}

// ---- Enabling ----

void TFormPjSettings::ApplicationEvents1Idle() {
    const TPjSettings* selected = SelectedPjSettings();
    // Null (nothing selected) counts as not editable.
    const bool editable = selected != nullptr && !selected->IsPreset();
    const bool maintain = f_Type_Open_PjSetting_From == kOpen_Maintain;
    const int row = SelectedCmdRow();

    // Testing needs a user entry, a command row sent to the projector, and no test already
    // running.
    SetEnabledIf(btnCmdTest, editable && IsTestableRow(row) && !f_PjLink.IsBusy());
    // When the dialog is not opened for maintenance, the choice is locked, so the user stays on
    // the entry opened.
    SetEnabledIf(cmbPjSettingsList, maintain);
    SetEnabledIf(btnAdd, maintain && !f_PjSettingNameEditing);
    // An unconfirmed name blocks both Add and Delete, so the list cannot change under the name
    // being typed.
    SetEnabledIf(btnDel,
                 !f_PjSettingsList->IsEmpty() && maintain && !f_PjSettingNameEditing && editable);
    SetEnabledIf(btnCmdEdit, row >= 0 && editable);
    // The name field takes input only while a name is being edited; otherwise it just shows the
    // name.
    SetEnabledIf(edtPjSettingName, f_PjSettingNameEditing);
    SetEnabledIf(btnPjSettingNameEdit, editable);
    const QString nameButtonCaption =
        f_PjSettingNameEditing ? QStringLiteral("確定") : QStringLiteral("設定名編集");
    // The caption is set only when it differs, which spares a relayout on every idle pass.
    if (btnPjSettingNameEdit->text() != nameButtonCaption) {
        btnPjSettingNameEdit->setText(nameButtonCaption);
    }
    // The parameters are disabled individually as well, so they are off whenever no user entry is
    // selected, not only for presets.
    for (QWidget* parameter :
         {static_cast<QWidget*>(cmbBaudrate), static_cast<QWidget*>(cmbParity),
          static_cast<QWidget*>(cmbFlowControl), static_cast<QWidget*>(edtCmdResponseCheckInterval),
          static_cast<QWidget*>(edtCmdReceieveTimeout)}) {
        SetEnabledIf(parameter, editable);
    }
}

// ---- Choosing, adding and deleting ----

void TFormPjSettings::cmbPjSettingsListChange() {
    // Choosing another entry drops an unconfirmed name edit. The typed text is overwritten by the
    // new entry's name.
    f_PjSettingNameEditing = false;
    if (const TPjSettings* selected = SelectedPjSettings()) {
        DoProcess_UpdateGui_PjSetting(selected);
    }
}

void TFormPjSettings::btnAddClick() {
    // The limit is checked before the name is asked for.
    if (f_PjSettingsList->Count() >= TPjSettingsList::MaxCount) {
        ShowMessage_Info(this, QStringLiteral("登録数の上限に達しています。"));
        return;
    }
    // A rejected name has already produced its message. The question then returns with an empty
    // field until the user enters a valid name or cancels.
    for (;;) {
        QInputDialog input(this);
        const QString title = QStringLiteral("プロジェクター設定の追加");
        input.setWindowTitle(title);
        // Wide enough for the title beside the window manager's icon and buttons.
        input.resize(input.fontMetrics().horizontalAdvance(title) +
                         8 * input.fontMetrics().height(),
                     input.sizeHint().height());
        input.setLabelText(QStringLiteral("設定名："));
        input.setTextValue(QString());
        input.setOkButtonText(QStringLiteral("OK"));
        input.setCancelButtonText(QStringLiteral("キャンセル"));
        // The Windows style's buttons leave a Japanese caption no room at its ends.
        for (QPushButton* button : input.findChildren<QPushButton*>()) {
            FitButtonToText(button);
        }
        FitWindowToScreen(&input);
        if (input.exec() != QDialog::Accepted) {
            return;
        }
        const QString name = input.textValue();
        if (IsValidNewPjSettingName(name)) {
            DoProcess_AddPjSetting(name);
            return;
        }
    }
}

void TFormPjSettings::DoProcess_AddPjSetting(const QString& a_PjSettingName) {
    // The new user entry gets a free id from the list. Add keeps ownership and returns the entry.
    TPjSettings* added = f_PjSettingsList->Add(std::make_unique<TPjSettings>(
        a_PjSettingName, f_PjSettingsList->GetAvailablePjSettingId(), pjtUser));
    // The combo is set before the panel, so the write-backs fired by the spin boxes land on the
    // new entry.
    DoProcess_UpdateGui_cmbPjSettingsList(added);
    DoProcess_UpdateGui_PjSetting(added);
}

void TFormPjSettings::DoProcess_AddPjSetting_Read(const TPjSettings& a_PjSettings_Read) {
    // Named by the user before it can be kept.
    TPjSettings* added = f_PjSettingsList->AddUserCopy(a_PjSettings_Read, QString());
    DoProcess_UpdateGui_cmbPjSettingsList(added);
    DoProcess_UpdateGui_PjSetting(added);
    f_PjSettingNameEditing = true;
}

void TFormPjSettings::btnDelClick() {
    if (SelectedPjSettings() == nullptr) {
        return;
    }
    if (ShowMessage_Confirm(this, QStringLiteral("「") + cmbPjSettingsList->currentText() +
                                      QStringLiteral("」を削除しますか？"))) {
        DoProcess_DeletePjSetting();
    }
}

void TFormPjSettings::DoProcess_DeletePjSetting() {
    const int index = cmbPjSettingsList->currentIndex();
    // The id is read before Delete destroys the entry.
    const qint32 id = f_PjSettingsList->Items(index)->PjSettingId();
    // Each id is listed once, even if entries sharing an id are deleted.
    if (!f_DeletedIdList.contains(id)) {
        f_DeletedIdList.append(id);
    }
    f_PjSettingsList->Delete(index);
    // The last entry is gone: the combo is cleared, its index drops to -1, and the panel is
    // emptied.
    if (f_PjSettingsList->IsEmpty()) {
        cmbPjSettingsList->clear();
        DoProcess_ClearGui_PjSetting();
        return;
    }
    // The selection falls back to the first entry, not to a neighbour of the deleted one.
    const TPjSettings* first = f_PjSettingsList->Items(0);
    DoProcess_UpdateGui_cmbPjSettingsList(first);
    DoProcess_UpdateGui_PjSetting(first);
}

// ---- Name ----

bool TFormPjSettings::eventFilter(QObject* a_Watched, QEvent* a_Event) {
    // Enter in the name field confirms the name instead of closing the dialog.
    if (a_Watched == edtPjSettingName && a_Event->type() == QEvent::KeyPress &&
        f_PjSettingNameEditing) {
        // A KeyPress event is a QKeyEvent, so the cast reads the key.
        const int key = static_cast<QKeyEvent*>(a_Event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            DoProcess_DropExceptions([this] { btnPjSettingNameEditClick(); });
            // The key is consumed, so the default Cancel button never sees it.
            return true;
        }
    }
    return QDialog::eventFilter(a_Watched, a_Event);
}

bool TFormPjSettings::IsPjSettingNameChanged() const {
    // The combo text is the stored name of the selected entry, so this detects an edit not yet
    // applied.
    return edtPjSettingName->text() != cmbPjSettingsList->currentText();
}

bool TFormPjSettings::IsValidNewPjSettingName(const QString& a_PjSettingName) {
    QString message;
    // The free function checks the name against f_PjSettingsList as well; its message is shown as
    // information.
    if (::IsValidNewPjSettingName(a_PjSettingName, *f_PjSettingsList, &message)) {
        return true;
    }
    ShowMessage_Info(this, message);
    return false;
}

// Used when the name is unchanged, where a uniqueness check would find the entry itself.
bool TFormPjSettings::IsValidPjSettingName(const QString& a_PjSettingName) {
    QString message;
    if (::IsValidPjSettingName(a_PjSettingName, &message)) {
        return true;
    }
    ShowMessage_Info(this, message);
    return false;
}

void TFormPjSettings::btnPjSettingNameEditClick() {
    TPjSettings* selected = SelectedPjSettings();
    if (selected == nullptr) {
        return;
    }
    if (!f_PjSettingNameEditing) {
        f_PjSettingNameEditing = true;
        // The enabling pass must run first, because a disabled field cannot take the focus.
        ApplicationEvents1Idle();
        edtPjSettingName->setFocus();
        edtPjSettingName->selectAll();
        return;
    }
    const QString name = edtPjSettingName->text();
    if (IsPjSettingNameChanged()) {
        // On an invalid name, editing stays on so the user can correct the text.
        if (IsValidNewPjSettingName(name)) {
            selected->SetPjSettingName(name);
            DoProcess_UpdateGui_cmbPjSettingsList(selected);
            f_PjSettingNameEditing = false;
        }
    } else if (IsValidPjSettingName(name)) {
        f_PjSettingNameEditing = false;
    }
}

// ---- Parameters ----

void TFormPjSettings::cmbBaudrateChange() {
    if (TPjSettings* selected = SelectedPjSettings()) {
        selected->ComPortSettings().SetBaudrate(GetBaudRate_FromStr(cmbBaudrate->currentText()));
    }
}

void TFormPjSettings::cmbParityChange() {
    if (TPjSettings* selected = SelectedPjSettings()) {
        // The index maps through GetParity_FromCmdInt, tied to the item order set in
        // Init_Controls.
        selected->ComPortSettings().SetParity(GetParity_FromCmdInt(cmbParity->currentIndex()));
    }
}

void TFormPjSettings::cmbFlowControlChange() {
    if (TPjSettings* selected = SelectedPjSettings()) {
        selected->ComPortSettings().SetFlowControl(
            GetFlowControl_FromCmdInt(cmbFlowControl->currentIndex()));
    }
}

// The spin edits never show an empty text (1..99, arrows only), so their value is always set.
void TFormPjSettings::edtCmdResponseCheckIntervalChange() {
    if (TPjSettings* selected = SelectedPjSettings()) {
        selected->CmdSettings().SetCmdResponseCheckInterval(edtCmdResponseCheckInterval->value());
    }
}

void TFormPjSettings::edtCmdReceieveTimeoutChange() {
    if (TPjSettings* selected = SelectedPjSettings()) {
        selected->CmdSettings().SetCmdReceiveTimeout(edtCmdReceieveTimeout->value());
    }
}

// ---- Commands ----

void TFormPjSettings::btnCmdEditClick() {
    const int row = SelectedCmdRow();
    TPjSettings* selected = SelectedPjSettings();
    if (row < 0 || selected == nullptr) {
        return;
    }
    // A new editor for each edit. It returns a result only after its OK passed the command check.
    TFormCmdEdit editor(this);
    editor.Init(CmdRow(row).Caption.toString(), CmdCell(row));
    editor.exec();
    if (!editor.IsCmdStrModified()) {
        return;
    }
    SetCmdCell(row, editor.ModifiedCmdStr());
    // All rows are copied back from the table, not only the edited one.
    for (int r = 0; r < crCount; ++r) {
        selected->CmdList().*CmdRow(r).Member = CmdCell(r);
    }
}

void TFormPjSettings::OnTestBusyChanged(bool a_Busy) {
    // Busy changes while the dialog is hidden leave the focus and enabling alone.
    if (!isVisible()) {
        return;
    }
    if (a_Busy) {
        // Disabling the pressed button moves the keyboard focus away; it comes back after.
        f_FocusBeforeTest = focusWidget();
    }
    ApplicationEvents1Idle();
    // The focus goes back only if that widget is still enabled after the pass.
    if (!a_Busy && f_FocusBeforeTest != nullptr && f_FocusBeforeTest->isEnabled()) {
        f_FocusBeforeTest->setFocus();
    }
}

void TFormPjSettings::btnCmdTestClick() {
    const int row = SelectedCmdRow();
    if (!IsTestableRow(row) || f_PjLink.IsBusy()) {
        return;
    }
    // Reopening for each test applies the port settings currently shown in the combos.
    if (f_PjLink.IsOpen()) {
        f_PjLink.CloseComPort();
    }
    f_ComSettings->SetBaudrate(GetBaudRate_FromStr(cmbBaudrate->currentText()));
    f_ComSettings->SetParity(GetParity_FromCmdInt(cmbParity->currentIndex()));
    f_ComSettings->SetFlowControl(GetFlowControl_FromCmdInt(cmbFlowControl->currentIndex()));
    // Without a callback the port name is empty, and OpenComPort receives it as it is.
    const QString comPort = f_ComPortNum ? f_ComPortNum() : QString();
    if (!f_PjLink.OpenComPort(comPort, *f_ComSettings)) {
        QString text = QStringLiteral("コマンド送信に失敗しました。\r\n"
                                      "COMポートが使用可能か確認してください。");
        // A hint, when there is one, is appended on its own line.
        if (const QString hint = PortPermissionHint(f_PjLink.LastPortError().Kind);
            !hint.isEmpty()) {
            text += QStringLiteral("\r\n") + hint;
        }
        ShowMessage_Error(this, text);
    }
    // Whatever the open reported, nothing is sent unless the port is open now.
    if (!f_PjLink.IsOpen()) {
        return;
    }
    // A command that is no valid byte list ends the test silently; the port stays open so that
    // the next test starts the same way.
    QByteArray cmd;
    // DoProcess_MakeTestCmd fills cmd only when it returns true.
    if (DoProcess_MakeTestCmd(CmdCell(row), cmd)) {
        f_PjLink.SendTestCmd(cmd);
    }
}

// ---- Closing ----

void TFormPjSettings::btnOkClick() {
    // A name still waiting for confirmation blocks OK until it is confirmed.
    if (f_PjSettingNameEditing) {
        ShowMessage_Info(this, QStringLiteral("設定名を確定してください。"));
        return;
    }
    // Kept even when the file cannot take it: the program then works on it in memory.
    if (const auto problem = f_Store.SavePjSettings(*f_PjSettingsList)) {
        ShowMessage_Error(this, NotSavedText(*problem));
    }
    accept();
}

bool TFormPjSettings::IsWorkingCopyChanged() const {
    // Changed means the entries differ from the snapshot, or a typed name differs from the stored
    // one without being confirmed yet.
    return !SameList(*f_PjSettingsList, *f_PjSettingsList_Loaded) ||
           (f_PjSettingNameEditing && IsPjSettingNameChanged());
}

void TFormPjSettings::reject() {
    // A reject while hidden skips the question. No is the default answer, so Enter keeps the
    // changes.
    if (isVisible() && IsWorkingCopyChanged() &&
        !ShowMessage_ConfirmDiscard(this, QStringLiteral("変更内容を破棄しますか？"))) {
        return;
    }
    QDialog::reject();
}
