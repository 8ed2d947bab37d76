#include "ui/main/form_Main.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QScopeGuard>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

#include "kvx_version.h"
#include "link/ComPortParams.h"
#include "link/dm_IF_ForHardware.h"
#include "model/HandlerBoundary.h"
#include "settings/PjCmdTable.h"
#include "ui/MessageBoxes.h"
#include "ui/TextFit.h"
#include "ui/WindowFit.h"
#include "ui/log/ReadOnlyTextView.h"
#include "ui/main/ComLed.h"
#include "ui/main/ControllerSearch.h"
#include "ui/main/DropDownComboBox.h"
#include "ui/main/KvxApplication.h"
#include "ui/main/SelectedTextDelegate.h"
#include "workflow/PjSettingNames.h"
#include "workflow/PjSettingsCompare.h"

namespace {

const QString kCaption_Confirm = QStringLiteral("確認");
const QString kCaption_Info = QStringLiteral("情報");
const QString kCaption_Error = QStringLiteral("エラー");

// Client area of the window and the left panel, in pixels.
constexpr int kClientWidth = 1264;
constexpr int kClientHeight = 761;
constexpr int kPanelLeftWidth = 667;
constexpr int kPanelLeftTopHeight = 81;
// The room the log keeps beside the port settings before they give up their designed width,
// and the designed height of the command box.
constexpr int kLogWantedWidth = 420;
constexpr int kCmdStrDesignedHeight = 64;

// The height a list view of rows of one height needs to show a_Rows of them below its header;
// all of them (expanded) for -1.
int RowsHeight(QTreeWidget* a_View, int a_Rows = -1) {
    if (a_Rows < 0) {
        a_Rows = 0;
        for (QTreeWidgetItemIterator it(a_View); *it != nullptr; ++it) {
            ++a_Rows;
        }
    }
    const int row = std::max(a_View->sizeHintForRow(0), a_View->fontMetrics().height());
    return a_Rows * row + a_View->header()->sizeHint().height() + 2 * a_View->frameWidth();
}
// The rows the settings list shows however small the screen: below that the window scrolls.
constexpr int kMinVisibleRows = 4;

// A panel as high as designed where there is room, down to what its contents need where not.
class TDesignedHeightPanel : public QWidget {
public:
    TDesignedHeightPanel(int a_Height, QWidget* a_Parent) : QWidget(a_Parent), f_Height(a_Height) {
        setMaximumHeight(a_Height);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    }
    QSize sizeHint() const override { return {QWidget::sizeHint().width(), f_Height}; }

private:
    int f_Height;
};

// Sizes a_Splitter's parts with a_Sizes (of the room it has) each time it changes size, until the
// user moves a boundary: from then on the user's sizes hold.
class TSplitUntilMoved : public QObject {
public:
    TSplitUntilMoved(QSplitter* a_Splitter, std::function<QList<int>(int)> a_Sizes)
        : QObject(a_Splitter), f_Splitter(a_Splitter), f_Sizes(std::move(a_Sizes)) {
        a_Splitter->installEventFilter(this);
        connect(a_Splitter, &QSplitter::splitterMoved, this, [this] { f_Moved = true; });
    }
    bool eventFilter(QObject* a_Watched, QEvent* a_Event) override {
        if (a_Watched == f_Splitter && !f_Moved &&
            (a_Event->type() == QEvent::Resize || a_Event->type() == QEvent::Show)) {
            const int handles = (f_Splitter->count() - 1) * f_Splitter->handleWidth();
            const int total = (f_Splitter->orientation() == Qt::Horizontal ? f_Splitter->width()
                                                                           : f_Splitter->height()) -
                              handles;
            f_Splitter->setSizes(f_Sizes(total));
        }
        return false;
    }

private:
    QSplitter* f_Splitter;
    std::function<QList<int>(int)> f_Sizes;
    bool f_Moved = false;
};

void KeepSplitUntilMoved(QSplitter* a_Splitter, std::function<QList<int>(int)> a_Sizes) {
    new TSplitUntilMoved(a_Splitter, std::move(a_Sizes));
}

// How often the lamps follow the port, and how often an empty COM port list looks again.
constexpr int kLedIntervalMSec = 100;
constexpr int kComPortRescanMSec = 2000;

// The groups of the rows above the projector commands (PjSettingRows gives their captions and
// values); the commands follow in group 2, one row each.
const int kSettingRowGroups[] = {0, 0, 0, 1, 1};
const char* const kGroups[3] = {"基本設定", "コマンド設定", "電源状態関連コマンド設定"};
constexpr int kFirstCmdRow = int(std::size(kSettingRowGroups));
constexpr int kCmdGroup = 2;
constexpr int kRowCount = kFirstCmdRow + int(kPjCmdRows.size());

QString RowCaption(int a_Row) {
    static const std::vector<TPjSettingRow> rows = PjSettingRows(TPjSettings());
    return rows.at(std::size_t(a_Row)).Caption;
}

int RowGroup(int a_Row) {
    return a_Row < kFirstCmdRow ? kSettingRowGroups[a_Row] : kCmdGroup;
}

// The entries of cmbPjSettingsList after "未設定": the registered settings in list order, then the
// read settings that hold one. Entries are told apart by their position, never by name: a
// registered setting may bear the name of a read one.
std::vector<const TPjSettings*> PjSettingsChoices(const TPjSettingsList& a_Registered,
                                                  const TPjSettingsList& a_Read) {
    std::vector<const TPjSettings*> choices;
    for (int i = 0; i < a_Registered.Count(); ++i) {
        choices.push_back(a_Registered.Items(i));
    }
    for (int i = 0; i < a_Read.Count(); ++i) {
        if (a_Read.Items(i)->PjSettingId() != 0) {
            choices.push_back(a_Read.Items(i));
        }
    }
    return choices;
}

const QColor kSilver(192, 192, 192);
const QColor kPreviewColor(168, 72, 0);
// The caption of the values' column, and the same while they only preview a setting.
const QString kValueColumn = QStringLiteral("設定値");
const QString kValueColumn_Preview = QStringLiteral("設定値（プレビュー）");
const QColor kGroupHeaderColor(30, 57, 145);

QString Lines(std::initializer_list<QString> a_Lines) {
    QStringList lines(a_Lines);
    return lines.join(QStringLiteral("\r\n"));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Start-up

TFormMain::TFormMain(TAppCore& a_Core, const TStartOptions& a_Options, QWidget* a_Parent)
    : QMainWindow(a_Parent), f_Core(a_Core) {
    f_ExtraPortName = a_Options.PortName;
    f_ComPortEnumerator = a_Options.ComPortEnumerator;
    f_RunLog = std::make_unique<TRunLogFile>(a_Options.LogFolder);
    f_RunLog->OnFailure = [this](const QString& a_Message) { DoProcess_WriteDebugMemo(a_Message); };
    f_LogRouter.SetRunLog(f_RunLog.get());
    f_Core.DebugLog().SetTarget(&f_LogRouter);

    Init_Controls();
    // On screen the window fits the screen; a screenshot shows it as designed, whatever the
    // screen.
    if (a_Options.ScreenshotFile.isEmpty()) {
        FitWindowToScreen(this, TWindowFit::Maximizable);
    }
    // FormCreate: the objects, then the window; the exception policy is the application's.
    Init_AppObjects(a_Options);
    Init_Gui();

    // The sequences open the link again on the port chosen here.
    f_Core.SetComPortNumSource([this] { return ComPortNum(); });
    ConnectHandler(&f_Core, &TAppCore::linkOpenFinished, this,
                   &TFormMain::DoProcess_LinkOpenFinished);
    ConnectHandler(&f_Core.Link(), &Tmod_IF_ForHardware::portLost, this,
                   &TFormMain::UpdateGui_ComLeds);
    ConnectHandler(&f_Core, &TAppCore::sequenceStep, this, &TFormMain::UpdateGui_Waiting);
    // A command the command test window sends keeps running when that window is closed: until
    // it is over, nothing here may use the link.
    ConnectHandler(&f_Core.Link(), &Tmod_IF_ForHardware::busyChanged, this,
                   &TFormMain::UpdateGui_LinkInUse);
    ConnectHandler(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
                   this, &TFormMain::ApplicationEvents1Idle);
    UpdateGui_ComLeds();
}

TFormMain::~TFormMain() {
    f_Core.SetComPortNumSource(nullptr);
    f_Core.DebugLog().SetTarget(nullptr);
    // The group rows are out of the view in the flat display; the view frees only its own.
    for (QTreeWidgetItem* group : f_lvGroups) {
        if (group != nullptr && group->treeWidget() == nullptr) {
            delete group;
        }
    }
    f_RunLog->OnFailure = nullptr;
}

void TFormMain::Init_AppObjects(const TStartOptions& a_Options) {
    // "/debug".
    f_IsDebugMode = a_Options.IsDebugMode;

    // Product name: caption, which is also what the taskbar shows. No application display name
    // is set: on Linux Qt would append it to the title of every window and message box.
    setWindowTitle(QStringLiteral(KVX_PRODUCT_NAME));
}

void TFormMain::Init_Gui() {
    setWindowTitle(windowTitle() + QStringLiteral("（Ver.") + QStringLiteral(KVX_FILE_VERSION) +
                   QStringLiteral("）"));
    pageMain->setCurrentWidget(tabRsPortSettings);
    Init_cmbComPortList();
    menuTools_CmdTest_ForHardware->setText(
        f_Core.EnvSettings().IsRT90B()
            ? QStringLiteral("コマンドテスト（→対象機器）...")
            : QStringLiteral("コマンドテスト（→対象機器）　※ オプション用..."));
    Init_Gui_RsPortSettings();
    menuTools_VerifyAfterWrite->setChecked(f_Core.ToolOptions().VerifyAfterWrite());
}

void TFormMain::Init_Controls() {
    setWindowTitle(QStringLiteral("（※プログラム内で設定）"));

    // Menu.
    // Alt+T opens the menu.
    menuTools = menuBar()->addMenu(QStringLiteral("ツール(&T)"));
    menuTools->setObjectName(QStringLiteral("menuTools"));
    menuTools_PjSettings = menuTools->addAction(QStringLiteral("プロジェクター通信設定..."));
    menuTools_PjSettings->setObjectName(QStringLiteral("menuTools_PjSettings"));
    menuTools_CmdTest_ForHardware =
        menuTools->addAction(QStringLiteral("コマンドテスト（→対象機器）　※ オプション用..."));
    menuTools_CmdTest_ForHardware->setObjectName(QStringLiteral("menuTools_CmdTest_ForHardware"));
    ConnectHandler(menuTools_PjSettings, &QAction::triggered, this,
                   &TFormMain::menuTools_PjSettingsClick);
    ConnectHandler(menuTools_CmdTest_ForHardware, &QAction::triggered, this,
                   &TFormMain::menuTools_CmdTest_ForHardwareClick);
    menuTools_SaveLog = menuTools->addAction(QStringLiteral("ログを保存..."));
    menuTools_SaveLog->setObjectName(QStringLiteral("menuTools_SaveLog"));
    ConnectHandler(menuTools_SaveLog, &QAction::triggered, this,
                   &TFormMain::menuTools_SaveLogClick);
    menuTools->addSeparator();
    menuTools_VerifyAfterWrite = menuTools->addAction(QStringLiteral("書き込み後に照合する"));
    menuTools_VerifyAfterWrite->setObjectName(QStringLiteral("menuTools_VerifyAfterWrite"));
    menuTools_VerifyAfterWrite->setCheckable(true);
    ConnectHandler(menuTools_VerifyAfterWrite, &QAction::triggered, this,
                   &TFormMain::menuTools_VerifyAfterWriteClick);

    // The panels scroll where the screen is smaller than their minimum size. The user moves
    // the boundary between the port settings and the log.
    auto* central = new QSplitter(Qt::Horizontal);
    central->setObjectName(QStringLiteral("splitMain"));
    central->setChildrenCollapsible(false);
    setCentralWidget(NewFitScrollArea(central, this));

    // Left: COM port strip and the page control.
    panelLeft = new QWidget(central);
    panelLeft->setObjectName(QStringLiteral("panelLeft"));
    auto* leftLayout = new QVBoxLayout(panelLeft);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->setSpacing(0);
    leftLayout->addWidget(Init_ComPortGroup());

    pageMain = new QTabWidget(panelLeft);
    pageMain->setObjectName(QStringLiteral("pageMain"));
    pageMain->setDocumentMode(false);
    tabRsPortSettings = Init_RsPortSettingsTab();
    pageMain->addTab(tabRsPortSettings, QStringLiteral("通信ポート設定"));
    auto* pageHolder = new QWidget(panelLeft);
    auto* pageLayout = new QVBoxLayout(pageHolder);
    pageLayout->setContentsMargins(4, 0, 4, 6);
    pageLayout->addWidget(pageMain);
    leftLayout->addWidget(pageHolder, 1);
    central->addWidget(panelLeft);

    // Right: the log.
    panelClient = new QWidget(central);
    panelClient->setObjectName(QStringLiteral("panelClient"));
    auto* clientLayout = new QVBoxLayout(panelClient);
    clientLayout->setContentsMargins(0, 6, 6, 6);
    memoLog = new TLogView(panelClient);
    memoLog->SetSaveHandler([this] { DoProcess_SaveLog(this, memoLog); });
    memoLog->setObjectName(QStringLiteral("memoLog"));
    // Whole lines at any width of the log: a narrow log wraps them.
    memoLog->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    clientLayout->addWidget(memoLog);
    central->addWidget(panelClient);
    central->setStretchFactor(0, 0);
    central->setStretchFactor(1, 1);
    f_LogRouter.SetMainLog(memoLog);
    // The port settings at their designed width where the log keeps room for its lines, less
    // (down to what their controls need) where the window is narrow.
    KeepSplitUntilMoved(central, [this](int a_Total) {
        const int left = std::max(panelLeft->minimumSizeHint().width(),
                                  std::min(kPanelLeftWidth, a_Total - kLogWantedWidth));
        return QList<int>{left, a_Total - left};
    });

    // Client area 1264 x 761 below the menu bar, centred on the screen where it fits.
    // The main window's layout gives the menu bar its height for the window's width, which with
    // the Windows style is not the height it hints.
    resize(kClientWidth, kClientHeight + menuBar()->heightForWidth(kClientWidth));

    f_LedTimer = new QTimer(this);
    f_LedTimer->setInterval(kLedIntervalMSec);
    ConnectHandler(f_LedTimer, &QTimer::timeout, this, &TFormMain::UpdateGui_ComLeds);
    f_ComPortRescanTimer = new QTimer(this);
    f_ComPortRescanTimer->setInterval(kComPortRescanMSec);
    ConnectHandler(f_ComPortRescanTimer, &QTimer::timeout, this, &TFormMain::Init_cmbComPortList);
}

QWidget* TFormMain::Init_ComPortGroup() {
    panelLeft_Top = new TDesignedHeightPanel(kPanelLeftTopHeight, panelLeft);
    panelLeft_Top->setObjectName(QStringLiteral("panelLeft_Top"));
    auto* topLayout = new QVBoxLayout(panelLeft_Top);
    topLayout->setContentsMargins(6, 6, 6, 6);

    GroupBox1 = new QGroupBox(QStringLiteral("COMポート"), panelLeft_Top);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    auto* layout = new QHBoxLayout(GroupBox1);
    layout->setContentsMargins(10, 4, 10, 6);
    layout->setSpacing(8);

    cmbComPortList = new TDropDownComboBox(GroupBox1);
    cmbComPortList->setObjectName(QStringLiteral("cmbComPortList"));
    cmbComPortList->setMaxVisibleItems(10);
    cmbComPortList->setMinimumWidth(170);
    cmbComPortList->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cmbComPortList->setMinimumContentsLength(12);
    cmbComPortList->ShowItemNotes();
    ConnectHandler(cmbComPortList, &TDropDownComboBox::popupAboutToShow, this,
                   &TFormMain::Init_cmbComPortList);

    btnComPort_Open = new QPushButton(QStringLiteral("Open"), GroupBox1);
    btnComPort_Open->setObjectName(QStringLiteral("btnComPort_Open"));
    btnComPort_Open->setEnabled(false);
    btnComPort_Open->setMinimumWidth(80);
    ConnectHandler(btnComPort_Open, &QPushButton::clicked, this, &TFormMain::btnComPort_OpenClick);
    btnComPort_Close = new QPushButton(QStringLiteral("Close"), GroupBox1);
    btnComPort_Close->setObjectName(QStringLiteral("btnComPort_Close"));
    btnComPort_Close->setEnabled(false);
    btnComPort_Close->setMinimumWidth(80);
    ConnectHandler(btnComPort_Close, &QPushButton::clicked, this,
                   &TFormMain::btnComPort_CloseClick);

    btnComPort_Search = new QPushButton(QStringLiteral("検索"), GroupBox1);
    btnComPort_Search->setObjectName(QStringLiteral("btnComPort_Search"));
    btnComPort_Search->setToolTip(QStringLiteral("対象機器がつながっているポートを探します"));
    btnComPort_Search->setEnabled(false);
    btnComPort_Search->setMinimumWidth(60);
    ConnectHandler(btnComPort_Search, &QPushButton::clicked, this,
                   &TFormMain::btnComPort_SearchClick);

    ComLed_Conn = new TComLed(GroupBox1);
    ComLed_Conn->setObjectName(QStringLiteral("ComLed_Conn"));
    ComLed_Conn->setToolTip(QStringLiteral("接続"));
    ComLed_Cts = new TComLed(GroupBox1);
    ComLed_Cts->setObjectName(QStringLiteral("ComLed_Cts"));
    ComLed_Cts->setToolTip(QStringLiteral("CTS"));

    layout->addWidget(cmbComPortList);
    layout->addWidget(btnComPort_Search);
    layout->addWidget(btnComPort_Open);
    layout->addWidget(btnComPort_Close);
    layout->addSpacing(16);
    layout->addWidget(ComLed_Conn);
    layout->addWidget(new QLabel(QStringLiteral("接続"), GroupBox1));
    layout->addSpacing(8);
    layout->addWidget(ComLed_Cts);
    layout->addWidget(new QLabel(QStringLiteral("CTS"), GroupBox1));
    layout->addStretch(1);

    topLayout->addWidget(GroupBox1);
    // Tab follows the row from left to right.
    setTabOrder(cmbComPortList, btnComPort_Search);
    setTabOrder(btnComPort_Search, btnComPort_Open);
    setTabOrder(btnComPort_Open, btnComPort_Close);
    return panelLeft_Top;
}

QWidget* TFormMain::Init_RsPortSettingsTab() {
    auto* tab = new QWidget();
    tab->setObjectName(QStringLiteral("tabRsPortSettings"));
    auto* layout = new QVBoxLayout(tab);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(6);

    // Target model.
    auto* modelRow = new QHBoxLayout();
    auto* Label2 = new QLabel(QStringLiteral("対象機器："), tab);
    Label2->setObjectName(QStringLiteral("Label2"));
    txt_Model = new QLabel(tab);
    txt_Model->setObjectName(QStringLiteral("txt_Model"));
    QFont bold = txt_Model->font();
    bold.setBold(true);
    txt_Model->setFont(bold);
    // While a read or write waits for the controller: which step it waits for.
    txtWaiting = new QLabel(tab);
    txtWaiting->setObjectName(QStringLiteral("txtWaiting"));
    txtWaiting->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    txtWaiting->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    modelRow->addWidget(Label2);
    modelRow->addWidget(txt_Model);
    modelRow->addSpacing(12);
    modelRow->addWidget(txtWaiting, 1);
    // A slow controller can take half a minute over a sequence: it can be stopped at its next
    // step, with this button or Esc.
    btnStopSequence = new QPushButton(QStringLiteral("中止"), tab);
    btnStopSequence->setObjectName(QStringLiteral("btnStopSequence"));
    btnStopSequence->setShortcut(QKeySequence(Qt::Key_Escape));
    btnStopSequence->setToolTip(
        QStringLiteral("読み込みまたは書き込みを次の手順の前で中止します（Esc）"));
    btnStopSequence->setVisible(false);
    ConnectHandler(btnStopSequence, &QPushButton::clicked, this, &TFormMain::btnStopSequenceClick);
    modelRow->addWidget(btnStopSequence);
    layout->addLayout(modelRow);

    // Port and the two workflow buttons.
    auto* portRow = new QHBoxLayout();
    auto* Label18 = new QLabel(QStringLiteral("通信ポート："), tab);
    Label18->setObjectName(QStringLiteral("Label18"));
    cmbRsPortSettings_Port = new TDropDownComboBox(tab);
    cmbRsPortSettings_Port->setObjectName(QStringLiteral("cmbRsPortSettings_Port"));
    cmbRsPortSettings_Port->setMinimumWidth(130);
    cmbRsPortSettings_Port->setEnabled(false);
    ConnectHandler(cmbRsPortSettings_Port, &QComboBox::activated, this,
                   &TFormMain::cmbRsPortSettings_PortChange);
    btnRsPortSettings_Read = new QPushButton(QStringLiteral("対象機器から設定を読み込む"), tab);
    btnRsPortSettings_Read->setObjectName(QStringLiteral("btnRsPortSettings_Read"));
    btnRsPortSettings_Read->setEnabled(false);
    ConnectHandler(btnRsPortSettings_Read, &QPushButton::clicked, this,
                   &TFormMain::btnRsPortSettings_ReadClick);
    btnRsPortSettings_Write = new QPushButton(QStringLiteral("対象機器に設定を書き込む"), tab);
    btnRsPortSettings_Write->setObjectName(QStringLiteral("btnRsPortSettings_Write"));
    btnRsPortSettings_Write->setEnabled(false);
    ConnectHandler(btnRsPortSettings_Write, &QPushButton::clicked, this,
                   &TFormMain::btnRsPortSettings_WriteClick);
    FitButtonToText(btnRsPortSettings_Read);
    FitButtonToText(btnRsPortSettings_Write);
    portRow->addWidget(Label18);
    portRow->addWidget(cmbRsPortSettings_Port);
    portRow->addSpacing(12);
    portRow->addWidget(btnRsPortSettings_Read);
    portRow->addWidget(btnRsPortSettings_Write);
    portRow->addStretch(1);
    layout->addLayout(portRow);

    txtEditDisabled = new QLabel(QStringLiteral("※ 登録外のため押下不可"), tab);
    txtEditDisabled->setObjectName(QStringLiteral("txtEditDisabled"));
    txtEditDisabled->setFont(bold);
    QPalette red = txtEditDisabled->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    txtEditDisabled->setPalette(red);
    txtEditDisabled->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    txtEditDisabled->setVisible(false);
    // Said while the values below are those of a setting the port does not have; never at the
    // same time as the note on a read setting, so the two share its line.
    txtPreview = new QLabel(tab);
    txtPreview->setObjectName(QStringLiteral("txtPreview"));
    txtPreview->setFont(bold);
    QPalette previewColour = txtPreview->palette();
    previewColour.setColor(QPalette::WindowText, kPreviewColor);
    txtPreview->setPalette(previewColour);
    txtPreview->setWordWrap(true);
    txtPreview->setVisible(false);
    auto* noteRow = new QHBoxLayout();
    noteRow->addWidget(txtPreview, 1);
    noteRow->addWidget(txtEditDisabled);
    layout->addLayout(noteRow);

    // The setting of the port.
    grpRsPortSettings_PjSettings = new QGroupBox(QStringLiteral("プロジェクター通信設定"), tab);
    grpRsPortSettings_PjSettings->setObjectName(QStringLiteral("grpRsPortSettings_PjSettings"));
    auto* groupLayout = new QVBoxLayout(grpRsPortSettings_PjSettings);
    groupLayout->setContentsMargins(8, 8, 8, 8);
    groupLayout->setSpacing(6);

    auto* nameRow = new QHBoxLayout();
    auto* Label26 = new QLabel(QStringLiteral("設定名："), grpRsPortSettings_PjSettings);
    Label26->setObjectName(QStringLiteral("Label26"));
    cmbPjSettingsList = new TDropDownComboBox(grpRsPortSettings_PjSettings);
    cmbPjSettingsList->setObjectName(QStringLiteral("cmbPjSettingsList"));
    cmbPjSettingsList->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cmbPjSettingsList->setMinimumContentsLength(20);
    ConnectHandler(cmbPjSettingsList, &QComboBox::activated, this,
                   &TFormMain::cmbPjSettingsListChange);
    btnPjSettingsList_ItemChange =
        new QPushButton(QStringLiteral("変更"), grpRsPortSettings_PjSettings);
    btnPjSettingsList_ItemChange->setObjectName(QStringLiteral("btnPjSettingsList_ItemChange"));
    btnPjSettingsList_ItemChange->setMinimumWidth(80);
    btnPjSettingsList_ItemChange->setEnabled(false);
    ConnectHandler(btnPjSettingsList_ItemChange, &QPushButton::clicked, this,
                   &TFormMain::btnPjSettingsList_ItemChangeClick);
    btnAddReadSettings =
        new QPushButton(QStringLiteral("読み込んだ設定を追加する"), grpRsPortSettings_PjSettings);
    btnAddReadSettings->setObjectName(QStringLiteral("btnAddReadSettings"));
    btnAddReadSettings->setEnabled(false);
    ConnectHandler(btnAddReadSettings, &QPushButton::clicked, this,
                   &TFormMain::btnAddReadSettingsClick);
    FitButtonToText(btnPjSettingsList_ItemChange);
    FitButtonToText(btnAddReadSettings);
    nameRow->addWidget(Label26);
    nameRow->addWidget(cmbPjSettingsList, 1);
    nameRow->addWidget(btnPjSettingsList_ItemChange);
    nameRow->addWidget(btnAddReadSettings);
    groupLayout->addLayout(nameRow);

    // The rows above, the command of the chosen row below; the user moves the boundary.
    auto* splitCmdStr = new QSplitter(Qt::Vertical, grpRsPortSettings_PjSettings);
    splitCmdStr->setObjectName(QStringLiteral("splitCmdStr"));
    splitCmdStr->setChildrenCollapsible(false);
    Init_lvPjSettings();
    splitCmdStr->addWidget(lvPjSettings);
    lvPjSettings->setMinimumHeight(RowsHeight(lvPjSettings, kMinVisibleRows));
    auto* panelCmdStr = new QWidget(splitCmdStr);
    auto* cmdStrLayout = new QVBoxLayout(panelCmdStr);
    cmdStrLayout->setContentsMargins(0, 0, 0, 0);
    cmdStrLayout->setSpacing(4);
    auto* Label1 = new QLabel(QStringLiteral("コマンド内容："), panelCmdStr);
    Label1->setObjectName(QStringLiteral("Label1"));
    cmdStrLayout->addWidget(Label1);
    memoRsPortSettings_CmdStr = new TReadOnlyTextView(panelCmdStr);
    memoRsPortSettings_CmdStr->setObjectName(QStringLiteral("memoRsPortSettings_CmdStr"));
    QPalette silver = memoRsPortSettings_CmdStr->palette();
    silver.setColor(QPalette::Text, kSilver);
    memoRsPortSettings_CmdStr->setPalette(silver);
    // One line at least; three (its designed height) where the rows are all in view.
    const int line = memoRsPortSettings_CmdStr->fontMetrics().lineSpacing();
    const int frame = 2 * memoRsPortSettings_CmdStr->frameWidth() +
                      2 * int(memoRsPortSettings_CmdStr->document()->documentMargin());
    memoRsPortSettings_CmdStr->setMinimumHeight(line + frame);
    memoRsPortSettings_CmdStr->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
    cmdStrLayout->addWidget(memoRsPortSettings_CmdStr, 1);
    splitCmdStr->addWidget(panelCmdStr);
    splitCmdStr->setStretchFactor(0, 1);
    splitCmdStr->setStretchFactor(1, 0);
    groupLayout->addWidget(splitCmdStr, 1);
    // The command box gives way first: the rows keep the room to show them all, as far as
    // there is room for the box's one line.
    KeepSplitUntilMoved(splitCmdStr, [this, panelCmdStr, Label1](int a_Total) {
        const int memoDesigned =
            std::max(kCmdStrDesignedHeight, memoRsPortSettings_CmdStr->minimumHeight());
        const int spacing = panelCmdStr->layout()->spacing();
        const int lower =
            std::clamp(a_Total - RowsHeight(lvPjSettings), panelCmdStr->minimumSizeHint().height(),
                       Label1->sizeHint().height() + spacing + memoDesigned);
        return QList<int>{a_Total - lower, lower};
    });

    layout->addWidget(grpRsPortSettings_PjSettings, 1);
    return tab;
}

void TFormMain::Init_lvPjSettings() {
    lvPjSettings = new QTreeWidget(grpRsPortSettings_PjSettings);
    lvPjSettings->setObjectName(QStringLiteral("lvPjSettings"));
    lvPjSettings->setColumnCount(2);
    lvPjSettings->setHeaderLabels({QStringLiteral("設定項目"), kValueColumn});
    lvPjSettings->setColumnWidth(0, 180);
    lvPjSettings->setColumnWidth(1, 440);
    lvPjSettings->header()->setSectionsClickable(false);
    lvPjSettings->header()->setSectionsMovable(false);
    lvPjSettings->header()->setStretchLastSection(true);
    lvPjSettings->setRootIsDecorated(false);
    lvPjSettings->setItemsExpandable(false);
    lvPjSettings->setSelectionMode(QAbstractItemView::SingleSelection);
    lvPjSettings->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvPjSettings->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvPjSettings->setAllColumnsShowFocus(true);
    lvPjSettings->setUniformRowHeights(true);
    lvPjSettings->setIndentation(0);
    lvPjSettings->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette silver = lvPjSettings->palette();
    silver.setColor(QPalette::Text, kSilver);
    lvPjSettings->setPalette(silver);
    // Silver is for unselected rows only: on the selection colour it could not be read.
    lvPjSettings->setItemDelegate(new TSelectedTextDelegate(lvPjSettings));

    QFont groupFont = lvPjSettings->font();
    groupFont.setBold(true);
    for (int g = 0; g < 3; ++g) {
        auto* group = new QTreeWidgetItem();
        group->setText(0, QString::fromUtf8(kGroups[g]));
        group->setFlags(Qt::ItemIsEnabled);
        group->setFont(0, groupFont);
        group->setForeground(0, kGroupHeaderColor);
        f_lvGroups[std::size_t(g)] = group;
    }
    for (int r = 0; r < kRowCount; ++r) {
        auto* row = new QTreeWidgetItem();
        row->setText(0, RowCaption(r));
        row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        f_lvRows.push_back(row);
    }
    f_IsGroupView = false;
    SetGroupView(true);
    ConnectHandler(lvPjSettings, &QTreeWidget::itemSelectionChanged, this,
                   &TFormMain::lvPjSettingsSelectItem);
}

// Group display on: three header rows with their rows below; off: the ten rows alone.
void TFormMain::SetGroupView(bool a_On) {
    if (f_IsGroupView == a_On && lvPjSettings->topLevelItemCount() > 0) {
        return;
    }
    const QSignalBlocker blocker(lvPjSettings);
    while (lvPjSettings->topLevelItemCount() > 0) {
        lvPjSettings->takeTopLevelItem(0);
    }
    for (QTreeWidgetItem* group : f_lvGroups) {
        group->takeChildren();
    }
    for (int r = 0; r < kRowCount; ++r) {
        QTreeWidgetItem* row = f_lvRows[std::size_t(r)];
        if (a_On) {
            f_lvGroups[std::size_t(RowGroup(r))]->addChild(row);
        } else {
            lvPjSettings->addTopLevelItem(row);
        }
    }
    if (a_On) {
        for (QTreeWidgetItem* group : f_lvGroups) {
            lvPjSettings->addTopLevelItem(group);
            group->setFirstColumnSpanned(true);
            group->setExpanded(true);
        }
    }
    f_IsGroupView = a_On;
    if (memoRsPortSettings_CmdStr != nullptr) {
        memoRsPortSettings_CmdStr->clear();
    }
}

void TFormMain::Init_Gui_RsPortSettings() {
    txt_Model->setText(f_Core.EnvSettings().Model());
    SetGroupView(false);
    cmbRsPortSettings_Port->clear();
    cmbRsPortSettings_Port->addItems({QStringLiteral("RS-232C-1"), QStringLiteral("RS-232C-2")});
    cmbRsPortSettings_Port->setCurrentIndex(0);
    if (f_Core.EnvSettings().IsRT90B()) {
        cmbRsPortSettings_Port->removeItem(1);
    }
    UpdateGui_PjSettings();
    if (f_Core.RsPortSettingsList().Items(0).PjSettingId() != 0) {
        UpdateGui_RsPortSettings(0);
    }
}

void TFormMain::SetPjSettingsForm(TShowPjSettingsFormFn a_ShowModal) {
    f_ShowPjSettingsForm = std::move(a_ShowModal);
}

void TFormMain::SetCmdTestForm(std::function<void()> a_ShowModal) {
    f_ShowCmdTestForm = std::move(a_ShowModal);
}

void TFormMain::showEvent(QShowEvent* a_Event) {
    QMainWindow::showEvent(a_Event);
    if (!a_Event->spontaneous()) {
        DoProcess_DropExceptions([this] { FormShow(); });
    }
}

void TFormMain::FormShow() {
    f_Core.Link().SetEnvSetting(f_Core.EnvSettings().Model());
    if (pageMain->currentWidget() == tabRsPortSettings) {
        tabRsPortSettingsShow();
    }
    if (f_IsFirstShow) {
        f_IsFirstShow = false;
        if (!f_Core.StartupProblems().empty()) {
            QTimer::singleShot(0, this, [this] {
                DoProcess_DropExceptions([this] { DoProcess_ShowStartupErrors(); });
            });
        }
    }
}

void TFormMain::DoProcess_ShowStartupErrors() {
    for (const TFileError& problem : f_Core.StartupProblems()) {
        if (problem.What == TFileError::Kind::Create && f_Core.IsWithoutSaving()) {
            // The one box of a start without a settings file: what failed, that the tool works
            // all the same, and how to have the settings saved.
            ShowMessage(
                QMessageBox::Critical, kCaption_Error,
                Lines({FileErrorText(problem),
                       QStringLiteral("設定を保存せずに動作します。プリセットはこのまま使えます。"),
                       QStringLiteral("設定を保存するには、フォルダーに書き込めるようにする"
                                      "か、--ini で書き込める場所のファイルを指定して起動"
                                      "し直してください。")}));
            continue;
        }
        DoProcess_ShowFileError(problem);
    }
}

void TFormMain::DoProcess_ShowFileError(const TFileError& a_Error) {
    // A change that could not be saved holds all the same, and so do the ones after it.
    ShowMessage(QMessageBox::Critical, kCaption_Error,
                a_Error.What == TFileError::Kind::Save ? NotSavedText(a_Error)
                                                       : FileErrorText(a_Error));
}

void TFormMain::closeEvent(QCloseEvent* a_Event) {
    // Closing is always allowed; nothing is saved.
    a_Event->accept();
}

void TFormMain::ActivateFromAnotherInstance() {
    if (isMinimized()) {
        setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    }
    show();
    raise();
    activateWindow();
    // A modal window of this instance stays on top of the main window.
    if (QWidget* modal = QApplication::activeModalWidget(); modal != nullptr && modal != this) {
        modal->raise();
        modal->activateWindow();
    }
}

QMessageBox::StandardButton
TFormMain::ShowMessage(QMessageBox::Icon a_Icon, const QString& a_Caption, const QString& a_Text) {
    QString text = a_Text;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const auto buttons = a_Icon == QMessageBox::Question
                             ? QMessageBox::Yes | QMessageBox::No
                             : QMessageBox::StandardButtons(QMessageBox::Ok);
    QMessageBox box(a_Icon, a_Caption, text, buttons, this);
    box.setTextFormat(Qt::PlainText);
    SetYesNoCaptions(box);
    KeepMessageLinesWhole(box);
    FitWindowToScreen(&box);
    return QMessageBox::StandardButton(box.exec());
}

// ---------------------------------------------------------------------------------------------
// Log

void TFormMain::DoProcess_WriteDebugMemo(const QString& a_LogStr) {
    f_Core.DebugLog().DoProcess_WriteDebugMemo(a_LogStr);
}

// ---------------------------------------------------------------------------------------------
// COM port

QString TFormMain::ComPortNum() const {
    return cmbComPortList->currentText();
}

void TFormMain::Init_cmbComPortList() {
    const QString current = cmbComPortList->currentText();
    const bool firstBuild = cmbComPortList->count() == 0 && current.isEmpty();
    const QList<TComPortEntry> ports = ComPortListWith(
        f_ComPortEnumerator ? f_ComPortEnumerator() : EnumerateComPorts(), f_ExtraPortName);
    QStringList names;
    {
        const QSignalBlocker blocker(cmbComPortList);
        cmbComPortList->clear();
        for (const TComPortEntry& port : ports) {
            names.append(port.Name);
            cmbComPortList->AddItemWithNote(port.Name, port.Description);
        }
        qsizetype index = current.isEmpty() ? -1 : names.indexOf(current);
        if (index < 0 && firstBuild && !f_ExtraPortName.isEmpty()) {
            index = names.indexOf(f_ExtraPortName);
        }
        // Until the user chooses, the port the link was last opened on, when it is there.
        if (index < 0 && current.isEmpty() && !f_Core.ToolOptions().LastComPort().isEmpty()) {
            index = names.indexOf(f_Core.ToolOptions().LastComPort());
        }
        if (index < 0 && !names.isEmpty()) {
            index = 0;
        }
        cmbComPortList->setCurrentIndex(int(index));
    }
    cmbComPortList->setEnabled(!names.isEmpty() && !IsLinkInUse());
    if (names.isEmpty()) {
        f_ComPortRescanTimer->start();
    } else {
        f_ComPortRescanTimer->stop();
    }
}

bool TFormMain::IsLinkOpen() const {
    return f_Core.IsLinkOpen();
}

bool TFormMain::IsLinkInUse() const {
    return f_IsBusy || f_Core.Link().IsBusy();
}

void TFormMain::UpdateGui_ComLeds() {
    const bool open = IsLinkOpen();
    ComLed_Conn->SetLit(open);
    ComLed_Cts->SetLit(open && f_Core.Link().CtsActive());
    // A change of CTS comes with no event, so the lamps poll the line, but only while a device
    // that reports its modem lines is open: Open, Close and a lost device update them directly,
    // and an idle program wakes up for nothing.
    const bool poll = open && f_Core.Link().ModemLinesSupported();
    if (poll != f_LedTimer->isActive()) {
        poll ? f_LedTimer->start() : f_LedTimer->stop();
    }
}

void TFormMain::btnComPort_OpenClick() {
    if (IsLinkInUse()) {
        return;
    }
    f_Core.OpenLink(ComPortNum());
}

void TFormMain::DoProcess_LinkOpenFinished(bool a_Opened) {
    UpdateGui_ComLeds();
    if (a_Opened) {
        // The next start offers the port the user last worked on.
        if (const auto error = f_Core.RememberComPort(f_Core.OpenedComPortNum())) {
            DoProcess_ShowFileError(*error);
        }
        return;
    }
    // A failed open shows no box, except when the user lacks the right to use serial ports:
    // nothing on screen would tell them the fix. The log always says which port and why.
    const TPortError error = f_Core.LastPortError();
    DoProcess_WriteDebugMemo(PortOpenFailedLogText(error));
    if (const QString hint = PortPermissionHint(error.Kind); !hint.isEmpty()) {
        const QString text =
            QStringLiteral("COMポート %1 を開けません。\r\n").arg(error.Port) + hint;
        // A read or write that reopens the link ends in its own box: this reason goes there.
        if (f_IsBusy) {
            f_OpenFailureText = text;
            return;
        }
        ShowMessage(QMessageBox::Critical, kCaption_Error, text);
    }
}

QString TFormMain::WithOpenFailure(const QString& a_FailureText) const {
    if (f_OpenFailureText.isEmpty()) {
        return a_FailureText;
    }
    // The headline stays; the port's reason takes the place of the general advice.
    return a_FailureText.section(PortSettingsTexts::kLineBreak, 0, 0) +
           PortSettingsTexts::kLineBreak + f_OpenFailureText;
}

void TFormMain::btnComPort_SearchClick() {
    if (IsLinkInUse()) {
        return;
    }
    // The ports of the moment: an adapter plugged in since the list was built is searched too,
    // and the list shows it.
    Init_cmbComPortList();
    QStringList ports;
    for (int i = 0; i < cmbComPortList->count(); ++i) {
        ports.append(cmbComPortList->itemText(i));
    }
    if (ports.isEmpty()) {
        DoProcess_WriteDebugMemo(QStringLiteral("対象機器の検索: 調べるポートがありません。"));
        return;
    }
    // The open port is searched too: the link lets go of it meanwhile.
    const QString openBefore = f_Core.BeginControllerSearch();
    const auto results = RunControllerSearch(this, ports);
    for (const QString& line : ControllerSearchLogLines(results)) {
        DoProcess_WriteDebugMemo(line);
    }
    const QString found = FirstAnsweringPort(results);
    if (const int index = cmbComPortList->findText(found); !found.isEmpty() && index >= 0) {
        cmbComPortList->setCurrentIndex(index);
    }
    const bool cancelled = std::any_of(results.begin(), results.end(), [](const auto& a_Result) {
        return a_Result.Result == TControllerProbe::TResult::Kind::Cancelled;
    });
    f_Core.EndControllerSearch(openBefore, found, cancelled);
    UpdateGui_ComLeds();
    if (const QString message =
            ControllerSearchMessage(results, openBefore, f_Core.OpenedComPortNum());
        !message.isEmpty()) {
        ShowMessage(found.isEmpty() ? QMessageBox::Critical : QMessageBox::Information,
                    found.isEmpty() ? kCaption_Error : kCaption_Info, message);
    }
}

void TFormMain::btnComPort_CloseClick() {
    if (IsLinkInUse()) {
        return;
    }
    f_Core.CloseLink();
    UpdateGui_ComLeds();
}

// ---------------------------------------------------------------------------------------------
// Enabling rules

void TFormMain::ApplicationEvents1Idle() {
    if (!isVisible()) {
        return;
    }
    UpdateGui_ComLeds();
    if (IsLinkInUse()) {
        return;
    }
    const bool hasPorts = cmbComPortList->count() > 0;
    btnComPort_Open->setEnabled(hasPorts && !ComLed_Conn->IsLit());
    btnComPort_Close->setEnabled(hasPorts && ComLed_Conn->IsLit());
    btnComPort_Search->setEnabled(hasPorts);

    UpdateGui_btnPjSettingsList_ItemChange();
    UpdateGui_btnAddReadSettings();

    const bool open = IsLinkOpen();
    cmbRsPortSettings_Port->setEnabled(open);
    btnRsPortSettings_Read->setEnabled(open);
    btnRsPortSettings_Write->setEnabled(open && !IsReadSettingChosen());
}

void TFormMain::UpdateGui_btnPjSettingsList_ItemChange() {
    if (cmbRsPortSettings_Port->IsDroppedDown() || cmbPjSettingsList->IsDroppedDown()) {
        btnPjSettingsList_ItemChange->setEnabled(false);
        return;
    }
    if (IsReadSettingChosen()) {
        btnPjSettingsList_ItemChange->setEnabled(false);
        btnRsPortSettings_Write->setEnabled(false);
        txtEditDisabled->setVisible(true);
        return;
    }
    btnPjSettingsList_ItemChange->setEnabled(ChosenRsPortIndex() >= 0 && !IsChoiceAssigned());
    if (IsLinkOpen()) {
        btnRsPortSettings_Write->setEnabled(true);
    }
    txtEditDisabled->setVisible(false);
}

void TFormMain::UpdateGui_btnAddReadSettings() {
    if (cmbRsPortSettings_Port->IsDroppedDown() || cmbPjSettingsList->IsDroppedDown()) {
        btnAddReadSettings->setEnabled(false);
        return;
    }
    btnAddReadSettings->setEnabled(IsReadSettingChosen());
}

bool TFormMain::IsReadSettingChosen() const {
    return cmbPjSettingsList->currentIndex() > f_Core.PjSettingsList().Count();
}

qint32 TFormMain::ChosenPjSettingId() const {
    const int index = cmbPjSettingsList->currentIndex();
    if (index <= 0 || index > f_Core.PjSettingsList().Count()) {
        return 0;
    }
    return f_Core.PjSettingsList().Items(index - 1)->PjSettingId();
}

int TFormMain::ChosenRsPortIndex() const {
    return cmbRsPortSettings_Port->currentIndex();
}

// ---------------------------------------------------------------------------------------------
// Port settings view

void TFormMain::tabRsPortSettingsShow() {
    SetGroupView(true);
}

void TFormMain::UpdateGui_PjSettings() {
    UpdateGui_cmbPjSettingsList();
    Init_lvPjSettings_SubItems();
    memoRsPortSettings_CmdStr->clear();
}

void TFormMain::Init_lvPjSettings_SubItems() {
    for (QTreeWidgetItem* row : f_lvRows) {
        if (row->columnCount() < 2) {
            row->setText(1, QString());
        }
    }
}

void TFormMain::UpdateGui_cmbPjSettingsList() {
    cmbPjSettingsList->clear();
    cmbPjSettingsList->addItem(kNoPjSettingName);
    for (const TPjSettings* choice :
         PjSettingsChoices(f_Core.PjSettingsList(), f_Core.PjSettingsList_Read())) {
        cmbPjSettingsList->addItem(choice->PjSettingName());
    }
    cmbPjSettingsList->setMaxVisibleItems(cmbPjSettingsList->count());
    cmbPjSettingsList->setCurrentIndex(0);
}

void TFormMain::SelectItem_cmbPjSettingsList(const TPjSettings* a_PjSettings) {
    const auto choices = PjSettingsChoices(f_Core.PjSettingsList(), f_Core.PjSettingsList_Read());
    const auto found = std::find(choices.begin(), choices.end(), a_PjSettings);
    cmbPjSettingsList->setCurrentIndex(
        a_PjSettings != nullptr && found != choices.end() ? int(found - choices.begin()) + 1 : 0);
}

void TFormMain::UpdateGui_lvPjSettings(const TPjSettings* a_PjSettings) {
    QStringList values;
    if (a_PjSettings != nullptr) {
        for (const TPjSettingRow& row : PjSettingRows(*a_PjSettings)) {
            values.append(row.Value);
        }
    }
    for (int r = 0; r < kRowCount; ++r) {
        f_lvRows[std::size_t(r)]->setText(1, r < values.size() ? values.at(r) : QString());
    }
    lvPjSettings->clearSelection();
    memoRsPortSettings_CmdStr->clear();
    UpdateGui_txtPreview();
}

bool TFormMain::IsChoiceAssigned() const {
    const int portIndex = ChosenRsPortIndex();
    return portIndex >= 0 && !IsReadSettingChosen() &&
           ChosenPjSettingId() == f_Core.RsPortSettingsList().Items(portIndex).PjSettingId();
}

void TFormMain::UpdateGui_txtPreview() {
    // A read setting has a note of its own.
    const int portIndex = ChosenRsPortIndex();
    const bool preview = portIndex >= 0 && !IsReadSettingChosen() && !IsChoiceAssigned();
    txtPreview->setText(
        preview ? QStringLiteral("プレビュー（未割り当て）：%1 の設定は「%2」のままです。")
                      .arg(cmbRsPortSettings_Port->currentText(),
                           f_Core.AssignedPjSettingName(portIndex + 1))
                : QString());
    txtPreview->setVisible(preview);
    // The values' own column says it too.
    lvPjSettings->headerItem()->setText(1, preview ? kValueColumn_Preview : kValueColumn);
}

void TFormMain::UpdateGui_RsPortSettings(int a_PortIndex) {
    const TPjSettings* setting = nullptr;
    if (a_PortIndex >= 0 && a_PortIndex < f_Core.RsPortSettingsList().Count()) {
        setting = f_Core.AssignedPjSettings(a_PortIndex + 1);
    }
    SelectItem_cmbPjSettingsList(setting);
    UpdateGui_lvPjSettings(setting);
    memoRsPortSettings_CmdStr->clear();
}

void TFormMain::cmbRsPortSettings_PortChange(int a_Index) {
    UpdateGui_RsPortSettings(a_Index);
}

void TFormMain::cmbPjSettingsListChange(int) {
    const auto choices = PjSettingsChoices(f_Core.PjSettingsList(), f_Core.PjSettingsList_Read());
    const int index = cmbPjSettingsList->currentIndex();
    UpdateGui_lvPjSettings(
        index > 0 && index <= int(choices.size()) ? choices[std::size_t(index - 1)] : nullptr);
}

void TFormMain::lvPjSettingsSelectItem() {
    memoRsPortSettings_CmdStr->clear();
    const QList<QTreeWidgetItem*> selected = lvPjSettings->selectedItems();
    if (selected.size() != 1) {
        return;
    }
    for (int r = kFirstCmdRow; r < kRowCount; ++r) {
        if (f_lvRows[std::size_t(r)] == selected.first()) {
            memoRsPortSettings_CmdStr->setPlainText(selected.first()->text(1));
        }
    }
}

void TFormMain::btnPjSettingsList_ItemChangeClick() {
    const int portIndex = ChosenRsPortIndex();
    if (portIndex < 0 || IsReadSettingChosen()) {
        return;
    }
    const auto error = f_Core.AssignPjSetting(portIndex + 1, ChosenPjSettingId());
    UpdateGui_txtPreview();
    if (error) {
        DoProcess_ShowFileError(*error);
    }
}

// ---------------------------------------------------------------------------------------------
// Read and write

void TFormMain::DoProcess_SetBusy(bool a_Busy) {
    f_IsBusy = a_Busy;
    if (a_Busy) {
        // Disabling the clicked button moves the keyboard focus away; it comes back after.
        f_FocusBeforeBusy = focusWidget();
    }
    UpdateGui_LinkInUse();
    btnStopSequence->setEnabled(a_Busy);
    btnStopSequence->setVisible(a_Busy);
    if (a_Busy) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // The keyboard user can stop it with Space or Enter, as with Esc.
        btnStopSequence->setFocus();
        return;
    }
    QApplication::restoreOverrideCursor();
    UpdateGui_Waiting(QString());
    if (f_FocusBeforeBusy != nullptr && f_FocusBeforeBusy->isEnabled()) {
        f_FocusBeforeBusy->setFocus();
    }
}

void TFormMain::UpdateGui_LinkInUse() {
    const bool inUse = IsLinkInUse();
    for (QWidget* control : std::initializer_list<QWidget*>{
             cmbComPortList, btnComPort_Open, btnComPort_Close, btnComPort_Search,
             cmbRsPortSettings_Port, btnRsPortSettings_Read, btnRsPortSettings_Write,
             cmbPjSettingsList, btnPjSettingsList_ItemChange, btnAddReadSettings}) {
        if (inUse) {
            control->setEnabled(false);
        }
    }
    menuTools->setEnabled(!inUse);
    menuTools_PjSettings->setEnabled(!inUse);
    menuTools_CmdTest_ForHardware->setEnabled(!inUse);
    if (inUse) {
        return;
    }
    cmbPjSettingsList->setEnabled(true);
    cmbComPortList->setEnabled(cmbComPortList->count() > 0);
    ApplicationEvents1Idle();
}

void TFormMain::UpdateGui_Waiting(const QString& a_Step) {
    // Once stopped, the line says so until the sequence is over.
    if (f_IsBusy && !a_Step.isEmpty() && !btnStopSequence->isEnabled()) {
        return;
    }
    txtWaiting->setText(
        a_Step.isEmpty() ? QString() : QStringLiteral("対象機器の応答を待っています：") + a_Step);
}

void TFormMain::btnStopSequenceClick() {
    if (!f_IsBusy) {
        return;
    }
    f_Core.CancelSequence();
    btnStopSequence->setEnabled(false);
    txtWaiting->setText(QStringLiteral("中止しています（応答を待っている手順が終わるまで）"));
}

void TFormMain::btnRsPortSettings_ReadClick() {
    if (IsLinkInUse()) {
        return;
    }
    if (ShowMessage(QMessageBox::Question, kCaption_Confirm,
                    QStringLiteral("対象機器から設定を読み込みますか？")) != QMessageBox::Yes) {
        return;
    }
    DoProcess_ReadRsPortSettings();
}

void TFormMain::DoProcess_ReadRsPortSettings() {
    const int rsPortNum = ChosenRsPortIndex() + 1;
    TPortSettingsOutcome outcome;
    DoProcess_RunSequence([&] { outcome = f_Core.ReadRsPortSettings(rsPortNum); });
    if (outcome.Result == TPortSettingsOutcome::Kind::Success) {
        DoProcess_StoreReadSettings(rsPortNum);
    }
    DoProcess_ShowOutcome(outcome);
}

void TFormMain::DoProcess_RunSequence(const std::function<void()>& a_Sequence) {
    f_OpenFailureText.clear();
    DoProcess_SetBusy(true);
    const auto notBusy = qScopeGuard([this] { DoProcess_SetBusy(false); });
    a_Sequence();
}

void TFormMain::DoProcess_ShowOutcome(const TPortSettingsOutcome& a_Outcome) {
    switch (a_Outcome.Result) {
    case TPortSettingsOutcome::Kind::Success:
    case TPortSettingsOutcome::Kind::SuccessNoSetting:
        ShowMessage(QMessageBox::Information, kCaption_Info, a_Outcome.Text);
        break;
    case TPortSettingsOutcome::Kind::Failed:
        ShowMessage(QMessageBox::Critical, kCaption_Error, WithOpenFailure(a_Outcome.Text));
        break;
    case TPortSettingsOutcome::Kind::Busy:
        break;
    }
}

// The sequence has copied the read setting into the read list; the view follows it.
void TFormMain::DoProcess_StoreReadSettings(int a_RsPortNum) {
    const TPjSettings* stored = f_Core.PjSettingsList_Read().Items(a_RsPortNum - 1);
    UpdateGui_cmbPjSettingsList();
    SelectItem_cmbPjSettingsList(stored);
    UpdateGui_lvPjSettings(stored);
}

void TFormMain::btnRsPortSettings_WriteClick() {
    if (IsLinkInUse() || IsReadSettingChosen()) {
        return;
    }
    const int rsPortNum = ChosenRsPortIndex() + 1;
    const QString port = cmbRsPortSettings_Port->currentText();
    const QString assigned = f_Core.AssignedPjSettingName(rsPortNum);
    // The write sends the port's setting. One merely shown is not what the user would expect
    // to be sent, nor what the user may want to lose: nothing goes out until the two agree.
    if (!IsChoiceAssigned()) {
        ShowMessage(
            QMessageBox::Information, kCaption_Info,
            Lines({QStringLiteral("表示中の「%1」は %2 に割り当てられていません。")
                       .arg(cmbPjSettingsList->currentText(), port),
                   QStringLiteral("%1 に割り当て中の設定は「%2」です。").arg(port, assigned),
                   QStringLiteral("表示中の設定を書き込むには、先に［変更］で割り当ててください。"),
                   QStringLiteral("割り当て中の設定を書き込むには、設定名で「%1」を選んでくだ"
                                  "さい。")
                       .arg(assigned)}));
        if (btnPjSettingsList_ItemChange->isEnabled()) {
            btnPjSettingsList_ItemChange->setFocus();
        }
        return;
    }
    if (ShowMessage(QMessageBox::Question, kCaption_Confirm,
                    Lines({QStringLiteral("%1 に「%2」を書き込みます。").arg(port, assigned),
                           QStringLiteral("対象機器に設定を書き込みますか？")})) !=
        QMessageBox::Yes) {
        return;
    }
    DoProcess_WriteRsPortSettings();
}

void TFormMain::DoProcess_WriteRsPortSettings() {
    const int rsPortNum = ChosenRsPortIndex() + 1;
    // Always the assigned setting, not one merely chosen in the list.
    if (!f_Core.ToolOptions().VerifyAfterWrite()) {
        TPortSettingsOutcome outcome;
        DoProcess_RunSequence([&] { outcome = f_Core.WriteRsPortSettings(rsPortNum); });
        DoProcess_ShowOutcome(outcome);
        return;
    }
    // The read-back follows the write at once; one box tells how both went.
    TWriteVerifyOutcome outcome;
    DoProcess_RunSequence([&] { outcome = f_Core.WriteAndVerifyRsPortSettings(rsPortNum); });
    DoProcess_ShowVerifiedWrite(outcome);
}

void TFormMain::DoProcess_ShowVerifiedWrite(const TWriteVerifyOutcome& a_Outcome) {
    if (!a_Outcome.Verify) {
        DoProcess_ShowOutcome(a_Outcome.Write);
        return;
    }
    const TPortSettingsOutcome& verify = *a_Outcome.Verify;
    if (verify.Result == TPortSettingsOutcome::Kind::Busy) {
        return;
    }
    // Each box names what was written and compared.
    const QString written =
        QStringLiteral("%1 に書き込んだ設定：「%2」")
            .arg(cmbRsPortSettings_Port->currentText(), a_Outcome.PjSettingName);
    if (!verify.IsSuccess()) {
        // The read's own headline gives way to one that says the write itself went through.
        QStringList lines = WithOpenFailure(verify.Text).split(PortSettingsTexts::kLineBreak);
        lines.first() =
            QStringLiteral("書き込みは完了しましたが、照合のための読み込みに失敗しました。");
        lines.insert(1, written);
        ShowMessage(QMessageBox::Critical, kCaption_Error,
                    lines.join(PortSettingsTexts::kLineBreak));
        return;
    }
    if (a_Outcome.Differences.empty()) {
        ShowMessage(
            QMessageBox::Information, kCaption_Info,
            Lines({QStringLiteral("書き込みと照合が完了しました。"), written,
                   QStringLiteral("書き込んだ設定と対象機器から読み込んだ設定は同じです。")}));
        return;
    }
    const QStringList lines =
        QStringList{QStringLiteral("書き込みは完了しましたが、照合で違いが見つかりました。"),
                    written} +
        VerifyTexts::DifferenceLines(a_Outcome.Differences);
    ShowMessage(QMessageBox::Critical, kCaption_Error, lines.join(PortSettingsTexts::kLineBreak));
}

void TFormMain::menuTools_VerifyAfterWriteClick(bool a_Checked) {
    if (const auto error = f_Core.SetVerifyAfterWrite(a_Checked)) {
        DoProcess_ShowFileError(*error);
    }
}

// ---------------------------------------------------------------------------------------------
// The other windows

void TFormMain::menuTools_PjSettingsClick() {
    if (!f_ShowPjSettingsForm || IsLinkInUse()) {
        return;
    }
    f_Core.SuspendLink();
    DoProcess_ShowPjSettingsForm(nullptr, 0);
}

void TFormMain::btnAddReadSettingsClick() {
    if (IsLinkInUse() || !IsReadSettingChosen()) {
        return;
    }
    if (f_Core.PjSettingsList().Count() >= TPjSettingsList::MaxCount) {
        ShowMessage(QMessageBox::Information, kCaption_Info, kPjSettingsList_Full);
        return;
    }
    if (!f_ShowPjSettingsForm) {
        return;
    }
    const TPjSettings* read =
        f_Core.PjSettingsList_Read().GetItem(cmbPjSettingsList->currentText());
    f_Core.SuspendLink();
    DoProcess_ShowPjSettingsForm(read, 1);
}

void TFormMain::DoProcess_ShowPjSettingsForm(const TPjSettings* a_PjSettings_Read,
                                             int a_Type_Open_PjSetting_From) {
    // Whatever the dialog's result, the link the user had open is opened again.
    const auto reopen = qScopeGuard([this] { f_Core.ResumeLink(); });
    QList<qint32> deletedIds;
    if (!f_ShowPjSettingsForm(a_PjSettings_Read, a_Type_Open_PjSetting_From, deletedIds)) {
        return;
    }
    for (const TFileError& error : f_Core.ReloadPjSettings(deletedIds)) {
        DoProcess_ShowFileError(error);
    }
    UpdateGui_PjSettings();
    UpdateGui_RsPortSettings(ChosenRsPortIndex());
}

void TFormMain::menuTools_CmdTest_ForHardwareClick() {
    if (f_ShowCmdTestForm && !IsLinkInUse()) {
        f_ShowCmdTestForm();
    }
}

// ---------------------------------------------------------------------------------------------
// Saving the log

void TFormMain::menuTools_SaveLogClick() {
    DoProcess_SaveLog(this, memoLog);
}

void TFormMain::DoProcess_SaveLog(QWidget* a_Parent, TLogView* a_View) {
    if (a_View != nullptr) {
        a_View->Flush();
    }
    // Without the log file, what the view holds is all there is.
    const bool fromView = f_RunLog->IsFailed();
    if (fromView ? (a_View == nullptr || a_View->Text().isEmpty()) : f_RunLog->IsEmpty()) {
        ShowMessage(QMessageBox::Information, kCaption_Info,
                    QStringLiteral("ログは空です。\r\n保存する内容がありません。"));
        return;
    }
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!QFileInfo(folder).isDir()) {
        folder = QDir::homePath();
    }
    const QString suggested = QDir(folder).filePath(
        QStringLiteral("kvxrt-log-") +
        QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")) +
        QStringLiteral(".txt"));
    const QString path = QFileDialog::getSaveFileName(
        a_Parent, QStringLiteral("ログを保存"), suggested,
        QStringLiteral("テキスト ファイル (*.txt);;すべてのファイル (*)"));
    if (path.isEmpty()) {
        return;
    }
    QString error;
    bool saved = false;
    if (!fromView) {
        saved = f_RunLog->SaveTo(path, &error);
    } else {
        QSaveFile out(path);
        saved = out.open(QIODevice::WriteOnly) &&
                out.write(InSavedLogForm((a_View->Text() + QLatin1Char('\n')).toUtf8(),
                                         kThisPlatform, true)) >= 0 &&
                out.commit();
        error = out.errorString();
    }
    if (!saved) {
        ShowMessage(QMessageBox::Critical, kCaption_Error,
                    FileErrorText(QStringLiteral("ログを保存できませんでした。"),
                                  QDir::toNativeSeparators(path), error));
    }
}
