/*
 * Tests a Qt command-test window that sends controller commands through a serial link and shows
 * the reported hardware state in a tree view, using GoogleTest. Each test builds a TLinkRig first
 * and then the form on top of it, so the form, which holds references into the rig, is destroyed
 * before the rig. Helpers find widgets by object name, read the state view as text, and answer
 * modal message boxes. The tests cover items and captions per model, button enabling on showing
 * and on idle, spin-field input checks, the exact command strings sent, and state-view refreshes,
 * including a round trip with a simulated controller.
 */
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QFile>
#include <QGroupBox>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

#include "link/DebugLog.h"
#include "link/dm_IF_ForHardware.h"
#include "tests/support/CutText.h"
#include "tests/support/PortWaitCheck.h"
#include "tests/support/PseudoTerminal.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/SimProcess.h"
#include "tests/support/TestEventLoop.h"
#include "ui/cmdtest/form_CmdTest_ForHardware.h"
#include "ui/log/LogView.h"

namespace {

// Model names used both as the environment setting and in case comparisons; the per-model
// differences are checked against these two values only.
const QString kRT80A = QStringLiteral("KVX-RT80A");
const QString kRT90B = QStringLiteral("KVX-RT90B");

// Object names of the nine execute buttons; tests loop over this list to check that they are all
// enabled or all disabled together.
const QStringList kExecButtons = {QStringLiteral("btnMode_Exec"),
                                  QStringLiteral("btnPower_Exec"),
                                  QStringLiteral("btnGpo_Exec"),
                                  QStringLiteral("btnPjPower_Exec"),
                                  QStringLiteral("btnHdmiOutput_Exec"),
                                  QStringLiteral("btnAudioOutput_Exec"),
                                  QStringLiteral("btnVol_InputSource_Exec"),
                                  QStringLiteral("btnVol_Mic_Exec"),
                                  QStringLiteral("btnBatteryLevel_Exec")};

// The main window's share: the state objects, the log and the controller link.
struct TLinkRig {
    // The body runs after every member is built, so the log is pointed at the memory target before
    // the link is told the model.
    explicit TLinkRig(const QString& a_Model) {
        Log.SetTarget(&LogLines);
        Link.SetEnvSetting(a_Model);
    }
    // Closing the port here runs before the members are destroyed, so the link never outlives its
    // open device within a test.
    ~TLinkRig() { Link.CloseComPort(); }

    // The state objects are shared: the link is given them by reference, the form reads them for
    // its view, and the simulator test shows controller answers landing here.
    THardwareStatus HardwareStatus;
    TCslBoxStatus CslBoxStatus;
    TPjSettings_ReadTemp ReadTemp;
    // Collects the log's lines in memory so that a test can compare what the link logged.
    TMemoryLogTarget LogLines;
    TDebugLog Log;
    // Declared last because members are built in declaration order, so the four objects this
    // constructor takes by reference already exist when it runs.
    Tmod_IF_ForHardware Link{HardwareStatus, CslBoxStatus, ReadTemp, Log};
};

// The environment carries only the model; the form gets the link and two of the three state
// objects by reference, so the rig must stay alive for the form's whole lifetime.
std::unique_ptr<TFormCmdTest_ForHardware> NewForm(TLinkRig& a_Rig, const QString& a_Model,
                                                  bool a_IsDebugMode) {
    TEnvSettings env;
    env.SetModel(a_Model);
    return std::make_unique<TFormCmdTest_ForHardware>(a_Rig.Link, a_Rig.HardwareStatus,
                                                      a_Rig.CslBoxStatus, env, a_IsDebugMode);
}

// EXPECT_NE only records a failure, so on a missing name this still returns null; Items and
// IsEnabled check for that, while Select, Check and SetSpin use the result directly.
template <typename T> T* Find(QWidget* a_Form, const QString& a_Name) {
    T* widget = a_Form->findChild<T*>(a_Name);
    EXPECT_NE(widget, nullptr) << a_Name.toStdString();
    return widget;
}

QComboBox* Combo(QWidget* a_Form, const QString& a_Name) {
    return Find<QComboBox>(a_Form, a_Name);
}

// Returns an empty list when the combo is missing, after Find has already recorded the failure.
QStringList Items(QWidget* a_Form, const QString& a_Name) {
    QStringList items;
    QComboBox* combo = Combo(a_Form, a_Name);
    for (int i = 0; combo != nullptr && i < combo->count(); ++i) {
        items.append(combo->itemText(i));
    }
    return items;
}

// Selects by position, not by text, so case tables refer to items by their zero-based index.
void Select(QWidget* a_Form, const QString& a_Name, int a_Index) {
    Combo(a_Form, a_Name)->setCurrentIndex(a_Index);
}

void Check(QWidget* a_Form, const QString& a_Name) {
    Find<QCheckBox>(a_Form, a_Name)->setChecked(true);
}

void SetSpin(QWidget* a_Form, const QString& a_Name, int a_Value) {
    Find<QSpinBox>(a_Form, a_Name)->setValue(a_Value);
}

// QWidget::isEnabled is also false when any ancestor is disabled, so this reports what the user
// can actually operate.
bool IsEnabled(QWidget* a_Form, const QString& a_Name) {
    QWidget* widget = Find<QWidget>(a_Form, a_Name);
    return widget != nullptr && widget->isEnabled();
}

// Lets the event loop go idle once, so that the window's idle rules run.
void RunIdle() {
    // A fatal assertion in a void helper returns only from this helper; the calling test continues
    // after the failure has been recorded.
    ASSERT_TRUE(RunUntilIdle());
}

// The visible rows of the state view as "group / caption = value", in display order.
QStringList VisibleRows(const TFormCmdTest_ForHardware& a_Form) {
    QStringList rows;
    QTreeWidget* view = a_Form.HardwareStatusView();
    for (int i = 0; i < view->topLevelItemCount(); ++i) {
        QTreeWidgetItem* group = view->topLevelItem(i);
        if (group->isHidden()) {
            continue;
        }
        for (int j = 0; j < group->childCount(); ++j) {
            QTreeWidgetItem* row = group->child(j);
            if (!row->isHidden()) {
                rows.append(group->text(0) + QStringLiteral(" / ") + row->text(0) +
                            QStringLiteral(" = ") + row->text(1));
            }
        }
    }
    return rows;
}

// The value cell of the row with this caption; null when there is no such row.
QString RowValue(const TFormCmdTest_ForHardware& a_Form, const QString& a_Caption) {
    // MatchRecursive makes findItems search the child rows as well as the groups; if two rows
    // shared a caption, the first one in traversal order would win.
    const QList<QTreeWidgetItem*> found =
        a_Form.HardwareStatusView()->findItems(a_Caption, Qt::MatchExactly | Qt::MatchRecursive, 0);
    return found.isEmpty() ? QString() : found.first()->text(1);
}

// The iterator walks every item, hidden ones included; only items with a parent, the rows rather
// than the groups, add their value column.
QStringList AllValues(const TFormCmdTest_ForHardware& a_Form) {
    QStringList values;
    QTreeWidget* view = a_Form.HardwareStatusView();
    for (QTreeWidgetItemIterator it(view); *it != nullptr; ++it) {
        if ((*it)->parent() != nullptr) {
            values.append((*it)->text(1));
        }
    }
    return values;
}

// Answers the message boxes that the window opens, with OK, and keeps their texts.
class TMessageBoxAnswerer {
public:
    // Polls every 5 ms for the active modal widget; the timer still fires while a message box runs
    // its own modal loop, so the box is answered from inside that loop. Anything that is not a
    // visible QMessageBox is left alone.
    TMessageBoxAnswerer() {
        QObject::connect(&f_Timer, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr || !box->isVisible()) {
                return;
            }
            // The three lists grow together, so index i in each describes the same box.
            Texts.append(box->text());
            Captions.append(box->windowTitle());
            Icons.append(box->icon());
            box->button(QMessageBox::Ok)->click();
        });
        f_Timer.start(5);
    }
    QStringList Texts;
    QStringList Captions;
    QList<QMessageBox::Icon> Icons;

