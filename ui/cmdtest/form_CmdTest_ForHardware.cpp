/*
 * A modal test dialog that sends single commands to the hardware through f_Link and shows the
 * device state beside a log. The constructor builds every control first (tabs of command groups on
 * the left, the state view, the log and its save button on the right, all inside a fit scroll
 * area), then FormCreate fills the model-dependent row ids, combo items and title, and builds the
 * state rows. Each exec button reads its group's choices and calls one Send method. Link signals
 * refresh the state rows and turn the exec buttons on or off. An idle handler enables each choice
 * to match the selected command, and each spin field is checked on every change of its text.
 */
#include "ui/cmdtest/form_CmdTest_ForHardware.h"

#include <QAbstractEventDispatcher>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QThread>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "link/dm_IF_ForHardware.h"
#include "model/HandlerBoundary.h"
#include "settings/EnvSettingsFile.h"
#include "ui/MessageBoxes.h"
#include "ui/TextFit.h"
#include "ui/UiFont.h"
#include "ui/WindowFit.h"
#include "ui/log/LogView.h"
#include "workflow/HardwareStatusRows.h"

namespace {

// Sizes of the window and its panels, in pixels.
constexpr int kClientWidth = 845;
// The dialog is resized to kClientWidth by kClientHeight before it is fitted to the screen;
// FitGroupsToRows later adds to the width only, by as much as the groups grew.
constexpr int kClientHeight = 655;
// kLeftPanelWidth less kGroupWidth (16 pixels) is the room the tab control keeps around its
// groups; FitGroupsToRows keeps that difference when both grow.
constexpr int kLeftPanelWidth = 361;
constexpr int kGroupWidth = 345;
constexpr int kStatusViewHeight = 344;
constexpr int kColumnWidth_Item = 180;
constexpr int kColumnWidth_State = 250;
// Three characters fit the largest maxima used here (100 and 999), and a fourth digit cannot be
// typed.
constexpr int kSpinMaxLength = 3;
constexpr int kComboMaxVisibleItems = 10;
constexpr int kPortComboWidth = 112;
constexpr int kCmdComboWidth = 140;
constexpr int kExecButtonWidth = 60;
constexpr int kSpinWidth = 46;

// The state view: kStatusViewHeight high where the window has room, lower where it has not.
class TStateView : public QTreeWidget {
public:
    using QTreeWidget::QTreeWidget;
    // Only the height of the hint is fixed. The right layout gives the log a stretch factor of 1
    // and this view none, so added height goes to the log.
    QSize sizeHint() const override { return {QTreeWidget::sizeHint().width(), kStatusViewHeight}; }
};

// Groups of the state view: a row in no group is not shown while the group view is on.
constexpr int kGroup_None = -1;
// Group ids run from 0 to kGroupCount - 1 and index f_HardwareStatusGroups, so GroupOf must give
// one of them or kGroup_None: DoProcess_SetGroupView indexes the array with it.
constexpr int kGroupCount = 3;

// Every command combo of this form lists its state request last, so this tells a request from a
// setting. On an empty combo -1 + 1 == 0 equals the count, so an empty combo counts as having its
// last item selected.
bool IsLastItemSelected(const QComboBox* a_Combo) {
    return a_Combo->currentIndex() + 1 == a_Combo->count();
}

// The width a combo box was designed with; it grows only where its items need more.
constexpr char kDesignWidth[] = "kvxDesignWidth";

// The items are added before the width is fixed, so that FitComboToItems can measure them. The
// design width is stored as a property so that ResetComboBox can refit from it rather than from a
// width already grown.
QComboBox* NewComboBox(const QString& a_Name, const QStringList& a_Items, int a_Width,
                       QWidget* a_Parent) {
    auto* combo = new QComboBox(a_Parent);
    combo->setObjectName(a_Name);
    combo->setEditable(false);
    combo->setMaxVisibleItems(kComboMaxVisibleItems);
    combo->addItems(a_Items);
    combo->setCurrentIndex(0);
    combo->setProperty(kDesignWidth, a_Width);
    FitComboToItems(combo, a_Width);
    return combo;
}

// Refitting from the stored design width lets a combo given shorter items shrink back to it
// instead of keeping an earlier, wider fit. The combos created with no items (the port and audio
// combos) get their real items here.
void ResetComboBox(QComboBox* a_Combo, const QStringList& a_Items) {
    a_Combo->clear();
    a_Combo->addItems(a_Items);
    a_Combo->setCurrentIndex(0);
    FitComboToItems(a_Combo, a_Combo->property(kDesignWidth).toInt());
}

// With autoDefault off, a focused exec button does not become the dialog's default button, so
// pressing Enter does not send a command.
QPushButton* NewExecButton(const QString& a_Name, QWidget* a_Parent) {
    auto* button = new QPushButton(QStringLiteral("実行"), a_Parent);
    button->setObjectName(a_Name);
    button->setAutoDefault(false);
    button->setFixedWidth(kExecButtonWidth);
    return button;
}

QCheckBox* NewCheckBox(const QString& a_Name, const QString& a_Caption, QWidget* a_Parent) {
    auto* check = new QCheckBox(a_Caption, a_Parent);
    check->setObjectName(a_Name);
    check->setChecked(false);
    return check;
}

// Each group starts at kGroupWidth; FitGroupsToRows later gives all of them one common width,
// which may be larger.
QGroupBox* NewGroupBox(const QString& a_Name, const QString& a_Caption, QWidget* a_Parent) {
    auto* group = new QGroupBox(a_Caption, a_Parent);
    group->setObjectName(a_Name);
    group->setFixedWidth(kGroupWidth);
    return group;
}

// Nested layouts are invalidated before a_Layout itself, so the cached size hints of every level
// are dropped before minimumSizeHint is asked.
void InvalidateLayouts(QLayout* a_Layout) {
    for (int i = 0; i < a_Layout->count(); ++i) {
        if (QLayout* inner = a_Layout->itemAt(i)->layout()) {
            InvalidateLayouts(inner);
        }
    }
    a_Layout->invalidate();
}

// Every group keeps the designed width unless a row of its choices, sized for their texts, needs
// more; then all groups, the tab control and the window grow by the same amount.
void FitGroupsToRows(QWidget* a_Form, QTabWidget* a_Pages) {
    // findChildren searches recursively, so the groups of every tab, the console tab included even
    // while it is hidden, count toward the common width.
    const QList<QGroupBox*> groups = a_Pages->findChildren<QGroupBox*>();
    int width = kGroupWidth;
    for (QGroupBox* group : groups) {
        // Widths changed before the first showing have not reached the layouts yet.
        InvalidateLayouts(group->layout());
        // A group's minimum width follows its widest row. For example, if the widest group needs
        // 365 pixels, extra is 20: every group becomes 365, the tab control 381 and the window 865
        // pixels wide.
        width = std::max(width, group->minimumSizeHint().width());
    }
    const int extra = width - kGroupWidth;
    for (QGroupBox* group : groups) {
        group->setFixedWidth(width);
    }
    a_Pages->setFixedWidth(kLeftPanelWidth + extra);
    // The height is reset to kClientHeight as well; only the width carries the extra.
    a_Form->resize(kClientWidth + extra, kClientHeight);
}

// The layout of a group's rows, with narrow margins so that a row of choices fits the group.
QVBoxLayout* NewGroupLayout(QGroupBox* a_Group) {
    auto* layout = new QVBoxLayout(a_Group);
    layout->setContentsMargins(8, 6, 8, 8);
    layout->setSpacing(6);
    return layout;
}

// The first row of a group: its choices on the left, "実行" at the right end.
QHBoxLayout* NewCommandRow(std::initializer_list<QWidget*> a_Choices, QPushButton* a_Exec) {
    auto* row = new QHBoxLayout;
    for (QWidget* choice : a_Choices) {
        row->addWidget(choice);
    }
    // The stretch before the button keeps 実行 at the right edge however wide the choices are.
    row->addStretch(1);
    row->addWidget(a_Exec);
    return row;
}

// A later row of a group: the widgets packed to the left, the stretch taking whatever room is
// left.
QHBoxLayout* NewRow(std::initializer_list<QWidget*> a_Widgets) {
    auto* row = new QHBoxLayout;
    for (QWidget* widget : a_Widgets) {
        row->addWidget(widget);
    }
    row->addStretch(1);
    return row;
}

// The range is set before the value: under QSpinBox's default range of 0 to 99, a starting value
// of 100 would be clamped to 99.
TCmdTestSpinEdit* NewSpinEdit(const QString& a_Name, int a_Max, int a_Value, QWidget* a_Parent) {
    auto* spin = new TCmdTestSpinEdit(a_Parent);
    spin->setObjectName(a_Name);
    spin->setRange(0, a_Max);
    spin->setValue(a_Value);
    spin->setFixedWidth(kSpinWidth);
    return spin;
}

// The page is created without a parent; addTab reparents it into PageControl1. The closing stretch
// stacks the groups at the top at their own heights.
QWidget* NewTabPage(const QString& a_Name, std::initializer_list<QGroupBox*> a_Groups) {
    auto* page = new QWidget;
    page->setObjectName(a_Name);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(4, 6, 4, 4);
    layout->setSpacing(6);
    for (QGroupBox* group : a_Groups) {
        layout->addWidget(group);
    }
    layout->addStretch(1);
    return page;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TCmdTestSpinEdit

TCmdTestSpinEdit::TCmdTestSpinEdit(QWidget* a_Parent) : QSpinBox(a_Parent) {
    lineEdit()->setMaxLength(kSpinMaxLength);
    // The line edit's textChanged is relayed as editTextChanged on every keystroke; the form
    // connects that to spinValue_Change.
    connect(lineEdit(), &QLineEdit::textChanged, this, &TCmdTestSpinEdit::editTextChanged);
}

// Digits alone are checked against the range. '+', '-' and '.' make the input Intermediate, so
// they stay in the field and reach spinValue_Change, which reports them and takes them out; any
// other character is refused. With a range of 0 to 100, "150" and "-" are Intermediate, "a" is
// Invalid and "42" is Acceptable.
QValidator::State TCmdTestSpinEdit::validate(QString& a_Input, int& a_Pos) const {
    Q_UNUSED(a_Pos);
    bool allDigits = true;
    for (QChar ch : a_Input) {
        if (ch >= u'0' && ch <= u'9') {
            continue;
        }
        if (ch != u'+' && ch != u'-' && ch != u'.') {
            return QValidator::Invalid;
        }
        allDigits = false;
    }
    // An empty field is Intermediate: the user may still be typing.
    if (!allDigits || a_Input.isEmpty()) {
        return QValidator::Intermediate;
    }
    // Only digits reach here, and at most kSpinMaxLength of them, so toInt cannot overflow.
    const int value = a_Input.toInt();
    return (value >= minimum() && value <= maximum()) ? QValidator::Acceptable
                                                      : QValidator::Intermediate;
}

// ---------------------------------------------------------------------------------------------
// TFormCmdTest_ForHardware

TFormCmdTest_ForHardware::TFormCmdTest_ForHardware(Tmod_IF_ForHardware& a_Link,
                                                   const THardwareStatus& a_HardwareStatus,
                                                   const TCslBoxStatus& a_CslBoxStatus,
                                                   const QString& a_IniFileFullPath,
                                                   bool a_IsDebugMode, QWidget* a_Parent)
    : TFormCmdTest_ForHardware(
          a_Link, a_HardwareStatus, a_CslBoxStatus,
          [&a_IniFileFullPath] {
              // The lambda runs before the delegated constructor, which receives the settings read
              // from the ini file.
              TEnvSettings env;
              LoadEnvSettings(env, a_IniFileFullPath);
              return env;
          }(),
          a_IsDebugMode, a_Parent) {}

// f_EnvSettings is this dialog's own copy of the settings, so the model set below applies to this
// window only.
TFormCmdTest_ForHardware::TFormCmdTest_ForHardware(Tmod_IF_ForHardware& a_Link,
                                                   const THardwareStatus& a_HardwareStatus,
                                                   const TCslBoxStatus& a_CslBoxStatus,
                                                   const TEnvSettings& a_EnvSettings,
                                                   bool a_IsDebugMode, QWidget* a_Parent)
    : QDialog(a_Parent), f_Link(a_Link), f_HardwareStatus(a_HardwareStatus),
      f_CslBoxStatus(a_CslBoxStatus), f_EnvSettings(a_EnvSettings), f_IsDebugMode(a_IsDebugMode) {
    // Any model other than RT90B is treated as RT80A from here on, so every later IsRT90B check
    // sees only these two models.
    if (!f_EnvSettings.IsRT90B()) {
        f_EnvSettings.SetModel(kModel_RT80A);
    }
    // The controls have to exist before FormCreate, which fills the combos and the state rows into
    // them.
    DoProcess_InitGui_Layout();
    FormCreate();

    // OnRunningStatusReported copes with the signal arriving on this thread or on another; see
    // DoProcess_UpdateGui_lvHardwareStatus_RunningStatus.
    ConnectHandler(&f_Link, &Tmod_IF_ForHardware::runningStatusReported, this,
                   &TFormCmdTest_ForHardware::OnRunningStatusReported);
    // A lost device closes the link while the window shows: its buttons follow at once.
    ConnectHandler(&f_Link, &Tmod_IF_ForHardware::portLost, this,
                   &TFormCmdTest_ForHardware::DoProcess_UpdateGui_ExecButtons);
    // While a command goes out no other can start: the buttons are off until it is over.
    ConnectHandler(&f_Link, &Tmod_IF_ForHardware::busyChanged, this,
                   &TFormCmdTest_ForHardware::OnLinkBusyChanged);
    // aboutToBlock is emitted each time the event loop is about to wait, so ApplicationEvents1Idle
    // runs after each batch of events. Without a dispatcher there is no idle enabling.
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance()) {
        ConnectHandler(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this,
                       &TFormCmdTest_ForHardware::ApplicationEvents1Idle);
    }
}

TFormCmdTest_ForHardware::~TFormCmdTest_ForHardware() = default;

// exec runs a local event loop and returns only when the dialog closes.
void TFormCmdTest_ForHardware::ShowModal() {
    exec();
}

// ---------------------------------------------------------------------------------------------
// Creation

void TFormCmdTest_ForHardware::DoProcess_InitGui_Layout() {
    setObjectName(QStringLiteral("FormCmdTest_ForHardware"));
    // setFont on the dialog reaches every child that does not set its own font; the warning labels
    // and group headers derive theirs from windowFont.
    const QFont windowFont = UiFont();
    setFont(windowFont);
    setSizeGripEnabled(false);
    // This is the size the window has when it shows, which FitWindowToScreen keeps where the
    // screen has room.
    resize(kClientWidth, kClientHeight);
    FitWindowToScreen(this, TWindowFit::Maximizable);

    // --- 動作全般
    auto* grpMode = NewGroupBox(QStringLiteral("grpCmdTest_MOD"), QStringLiteral("動作状態"), this);
    cmbMode_CmdType = NewComboBox(QStringLiteral("cmbMode_CmdType"), {QStringLiteral("? 状態要求")},
                                  kCmdComboWidth, grpMode);
    btnMode_Exec = NewExecButton(QStringLiteral("btnMode_Exec"), grpMode);
    auto* modeLayout = NewGroupLayout(grpMode);
    modeLayout->addLayout(NewCommandRow({cmbMode_CmdType}, btnMode_Exec));

    auto* grpPower =
        NewGroupBox(QStringLiteral("grpCmdTest_PWR"), QStringLiteral("システム電源"), this);
    cmbPower_CmdType = NewComboBox(QStringLiteral("cmbPower_CmdType"),
                                   {QStringLiteral("> 0: 電源OFF"), QStringLiteral("> 1: 電源ON"),
                                    QStringLiteral("? 状態要求")},
                                   kCmdComboWidth, grpPower);
    btnPower_Exec = NewExecButton(QStringLiteral("btnPower_Exec"), grpPower);
    auto* lblPowerWarning_1 =
        new QLabel(QStringLiteral("※\u3000DSW1にチェックを入れた状態で電源ONした場合、"), grpPower);
    auto* lblPowerWarning_2 = new QLabel(
        QStringLiteral("電源OFFができません。その場合は本体を再起動してください。"), grpPower);
    // The two warning lines in red, a little smaller so that each stays on one line.
    auto* warningLayout = new QVBoxLayout;
    warningLayout->setSpacing(0);
    QFont warningFont = windowFont;
    // Half a point below the window font: 8.5 points with UiFont's 9.
    warningFont.setPointSizeF(windowFont.pointSizeF() - 0.5);
    for (QLabel* warning : {lblPowerWarning_1, lblPowerWarning_2}) {
        // With word wrap on, a label narrower than its text wraps instead of widening the group.
        warning->setWordWrap(true);
        warning->setFont(warningFont);
        QPalette palette = warning->palette();
        palette.setColor(QPalette::WindowText, Qt::red);
        warning->setPalette(palette);
        warningLayout->addWidget(warning);
    }
    // Row 0 holds the numbers 1 to 8 above the check boxes of row 1, column 0 holds the caption in
    // row 1, and the stretch in column 9 keeps the eight columns packed next to it.
    auto* dswLayout = new QGridLayout;
    dswLayout->setHorizontalSpacing(2);
    dswLayout->setVerticalSpacing(0);
    dswLayout->addWidget(new QLabel(QStringLiteral("「> 電源ON」時のDSW："), grpPower), 1, 0);
    for (int k = 1; k <= 8; ++k) {
        auto* number = new QLabel(QString::number(k), grpPower);
        number->setAlignment(Qt::AlignCenter);
        QCheckBox* check = NewCheckBox(QStringLiteral("chkDsw_%1").arg(k), QString(), grpPower);
        // chkDsw[k - 1] is read into DswBitStat[k - 1] by btnPower_ExecClick.
        chkDsw[static_cast<std::size_t>(k - 1)] = check;
        dswLayout->addWidget(number, 0, k, Qt::AlignHCenter);
        dswLayout->addWidget(check, 1, k, Qt::AlignHCenter);
    }
    dswLayout->setColumnStretch(9, 1);
    auto* powerLayout = NewGroupLayout(grpPower);
    powerLayout->addLayout(NewCommandRow({cmbPower_CmdType}, btnPower_Exec));
    powerLayout->addLayout(warningLayout);
    powerLayout->addLayout(dswLayout);

    auto* grpGpo =
        NewGroupBox(QStringLiteral("grpCmdTest_GPO"), QStringLiteral("接点出力端子"), this);
    cmbGpo_PortNum = NewComboBox(QStringLiteral("cmbGpo_PortNum"),
                                 {QStringLiteral("0: 全て"), QStringLiteral("1: ポート1"),
                                  QStringLiteral("2: ポート2"), QStringLiteral("3: ポート3"),
                                  QStringLiteral("5: ポート5")},
                                 kPortComboWidth, grpGpo);
    cmbGpo_CmdType =
        NewComboBox(QStringLiteral("cmbGpo_CmdType"),
                    {QStringLiteral("> 0: ブレイク"), QStringLiteral("> 1: メイク"),
                     QStringLiteral("> 2: ワンショット"), QStringLiteral("? 状態要求")},
                    kCmdComboWidth, grpGpo);
    btnGpo_Exec = NewExecButton(QStringLiteral("btnGpo_Exec"), grpGpo);
    // The one-shot time field takes 0 to 999 milliseconds and starts at 100.
    spinGpo_1ShotTimeMSec = NewSpinEdit(QStringLiteral("spinGpo_1ShotTimeMSec"), 999, 100, grpGpo);
    auto* gpoLayout = NewGroupLayout(grpGpo);
    gpoLayout->addLayout(NewCommandRow({cmbGpo_PortNum, cmbGpo_CmdType}, btnGpo_Exec));
    gpoLayout->addLayout(
        NewRow({new QLabel(QStringLiteral("ワンショットの時間："), grpGpo), spinGpo_1ShotTimeMSec,
                new QLabel(QStringLiteral("ミリ秒"), grpGpo)}));

    auto* grpPjPower =
        NewGroupBox(QStringLiteral("grpCmdTest_PJP"), QStringLiteral("プロジェクター電源"), this);
    // The combo starts empty; DoProcess_InitGui_ComboBoxes fills it for the model.
    cmbPjPower_PortNum =
        NewComboBox(QStringLiteral("cmbPjPower_PortNum"), {}, kPortComboWidth, grpPjPower);
    cmbPjPower_CmdType = NewComboBox(QStringLiteral("cmbPjPower_CmdType"),
                                     {QStringLiteral("> 0: 電源OFF"), QStringLiteral("> 1: 電源ON"),
                                      QStringLiteral("? 状態要求")},
                                     kCmdComboWidth, grpPjPower);
    btnPjPower_Exec = NewExecButton(QStringLiteral("btnPjPower_Exec"), grpPjPower);
    auto* pjPowerLayout = NewGroupLayout(grpPjPower);
    pjPowerLayout->addLayout(
        NewCommandRow({cmbPjPower_PortNum, cmbPjPower_CmdType}, btnPjPower_Exec));

    // --- 映像 / 音声
    auto* grpHdmi = NewGroupBox(QStringLiteral("grpCmdTest_HOP"), QStringLiteral("HDMI出力"), this);
    cmbHdmiOutput_PortNum =
        NewComboBox(QStringLiteral("cmbHdmiOutput_PortNum"), {}, kPortComboWidth, grpHdmi);
    cmbHdmiOutput_CmdType =
        NewComboBox(QStringLiteral("cmbHdmiOutput_CmdType"),
                    {QStringLiteral("> 0: 未選択"), QStringLiteral("> 1: 入力ソース1"),
                     QStringLiteral("> 2: 入力ソース2"), QStringLiteral("> 3: 入力ソース3"),
                     QStringLiteral("> 4: 入力ソース4"), QStringLiteral("> 5: 入力ソース5"),
                     QStringLiteral("? 状態要求")},
                    kCmdComboWidth, grpHdmi);
    btnHdmiOutput_Exec = NewExecButton(QStringLiteral("btnHdmiOutput_Exec"), grpHdmi);
    chkHdmiOutput_Blackout = NewCheckBox(QStringLiteral("chkHdmiOutput_Blackout"),
                                         QStringLiteral("ブラックアウト"), grpHdmi);
    auto* hdmiLayout = NewGroupLayout(grpHdmi);
    hdmiLayout->addLayout(
        NewCommandRow({cmbHdmiOutput_PortNum, cmbHdmiOutput_CmdType}, btnHdmiOutput_Exec));
    hdmiLayout->addLayout(NewRow({chkHdmiOutput_Blackout}));

    auto* grpAudio =
        NewGroupBox(QStringLiteral("grpCmdTest_AOP"), QStringLiteral("音声出力"), this);
    // The combo starts empty; DoProcess_InitGui_ComboBoxes fills it for the model.
    cmbAudioOutput_CmdType =
        NewComboBox(QStringLiteral("cmbAudioOutput_CmdType"), {}, kCmdComboWidth, grpAudio);
    btnAudioOutput_Exec = NewExecButton(QStringLiteral("btnAudioOutput_Exec"), grpAudio);
    auto* audioLayout = NewGroupLayout(grpAudio);
    audioLayout->addLayout(NewCommandRow({cmbAudioOutput_CmdType}, btnAudioOutput_Exec));

    auto* grpVolInput =
        NewGroupBox(QStringLiteral("grpCmdTest_VLI"), QStringLiteral("入力ソース音量"), this);
    cmbVol_InputSource_CmdType = NewComboBox(
        QStringLiteral("cmbVol_InputSource_CmdType"),
        {QStringLiteral("> 音量設定"), QStringLiteral("? 状態要求")}, kCmdComboWidth, grpVolInput);
    btnVol_InputSource_Exec = NewExecButton(QStringLiteral("btnVol_InputSource_Exec"), grpVolInput);
    auto* volInputRow = new QHBoxLayout;
    volInputRow->setSpacing(2);
    volInputRow->addWidget(new QLabel(QStringLiteral("入力1～5音量："), grpVolInput));
    // Five volume fields of 0 to 100, in the order btnVol_InputSource_ExecClick sends them.
    for (int k = 1; k <= 5; ++k) {
        TCmdTestSpinEdit* spin =
            NewSpinEdit(QStringLiteral("spinVol_InputSource_%1").arg(k), 100, 0, grpVolInput);
        spinVol_InputSource[static_cast<std::size_t>(k - 1)] = spin;
        volInputRow->addWidget(spin);
    }
    volInputRow->addStretch(1);
    chkVol_InputSource_Mute = NewCheckBox(QStringLiteral("chkVol_InputSource_Mute"),
                                          QStringLiteral("ミュート"), grpVolInput);
    auto* volInputLayout = NewGroupLayout(grpVolInput);
    volInputLayout->addLayout(NewCommandRow({cmbVol_InputSource_CmdType}, btnVol_InputSource_Exec));
    volInputLayout->addLayout(volInputRow);
    volInputLayout->addLayout(NewRow({chkVol_InputSource_Mute}));

    auto* grpVolMic =
        NewGroupBox(QStringLiteral("grpCmdTest_VLM"), QStringLiteral("マイク音量"), this);
    cmbVol_Mic_CmdType = NewComboBox(QStringLiteral("cmbVol_Mic_CmdType"),
                                     {QStringLiteral("> 音量設定"), QStringLiteral("? 状態要求")},
                                     kCmdComboWidth, grpVolMic);
    btnVol_Mic_Exec = NewExecButton(QStringLiteral("btnVol_Mic_Exec"), grpVolMic);
    spinVol_Mic = NewSpinEdit(QStringLiteral("spinVol_Mic"), 100, 0, grpVolMic);
    chkVol_Mic_Mute =
        NewCheckBox(QStringLiteral("chkVol_Mic_Mute"), QStringLiteral("ミュート"), grpVolMic);
    auto* volMicLayout = NewGroupLayout(grpVolMic);
    volMicLayout->addLayout(NewCommandRow({cmbVol_Mic_CmdType}, btnVol_Mic_Exec));
    volMicLayout->addLayout(
        NewRow({new QLabel(QStringLiteral("マイク音量："), grpVolMic), spinVol_Mic}));
    volMicLayout->addLayout(NewRow({chkVol_Mic_Mute}));

    // --- 操作卓状態
    auto* grpBattery =
        NewGroupBox(QStringLiteral("grpCmdTest_VLT"), QStringLiteral("電池残量"), this);
    cmbBatteryLevel_CmdType =
        NewComboBox(QStringLiteral("cmbBatteryLevel_CmdType"), {QStringLiteral("? 状態要求")},
                    kCmdComboWidth, grpBattery);
    btnBatteryLevel_Exec = NewExecButton(QStringLiteral("btnBatteryLevel_Exec"), grpBattery);
    auto* batteryLayout = NewGroupLayout(grpBattery);
    batteryLayout->addLayout(NewCommandRow({cmbBatteryLevel_CmdType}, btnBatteryLevel_Exec));

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    tabRun_General =
        NewTabPage(QStringLiteral("tabRun_General"), {grpMode, grpPower, grpGpo, grpPjPower});
    tabRun_Av =
        NewTabPage(QStringLiteral("tabRun_Av"), {grpHdmi, grpAudio, grpVolInput, grpVolMic});
    // The console page is hidden by FormCreate outside debug mode.
    tabCslDebug = NewTabPage(QStringLiteral("tabCslDebug"), {grpBattery});
    PageControl1->addTab(tabRun_General, QStringLiteral("動作全般"));
    PageControl1->addTab(tabRun_Av, QStringLiteral("映像 / 音声"));
    PageControl1->addTab(tabCslDebug, QStringLiteral("操作卓状態"));
    // The tab control is fixed at kLeftPanelWidth until FitGroupsToRows widens it, so the right
    // half takes all of the window's added width.
    PageControl1->setFixedWidth(kLeftPanelWidth);

    // --- right half: state view above the log
    lvHardwareStatus = new TStateView(this);
    lvHardwareStatus->setObjectName(QStringLiteral("lvHardwareStatus"));
    lvHardwareStatus->setColumnCount(2);
    lvHardwareStatus->setHeaderLabels({QStringLiteral("項目"), QStringLiteral("状態")});
    // DoProcess_InitGui_lvHardwareStatus widens the caption column where a caption needs more than
    // kColumnWidth_Item.
    lvHardwareStatus->setColumnWidth(0, kColumnWidth_Item);
    lvHardwareStatus->setColumnWidth(1, kColumnWidth_State);
    lvHardwareStatus->header()->setSectionsClickable(false);
    lvHardwareStatus->header()->setSectionsMovable(false);
    lvHardwareStatus->header()->setStretchLastSection(true);
    lvHardwareStatus->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvHardwareStatus->setSelectionMode(QAbstractItemView::SingleSelection);
    lvHardwareStatus->setSelectionBehavior(QAbstractItemView::SelectRows);
    // No root decoration and no expanding by the user: the group headers are always open and only
    // group the rows.
    lvHardwareStatus->setRootIsDecorated(false);
    lvHardwareStatus->setItemsExpandable(false);
    lvHardwareStatus->setExpandsOnDoubleClick(false);
    lvHardwareStatus->setIndentation(12);
    lvHardwareStatus->setUniformRowHeights(true);
    QFont groupFont = windowFont;
    groupFont.setBold(true);
    // The headers are made once and start hidden; DoProcess_SetGroupView shows a header only while
    // the group view is on and it holds rows.
    for (int groupId = 0; groupId < kGroupCount; ++groupId) {
        auto* header = new QTreeWidgetItem(QStringList{HardwareStatusRows::GroupCaption(groupId)});
        header->setFlags(Qt::ItemIsEnabled);
        header->setFirstColumnSpanned(true);
        header->setFont(0, groupFont);
        header->setForeground(0, QColor(0x1E, 0x39, 0x87));
        f_HardwareStatusGroups[static_cast<std::size_t>(groupId)] = header;
        lvHardwareStatus->addTopLevelItem(header);
        header->setFirstColumnSpanned(true);
        header->setHidden(true);
    }

    memoLog = new TLogView(this);
    memoLog->setObjectName(QStringLiteral("memoLog"));
    btnSaveLog = new QPushButton(QStringLiteral("ログを保存..."), this);
    btnSaveLog->setObjectName(QStringLiteral("btnSaveLog"));
    FitButtonToText(btnSaveLog);
    // The save button shows only while the log can save, and follows canSaveChanged from then on.
    btnSaveLog->setVisible(memoLog->CanSave());
    ConnectHandler(btnSaveLog, &QPushButton::clicked, memoLog, &TLogView::Save);
    connect(memoLog, &TLogView::canSaveChanged, btnSaveLog, &QWidget::setVisible);
    auto* saveRow = new QHBoxLayout;
    saveRow->addStretch(1);
    saveRow->addWidget(btnSaveLog);

    auto* rightLayout = new QVBoxLayout;
    rightLayout->setSpacing(6);
    rightLayout->addWidget(lvHardwareStatus);
    rightLayout->addWidget(memoLog, 1);
    rightLayout->addLayout(saveRow);

    // Everything scrolls where the screen is smaller than the window's minimum size.
    auto* contents = new QWidget(this);
    auto* mainLayout = new QHBoxLayout(contents);
    mainLayout->setContentsMargins(6, 6, 6, 6);
    mainLayout->setSpacing(6);
    mainLayout->addWidget(PageControl1);
    mainLayout->addLayout(rightLayout, 1);
    auto* windowLayout = new QVBoxLayout(this);
    windowLayout->setContentsMargins(0, 0, 0, 0);
    windowLayout->addWidget(NewFitScrollArea(contents, this));

    ConnectHandler(btnMode_Exec, &QPushButton::clicked, this,
                   &TFormCmdTest_ForHardware::btnMode_ExecClick);
    ConnectHandler(btnPower_Exec, &QPushButton::clicked, this,
                   &TFormCmdTest_ForHardware::btnPower_ExecClick);
    ConnectHandler(btnGpo_Exec, &QPushButton::clicked, this,
                   &TFormCmdTest_ForHardware::btnGpo_ExecClick);
    ConnectHandler(btnPjPower_Exec, &QPushButton::clicked, this,
                   &TFormCmdTest_ForHardware::btnPjPower_ExecClick);
    ConnectHandler(btnHdmiOutput_Exec, &QPushButton::clicked, this,
                   &TFormCmdTest_ForHardware::btnHdmiOutput_ExecClick);
    ConnectHandler(btnAudioOutput_Exec, &QPushButton::clicked, this,
                   &TFormCmdTest_ForHardware::btnAudioOutput_ExecClick);
    ConnectHandler(btnVol_InputSource_Exec, &QPushButton::clicked, this,
                   &TFormCmdTest_ForHardware::btnVol_InputSource_ExecClick);
    ConnectHandler(btnVol_Mic_Exec, &QPushButton::clicked, this,
                   &TFormCmdTest_ForHardware::btnVol_Mic_ExecClick);
    ConnectHandler(btnBatteryLevel_Exec, &QPushButton::clicked, this,
                   &TFormCmdTest_ForHardware::btnBatteryLevel_ExecClick);

    // Each spin is captured in its own lambda, so spinValue_Change learns which field changed.
    QList<TCmdTestSpinEdit*> spins{spinGpo_1ShotTimeMSec, spinVol_Mic};
    for (TCmdTestSpinEdit* spin : spinVol_InputSource) {
        spins.append(spin);
    }
    for (TCmdTestSpinEdit* spin : spins) {
        ConnectHandler(spin, &TCmdTestSpinEdit::editTextChanged, this,
                       [this, spin] { spinValue_Change(spin); });
    }
}

void TFormCmdTest_ForHardware::FormCreate() {
    // The console tab exists only in debug mode.
    PageControl1->setTabVisible(PageControl1->indexOf(tabCslDebug), f_IsDebugMode);
    // The row-id list comes first because the state rows are built from it; the combos are filled
    // before FitGroupsToRows measures the groups.
    DoProcess_InitEnvSettings();
    DoProcess_InitGui_ComboBoxes();
    DoProcess_InitGui_Caption();
    DoProcess_InitGui_lvHardwareStatus();
}

void TFormCmdTest_ForHardware::DoProcess_InitEnvSettings() {
    // f_ListItem_HardwareStatus holds the row ids as decimal text; a row's position in it is also
    // its index in f_HardwareStatusRows and f_HardwareStatusRowGroups.
    f_ListItem_HardwareStatus.clear();
    for (int rowId : HardwareStatusRows::RowIds(f_EnvSettings)) {
        f_ListItem_HardwareStatus.append(QString::number(rowId));
    }
}

void TFormCmdTest_ForHardware::DoProcess_InitGui_ComboBoxes() {
    // RT90B has one projector, one HDMI output and one audio output target, and its audio output
    // command stays off.
    if (f_EnvSettings.IsRT90B()) {
        ResetComboBox(cmbPjPower_PortNum,
                      {QStringLiteral("0: 全て"), QStringLiteral("1: プロジェクター1")});
        ResetComboBox(cmbHdmiOutput_PortNum, {QStringLiteral("1: HDMI出力1")});
        ResetComboBox(cmbAudioOutput_CmdType,
                      {QStringLiteral("> 0: 未選択"), QStringLiteral("> 1: 出力先1音声"),
                       QStringLiteral("? 状態要求")});
        cmbAudioOutput_CmdType->setEnabled(false);
        btnAudioOutput_Exec->setEnabled(false);
    } else {
        ResetComboBox(cmbPjPower_PortNum,
                      {QStringLiteral("0: 全て"), QStringLiteral("1: プロジェクター1"),
                       QStringLiteral("2: プロジェクター2")});
        ResetComboBox(cmbHdmiOutput_PortNum,
                      {QStringLiteral("1: HDMI出力1"), QStringLiteral("2: HDMI出力2")});
        ResetComboBox(cmbAudioOutput_CmdType,
                      {QStringLiteral("> 0: 未選択"), QStringLiteral("> 1: 出力先1音声"),
                       QStringLiteral("> 2: 出力先2音声"), QStringLiteral("? 状態要求")});
    }
    // This runs after the combos are reset, since new items may widen a combo and with it a group.
    FitGroupsToRows(this, PageControl1);
}

void TFormCmdTest_ForHardware::DoProcess_InitGui_Caption() {
    // The title tells the two models apart: the other model's title carries the ※ オプション用 note.
    setWindowTitle(f_EnvSettings.IsRT90B()
                       ? QStringLiteral("コマンドテスト（→対象機器）")
                       : QStringLiteral("コマンドテスト（→対象機器）\u3000※ オプション用"));
}

// ---------------------------------------------------------------------------------------------
// State view

void TFormCmdTest_ForHardware::DoProcess_InitGui_lvHardwareStatus() {
    // The group view is turned off so that every existing row is a top-level item before it is
    // deleted, which leaves no row under a header.
    DoProcess_SetGroupView(false);
    for (QTreeWidgetItem* row : std::as_const(f_HardwareStatusRows)) {
        delete row;
    }
    f_HardwareStatusRows.clear();
    f_HardwareStatusRowGroups.clear();

    // One row per id of the model, in the order of the row-id list; the value cell stays
    // empty until the first refresh.
    for (const QString& idText : std::as_const(f_ListItem_HardwareStatus)) {
        auto* row = new QTreeWidgetItem(
            QStringList{HardwareStatusRows::Caption(idText.toInt()), QString()});
        row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        lvHardwareStatus->addTopLevelItem(row);
        f_HardwareStatusRows.append(row);
        // Every row starts in no group; the three lists stay aligned index by index.
        f_HardwareStatusRowGroups.append(kGroup_None);
    }
    // Each row's group, assigned through the row-id list.
    for (const QString& idText : std::as_const(f_ListItem_HardwareStatus)) {
        const qsizetype pos = f_ListItem_HardwareStatus.indexOf(idText);
        f_HardwareStatusRowGroups[pos] = HardwareStatusRows::GroupOf(idText.toInt());
    }
    // The caption column is wide enough for the longest caption in the font at hand.
    int captionWidth = kColumnWidth_Item;
    for (QTreeWidgetItem* row : std::as_const(f_HardwareStatusRows)) {
        // The caption's width plus the indentation plus 16 pixels: a caption 200 pixels wide with
        // an indentation of 12 makes the column 228 pixels wide instead of 180.
        captionWidth =
            std::max(captionWidth, lvHardwareStatus->fontMetrics().horizontalAdvance(row->text(0)) +
                                       lvHardwareStatus->indentation() + 16);
    }
    lvHardwareStatus->setColumnWidth(0, captionWidth);

    // Outside debug mode the battery row belongs to no group and is not shown.
    if (!f_IsDebugMode) {
        const qsizetype pos =
            f_ListItem_HardwareStatus.indexOf(QString::number(HardwareStatusRows::kRow_Battery));
        // The battery row may not be in the model's list; then there is nothing to change.
        if (pos >= 0) {
            f_HardwareStatusRowGroups[pos] = kGroup_None;
        }
    }
}

// With the group view on, every row sits under its group's header and a row without a group
// is not shown; a group without rows shows no header. With it off, the rows form one list.
void TFormCmdTest_ForHardware::DoProcess_SetGroupView(bool a_On) {
    f_GroupView = a_On;
    // Every row is first detached, from its header or from the top level, so the second pass adds
    // each row back exactly once, in list order.
    for (QTreeWidgetItem* row : std::as_const(f_HardwareStatusRows)) {
        if (QTreeWidgetItem* parent = row->parent()) {
            parent->removeChild(row);
        } else {
            const int index = lvHardwareStatus->indexOfTopLevelItem(row);
            if (index >= 0) {
                lvHardwareStatus->takeTopLevelItem(index);
            }
        }
    }
    for (qsizetype i = 0; i < f_HardwareStatusRows.size(); ++i) {
        QTreeWidgetItem* row = f_HardwareStatusRows[i];
        const int groupId = f_HardwareStatusRowGroups[i];
        if (a_On && groupId != kGroup_None) {
            f_HardwareStatusGroups[static_cast<std::size_t>(groupId)]->addChild(row);
        } else {
            lvHardwareStatus->addTopLevelItem(row);
        }
        // A row without a group is still added at the top level, but hidden while the group view
        // is on.
        row->setHidden(a_On && groupId == kGroup_None);
    }
    for (QTreeWidgetItem* header : f_HardwareStatusGroups) {
        // Expanding every header keeps the rows under it visible, since the user cannot expand
        // them.
        header->setHidden(!a_On || header->childCount() == 0);
        header->setExpanded(true);
    }
}

// An id that is not in the list gives -1 and so a null row; value() also gives null for a position
// past the end.
QTreeWidgetItem* TFormCmdTest_ForHardware::HardwareStatusRow(int a_RowId) const {
    const qsizetype pos = f_ListItem_HardwareStatus.indexOf(QString::number(a_RowId));
    return pos >= 0 ? f_HardwareStatusRows.value(pos) : nullptr;
}

// Every row of the model shows the value text of the state objects as they are now. The
// console's battery level is stored for both models and is shown for both.
void TFormCmdTest_ForHardware::DoProcess_UpdateGui_lvHardwareStatus_Values() {
    // The rows are walked in list order, each looked up by its id.
    for (const QString& idText : std::as_const(f_ListItem_HardwareStatus)) {
        const int rowId = idText.toInt();
        QTreeWidgetItem* row = HardwareStatusRow(rowId);
        if (row == nullptr) {
            continue;
        }
        // Only a changed value is written, so that a report repaints only its own row.
        const QString value = HardwareStatusRows::Value(rowId, f_HardwareStatus, f_CslBoxStatus);
        // Writing only a changed value means a report repaints only its own row.
        if (row->text(1) != value) {
            row->setText(1, value);
        }
    }
}

void TFormCmdTest_ForHardware::DoProcess_UpdateGui_lvHardwareStatus_RunningStatus() {
    // On the dialog's own thread the rows are written at once. From another thread the call is
    // queued to the dialog's thread and the caller waits until it has run, so the items are
    // touched only on the dialog's thread.
    if (QThread::currentThread() == thread()) {
        DoProcess_UpdateGui_lvHardwareStatus_Values();
        return;
    }
    QMetaObject::invokeMethod(
        this,
        [this] {
            // The queued call goes through DoProcess_DropExceptions, as FormShow does in
            // showEvent.
            DoProcess_DropExceptions([this] { DoProcess_UpdateGui_lvHardwareStatus_Values(); });
        },
        Qt::BlockingQueuedConnection);
}

void TFormCmdTest_ForHardware::OnRunningStatusReported() {
    // While the dialog is hidden, reports are ignored and the rows keep their last values.
    if (isVisible()) {
        DoProcess_UpdateGui_lvHardwareStatus_RunningStatus();
    }
}

// ---------------------------------------------------------------------------------------------
// Showing and idle enabling

void TFormCmdTest_ForHardware::showEvent(QShowEvent* a_Event) {
    // A show from the program, not from the window system (such as a restore from minimized), runs
    // FormShow first. The filter that FitWindowToScreen installs delivers the show and fits the
    // window after it, so the rows are regrouped before the fit.
    if (!a_Event->spontaneous()) {
        DoProcess_DropExceptions([this] { FormShow(); });
    }
    QDialog::showEvent(a_Event);
    // visibilityChanged(true) is emitted on every show, while visibilityChanged(false) is emitted
    // only on hides from the program.
    emit visibilityChanged(true);
}

void TFormCmdTest_ForHardware::hideEvent(QHideEvent* a_Event) {
    QDialog::hideEvent(a_Event);
    if (!a_Event->spontaneous()) {
        emit visibilityChanged(false);
    }
}

// Each show regroups the rows, returns to the first tab and brings the exec buttons up to date
// with the link.
void TFormCmdTest_ForHardware::FormShow() {
    DoProcess_SetGroupView(true);
    PageControl1->setCurrentWidget(tabRun_General);
    DoProcess_UpdateGui_ExecButtons();
}

void TFormCmdTest_ForHardware::DoProcess_UpdateGui_ExecButtons() {
    // The buttons are on only with the link open and no command going out.
    const bool ready = f_Link.IsOpen() && !f_Link.IsBusy();
    for (QPushButton* button :
         {btnMode_Exec, btnPower_Exec, btnGpo_Exec, btnPjPower_Exec, btnHdmiOutput_Exec,
          btnAudioOutput_Exec, btnVol_InputSource_Exec, btnVol_Mic_Exec, btnBatteryLevel_Exec}) {
        button->setEnabled(ready);
    }
    // The RT90B audio output button stays off whatever the link's state.
    if (f_EnvSettings.IsRT90B()) {
        btnAudioOutput_Exec->setEnabled(false);
    }
}

void TFormCmdTest_ForHardware::OnLinkBusyChanged(bool a_Busy) {
    if (a_Busy) {
        // Disabling the pressed button moves the keyboard focus away; it comes back after.
        f_FocusBeforeSend = focusWidget();
    }
    DoProcess_UpdateGui_ExecButtons();
    // The focus goes back only if that widget can take it again.
    if (!a_Busy && isVisible() && f_FocusBeforeSend != nullptr && f_FocusBeforeSend->isEnabled()) {
        f_FocusBeforeSend->setFocus();
    }
}

void TFormCmdTest_ForHardware::ApplicationEvents1Idle() {
    if (!isVisible()) {
        return;
    }
    // Only the visible page is updated; the console page has no control whose state depends on a
    // choice.
    QWidget* active = PageControl1->currentWidget();
    if (active == tabRun_General) {
        DoProcess_UpdateGui_tabRun_General();
    } else if (active == tabRun_Av) {
        DoProcess_UpdateGui_tabRun_Av();
    }
}

void TFormCmdTest_ForHardware::DoProcess_UpdateGui_tabRun_General() {
    // Index 1 is "> 1: 電源ON": the DSW boxes matter only for that command.
    const bool powerOn = cmbPower_CmdType->currentIndex() == 1;
    for (QCheckBox* check : chkDsw) {
        check->setEnabled(powerOn);
    }
    // A state request has no port to choose.
    cmbGpo_PortNum->setEnabled(!IsLastItemSelected(cmbGpo_CmdType));
    // Index 2 is the one-shot command, the only one that uses the time field.
    spinGpo_1ShotTimeMSec->setEnabled(cmbGpo_CmdType->currentIndex() == 2);
    cmbPjPower_PortNum->setEnabled(!IsLastItemSelected(cmbPjPower_CmdType));
}

void TFormCmdTest_ForHardware::DoProcess_UpdateGui_tabRun_Av() {
    chkHdmiOutput_Blackout->setEnabled(!IsLastItemSelected(cmbHdmiOutput_CmdType));
    const bool setInputVolume = !IsLastItemSelected(cmbVol_InputSource_CmdType);
    for (TCmdTestSpinEdit* spin : spinVol_InputSource) {
        spin->setEnabled(setInputVolume);
    }
    chkVol_InputSource_Mute->setEnabled(setInputVolume);
    const bool setMicVolume = !IsLastItemSelected(cmbVol_Mic_CmdType);
    spinVol_Mic->setEnabled(setMicVolume);
    chkVol_Mic_Mute->setEnabled(setMicVolume);
}

// ---------------------------------------------------------------------------------------------
// Execute buttons: each sends one command and returns without waiting for the answer; the
// result of the send is of no interest here (the buttons are enabled only with the port open and
// no other command going out).

void TFormCmdTest_ForHardware::btnMode_ExecClick() {
    // The bool passed to SendCmd_ForRun_RequestRunMode is false here; its meaning lies in the
    // link.
    f_Link.SendCmd_ForRun_RequestRunMode(false);
}

void TFormCmdTest_ForHardware::btnPower_ExecClick() {
    switch (cmbPower_CmdType->currentIndex()) {
    case 0:
        f_Link.SendCmd_ForRun_SetSysPowerStat_Off();
        break;
    case 1: {
        TDswStat dswStat;
        // chkDsw has eight boxes, filling DswBitStat[0] to DswBitStat[7] in the order of the
        // columns 1 to 8.
        for (std::size_t k = 0; k < chkDsw.size(); ++k) {
            dswStat.DswBitStat[k] = chkDsw[k]->isChecked();
        }
        f_Link.SendCmd_ForRun_SetSysPowerStat_On(dswStat);
        break;
    }
    case 2:
        f_Link.SendCmd_ForRun_RequestSysPowerStat();
        break;
    default:
        break;
    }
}

void TFormCmdTest_ForHardware::btnGpo_ExecClick() {
    // The port number is the item's leading digit: "5: ポート5" is port 5 (there is no port 4).
    const QString portText = cmbGpo_PortNum->currentText();
    // "3: ポート3" gives 3; an empty combo gives port 0.
    const int portNum = portText.isEmpty() ? 0 : portText.at(0).digitValue();
    const int index = cmbGpo_CmdType->currentIndex();
    switch (index) {
    case 0:
    case 1:
        // The command index is the state sent (0 break, 1 make); -1 stands in the time argument
        // when no time is sent.
        f_Link.SendCmd_ForRun_SetGpioOutputStat(portNum, static_cast<quint8>(index), -1);
        break;
    case 2:
        f_Link.SendCmd_ForRun_SetGpioOutputStat(portNum, 2, spinGpo_1ShotTimeMSec->value());
        break;
    case 3:
        f_Link.SendCmd_ForRun_RequestGpioOutputStat();
        break;
    default:
        break;
    }
}

void TFormCmdTest_ForHardware::btnPjPower_ExecClick() {
    // The port index is sent as it is: "0: 全て" sits at index 0 and each projector at its own
    // number, so index and number agree.
    const int targetIndex = cmbPjPower_PortNum->currentIndex();
    switch (cmbPjPower_CmdType->currentIndex()) {
    case 0:
        f_Link.SendCmd_ForRun_SetPjPowerStat(targetIndex, false);
        break;
    case 1:
        f_Link.SendCmd_ForRun_SetPjPowerStat(targetIndex, true);
        break;
    case 2:
        f_Link.SendCmd_ForRun_RequestPjPowerStat();
        break;
    default:
        break;
    }
}

void TFormCmdTest_ForHardware::btnHdmiOutput_ExecClick() {
    // The first item "1: HDMI出力1" sits at index 0, so one is added: index 1 gives port 2.
    const int outputPortNum = cmbHdmiOutput_PortNum->currentIndex() + 1;
    const int index = cmbHdmiOutput_CmdType->currentIndex();
    // An empty command combo has index -1 and sends nothing.
    if (index < 0) {
        return;
    }
    if (IsLastItemSelected(cmbHdmiOutput_CmdType)) {
        f_Link.SendCmd_ForRun_RequestHdmiOutputSelStat(outputPortNum);
    } else {
        // The command index equals the number in its item: "> 3: 入力ソース3" is at index 3.
        f_Link.SendCmd_ForRun_SetHdmiOutputSelStat(outputPortNum, index,
                                                   chkHdmiOutput_Blackout->isChecked());
    }
}

void TFormCmdTest_ForHardware::btnAudioOutput_ExecClick() {
    const int index = cmbAudioOutput_CmdType->currentIndex();
    if (index < 0) {
        return;
    }
    if (IsLastItemSelected(cmbAudioOutput_CmdType)) {
        f_Link.SendCmd_ForRun_RequestAudioOutputStat();
    } else {
        // The command index equals the number in its item, as for HDMI output.
        f_Link.SendCmd_ForRun_SetAudioOutputStat(index);
    }
}

void TFormCmdTest_ForHardware::btnVol_InputSource_ExecClick() {
    switch (cmbVol_InputSource_CmdType->currentIndex()) {
    case 0: {
        std::array<quint8, 5> vol{};
        for (std::size_t k = 0; k < vol.size(); ++k) {
            // The volume fields range from 0 to 100, so each value fits a quint8.
            vol[k] = static_cast<quint8>(spinVol_InputSource[k]->value());
        }
        f_Link.SendCmd_ForRun_SetInputVolume(vol[0], vol[1], vol[2], vol[3], vol[4],
                                             chkVol_InputSource_Mute->isChecked());
        break;
    }
    case 1:
        f_Link.SendCmd_ForRun_RequestInputVolume();
        break;
    default:
        break;
    }
}

void TFormCmdTest_ForHardware::btnVol_Mic_ExecClick() {
    switch (cmbVol_Mic_CmdType->currentIndex()) {
    case 0:
        // The mic field ranges from 0 to 100, so the value fits a quint8.
        f_Link.SendCmd_ForRun_SetMicVolume(static_cast<quint8>(spinVol_Mic->value()),
                                           chkVol_Mic_Mute->isChecked());
        break;
    case 1:
        f_Link.SendCmd_ForRun_RequestMicVolume();
        break;
    default:
        break;
    }
}

void TFormCmdTest_ForHardware::btnBatteryLevel_ExecClick() {
    f_Link.SendCmd_ForCslDebug_RequestBatteryLevel();
}

// ---------------------------------------------------------------------------------------------
// Spin field check: runs on every change of a field's text. Only digits pass; the signs that
// the key filter lets through are removed after a message, and the value is kept within the
// field's range (the field then shows the value kept).

void TFormCmdTest_ForHardware::spinValue_Change(TCmdTestSpinEdit* a_Sender) {
    QString text = a_Sender->text();
    // An emptied field becomes 0 at once.
    if (text.isEmpty()) {
        a_Sender->setValue(0);
        return;
    }
    // validate refuses every character but digits and the three signs, so only those signs can
    // stop this loop. The first one found shows the message once; all of them are then taken out
    // together.
    for (QChar ch : std::as_const(text)) {
        if (ch >= u'0' && ch <= u'9') {
            continue;
        }
        // The message names the field's own range, such as 0 and 100 for a volume field.
        QMessageBox box(QMessageBox::Critical, QStringLiteral("エラー"),
                        QStringLiteral("%1 ～ %2までの数値を入力してください。")
                            .arg(a_Sender->minimum())
                            .arg(a_Sender->maximum()),
                        QMessageBox::Ok, this);
        // The message is shaped and fitted after its text is set and before it shows, as these
        // helpers require.
        KeepMessageLinesWhole(box);
        FitWindowToScreen(&box);
        box.exec();
        text.remove(u'-').remove(u'+').remove(u'.');
        break;
    }
    bool ok = false;
    // "1-2" becomes "12". A field holding only "-" is left empty, toInt fails, and the field
    // becomes 0. setValue clamps to the range: "150" in a 0 to 100 field becomes 100.
    const int value = text.toInt(&ok);
    // Only signs typed: nothing left of a number, so the field becomes 0.
    a_Sender->setValue(ok ? value : 0);
}