private:
    // The timer is a member, so polling stops when the answerer is destroyed; each spin case
    // builds a fresh answerer so that its lists hold only that case's boxes.
    QTimer f_Timer;
};

} // namespace

// ---------------------------------------------------------------------------------------------
// Controls, items and caption by model

TEST(CmdTestForm, ControlsStartWithTheirFirstItemsAndInitialValues) {
    // The form is never shown here, so everything checked is its state straight after
    // construction.
    TLinkRig rig(kRT80A);
    auto form = NewForm(rig, kRT80A, false);

    EXPECT_EQ(Items(form.get(), "cmbMode_CmdType"), QStringList{"? 状態要求"});
    EXPECT_EQ(Items(form.get(), "cmbPower_CmdType"),
              (QStringList{"> 0: 電源OFF", "> 1: 電源ON", "? 状態要求"}));
    EXPECT_EQ(Items(form.get(), "cmbGpo_PortNum"),
              (QStringList{"0: 全て", "1: ポート1", "2: ポート2", "3: ポート3", "5: ポート5"}));
    EXPECT_EQ(Items(form.get(), "cmbGpo_CmdType"),
              (QStringList{"> 0: ブレイク", "> 1: メイク", "> 2: ワンショット", "? 状態要求"}));
    EXPECT_EQ(
        Items(form.get(), "cmbHdmiOutput_CmdType"),
        (QStringList{"> 0: 未選択", "> 1: 入力ソース1", "> 2: 入力ソース2", "> 3: 入力ソース3",
                     "> 4: 入力ソース4", "> 5: 入力ソース5", "? 状態要求"}));
    EXPECT_EQ(Items(form.get(), "cmbVol_InputSource_CmdType"),
              (QStringList{"> 音量設定", "? 状態要求"}));
    EXPECT_EQ(Items(form.get(), "cmbVol_Mic_CmdType"), (QStringList{"> 音量設定", "? 状態要求"}));
    EXPECT_EQ(Items(form.get(), "cmbBatteryLevel_CmdType"), QStringList{"? 状態要求"});

    // findChildren searches recursively, so this covers every combo on every tab, including the
    // port combos checked elsewhere.
    for (QComboBox* combo : form->findChildren<QComboBox*>()) {
        SCOPED_TRACE(combo->objectName().toStdString());
        EXPECT_EQ(combo->currentIndex(), 0);
        EXPECT_FALSE(combo->isEditable());
        EXPECT_EQ(combo->maxVisibleItems(), 10);
        // The state request, where there is one, is the last item.
        const int request = combo->findText("? 状態要求");
        EXPECT_TRUE(request < 0 || request == combo->count() - 1);
    }
    for (QCheckBox* check : form->findChildren<QCheckBox*>()) {
        EXPECT_FALSE(check->isChecked()) << check->objectName().toStdString();
    }
    // The eight DIP-switch check boxes are expected under the names chkDsw_1 to chkDsw_8.
    for (int k = 1; k <= 8; ++k) {
        EXPECT_NE(form->findChild<QCheckBox*>(QStringLiteral("chkDsw_%1").arg(k)), nullptr);
    }
    // The one-shot time starts at 100 ms and cannot exceed 999; the spin test shows a minimum of
    // 0.
    auto* oneShot = Find<QSpinBox>(form.get(), "spinGpo_1ShotTimeMSec");
    EXPECT_EQ(oneShot->value(), 100);
    EXPECT_EQ(oneShot->maximum(), 999);
    for (const char* name :
         {"spinVol_InputSource_1", "spinVol_InputSource_2", "spinVol_InputSource_3",
          "spinVol_InputSource_4", "spinVol_InputSource_5", "spinVol_Mic"}) {
        auto* spin = Find<QSpinBox>(form.get(), name);
        EXPECT_EQ(spin->value(), 0) << name;
        EXPECT_EQ(spin->minimum(), 0) << name;
        EXPECT_EQ(spin->maximum(), 100) << name;
    }
    EXPECT_TRUE(form->LogMemo()->isReadOnly());
    EXPECT_FALSE(form->isVisible());
}

TEST(CmdTestForm, ModelSetsItemsCaptionAndAudioGroup) {
    struct TCase {
        QString Model;
        QStringList PjPorts;
        QStringList HdmiPorts;
        QStringList Audio;
        bool AudioUsable;
        QString Caption;
    };
    // KVX-RT80A has two projectors, two HDMI outputs, a usable audio-output choice and a caption
    // suffix; KVX-RT90B has one projector, one output, and its audio choice disabled.
    const TCase cases[] = {
        {kRT80A,
         {"0: 全て", "1: プロジェクター1", "2: プロジェクター2"},
         {"1: HDMI出力1", "2: HDMI出力2"},
         {"> 0: 未選択", "> 1: 出力先1音声", "> 2: 出力先2音声", "? 状態要求"},
         true,
         QStringLiteral("コマンドテスト（→対象機器）\u3000※ オプション用")},
        {kRT90B,
         {"0: 全て", "1: プロジェクター1"},
         {"1: HDMI出力1"},
         {"> 0: 未選択", "> 1: 出力先1音声", "? 状態要求"},
         false,
         QStringLiteral("コマンドテスト（→対象機器）")},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Model.toStdString());
        TLinkRig rig(c.Model);
        auto form = NewForm(rig, c.Model, false);
        EXPECT_EQ(Items(form.get(), "cmbPjPower_PortNum"), c.PjPorts);
        EXPECT_EQ(Items(form.get(), "cmbHdmiOutput_PortNum"), c.HdmiPorts);
        EXPECT_EQ(Items(form.get(), "cmbAudioOutput_CmdType"), c.Audio);
        // The audio choice's enabled state is checked before any showing, so it is set at
        // construction from the model.
        EXPECT_EQ(IsEnabled(form.get(), "cmbAudioOutput_CmdType"), c.AudioUsable);
        EXPECT_EQ(form->windowTitle(), c.Caption);
        EXPECT_EQ(form->EnvSettings().Model(), c.Model);
    }
}

// Debug mode makes the console tab visible, so its controls are checked as well.
TEST(CmdTestForm, EveryTextShowsInFullAndNoControlCoversAnother) {
    for (const QString& model : {kRT80A, kRT90B}) {
        SCOPED_TRACE(model.toStdString());
        TLinkRig rig(model);
        auto form = NewForm(rig, model, true);
        form->show();
        // The second CutTexts call sits in the failure message, which GoogleTest evaluates only
        // when the expectation fails.
        EXPECT_TRUE(CutTexts(form.get()).isEmpty())
            << CutTexts(form.get()).join(u'|').toStdString();
        auto* pages = Find<QTabWidget>(form.get(), "PageControl1");
        // Each tab is made current and events are run before its group boxes are checked, so the
        // children's geometry is taken from a tab that has actually been displayed.
        for (int tab = 0; tab < pages->count(); ++tab) {
            pages->setCurrentIndex(tab);
            QTest::qWait(10);
            for (QGroupBox* group : pages->widget(tab)->findChildren<QGroupBox*>()) {
                const QStringList overlaps = OverlappingControls(group);
                EXPECT_TRUE(overlaps.isEmpty()) << group->objectName().toStdString() << ": "
                                                << overlaps.join(u'|').toStdString();
            }
        }
        form->hide();
    }
}

// A log that can be saved offers "ログを保存..." where the keyboard finds it: the button after
// the log in the Tab order, not only the log's context menu.
TEST(CmdTestForm, ASaveableLogHasASaveButtonNextInTheTabOrder) {
    // The save button stays hidden until the log has a save handler; once it has one, Tab from the
    // log reaches the button and Space on it calls the handler exactly once.
    TLinkRig rig(kRT80A);
    auto form = NewForm(rig, kRT80A, false);
    form->show();
    form->activateWindow();
    // Keyboard focus and key clicks need the window to be active, so the test waits for that
    // first.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    auto* save = Find<QPushButton>(form.get(), "btnSaveLog");
    ASSERT_NE(save, nullptr);
    EXPECT_FALSE(save->isVisible()) << "offered with nothing to save it";
    int saved = 0;
    form->LogMemo()->SetSaveHandler([&] { ++saved; });
    ASSERT_TRUE(save->isVisible());
    EXPECT_EQ(save->text(), QStringLiteral("ログを保存..."));
    form->LogMemo()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(form->LogMemo(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), save);
    QTest::keyClick(save, Qt::Key_Space);
    EXPECT_EQ(saved, 1);
    form->hide();
}

// The model comes from Model= under [System] in the settings file; an unknown model, here
// KVX-RT99, falls back to KVX-RT80A. The HDMI port count, two against one, confirms which model
// the controls were built for.
TEST(CmdTestForm, LoadsItsModelFromTheSettingsFile) {
    struct TCase {
        QByteArray Model;
        QString Expected;
    };
    const TCase cases[] = {{"KVX-RT90B", kRT90B}, {"KVX-RT80A", kRT80A}, {"KVX-RT99", kRT80A}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Model.toStdString());
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath("kvxrt-setup.ini");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The file is written with CRLF line ends and ends with an empty line.
        file.write("[System]\r\nModel=" + c.Model + "\r\n\r\n");
        file.close();

        TLinkRig rig(kRT80A);
        // This overload takes the settings file path instead of a TEnvSettings; the rig's model is
        // always KVX-RT80A, so only the file decides the form's model.
        TFormCmdTest_ForHardware form(rig.Link, rig.HardwareStatus, rig.CslBoxStatus, path, false);
        EXPECT_EQ(form.EnvSettings().Model(), c.Expected);
        EXPECT_EQ(Items(&form, "cmbHdmiOutput_PortNum").size(), c.Expected == kRT80A ? 2 : 1);
    }
}

// There are three tabs in both modes; outside debug mode the console tab is hidden, not removed.
TEST(CmdTestForm, ConsoleTabOnlyInDebugMode) {
    for (bool debug : {false, true}) {
        TLinkRig rig(kRT80A);
        auto form = NewForm(rig, kRT80A, debug);
        auto* tabs = Find<QTabWidget>(form.get(), "PageControl1");
        ASSERT_EQ(tabs->count(), 3);
        EXPECT_EQ(tabs->tabText(0), "動作全般");
        EXPECT_EQ(tabs->tabText(1), "映像 / 音声");
        EXPECT_EQ(tabs->tabText(2), "操作卓状態");
        EXPECT_TRUE(tabs->isTabVisible(0));
        EXPECT_TRUE(tabs->isTabVisible(1));
        EXPECT_EQ(tabs->isTabVisible(2), debug);
    }
}

// ---------------------------------------------------------------------------------------------
// Showing: buttons by the link's state, first tab, nothing else reset

TEST(CmdTestForm, ExecButtonsFollowTheLinkAtShowing) {
    // The pseudo terminal provides a device path that the link can open as a serial port.
    TPseudoTerminal pty;
    ASSERT_TRUE(pty.IsValid());
    for (const QString& model : {kRT80A, kRT90B}) {
        SCOPED_TRACE(model.toStdString());
        TLinkRig rig(model);
        auto form = NewForm(rig, model, true);

        form->show();
        for (const QString& name : kExecButtons) {
            EXPECT_FALSE(IsEnabled(form.get(), name)) << name.toStdString();
        }
        // Opening the link while the window shows changes nothing until the next showing.
        ASSERT_TRUE(rig.Link.OpenComPort(pty.SlavePath(), TMyComPortSettings()));
        RunIdle();
        EXPECT_FALSE(IsEnabled(form.get(), "btnMode_Exec"));

        form->hide();
        form->show();
        for (const QString& name : kExecButtons) {
            // After the reshow every button is on, except the audio-output button on KVX-RT90B.
            const bool expected = !(model == kRT90B && name == "btnAudioOutput_Exec");
            EXPECT_EQ(IsEnabled(form.get(), name), expected) << name.toStdString();
        }
        EXPECT_EQ(IsEnabled(form.get(), "cmbAudioOutput_CmdType"), model == kRT80A);
        form->hide();
    }
}

// Unlike opening, losing the device is applied without a reshow: once the link notices the closed
// master end and an idle pass runs, every button is off.
TEST(CmdTestForm, ExecButtonsFollowALostDeviceAtOnce) {
    TPseudoTerminal pty;
    ASSERT_TRUE(pty.IsValid());
    TLinkRig rig(kRT80A);
    ASSERT_TRUE(rig.Link.OpenComPort(pty.SlavePath(), TMyComPortSettings()));
    auto form = NewForm(rig, kRT80A, true);
    form->show();
    ASSERT_TRUE(IsEnabled(form.get(), "btnMode_Exec"));
    // The adapter is pulled while the window shows.
    pty.CloseMaster();
    // WaitFor polls the condition for up to 2000 ms; the link must have noticed the loss before
    // the idle pass is run.
    ASSERT_TRUE(WaitFor([&] { return !rig.Link.IsOpen(); }, 2000));
    RunIdle();
    for (const QString& name : kExecButtons) {
        EXPECT_FALSE(IsEnabled(form.get(), name)) << name.toStdString();
    }
    form->hide();
}

// While a command goes out, held back by the line, no other can start: the buttons are off, also
// when the window is closed and shown again meanwhile, and a click sends nothing. The command is
// logged once, when it went out; then the buttons are on again.
TEST(CmdTestForm, SecondExecDuringAHeldSendIsRefused) {
    // One pass leaves the window open; the other closes and reshows it in the middle of the held
    // send, which would otherwise re-enable the buttons.
    for (const bool closeAndShowAgain : {false, true}) {
        SCOPED_TRACE(closeAndShowAgain ? "closed and shown again" : "left open");
        TPseudoTerminal pty;
        ASSERT_TRUE(pty.IsValid());
        TLinkRig rig(kRT80A);
        ASSERT_TRUE(rig.Link.OpenComPort(pty.SlavePath(), TMyComPortSettings()));
        auto form = NewForm(rig, kRT80A, true);
        form->show();
        auto* mode = Find<QPushButton>(form.get(), "btnMode_Exec");
        // Focus is set only in the pass that keeps the window open, since the closing pass does
        // not check focus afterwards.
        if (!closeAndShowAgain) {
            form->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(form.get(), kWindowShownMSec));
            mode->setFocus();
        }
        // GTEST_SKIP returns from the whole test, so if the line cannot be held the remaining pass
        // does not run either.
        THeldLine held(pty);
        if (!held.IsValid()) {
            GTEST_SKIP() << "the line's output cannot be held here";
        }
        QStringList enabledDuringSend;
        // Both timers are queued before the click, and the checks after it assume they fired
        // during the held send: at 100 ms the buttons are sampled and btnPower_Exec is clicked,
        // and at 400 ms the line is released.
        QTimer::singleShot(100, form.get(), [&] {
            if (closeAndShowAgain) {
                form->close();
                form->show();
            }
            for (const QString& name : kExecButtons) {
                if (IsEnabled(form.get(), name)) {
                    enabledDuringSend.append(name);
                }
            }
            Find<QPushButton>(form.get(), "btnPower_Exec")->click();
        });
        QTimer::singleShot(400, form.get(), [&] { held.Release(); });
        mode->click();

        EXPECT_TRUE(enabledDuringSend.isEmpty()) << enabledDuringSend.join(u' ').toStdString();
        // Exactly one frame went out, the mode request with its escape-byte prefix and carriage
        // return; the power click during the send added nothing.
        EXPECT_EQ(pty.ReadFor(200), QByteArray("\x1b@RUN ?MOD\r"));
        QStringList log;
        for (const QString& line : rig.LogLines.Lines()) {
            // Drops each line's prefix up to and including the first "] "; if a line had no such
            // marker, only its first character would be dropped.
            log.append(line.mid(line.indexOf(QStringLiteral("] ")) + 2));
        }
        // The send is logged once, in its final text, even though it waited on the held line.
        EXPECT_EQ(log, QStringList{QStringLiteral("送-> @RUN ?MOD")});
        for (const QString& name : kExecButtons) {
            EXPECT_TRUE(IsEnabled(form.get(), name)) << name.toStdString();
        }
        if (!closeAndShowAgain) {
            EXPECT_EQ(form->focusWidget(), mode) << "the focus is back on the pressed button";
        }
        form->hide();
    }
}

TEST(CmdTestForm, EveryShowingStartsOnTheFirstTabAndKeepsTheControls) {
    TLinkRig rig(kRT80A);
    auto form = NewForm(rig, kRT80A, true);
    auto* tabs = Find<QTabWidget>(form.get(), "PageControl1");
    std::vector<bool> shown;
    // Each show and hide emits visibilityChanged, so three showings should give six alternating
    // entries.
    QObject::connect(form.get(), &TFormCmdTest_ForHardware::visibilityChanged,
                     [&shown](bool a_Visible) { shown.push_back(a_Visible); });

    // The two rounds leave tab 1 and then tab 2 current; each following showing starts again on
    // tab 0 while the combo, spin, check box and log keep their values.
    for (int lastTab : {1, 2}) {
        form->show();
        EXPECT_EQ(tabs->currentIndex(), 0);
        tabs->setCurrentIndex(lastTab);
        Select(form.get(), "cmbGpo_CmdType", 2);
        SetSpin(form.get(), "spinGpo_1ShotTimeMSec", 250);
        Check(form.get(), "chkVol_Mic_Mute");
        form->LogMemo()->appendPlainText("line");
        form->hide();
    }
    form->show();
    EXPECT_EQ(tabs->currentIndex(), 0);
    EXPECT_EQ(Combo(form.get(), "cmbGpo_CmdType")->currentIndex(), 2);
    EXPECT_EQ(Find<QSpinBox>(form.get(), "spinGpo_1ShotTimeMSec")->value(), 250);
    EXPECT_TRUE(Find<QCheckBox>(form.get(), "chkVol_Mic_Mute")->isChecked());
    // appendPlainText starts a new line for each call, so two rounds give "line\nline".
    EXPECT_EQ(form->LogMemo()->toPlainText(), "line\nline");
    form->hide();
    EXPECT_EQ(shown, (std::vector<bool>{true, false, true, false, true, false}));
}

TEST(CmdTestForm, ShowModalRunsUntilClosed) {
    TLinkRig rig(kRT80A);
    auto form = NewForm(rig, kRT80A, false);
    bool wasModal = false;
    // The timer fires inside ShowModal's own loop, checks that the form is the active modal
    // widget, and closes it so that ShowModal returns.
    QTimer::singleShot(50, form.get(), [&] {
        wasModal = QApplication::activeModalWidget() == form.get() && form->isVisible();
        form->close();
    });
    form->ShowModal();
    EXPECT_TRUE(wasModal);
    EXPECT_FALSE(form->isVisible());
}

// ---------------------------------------------------------------------------------------------
// Idle rules of the active tab

TEST(CmdTestForm, IdleRulesEnableTheValueControlsOfTheActiveTab) {
    struct TCase {
        int Tab;
        QString Combo;
        int Index;
        QStringList Enabled;
        QStringList Disabled;
    };
    const QStringList dsw = {"chkDsw_1", "chkDsw_2", "chkDsw_3", "chkDsw_4",
                             "chkDsw_5", "chkDsw_6", "chkDsw_7", "chkDsw_8"};
    const QStringList inputVolume = {"spinVol_InputSource_1", "spinVol_InputSource_2",
                                     "spinVol_InputSource_3", "spinVol_InputSource_4",
                                     "spinVol_InputSource_5", "chkVol_InputSource_Mute"};
    // Rules checked: DIP switches only with power ON (index 1); the one-shot time only with index
    // 2; port choices off for the state request, except HDMI, whose request still names an output;
    // blackout and volume controls off for the state request.
    const TCase cases[] = {
        {0, "cmbPower_CmdType", 0, {}, dsw},
        {0, "cmbPower_CmdType", 1, dsw, {}},
        {0, "cmbPower_CmdType", 2, {}, dsw},
        {0, "cmbGpo_CmdType", 0, {"cmbGpo_PortNum"}, {"spinGpo_1ShotTimeMSec"}},
        {0, "cmbGpo_CmdType", 1, {"cmbGpo_PortNum"}, {"spinGpo_1ShotTimeMSec"}},
        {0, "cmbGpo_CmdType", 2, {"cmbGpo_PortNum", "spinGpo_1ShotTimeMSec"}, {}},
        {0, "cmbGpo_CmdType", 3, {}, {"cmbGpo_PortNum", "spinGpo_1ShotTimeMSec"}},
        {0, "cmbPjPower_CmdType", 1, {"cmbPjPower_PortNum"}, {}},
        {0, "cmbPjPower_CmdType", 2, {}, {"cmbPjPower_PortNum"}},
        {1, "cmbHdmiOutput_CmdType", 5, {"chkHdmiOutput_Blackout", "cmbHdmiOutput_PortNum"}, {}},
        {1, "cmbHdmiOutput_CmdType", 6, {"cmbHdmiOutput_PortNum"}, {"chkHdmiOutput_Blackout"}},
        {1, "cmbVol_InputSource_CmdType", 0, inputVolume, {}},
        {1, "cmbVol_InputSource_CmdType", 1, {}, inputVolume},
        {1, "cmbVol_Mic_CmdType", 0, {"spinVol_Mic", "chkVol_Mic_Mute"}, {}},
        {1, "cmbVol_Mic_CmdType", 1, {}, {"spinVol_Mic", "chkVol_Mic_Mute"}},
    };
    // All cases run one after another on the same form, so each case lists only the controls its
    // own selection decides.
    for (const QString& model : {kRT80A, kRT90B}) {
        TLinkRig rig(model);
        auto form = NewForm(rig, model, true);
        auto* tabs = Find<QTabWidget>(form.get(), "PageControl1");
        form->show();
        for (const TCase& c : cases) {
            SCOPED_TRACE(QStringLiteral("%1 %2=%3").arg(model, c.Combo).arg(c.Index).toStdString());
            // The tab is set first, because only the active tab's rules run on idle.
            tabs->setCurrentIndex(c.Tab);
            Select(form.get(), c.Combo, c.Index);
            RunIdle();
            for (const QString& name : c.Enabled) {
                EXPECT_TRUE(IsEnabled(form.get(), name)) << name.toStdString();
            }
            for (const QString& name : c.Disabled) {
                EXPECT_FALSE(IsEnabled(form.get(), name)) << name.toStdString();
            }
        }
        form->hide();
    }
}

TEST(CmdTestForm, IdleRulesRunOnlyForTheActiveTabWhileShowing) {
    TLinkRig rig(kRT80A);
    auto form = NewForm(rig, kRT80A, true);
    auto* tabs = Find<QTabWidget>(form.get(), "PageControl1");
    form->show();
    // At first tab 0 is active and the HDMI blackout box is enabled from construction.
    RunIdle();
    ASSERT_TRUE(IsEnabled(form.get(), "chkHdmiOutput_Blackout"));

    // The other tab's rule waits until its tab is active.
    Select(form.get(), "cmbHdmiOutput_CmdType", 6);
    RunIdle();
    EXPECT_TRUE(IsEnabled(form.get(), "chkHdmiOutput_Blackout"));
    tabs->setCurrentIndex(1);
    RunIdle();
    EXPECT_FALSE(IsEnabled(form.get(), "chkHdmiOutput_Blackout"));

    // The console tab has no rule; the first tab's states stay as they were.
    tabs->setCurrentIndex(2);
    // With the console tab active, selecting the contact state request leaves the port choice
    // enabled.
    Select(form.get(), "cmbGpo_CmdType", 3);
    RunIdle();
    EXPECT_TRUE(IsEnabled(form.get(), "cmbGpo_PortNum"));

    // Nothing happens while the window is hidden.
    form->hide();
    tabs->setCurrentIndex(0);
    RunIdle();
    EXPECT_TRUE(IsEnabled(form.get(), "cmbGpo_PortNum"));
    // Showing returns to tab 0, so the idle pass then applies the pending contact rule and
    // disables the port.
    form->show();
    RunIdle();
    EXPECT_FALSE(IsEnabled(form.get(), "cmbGpo_PortNum"));
    form->hide();
}

// ---------------------------------------------------------------------------------------------
// Spin field check

TEST(CmdTestForm, SpinCheckCleansTheTextAndKeepsTheRange) {
    const QString volumeMessage = QStringLiteral("0 ～ 100までの数値を入力してください。");
    const QString oneShotMessage = QStringLiteral("0 ～ 999までの数値を入力してください。");
    struct TCase {
        QString Spin;
        QString Keys; // typed over the selected text; empty: the text is deleted
        QString Text;
        QStringList Messages;
    };
    // Worked cases: "1-" rejects the minus with one message and keeps "1"; "150" is clamped to 100
    // silently; "2.5" rejects the dot with one message and then takes the 5, giving "25"; a bare
    // "-" gives one message and 0; "070" drops the leading zero.
    const TCase cases[] = {
        {"spinVol_Mic", "1-", "1", {volumeMessage}},
        {"spinVol_InputSource_3", "150", "100", {}},
        {"spinVol_InputSource_1", "", "0", {}},
        {"spinGpo_1ShotTimeMSec", "999", "999", {}},
        {"spinGpo_1ShotTimeMSec", "5+", "5", {oneShotMessage}},
        {"spinGpo_1ShotTimeMSec", "", "0", {}},
        {"spinVol_Mic", "2.5", "25", {volumeMessage}},
        {"spinVol_InputSource_5", "-", "0", {volumeMessage}},
        {"spinVol_InputSource_2", "x7", "7", {}}, // the key filter drops letters
        {"spinVol_Mic", "070", "70", {}},
    };
    TLinkRig rig(kRT80A);
    auto form = NewForm(rig, kRT80A, false);
    form->show();
    // The one-shot time takes input only with "> 2: ワンショット" selected.
    Select(form.get(), "cmbGpo_CmdType", 2);
    RunIdle();
    for (const TCase& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 \"%2\"").arg(c.Spin, c.Keys).toStdString());
        auto* spin = Find<QSpinBox>(form.get(), c.Spin);
        TMessageBoxAnswerer answerer;
        // Selecting all first makes the typed keys replace the current text, and makes Delete
        // clear it to 0.
        spin->selectAll();
        if (c.Keys.isEmpty()) {
            QTest::keyClick(spin, Qt::Key_Delete);
        } else {
            QTest::keyClicks(spin, c.Keys);
        }
        EXPECT_EQ(spin->text(), c.Text);
        // The value must agree with the visible text, so a cleaned text leaves no hidden value
        // behind.
        EXPECT_EQ(spin->value(), c.Text.toInt());
        EXPECT_EQ(answerer.Texts, c.Messages);
        for (qsizetype i = 0; i < answerer.Texts.size(); ++i) {
            EXPECT_EQ(answerer.Captions[i], "エラー");
            EXPECT_EQ(answerer.Icons[i], QMessageBox::Critical);
        }
    }
    form->hide();
}

// ---------------------------------------------------------------------------------------------
// Execute buttons: the text that reaches the controller for each setting

TEST(CmdTestForm, ExecButtonsSendTheCommandOfTheirControls) {
    using TSetup = std::function<void(QWidget*)>;
    struct TCase {
        QString Model;
        TSetup Setup;
        QString Button;
        QString Expected; // empty: nothing is sent
    };
    const TSetup none = [](QWidget*) {};
    // The power frame is the state digit followed by one flag per DIP switch 1 to 8; with power
    // off no flags are added.
    const TCase cases[] = {
        {kRT80A, none, "btnMode_Exec", "@RUN ?MOD"},
        {kRT80A, none, "btnPower_Exec", "@RUN >PWR 0"},
        // The DIP-switch flags go out only with power on.
        {kRT80A, [](QWidget* f) { Check(f, "chkDsw_1"); }, "btnPower_Exec", "@RUN >PWR 0"},
        {kRT80A,
         [](QWidget* f) {
             // Power ON with switches 1 and 6 gives "1" followed by "10000100", that is
             // "110000100".
             Select(f, "cmbPower_CmdType", 1);
             Check(f, "chkDsw_1");
             Check(f, "chkDsw_6");
         },
         "btnPower_Exec", "@RUN >PWR 110000100"},
        {kRT90B, [](QWidget* f) { Select(f, "cmbPower_CmdType", 1); }, "btnPower_Exec",
         "@RUN >PWR 100000000"},
        {kRT80A,
         [](QWidget* f) {
             // The state request carries no flags even with switch 8 checked.
             Select(f, "cmbPower_CmdType", 2);
             Check(f, "chkDsw_8");
         },
         "btnPower_Exec", "@RUN ?PWR"},
        // Contacts: "5: ポート5" is port 5; break and make carry no time whatever the field holds.
        {kRT80A,
         [](QWidget* f) {
             // Index 4 is "5: ポート5", so the port number sent is 5; make (index 1) sends no time
             // although the field holds 250.
             Select(f, "cmbGpo_PortNum", 4);
             Select(f, "cmbGpo_CmdType", 1);
             SetSpin(f, "spinGpo_1ShotTimeMSec", 250);
         },
         "btnGpo_Exec", "@RUN >GPO:5 1"},
        {kRT90B, none, "btnGpo_Exec", "@RUN >GPO:0 0"},
        {kRT80A,
         [](QWidget* f) {
             // A one-shot sends "2" followed by the time as three digits: the default of 100 gives
             // "2100".
             Select(f, "cmbGpo_PortNum", 3);
             Select(f, "cmbGpo_CmdType", 2);
         },
         "btnGpo_Exec", "@RUN >GPO:3 2100"},
        {kRT90B,
         [](QWidget* f) {
             // A time of 7 is padded to "007", giving "2007".
             Select(f, "cmbGpo_PortNum", 1);
             Select(f, "cmbGpo_CmdType", 2);
             SetSpin(f, "spinGpo_1ShotTimeMSec", 7);
         },
         "btnGpo_Exec", "@RUN >GPO:1 2007"},
        {kRT80A,
         [](QWidget* f) {
             // The contact state request always goes out as "?GPO:0", although port 5 is selected
             // here.
             Select(f, "cmbGpo_PortNum", 4);
             Select(f, "cmbGpo_CmdType", 3);
         },
         "btnGpo_Exec", "@RUN ?GPO:0"},
        // Projector power: the port choice's index is the target.
        {kRT80A, none, "btnPjPower_Exec", "@RUN >PJP:0 0"},
        {kRT80A,
         [](QWidget* f) {
             // For projector power the port index is sent as is, so index 2 gives ":2"; the state
             // request below sends ":0" whatever port is selected.
             Select(f, "cmbPjPower_PortNum", 2);
             Select(f, "cmbPjPower_CmdType", 1);
         },
         "btnPjPower_Exec", "@RUN >PJP:2 1"},
        {kRT90B,
         [](QWidget* f) {
             Select(f, "cmbPjPower_PortNum", 1);
             Select(f, "cmbPjPower_CmdType", 1);
         },
         "btnPjPower_Exec", "@RUN >PJP:1 1"},
        {kRT80A,
         [](QWidget* f) {
             Select(f, "cmbPjPower_PortNum", 2);
             Select(f, "cmbPjPower_CmdType", 2);
         },
         "btnPjPower_Exec", "@RUN ?PJP:0"},
        // HDMI: the output number is the index plus one, also for the state request.
        {kRT80A,
         [](QWidget* f) {
             // HDMI sends the output number (index plus one), then the source digit, then 1 or 0
             // for blackout: output 2, source 3, blackout on gives ":2 31".
             Select(f, "cmbHdmiOutput_PortNum", 1);
             Select(f, "cmbHdmiOutput_CmdType", 3);
             Check(f, "chkHdmiOutput_Blackout");
         },
         "btnHdmiOutput_Exec", "@RUN >HOP:2 31"},
        {kRT80A, none, "btnHdmiOutput_Exec", "@RUN >HOP:1 00"},
        {kRT80A,
         [](QWidget* f) {
             // The HDMI state request still names its output, ":2" here, and ignores the blackout
             // box.
             Select(f, "cmbHdmiOutput_PortNum", 1);
             Select(f, "cmbHdmiOutput_CmdType", 6);
             Check(f, "chkHdmiOutput_Blackout");
         },
         "btnHdmiOutput_Exec", "@RUN ?HOP:2"},
        {kRT90B, [](QWidget* f) { Select(f, "cmbHdmiOutput_CmdType", 5); }, "btnHdmiOutput_Exec",
         "@RUN >HOP:1 50"},
        {kRT90B, [](QWidget* f) { Select(f, "cmbHdmiOutput_CmdType", 6); }, "btnHdmiOutput_Exec",
         "@RUN ?HOP:1"},
        // Audio output: usable on KVX-RT80A only.
        {kRT80A, [](QWidget* f) { Select(f, "cmbAudioOutput_CmdType", 2); }, "btnAudioOutput_Exec",
         "@RUN >AOP 2"},
        {kRT80A, none, "btnAudioOutput_Exec", "@RUN >AOP 0"},
        {kRT80A, [](QWidget* f) { Select(f, "cmbAudioOutput_CmdType", 3); }, "btnAudioOutput_Exec",
         "@RUN ?AOP"},
        {kRT90B, none, "btnAudioOutput_Exec", ""},
        // Volumes.
        {kRT80A,
         [](QWidget* f) {
             // Each input volume is sent as three digits, followed by a mute digit: 000 050 100
             // 007 000 then 1.
             SetSpin(f, "spinVol_InputSource_2", 50);
             SetSpin(f, "spinVol_InputSource_3", 100);
             SetSpin(f, "spinVol_InputSource_4", 7);
             Check(f, "chkVol_InputSource_Mute");
         },
         "btnVol_InputSource_Exec", "@RUN >VLI 0000501000070001"},
        {kRT90B, [](QWidget* f) { Select(f, "cmbVol_InputSource_CmdType", 1); },
         "btnVol_InputSource_Exec", "@RUN ?VLI"},
        {kRT80A, [](QWidget* f) { SetSpin(f, "spinVol_Mic", 30); }, "btnVol_Mic_Exec",
         "@RUN >VLM 0300"},
        {kRT90B,
         [](QWidget* f) {
             // The mic volume follows the same rule: 100 with mute gives "1001", and 30 without
             // mute gives "0300".
             SetSpin(f, "spinVol_Mic", 100);
             Check(f, "chkVol_Mic_Mute");
         },
         "btnVol_Mic_Exec", "@RUN >VLM 1001"},
        {kRT80A, [](QWidget* f) { Select(f, "cmbVol_Mic_CmdType", 1); }, "btnVol_Mic_Exec",
         "@RUN ?VLM"},
        {kRT80A, none, "btnBatteryLevel_Exec", "@CSL ?VLT"},
        {kRT90B, none, "btnBatteryLevel_Exec", "@CSL ?VLT"},
    };

    // One pseudo terminal and one frame peer serve every case; each case opens a fresh rig on the
    // same slave path, and the previous rig's destructor closed the port.
    TPseudoTerminal pty;
    ASSERT_TRUE(pty.IsValid());
    TFramePeer controller(pty);
    for (const TCase& c : cases) {
        SCOPED_TRACE(
            QStringLiteral("%1 %2 -> %3").arg(c.Model, c.Button, c.Expected).toStdString());
        TLinkRig rig(c.Model);
        ASSERT_TRUE(rig.Link.OpenComPort(pty.SlavePath(), TMyComPortSettings()));
        auto form = NewForm(rig, c.Model, true);
        form->show();
        c.Setup(form.get());
        // Frames are cleared just before the click, so only the frame this button sends is
        // compared.
        controller.ClearFrames();
        Find<QPushButton>(form.get(), c.Button)->click();
        // For a disabled button, 100 ms of events must pass without any frame arriving.
        if (c.Expected.isEmpty()) {
            RunEventsFor(100);
            EXPECT_TRUE(controller.Frames().isEmpty());
        } else {
            // Waits up to 2 s for the first frame, then requires exactly one.
            ASSERT_TRUE(WaitFor([&] { return !controller.Frames().isEmpty(); }, 2000));
            EXPECT_EQ(controller.Frames(), QList<QString>{c.Expected});
        }
        form->hide();
    }
}

// ---------------------------------------------------------------------------------------------
// State view

TEST(CmdTestStateView, RowsAndGroupsByModelAndDebugMode) {
    const QStringList general = {
        "動作全般 / 動作状態 = ", "動作全般 / システム電源状態 = ", "動作全般 / 接点端子の状態 = ",
        "動作全般 / プロジェクター（1）の電源状態 = "};
    const QString pj2 = "動作全般 / プロジェクター（2）の電源状態 = ";
    const QString hdmi1 = "映像 / 音声 / HDMI出力（1）の入力ソース = ";
    const QString hdmi2 = "映像 / 音声 / HDMI出力（2）の入力ソース = ";
    const QStringList av = {"映像 / 音声 / 音声出力ソースの選択状態 = ",
                            "映像 / 音声 / 入力ソース音量 = ", "映像 / 音声 / マイク音量 = "};
    const QString battery = "操作卓 / 電池残量 = ";

    struct TCase {
        QString Model;
        bool Debug;
        QStringList Ids;
        QStringList Rows;
    };
    // The id list does not change with debug mode, while the battery row appears only in debug
    // mode, so that row is hidden rather than left out of the list.
    const QStringList idsRT80A = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10"};
    const QStringList idsRT90B = {"0", "1", "2", "3", "5", "7", "8", "9", "10"};
    const QStringList rowsRT80A = general + QStringList{pj2, hdmi1, hdmi2} + av;
    const QStringList rowsRT90B = general + QStringList{hdmi1} + av;
    const TCase cases[] = {
        {kRT80A, false, idsRT80A, rowsRT80A},
        {kRT80A, true, idsRT80A, rowsRT80A + QStringList{battery}},
        {kRT90B, false, idsRT90B, rowsRT90B},
        {kRT90B, true, idsRT90B, rowsRT90B + QStringList{battery}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 debug=%2").arg(c.Model).arg(c.Debug).toStdString());
        TLinkRig rig(c.Model);
        auto form = NewForm(rig, c.Model, c.Debug);
        EXPECT_EQ(form->ListItem_HardwareStatus(), c.Ids);
        form->show();
        // Before any report every value cell is empty.
        EXPECT_EQ(VisibleRows(*form), c.Rows);
        QTreeWidget* view = form->HardwareStatusView();
        EXPECT_EQ(view->headerItem()->text(0), "項目");
        EXPECT_EQ(view->headerItem()->text(1), "状態");
        // The caption column must be at least 180 wide.
        EXPECT_GE(view->columnWidth(0), 180);
        form->hide();
        // Hiding and showing again keeps the same visible rows.
        form->show();
        EXPECT_EQ(VisibleRows(*form), c.Rows);
        form->hide();
    }
}

TEST(CmdTestStateView, RefreshWritesTheValueTextsOfTheStateObjects) {
    for (const QString& model : {kRT80A, kRT90B}) {
        SCOPED_TRACE(model.toStdString());
        TLinkRig rig(model);
        auto form = NewForm(rig, model, true);
        form->show();

        THardwareStatus& hw = rig.HardwareStatus;
        // The state objects are set directly, without the link, and one refresh call writes them
        // all into the view.
        hw.SetRunMode(rmPjConfig);
        hw.SetPowerStat(psPowerOn);
        hw.GpioOutpoutStat().GetValue_FromCmdStr("01011N");
        hw.PjPowerStatList() = {pjpsRunning, pjpsNone};
        hw.HdmiOutputStatList()[0].HdmiInputSourceNum = hinSource_5;
        hw.HdmiOutputStatList()[0].Blackout = true;
        hw.SetAudioOutputSelStat(aoutOutput_2);
        // The input volumes "0100200300400501" read as 010, 020, 030, 040, 050 and mute 1, shown
        // as "10,20,30,40,50（ミュート＝ON）"; the mic value "0350" shows as 35 with mute OFF.
        hw.Volume_InputSource().GetValue_FromCmdStr("0100200300400501");
        hw.Volume_Mic().GetValue_FromCmdStr("0350");
        rig.CslBoxStatus.SetBatteryLevel(345);
        form->DoProcess_UpdateGui_lvHardwareStatus_RunningStatus();

        EXPECT_EQ(RowValue(*form, "動作状態"), "プロジェクター通信設定モード");
        EXPECT_EQ(RowValue(*form, "システム電源状態"), "システム電源ON");
        EXPECT_EQ(RowValue(*form, "接点端子の状態"), "0,1,0,N,1,N");
        EXPECT_EQ(RowValue(*form, "プロジェクター（1）の電源状態"), "通常動作中");
        EXPECT_EQ(RowValue(*form, "HDMI出力（1）の入力ソース"), "5（ブラックアウト＝ON）");
        EXPECT_EQ(RowValue(*form, "音声出力ソースの選択状態"), "2");
        EXPECT_EQ(RowValue(*form, "入力ソース音量"), "10,20,30,40,50（ミュート＝ON）");
        EXPECT_EQ(RowValue(*form, "マイク音量"), "35（ミュート＝OFF）");
        // The battery level shows on both models.
        EXPECT_EQ(RowValue(*form, "電池残量"), "345");
        if (model == kRT80A) {
            // Projector 2 set to pjpsNone shows "その他", and the untouched second HDMI output shows
            // source 0 with blackout OFF.
            EXPECT_EQ(RowValue(*form, "プロジェクター（2）の電源状態"), "その他");
            EXPECT_EQ(RowValue(*form, "HDMI出力（2）の入力ソース"), "0（ブラックアウト＝OFF）");
        }
        form->hide();
    }
}

TEST(CmdTestStateView, RefreshFromAnotherThreadRunsOnTheGuiThread) {
    TLinkRig rig(kRT80A);
    auto form = NewForm(rig, kRT80A, false);
    form->show();
    // The value that the refresh is expected to write, so that the caller thread can tell whether
    // the refresh ran before its call returned.
    rig.HardwareStatus.SetAudioOutputSelStat(aoutOutput_1);

    std::atomic<bool> done{false};
    QString seenByCaller;
    // The refresh is called from a non-GUI thread; reading "1" straight after the call returns
    // shows that the call waits until the update has been made.
    std::thread caller([&] {
        form->DoProcess_UpdateGui_lvHardwareStatus_RunningStatus();
        // The call returns only after the refresh has run.
        seenByCaller = RowValue(*form, "音声出力ソースの選択状態");
        done = true;
    });
    EXPECT_TRUE(WaitFor([&] { return done.load(); }, 5000));
    caller.join();
    EXPECT_EQ(seenByCaller, "1");
    form->hide();
}

// With the simulated controller: every command of the window reaches it, its answers update the
// state objects, and the view shows them while the window shows, and only then.
class CmdTestWithSimulator : public ::testing::TestWithParam<QString> {};

// The link is opened on the simulator's device and every running-status report is counted, so each
// step can wait for exactly one more answer.
TEST_P(CmdTestWithSimulator, AnswersShowInTheViewOnlyWhileTheWindowShows) {
    const QString model = GetParam();
    TSimProcess sim({"--model", model});
    ASSERT_TRUE(sim.Start()) << sim.ErrorString().toStdString();
    TLinkRig rig(model);
    ASSERT_TRUE(rig.Link.OpenComPort(sim.DevicePath(), TMyComPortSettings()));
    int reports = 0;
    QObject::connect(&rig.Link, &Tmod_IF_ForHardware::runningStatusReported,
                     [&reports] { ++reports; });
    auto form = NewForm(rig, model, true);

    // Hidden: the answer reaches the state objects but not the view.
    ASSERT_TRUE(rig.Link.SendCmd_ForRun_RequestRunMode(false));
    ASSERT_TRUE(WaitFor([&] { return reports == 1; }, 3000));
    EXPECT_EQ(rig.HardwareStatus.RunMode(), rmRunning);
    for (const QString& value : AllValues(*form)) {
        EXPECT_TRUE(value.isEmpty()) << value.toStdString();
    }

    // Showing alone does not fill the view; values appear only with the next report.
    form->show();
    for (const QString& value : AllValues(*form)) {
        EXPECT_TRUE(value.isEmpty()) << value.toStdString();
    }
    // Settings through the window; each is answered with the new state.
    Select(form.get(), "cmbPower_CmdType", 1);
    Select(form.get(), "cmbGpo_PortNum", 4);
    Select(form.get(), "cmbGpo_CmdType", 1);
    Select(form.get(), "cmbPjPower_PortNum", 1);
    Select(form.get(), "cmbPjPower_CmdType", 1);
    Select(form.get(), "cmbHdmiOutput_PortNum", model == kRT80A ? 1 : 0);
    Select(form.get(), "cmbHdmiOutput_CmdType", 3);
    Check(form.get(), "chkHdmiOutput_Blackout");
    Select(form.get(), "cmbAudioOutput_CmdType", 2);
    for (int k = 1; k <= 5; ++k) {
        SetSpin(form.get(), QStringLiteral("spinVol_InputSource_%1").arg(k), k * 10);
    }
    SetSpin(form.get(), "spinVol_Mic", 35);
    Check(form.get(), "chkVol_Mic_Mute");
    const QStringList buttons = {"btnMode_Exec",
                                 "btnPower_Exec",
                                 "btnGpo_Exec",
                                 "btnPjPower_Exec",
                                 "btnHdmiOutput_Exec",
                                 "btnAudioOutput_Exec",
                                 "btnVol_InputSource_Exec",
                                 "btnVol_Mic_Exec",
                                 "btnBatteryLevel_Exec"};
    // Buttons are clicked one at a time, and each enabled click must raise the report count by one
    // before the next click; disabled buttons, such as audio output on KVX-RT90B, are skipped.
    int expectedReports = reports;
    for (const QString& name : buttons) {
        auto* button = Find<QPushButton>(form.get(), name);
        if (!button->isEnabled()) {
            continue;
        }
        button->click();
        ++expectedReports;
        ASSERT_TRUE(WaitFor([&] { return reports == expectedReports; }, 3000))
            << name.toStdString();
    }

    // The HDMI index chosen above is 1 on KVX-RT80A and 0 on KVX-RT90B, so output 2 or output 1 is
    // the row to check.
    const QString hdmiRow =
        model == kRT80A ? "HDMI出力（2）の入力ソース" : "HDMI出力（1）の入力ソース";
    EXPECT_EQ(RowValue(*form, "動作状態"), "通常動作中");
    EXPECT_EQ(RowValue(*form, "システム電源状態"), "システム電源ON");
    EXPECT_EQ(RowValue(*form, "接点端子の状態"), "0,0,0,N,1,N");
    EXPECT_EQ(RowValue(*form, "プロジェクター（1）の電源状態"), "通常動作中");
    EXPECT_EQ(RowValue(*form, hdmiRow), "3（ブラックアウト＝ON）");
    // On KVX-RT90B the audio button was disabled and skipped, so the selection state stays "0".
    EXPECT_EQ(RowValue(*form, "音声出力ソースの選択状態"), model == kRT80A ? "2" : "0");
    EXPECT_EQ(RowValue(*form, "入力ソース音量"), "10,20,30,40,50（ミュート＝OFF）");
    EXPECT_EQ(RowValue(*form, "マイク音量"), "35（ミュート＝ON）");
    // The level goes out with leading zeros and shows without them.
    const QString battery = RowValue(*form, "電池残量");
    // The row must match the level held in the state object.
    EXPECT_EQ(battery, QString::number(rig.CslBoxStatus.BatteryLevel()));
    EXPECT_FALSE(battery.startsWith(u'0'));

    // The link logs what went to and came from the controller.
    EXPECT_TRUE(rig.LogLines.Lines().filter("@RUN >VLM 0351").size() >= 1);

    // Hidden again: a new answer changes the state but not the view.
    form->hide();
    // While hidden, a new mic value reaches the state objects but not the view.
    ASSERT_TRUE(rig.Link.SendCmd_ForRun_SetMicVolume(60, false));
    ASSERT_TRUE(WaitFor([&] { return reports == expectedReports + 1; }, 3000));
    EXPECT_EQ(rig.HardwareStatus.Volume_Mic().Vol, 60);
    EXPECT_EQ(RowValue(*form, "マイク音量"), "35（ミュート＝ON）");
    // Shown: the view keeps its values until the next answer.
    form->show();
    EXPECT_EQ(RowValue(*form, "マイク音量"), "35（ミュート＝ON）");
    // The next report refreshes the view, so the mic row now shows 60 with mute OFF.
    ASSERT_TRUE(rig.Link.SendCmd_ForRun_RequestRunMode(false));
    ASSERT_TRUE(WaitFor([&] { return reports == expectedReports + 2; }, 3000));
    EXPECT_EQ(RowValue(*form, "マイク音量"), "60（ミュート＝OFF）");
    form->hide();
}

INSTANTIATE_TEST_SUITE_P(Models, CmdTestWithSimulator,
                         ::testing::Values(QStringLiteral("KVX-RT80A"),
                                           QStringLiteral("KVX-RT90B")),
                         [](const auto& a_Info) {
                             // Gives each parameter a short test-name suffix, since a model name
                             // contains a hyphen, which GoogleTest does not accept in parameter
                             // names.
                             return a_Info.param == QStringLiteral("KVX-RT80A") ? "RT80A" : "RT90B";
                         });
