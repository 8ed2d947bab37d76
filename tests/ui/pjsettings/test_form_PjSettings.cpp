/*
 * Drives the projector communication settings dialog through what a user does and checks the list
 * it edits, which controls are enabled, the message boxes it raises and what reaches the settings
 * file. The fixture writes a file with three entries, starts an application core on it and builds
 * the dialog on that core, with a projector link whose log goes into the dialog's log pane.
 * Dialogs open without a modal loop through Open, and each message, input or editor box they raise
 * is answered from a TModalScript queued before the action. TearDown then checks that every queued
 * answer was used and that no unscripted modal appeared. Enabling rules run only in the dialog's
 * idle handler, so helpers call it after each action. Command tests use a pseudo terminal as the
 * serial port to see the bytes sent and to write replies.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>

#include "ModalScript.h"
#include "core/AppCore.h"
#include "link/DebugLog.h"
#include "link/dm_IF_Pj.h"
#include "settings/CL_cls_PjSettings.h"
#include "settings/cls_RsPortSettings.h"
#include "tests/support/CutText.h"
#include "tests/support/PortWaitCheck.h"
#include "tests/support/PseudoTerminal.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestEventLoop.h"
#include "ui/log/LogView.h"
#include "ui/pjsettings/form_CmdEdit.h"
#include "ui/pjsettings/form_PjSettings.h"
#include "workflow/PjSettingNames.h"

namespace {

// Shown when Add is clicked while the list is already full (sixteen entries in
// AddStopsAtSixteenEntries); compared whole, so the dialog's wording and this text must change
// together.
const QString kLimitText = QStringLiteral("登録数の上限に達しています。");
// Expected when OK is pressed on a read setting whose name has not been confirmed yet
// (kOpen_AddRead).
const QString kConfirmNameText = QStringLiteral("設定名を確定してください。");
// The question asked before the dialog closes with unsaved changes, whatever closed it.
const QString kDiscardText = QStringLiteral("変更内容を破棄しますか？");

// Appends every log line to the dialog's log, as the main window's log routing does while the
// dialog shows.
class TMemoTarget : public TLogTarget {
public:
    // Must be set before the log target is installed: AppendLogLine dereferences it with no check.
    QPlainTextEdit* Memo = nullptr;
    void AppendLogLine(const QString& a_Line) override { Memo->appendPlainText(a_Line); }
};

// Only the power-on command is set; port settings, command settings and the other commands keep
// the constructor's defaults, and an empty a_PowerOn leaves power-on empty.
std::unique_ptr<TPjSettings> MakeSetting(const QString& a_Name, qint32 a_Id, TPjSettingType a_Type,
                                         const QString& a_PowerOn = QString()) {
    auto setting = std::make_unique<TPjSettings>(a_Name, a_Id, a_Type);
    setting->CmdList().PowerOn = a_PowerOn;
    return setting;
}

// A settings file with a preset and two user settings (ids 1, 2, 6), the application core on it,
// a dialog on the core and a projector test link that logs into the dialog's log.
class PjSettingsFormTest : public ::testing::Test {
protected:
    // Order matters: the file must exist before the core is built and started so the dialog sees
    // these entries, and Memo must be set before the log points at memoTarget.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        iniPath = dir.filePath(QStringLiteral("kvxrt-setup.ini"));
        TPjSettingsList list;
        // Ids 1, 2, 6 leave a gap, so the tests can check that a new entry takes the lowest free
        // id, 3, rather than one past the largest.
        list.Add(MakeSetting(QStringLiteral("Sony"), 1, pjtPreset, QStringLiteral("50,57,52")));
        list.Add(
            MakeSetting(QStringLiteral("Proj A"), 2, pjtUser, QStringLiteral("50,4F,4E,**,**")));
        list.Add(MakeSetting(QStringLiteral("Proj B"), 6, pjtUser));
        WriteFile(list);
        core = std::make_unique<TAppCore>(iniPath);
        core->Start();
        // The lambda reads comPort when the dialog asks, so a test that points comPort at a pseudo
        // terminal after SetUp still reaches the dialog.
        form = std::make_unique<TFormPjSettings>(*core, pjLink, [this] { return comPort; });
        memoTarget.Memo = form->memoLog;
        log.SetTarget(&memoTarget);
    }
    void TearDown() override {
        EXPECT_TRUE(script.IsDone()) << "an expected message box did not appear";
        EXPECT_EQ(script.Unexpected(), 0) << "a modal dialog appeared that nobody expected";
    }

    // A failed ASSERT here only leaves this helper; the calling test goes on running.
    void WriteFile(const TPjSettingsList& a_List) {
        QString error;
        ASSERT_TRUE(a_List.Save(iniPath, &error)) << error.toStdString();
    }
    // Reads the file back from disk, not the dialog's working copy, so it shows only what an OK
    // actually saved, in file order.
    QStringList FileNames() const {
        TPjSettingsList list;
        EXPECT_TRUE(list.Load(iniPath));
        QStringList names;
        for (int i = 0; i < list.Count(); ++i) {
            names.append(list.Items(i)->PjSettingName());
        }
        return names;
    }
    // What the entry choice shows, in combo order, which can differ from the file until OK.
    QStringList ChoiceNames() const {
        QStringList names;
        for (int i = 0; i < form->cmbPjSettingsList->count(); ++i) {
            names.append(form->cmbPjSettingsList->itemText(i));
        }
        return names;
    }
    // Replaces the fixture's file with a_Count user entries named "PJ 1" … "PJ n" with ids 1 … n;
    // call it before Open, which reads the core's list. For example 15 gives ids 1 to 15, one
    // short of the limit.
    void SetFileEntries(int a_Count) {
        TPjSettingsList list;
        for (int i = 1; i <= a_Count; ++i) {
            list.Add(MakeSetting(QStringLiteral("PJ %1").arg(i), i, pjtUser));
        }
        WriteFile(list);
    }

    // Opens the dialog without a modal loop; the message boxes it opens are answered by script.
    void Open(const TPjSettings* a_Read = nullptr, int a_Mode = TFormPjSettings::kOpen_Maintain) {
        // Each opening reinitialises the dialog from the core, so tests may call Open repeatedly
        // on the same form.
        QString error;
        ASSERT_TRUE(form->Init_BeforeFormShow(a_Read, a_Mode, &error)) << error.toStdString();
        form->show();
        // Runs the idle rules once, as a modal loop would, so enabling is right before the test
        // looks.
        Idle();
    }
    // The only place the enabling rules are applied outside a modal loop; every action helper ends
    // with it.
    void Idle() { form->ApplicationEvents1Idle(); }

    // What the user does.
    static void Choose(QComboBox* a_Combo, int a_Index) {
        // setCurrentIndex does not emit activated, which Qt emits only for user choices and which
        // the dialog reacts to, so the signal is emitted by hand.
        a_Combo->setCurrentIndex(a_Index);
        emit a_Combo->activated(a_Index);
    }
    void ChooseEntry(const QString& a_Name) {
        // findText gives -1 for an unknown name; the ASSERT stops here instead of activating index
        // -1.
        const int index = form->cmbPjSettingsList->findText(a_Name);
        ASSERT_GE(index, 0) << a_Name.toStdString();
        Choose(form->cmbPjSettingsList, index);
        Idle();
    }
    void SelectRow(int a_Row) {
        form->lvCmdList->selectRow(a_Row);
        Idle();
    }
    void ClickName() {
        form->btnPjSettingNameEdit->click();
        Idle();
    }
    void TypeName(const QString& a_Name) {
        // Cleared first, then typed key by key, so the field sees real edits; an empty a_Name just
        // leaves it empty.
        form->edtPjSettingName->clear();
        QTest::keyClicks(form->edtPjSettingName, a_Name);
    }
    // All answers are queued before the click because the dialog asks again after each refused
    // name; the last name should be one it accepts.
    void Add(const QStringList& a_Names) {
        for (const QString& name : a_Names) {
            script.AddInputText(name);
        }
        form->btnAdd->click();
        Idle();
    }
    // Column 1 holds the command text; column 0 holds the row's caption.
    QString Cell(int a_Row) const { return form->lvCmdList->item(a_Row, 1)->text(); }
    // Dereferenced without a check: only call it while an entry is selected, since the selection
    // is null once every entry is deleted.
    const TPjSettings& Selected() const { return *form->SelectedPjSettings(); }

    QTemporaryDir dir;
    QString iniPath;
    // A path that cannot exist, so any command test run without a pseudo terminal fails to open
    // the port.
    QString comPort = QStringLiteral("/nonexistent/ttyKVX");
    // Declaration order sets destruction order: the form goes before the core, the link before
    // memoTarget and the log it holds by reference, so nothing outlives what it uses.
    TDebugLog log;
    TMemoTarget memoTarget;
    Tmod_IF_Pj pjLink{log};
    std::unique_ptr<TAppCore> core;
    std::unique_ptr<TFormPjSettings> form;
    TModalScript script;
};

} // namespace

// ---- Opening and showing ----

TEST_F(PjSettingsFormTest, OpensOnTheFileWithTheFirstEntryShown) {
    // Default mode, no read setting: the first entry is chosen.
    Open();
    EXPECT_EQ(form->windowTitle(), "プロジェクター通信設定");
    EXPECT_EQ(ChoiceNames(), QStringList({"Sony", "Proj A", "Proj B"}));
    EXPECT_EQ(form->cmbPjSettingsList->currentIndex(), 0);
    EXPECT_EQ(form->edtPjSettingName->text(), "Sony");
    EXPECT_EQ(form->cmbBaudrate->currentText(), "38400");
    EXPECT_EQ(Cell(TFormPjSettings::crPowerOn), "50,57,52");
    EXPECT_EQ(form->lvCmdList->item(3, 0)->text(), "状態通知（スタンバイ）");
    EXPECT_TRUE(form->btnCancel->isDefault());
    // The dialog opens at its minimum size.
    EXPECT_EQ(form->minimumSize(), form->size());
    EXPECT_FALSE(form->IsWorkingCopyChanged());
    EXPECT_TRUE(CutTexts(form.get()).isEmpty()) << CutTexts(form.get()).join(u'|').toStdString();
}

// Opened again, the dialog starts on the choice of the setting, wherever the focus was when it
// closed.
TEST_F(PjSettingsFormTest, EachOpeningStartsWithTheFocusOnTheSettingChoice) {
    // The second pass shows that focus moved to the log in the first pass does not carry over to
    // the next opening.
    for (int opening = 0; opening < 2; ++opening) {
        SCOPED_TRACE(opening);
        Open();
        // The control that takes the keyboard when the dialog is active.
        EXPECT_EQ(form->focusWidget(), form->cmbPjSettingsList);
        form->memoLog->setFocus(Qt::MouseFocusReason);
        ASSERT_EQ(form->focusWidget(), form->memoLog);
        // hide sends no close event, so no discard question is raised and none needs to be
        // scripted.
        form->hide();
    }
}

TEST_F(PjSettingsFormTest, PresetIsReadOnlyWithBothRedNotes) {
    Open();
    // A row is selected so that the edit and test buttons being off here comes from the preset
    // rule, not from having no row.
    SelectRow(TFormPjSettings::crPowerOn);
    ASSERT_TRUE(Selected().IsPreset());
    EXPECT_FALSE(form->txtEditDeleted->isHidden());
    EXPECT_FALSE(form->txtEditDisabled->isHidden());
    EXPECT_EQ(form->txtEditDeleted->text(), "※ プリセットのため削除不可");
    EXPECT_EQ(form->txtEditDisabled->text(), "※ プリセットのため編集不可");
    EXPECT_EQ(form->txtEditDeleted->palette().color(QPalette::WindowText), QColor(Qt::red));
    EXPECT_TRUE(form->txtEditDisabled->font().bold());
    for (QWidget* control : std::initializer_list<QWidget*>{
             form->btnDel, form->btnCmdEdit, form->btnCmdTest, form->btnPjSettingNameEdit,
             form->edtPjSettingName, form->lvCmdList, form->cmbBaudrate, form->cmbParity,
             form->cmbFlowControl, form->edtCmdResponseCheckInterval,
             form->edtCmdReceieveTimeout}) {
        EXPECT_FALSE(control->isEnabled()) << control->metaObject()->className();
    }
    // A new entry can still be added while a preset is shown.
    EXPECT_TRUE(form->btnAdd->isEnabled());
    // The projector test's log stays readable: it scrolls and its text can be copied.
    EXPECT_TRUE(form->memoLog->isEnabled());
    EXPECT_TRUE(form->memoLog->isReadOnly());

    // Choosing a user entry lifts every preset restriction.
    ChooseEntry(QStringLiteral("Proj A"));
    EXPECT_TRUE(form->txtEditDeleted->isHidden());
    EXPECT_TRUE(form->txtEditDisabled->isHidden());
    EXPECT_TRUE(form->panelMain->isEnabled());
    EXPECT_TRUE(form->lvCmdList->isEnabled());
    EXPECT_TRUE(form->btnDel->isEnabled());
    EXPECT_TRUE(form->cmbBaudrate->isEnabled());
}

TEST_F(PjSettingsFormTest, TestButtonOnlyForTheFirstThreeRowsEditButtonForAll) {
    Open();
    ChooseEntry(QStringLiteral("Proj A"));
    EXPECT_FALSE(form->btnCmdTest->isEnabled()) << "no row selected";
    EXPECT_FALSE(form->btnCmdEdit->isEnabled());
    // The test button follows row order: rows 0 through crPowerStatusRequest allow a test, later
    // rows do not, while every row can be edited.
    for (int row = 0; row < TFormPjSettings::crCount; ++row) {
        SelectRow(row);
        EXPECT_EQ(form->btnCmdTest->isEnabled(), row <= TFormPjSettings::crPowerStatusRequest)
            << row;
        EXPECT_TRUE(form->btnCmdEdit->isEnabled()) << row;
    }
}

// ---- Adding ----

TEST_F(PjSettingsFormTest, TabLeavesTheCommandListAndArrowKeysMoveBetweenItsRows) {
    Open();
    ChooseEntry(QStringLiteral("Proj A"));
    SelectRow(0);
    // Real key focus needs an active window, hence the wait with the support header's
    // kWindowShownMSec.
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get(), kWindowShownMSec));
    form->lvCmdList->setFocus();
    QTest::keyClick(form->lvCmdList, Qt::Key_Down);
    EXPECT_EQ(form->lvCmdList->currentRow(), 1);
    // Tab leaves the table for the next control instead of moving between cells, and the current
    // row stays put.
    QTest::keyClick(form->lvCmdList, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), form->btnCmdEdit);
    EXPECT_EQ(form->lvCmdList->currentRow(), 1);
}

TEST_F(PjSettingsFormTest, AddAsksAgainAfterEachRefusedNameThenAddsTheNewEntry) {
    Open();
    // Refused in turn: blanks only, including the ideographic space U+3000, count as empty; a
    // trailing ordinary space is an outer blank; "Sony" already exists. Each refusal raises one
    // information box, answered Ok, and then the name is asked again.
    for (const QString& refused :
         {QStringLiteral(" \u3000 "), QStringLiteral("Proj C "), QStringLiteral("Sony")}) {
        script.AddInputText(refused);
        script.AddMessageAnswer(QMessageBox::Ok);
    }
    // A trailing U+3000 is accepted and kept in the name, although a name of blanks alone is
    // refused as empty.
    Add({QStringLiteral("Proj C\u3000")});
    EXPECT_EQ(script.MessageTexts(), QStringList({kPjSettingName_Empty, kPjSettingName_OuterBlank,
                                                  kPjSettingName_Exists}));
    for (const auto& message : script.Messages()) {
        EXPECT_EQ(message.Caption, "情報");
        EXPECT_EQ(message.Icon, QMessageBox::Information);
    }
    ASSERT_EQ(form->PjSettingsList().Count(), 4);
    const TPjSettings& added = Selected();
    EXPECT_EQ(added.PjSettingName(), QStringLiteral("Proj C\u3000"));
    // Ids in use are 1, 2 and 6, so the new entry takes 3.
    EXPECT_EQ(added.PjSettingId(), 3);
    EXPECT_EQ(added.PjSettingType(), pjtUser);
    EXPECT_EQ(added.ComPortSettings(), TMyComPortSettings());
    EXPECT_EQ(form->cmbPjSettingsList->currentIndex(), 3);
    EXPECT_EQ(form->edtPjSettingName->text(), added.PjSettingName());
    // A new entry starts with a response check interval of 10.
    EXPECT_EQ(form->edtCmdResponseCheckInterval->value(), 10);
    EXPECT_EQ(Cell(TFormPjSettings::crPowerOn), "");
    EXPECT_TRUE(form->txtEditDeleted->isHidden());
}

TEST_F(PjSettingsFormTest, AddAcceptsAPresetNameInOtherCaseAndCancelAddsNothing) {
    Open();
    // A cancelled input box adds nothing and raises no message.
    script.AddInputCancel();
    form->btnAdd->click();
    EXPECT_EQ(form->PjSettingsList().Count(), 3);
    // The uniqueness check is case sensitive, so "sony" sits beside the preset "Sony".
    Add({QStringLiteral("sony")});
    EXPECT_EQ(ChoiceNames(), QStringList({"Sony", "Proj A", "Proj B", "sony"}));
}

TEST_F(PjSettingsFormTest, AddStopsAtSixteenEntries) {
    SetFileEntries(15);
    Open();
    // 15 in the file plus this one reaches 16.
    Add({QStringLiteral("PJ 16")});
    ASSERT_EQ(form->PjSettingsList().Count(), 16);
    script.AddMessageAnswer(QMessageBox::Ok); // the limit message, and no input box
    // At the limit the message comes before any input box, so only a message answer is queued.
    form->btnAdd->click();
    EXPECT_EQ(script.MessageTexts(), QStringList({kLimitText}));
    EXPECT_EQ(script.Messages()[0].Caption, "情報");
    EXPECT_EQ(form->PjSettingsList().Count(), 16);
}

// ---- Renaming ----

TEST_F(PjSettingsFormTest, RenameConfirmsANewOrUnchangedNameAndRefusesAnEmptyOne) {
    Open();
    ChooseEntry(QStringLiteral("Proj A"));
    ClickName();
    // While a name is edited the button turns into the confirm button and Add and Delete are off.
    EXPECT_TRUE(form->PjSettingNameEditing());
    EXPECT_EQ(form->btnPjSettingNameEdit->text(), "確定");
    EXPECT_TRUE(form->edtPjSettingName->isEnabled());
    EXPECT_FALSE(form->btnAdd->isEnabled());
    EXPECT_FALSE(form->btnDel->isEnabled());

    // Unchanged: confirmed without the uniqueness check (the name is its own).
    ClickName();
    EXPECT_FALSE(form->PjSettingNameEditing());
    EXPECT_EQ(form->btnPjSettingNameEdit->text(), "設定名編集");
    EXPECT_FALSE(form->edtPjSettingName->isEnabled());

    // An empty name is refused with a message and editing stays on.
    ClickName();
    TypeName(QString());
    script.AddMessageAnswer(QMessageBox::Ok);
    ClickName();
    EXPECT_EQ(script.MessageTexts(), QStringList({kPjSettingName_Empty}));
    EXPECT_TRUE(form->PjSettingNameEditing());

    // The answer is queued before the click that raises the box.
    script.AddMessageAnswer(QMessageBox::Ok);
    TypeName(QStringLiteral("Proj B"));
    ClickName();
    EXPECT_EQ(script.MessageTexts().last(), kPjSettingName_Exists);
    EXPECT_TRUE(form->PjSettingNameEditing());

    // A new unique name is taken, and the combo text is updated in place at index 1.
    TypeName(QStringLiteral("Beamer 1"));
    ClickName();
    EXPECT_FALSE(form->PjSettingNameEditing());
    EXPECT_EQ(Selected().PjSettingName(), "Beamer 1");
    EXPECT_EQ(ChoiceNames(), QStringList({"Sony", "Beamer 1", "Proj B"}));
    EXPECT_EQ(form->cmbPjSettingsList->currentIndex(), 1);
}

TEST_F(PjSettingsFormTest, EnterInTheNameFieldConfirmsTheNameAndKeepsTheDialogOpen) {
    Open();
    ChooseEntry(QStringLiteral("Proj A"));
    ClickName();
    TypeName(QStringLiteral("Beamer 1"));
    // Return confirms the name instead of activating the dialog's default button, Cancel.
    QTest::keyClick(form->edtPjSettingName, Qt::Key_Return);
    Idle();
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(form->PjSettingNameEditing());
    EXPECT_EQ(Selected().PjSettingName(), "Beamer 1");
}

TEST_F(PjSettingsFormTest, ChoosingAnotherEntryDropsAPendingRename) {
    Open();
    ChooseEntry(QStringLiteral("Proj A"));
    ClickName();
    TypeName(QStringLiteral("Beamer 1"));
    // Switching entries drops the pending rename and leaves no change behind.
    ChooseEntry(QStringLiteral("Proj B"));
    EXPECT_FALSE(form->PjSettingNameEditing());
    EXPECT_EQ(form->edtPjSettingName->text(), "Proj B");
    EXPECT_EQ(ChoiceNames(), QStringList({"Sony", "Proj A", "Proj B"}));
    EXPECT_FALSE(form->IsWorkingCopyChanged());
}

// ---- Parameters and commands ----

TEST_F(PjSettingsFormTest, ParameterChangesGoIntoTheSelectedEntryOnly) {
    Open();
    ChooseEntry(QStringLiteral("Proj A"));
    Choose(form->cmbBaudrate, 1);
    Choose(form->cmbParity, 2);
    Choose(form->cmbFlowControl, 1);
    // From the default interval 10, five steps up gives 15.
    form->edtCmdResponseCheckInterval->stepBy(5);
    form->edtCmdReceieveTimeout->stepBy(-9);
    // GetItem looks an entry up by id (2 is Proj A), while Items takes a position.
    const TPjSettings& projA = *form->PjSettingsList().GetItem(2);
    EXPECT_EQ(projA.ComPortSettings().Baudrate(), br19200);
    EXPECT_EQ(projA.ComPortSettings().Parity(), prEven);
    EXPECT_EQ(projA.ComPortSettings().FlowControl(), fcHardware);
    EXPECT_EQ(projA.CmdSettings().CmdResponseCheckInterval(), 15);
    EXPECT_EQ(projA.CmdSettings().CmdReceiveTimeout(), 1);
    // Id 6, Proj B, keeps the defaults: changes go only to the shown entry.
    EXPECT_EQ(form->PjSettingsList().GetItem(6)->ComPortSettings(), TMyComPortSettings());

    // Shown again when chosen again; arrows only, typing does nothing.
    ChooseEntry(QStringLiteral("Proj B"));
    EXPECT_EQ(form->cmbParity->currentText(), "なし");
    ChooseEntry(QStringLiteral("Proj A"));
    EXPECT_EQ(form->cmbBaudrate->currentText(), "19200");
    EXPECT_EQ(form->cmbParity->currentText(), "あり（偶数）");
    EXPECT_EQ(form->cmbFlowControl->currentText(), "あり（RTS/CTS）");
    // Typed digits are ignored; only arrows change the value, so it stays 15 and Up makes it 16
    // straight in the entry.
    QTest::keyClicks(form->edtCmdResponseCheckInterval, QStringLiteral("7"));
    EXPECT_EQ(form->edtCmdResponseCheckInterval->value(), 15);
    QTest::keyClick(form->edtCmdResponseCheckInterval, Qt::Key_Up);
    EXPECT_EQ(projA.CmdSettings().CmdResponseCheckInterval(), 16);
    EXPECT_TRUE(form->IsWorkingCopyChanged());
}

TEST_F(PjSettingsFormTest, EditedCommandGoesIntoItsRowAndTheSelectedEntry) {
    Open();
    ChooseEntry(QStringLiteral("Proj B"));
    SelectRow(TFormPjSettings::crPowerStatusRequest);
    QString editorType;
    QString editorText;
    // Runs while the command editor is shown modally from inside btnCmdEdit->click(), so the
    // captured strings are set by the time the click returns.
    script.Add([&](QWidget* a_Modal) {
        auto* editor = qobject_cast<TFormCmdEdit*>(a_Modal);
        ASSERT_NE(editor, nullptr);
        editorType = editor->edtCmdType->text();
        editorText = editor->memoCmdStr_AfterModify->toPlainText();
        editor->memoCmdStr_AfterModify->clear();
        // Typed in lower case; the row and the entry end up in upper case, "3F,50,57,52".
        QTest::keyClicks(editor->memoCmdStr_AfterModify, QStringLiteral("3f,50,57,52"));
        // The editor's own idle rules must run before its OK can be clicked.
        editor->ApplicationEvents1Idle();
        editor->btnOk->click();
    });
    form->btnCmdEdit->click();
    EXPECT_EQ(editorType, "状態要求");
    EXPECT_EQ(editorText, "");
    EXPECT_EQ(Cell(TFormPjSettings::crPowerStatusRequest), "3F,50,57,52");
    EXPECT_EQ(Selected().CmdList().PowerStatusRequest, "3F,50,57,52");

    // A cancelled edit changes nothing.
    script.Add([](QWidget* a_Modal) {
        auto* editor = qobject_cast<TFormCmdEdit*>(a_Modal);
        ASSERT_NE(editor, nullptr);
        editor->memoCmdStr_AfterModify->setPlainText(QStringLiteral("00"));
        editor->btnCancel->click();
    });
    form->btnCmdEdit->click();
    EXPECT_EQ(Selected().CmdList().PowerStatusRequest, "3F,50,57,52");
}

TEST_F(PjSettingsFormTest, SaveFailureNamesHeadlineFileAndReasonOnceEach) {
    Open();
    // The file is replaced by a folder while the dialog is open.
    ASSERT_TRUE(QFile::remove(iniPath));
    ASSERT_TRUE(QDir().mkdir(iniPath));
    script.AddMessageAnswer(QMessageBox::Ok);
    form->btnOk->click();
    ASSERT_EQ(script.Messages().size(), 1);
    const QString text = script.Messages()[0].Text;
    // The message is built from CRLF-separated lines: headline, path, system reason, what becomes
    // of the change, and how to get it saved.
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 5) << text.toStdString();
    EXPECT_EQ(lines[0], "設定ファイルに保存できませんでした。");
    EXPECT_EQ(lines[1], iniPath);
    EXPECT_FALSE(lines[2].isEmpty());
    // What becomes of the change, and how to have it saved.
    EXPECT_TRUE(lines[3].contains("プログラムを終了するまで有効")) << lines[3].toStdString();
    EXPECT_TRUE(lines[4].contains("--ini")) << lines[4].toStdString();
    // The path appears exactly once, on its own line, even if the reason could have repeated it.
    EXPECT_EQ(text.count(iniPath), 1) << text.toStdString();
}

// ---- Deleting ----

TEST_F(PjSettingsFormTest, DeleteAsksThenRemovesTheEntryAndNotesItsIdOnce) {
    SetFileEntries(6);
    Open();
    ChooseEntry(QStringLiteral("PJ 6"));
    // No keeps the entry and all six remain.
    script.AddMessageAnswer(QMessageBox::No);
    form->btnDel->click();
    ASSERT_EQ(script.Messages().size(), 1);
    EXPECT_EQ(script.Messages()[0].Text, "「PJ 6」を削除しますか？");
    EXPECT_EQ(script.Messages()[0].Caption, "確認");
    // The same answer buttons as in the main window.
    EXPECT_EQ(script.Messages()[0].ButtonTexts, QStringList({"いいえ", "はい"}));
    EXPECT_EQ(form->PjSettingsList().Count(), 6);

    script.AddMessageAnswer(QMessageBox::Yes);
    form->btnDel->click();
    // After a deletion the first entry is chosen.
    EXPECT_EQ(ChoiceNames(), QStringList({"PJ 1", "PJ 2", "PJ 3", "PJ 4", "PJ 5"}));
    EXPECT_EQ(form->cmbPjSettingsList->currentIndex(), 0);
    EXPECT_EQ(form->DeletedIdList(), QList<qint32>({6}));

    // The freed id goes to the next new setting; deleting that again notes it once.
    Add({QStringLiteral("Proj C")});
    // The freed id 6 is the lowest free one, so the new entry takes it.
    EXPECT_EQ(Selected().PjSettingId(), 6);
    script.AddMessageAnswer(QMessageBox::Yes);
    form->btnDel->click();
    // Deleting id 6 a second time does not note it twice.
    EXPECT_EQ(form->DeletedIdList(), QList<qint32>({6}));
}

TEST_F(PjSettingsFormTest, DeletingEveryEntryLeavesNothingToEditAndOkWritesAnEmptyList) {
    SetFileEntries(2);
    Open();
    // Each deletion selects the first remaining entry, so two clicks remove both.
    for (int i = 0; i < 2; ++i) {
        script.AddMessageAnswer(QMessageBox::Yes);
        form->btnDel->click();
    }
    // One idle pass with an empty list applies the rules for having nothing selected.
    Idle();
    EXPECT_EQ(form->cmbPjSettingsList->count(), 0);
    EXPECT_EQ(form->edtPjSettingName->text(), "");
    EXPECT_EQ(form->SelectedPjSettings(), nullptr);
    for (QWidget* control : std::initializer_list<QWidget*>{
             form->btnDel, form->btnCmdEdit, form->btnCmdTest, form->btnPjSettingNameEdit,
             form->cmbBaudrate, form->edtCmdReceieveTimeout}) {
        EXPECT_FALSE(control->isEnabled()) << control->metaObject()->className();
    }
    form->btnOk->click();
    // OK is still accepted with no entries, and the file is written with none.
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_TRUE(FileNames().isEmpty());
}

// The main window's part: after OK it clears the ports that chose a deleted id.
TEST_F(PjSettingsFormTest, DeletedIdReusedInTheSameOpeningStillClearsThePortAfterOk) {
    SetFileEntries(6);
    TRsPortSettingsList ports;
    // Port settings live in the same file; ports 0 and 1 point at ids 2 and 6.
    ports.Items(0).SetPjSettingId(2);
    ports.Items(1).SetPjSettingId(6);
    ASSERT_TRUE(ports.Save(iniPath));
    // Exempts the dialog itself from the script, since ShowModal shows it modally here.
    script.Ignore(form.get());
    // First round cancels, second presses OK; the cancelled round leaves the file as it was, so
    // both start from the same six entries.
    for (const bool pressOk : {false, true}) {
        QList<qint32> deleted;
        // A zero-delay timer runs once the modal loop of ShowModal has started, driving the dialog
        // from inside it.
        QTimer::singleShot(0, form.get(), [&] {
            ChooseEntry(QStringLiteral("PJ 6"));
            script.AddMessageAnswer(QMessageBox::Yes);
            form->btnDel->click();
            Add({QStringLiteral("PJ 7")});
            EXPECT_EQ(Selected().PjSettingId(), 6);
            if (pressOk) {
                form->btnOk->click();
            } else {
                script.AddMessageAnswer(QMessageBox::Yes); // drop the changes
                form->btnCancel->click();
            }
        });
        const bool accepted = form->ShowModal(nullptr, TFormPjSettings::kOpen_Maintain, deleted);
        EXPECT_EQ(accepted, pressOk);
        if (accepted) {
            EXPECT_EQ(deleted, QList<qint32>({6}));
            // Port 1 is cleared even though id 6 now names PJ 7, because the deleted list still
            // holds 6; port 0 keeps 2.
            ASSERT_TRUE(ports.CorrectPjSettingId(deleted, iniPath));
        }
        TRsPortSettingsList reread;
        ASSERT_TRUE(reread.Load(iniPath));
        EXPECT_EQ(reread.Items(0).PjSettingId(), 2);
        EXPECT_EQ(reread.Items(1).PjSettingId(), pressOk ? 0 : 6);
        EXPECT_EQ(FileNames().last(), pressOk ? "PJ 7" : "PJ 6");
    }
}

// A hand-edited file with a repeated id and two entries without one: every entry gets an id of its
// own (the first with an id keeps it, so a port assigned 2 still names A), and what the user does
// goes to the entry shown.
TEST_F(PjSettingsFormTest, EditsAndDeletionsActOnTheEntryShownWhateverTheIds) {
    QFile file(iniPath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A and B share id 2 and C and D have none. After loading, A keeps 2 and the rest take the
    // lowest free ids in order: B 1, C 3, D 4, which is why the deletions below note 1 and 4.
    file.write("[PJ_01]\r\nID=2\r\nName=A\r\nType=1\r\n"
               "[PJ_02]\r\nID=2\r\nName=B\r\nType=1\r\n"
               "[PJ_03]\r\nName=C\r\nType=1\r\n"
               "[PJ_04]\r\nName=D\r\nType=1\r\n");
    file.close();
    Open();
    // Renaming and setting 9600 must reach the shown entry by position, never through a shared or
    // missing id.
    for (const auto& [name, index] : std::vector<std::pair<QString, int>>{{"B", 1}, {"D", 3}}) {
        ChooseEntry(name);
        ClickName();
        TypeName(name + QStringLiteral("2"));
        ClickName();
        EXPECT_EQ(form->cmbPjSettingsList->currentIndex(), index) << name.toStdString();
        EXPECT_EQ(Selected().PjSettingName(), name + QStringLiteral("2"));
        Choose(form->cmbBaudrate, form->cmbBaudrate->findText(QStringLiteral("9600")));
    }
    EXPECT_EQ(ChoiceNames(), QStringList({"A", "B2", "C", "D2"}));
    // A and C keep the default 38400; B and D got 9600.
    EXPECT_EQ(form->PjSettingsList().Items(0)->ComPortSettings().Baudrate(), br38400);
    EXPECT_EQ(form->PjSettingsList().Items(1)->ComPortSettings().Baudrate(), br9600);
    EXPECT_EQ(form->PjSettingsList().Items(2)->ComPortSettings().Baudrate(), br38400);
    EXPECT_EQ(form->PjSettingsList().Items(3)->ComPortSettings().Baudrate(), br9600);

    for (const QString& name : {QStringLiteral("B2"), QStringLiteral("D2")}) {
        ChooseEntry(name);
        script.AddMessageAnswer(QMessageBox::Yes);
        form->btnDel->click();
    }
    EXPECT_EQ(ChoiceNames(), QStringList({"A", "C"}));
    EXPECT_EQ(form->DeletedIdList(), QList<qint32>({1, 4}));
    EXPECT_EQ(form->PjSettingsList().Items(0)->PjSettingId(), 2);
    EXPECT_EQ(form->PjSettingsList().Items(1)->PjSettingId(), 3);
}

// ---- Registering a read setting ----

TEST_F(PjSettingsFormTest, ReadSettingIsAddedUnnamedAndMustBeNamedBeforeOk) {
    // Id 9 and type pjtRead are not kept: the entry is added as a user entry with the next free
    // id, 3, and no name.
    TPjSettings read(QStringLiteral("<ポート1から読み込んだ設定>"), 9, pjtRead);
    read.ComPortSettings().SetBaudrate(br9600);
    read.ComPortSettings().SetParity(prOdd);
    read.CmdSettings().SetCmdReceiveTimeout(30);
    read.CmdList().PowerOff = QStringLiteral("50,4F,46");
    // kOpen_AddRead adds the read setting at once and puts its name into edit mode.
    Open(&read, TFormPjSettings::kOpen_AddRead);

    ASSERT_EQ(form->PjSettingsList().Count(), 4);
    const TPjSettings& added = Selected();
    EXPECT_EQ(form->cmbPjSettingsList->currentIndex(), 3);
    EXPECT_EQ(added.PjSettingId(), 3);
    EXPECT_EQ(added.PjSettingName(), "");
    EXPECT_EQ(added.PjSettingType(), pjtUser);
    EXPECT_EQ(added.ComPortSettings(), read.ComPortSettings());
    EXPECT_EQ(added.CmdSettings().CmdReceiveTimeout(), 30);
    EXPECT_EQ(Cell(TFormPjSettings::crPowerOff), "50,4F,46");
    EXPECT_EQ(form->cmbParity->currentText(), "あり（奇数）");
    EXPECT_TRUE(form->PjSettingNameEditing());
    EXPECT_EQ(form->focusWidget(), form->edtPjSettingName);
    // Until the name is confirmed no other entry can be chosen, added or deleted.
    EXPECT_FALSE(form->cmbPjSettingsList->isEnabled());
    EXPECT_FALSE(form->btnAdd->isEnabled());
    EXPECT_FALSE(form->btnDel->isEnabled());

    script.AddMessageAnswer(QMessageBox::Ok);
    // OK is refused with the confirm-name message; confirming an empty name then gives the
    // empty-name message, and the dialog stays open.
    form->btnOk->click();
    script.AddMessageAnswer(QMessageBox::Ok);
    ClickName(); // nothing typed yet
    EXPECT_EQ(script.MessageTexts(), QStringList({kConfirmNameText, kPjSettingName_Empty}));
    EXPECT_TRUE(form->isVisible());

    TypeName(QStringLiteral("Read 1"));
    // The keypad Enter confirms the name as Return does.
    QTest::keyClick(form->edtPjSettingName, Qt::Key_Enter);
    Idle();
    EXPECT_FALSE(form->PjSettingNameEditing());
    EXPECT_FALSE(form->btnDel->isEnabled()) << "mode 1 never deletes";
    form->btnOk->click();
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_EQ(FileNames(), QStringList({"Sony", "Proj A", "Proj B", "Read 1"}));
    // The next opening is a plain one again.
    Open();
    EXPECT_EQ(form->Type_Open_PjSetting_From(), TFormPjSettings::kOpen_Maintain);
    EXPECT_FALSE(form->PjSettingNameEditing());
    EXPECT_TRUE(form->cmbPjSettingsList->isEnabled());
}

TEST_F(PjSettingsFormTest, CancellingTheRegistrationAddsNothingToTheFile) {
    const TPjSettings read(QStringLiteral("<ポート2から読み込んだ設定>"), 4, pjtRead);
    Open(&read, TFormPjSettings::kOpen_AddRead);
    // The added read entry counts as a change, so Cancel asks first; Yes closes without saving.
    script.AddMessageAnswer(QMessageBox::Yes);
    form->btnCancel->click();
    EXPECT_EQ(script.MessageTexts(), QStringList({kDiscardText}));
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(FileNames(), QStringList({"Sony", "Proj A", "Proj B"}));
}

// ---- Closing ----

TEST_F(PjSettingsFormTest, ClosingWithoutOkAsksBeforeDroppingChanges) {
    Open();
    // With nothing changed the dialog closes with no question.
    form->btnCancel->click(); // nothing changed: no question
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->result(), QDialog::Rejected);

    // Cancel, Esc, Enter and the close box, each answered No and then Yes.
    const std::function<void()> closers[] = {
        [&] { form->btnCancel->click(); },
        [&] { QTest::keyClick(form.get(), Qt::Key_Escape); },
        [&] { QTest::keyClick(form->cmbBaudrate, Qt::Key_Return); },
        [&] { form->close(); },
    };
    for (const auto& closeDialog : closers) {
        Open();
        ChooseEntry(QStringLiteral("Proj A"));
        // Index 0 is 9600 while Proj A has 38400, so this makes a change.
        Choose(form->cmbBaudrate, 0);
        script.AddMessageAnswer(QMessageBox::No);
        closeDialog();
        EXPECT_TRUE(form->isVisible());
        script.AddMessageAnswer(QMessageBox::Yes);
        closeDialog();
        EXPECT_FALSE(form->isVisible());
        EXPECT_EQ(form->result(), QDialog::Rejected);
    }
    // Four closers, each answered No then Yes, give eight questions.
    ASSERT_EQ(script.Messages().size(), 8);

    // Enter on the question keeps the work: its default answer is No.
    Open();
    ChooseEntry(QStringLiteral("Proj A"));
    Choose(form->cmbBaudrate, 0);
    // Return on the question picks its default answer, No.
    script.Add([](QWidget* a_Box) { QTest::keyClick(a_Box, Qt::Key_Return); });
    form->btnCancel->click();
    EXPECT_TRUE(form->isVisible());
    script.AddMessageAnswer(QMessageBox::Yes);
    form->btnCancel->click();
    EXPECT_FALSE(form->isVisible());

    EXPECT_EQ(script.Messages()[0].Text, kDiscardText);
    EXPECT_EQ(script.Messages()[0].Caption, "確認");
    EXPECT_EQ(script.Messages()[0].Icon, QMessageBox::Question);
    TPjSettingsList file;
    ASSERT_TRUE(file.Load(iniPath));
    // Nothing was saved: Proj A, id 2, still has 38400 in the file.
    EXPECT_EQ(file.GetItem(2)->ComPortSettings().Baudrate(), br38400);
}

TEST_F(PjSettingsFormTest, APendingNameCountsAsAChange) {
    Open();
    ChooseEntry(QStringLiteral("Proj A"));
    ClickName();
    // Entering edit mode alone is not a change; typing a different name is.
    EXPECT_FALSE(form->IsWorkingCopyChanged());
    TypeName(QStringLiteral("Beamer"));
    EXPECT_TRUE(form->IsWorkingCopyChanged());
    script.AddMessageAnswer(QMessageBox::Yes);
    QTest::keyClick(form.get(), Qt::Key_Escape);
    EXPECT_FALSE(form->isVisible());
}

// OK is never a dead end: what cannot be saved is kept in memory, said once, and the next
// opening shows it.
TEST_F(PjSettingsFormTest, FailedSaveKeepsTheListInMemoryAndSaysSoOnce) {
    Open();
    Add({QStringLiteral("Proj C")});
    // The file turns into a folder: nothing can be written there.
    ASSERT_TRUE(QFile::remove(iniPath));
    ASSERT_TRUE(QDir().mkdir(iniPath));
    script.AddMessageAnswer(QMessageBox::Ok);
    form->btnOk->click();
    ASSERT_EQ(script.Messages().size(), 1);
    // A failed save on OK raises one critical box, yet the dialog still closes as accepted and the
    // core keeps the list in memory.
    EXPECT_EQ(script.Messages()[0].Caption, "エラー");
    EXPECT_EQ(script.Messages()[0].Icon, QMessageBox::Critical);
    EXPECT_TRUE(script.Messages()[0].Text.contains(iniPath))
        << script.Messages()[0].Text.toStdString();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_TRUE(core->IsWithoutSaving());
    ASSERT_EQ(core->PjSettingsList().Count(), 4);
    EXPECT_EQ(core->PjSettingsList().Items(3)->PjSettingName(), "Proj C");

    // The next opening shows the list in memory; its OK brings no second box.
    Open();
    EXPECT_EQ(ChoiceNames(), QStringList({"Sony", "Proj A", "Proj B", "Proj C"}));
    Add({QStringLiteral("Proj D")});
    // With the core already working without saving, this OK raises no second box and leaves the
    // folder in place.
    form->btnOk->click();
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_EQ(script.Messages().size(), 1);
    EXPECT_EQ(core->PjSettingsList().Count(), 5);
    EXPECT_TRUE(QFileInfo(iniPath).isDir());
}

// A settings file that could not be created: the dialog works on the defaults the program uses,
// and its OK keeps the list in memory without a word (the start has said it once).
TEST_F(PjSettingsFormTest, WithoutASettingsFileTheDialogWorksOnTheListInMemory) {
    // The parent folder does not exist, so the file cannot be created and the core starts on its
    // default list.
    const QString missing = dir.filePath(QStringLiteral("missing/kvxrt-setup.ini"));
    TAppCore memoryCore(missing);
    memoryCore.Start();
    ASSERT_TRUE(memoryCore.IsWithoutSaving());
    TFormPjSettings dialog(memoryCore, pjLink, [this] { return comPort; });
    QString error;
    ASSERT_TRUE(dialog.Init_BeforeFormShow(nullptr, TFormPjSettings::kOpen_Maintain, &error))
        << error.toStdString();
    QStringList names;
    for (int i = 0; i < dialog.cmbPjSettingsList->count(); ++i) {
        names.append(dialog.cmbPjSettingsList->itemText(i));
    }
    // The five presets the core uses when there is no file.
    EXPECT_EQ(names, QStringList({"Sony", "EPSON", "RICOH", "NEC", "Panasonic"}));
    dialog.show();
    script.AddInputText(QStringLiteral("教室 101"));
    dialog.btnAdd->click();
    // OK with the core already without saving keeps the list in memory silently and creates no
    // file.
    dialog.btnOk->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(script.Messages().isEmpty());
    ASSERT_EQ(memoryCore.PjSettingsList().Count(), 6);
    EXPECT_EQ(memoryCore.PjSettingsList().Items(5)->PjSettingName(), "教室 101");
    EXPECT_FALSE(QFileInfo::exists(missing));

    // Reopening shows the six entries kept in memory.
    ASSERT_TRUE(dialog.Init_BeforeFormShow(nullptr, TFormPjSettings::kOpen_Maintain, &error));
    EXPECT_EQ(dialog.cmbPjSettingsList->count(), 6);
}

TEST_F(PjSettingsFormTest, UnreadableFileIsReportedAndTheDialogNotShown) {
    ASSERT_TRUE(QFile::remove(iniPath));
    ASSERT_TRUE(QDir().mkdir(iniPath));
    // 99 marks the list, so the check below shows that a failed opening leaves it untouched.
    QList<qint32> deleted{99};
    script.AddMessageAnswer(QMessageBox::Ok);
    // An unreadable file ends the opening with an error box; the dialog is never shown.
    EXPECT_FALSE(form->ShowModal(nullptr, TFormPjSettings::kOpen_Maintain, deleted));
    ASSERT_EQ(script.Messages().size(), 1);
    EXPECT_EQ(script.Messages()[0].Caption, "エラー");
    EXPECT_TRUE(script.Messages()[0].Text.contains(iniPath));
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(deleted, QList<qint32>({99}));
}

TEST_F(PjSettingsFormTest, ModalDialogAppliesTheEnablingRulesWhenIdle) {
    script.Ignore(form.get());
    bool editEnabledAfterRow = false;
    QTimer::singleShot(0, form.get(), [&] {
        // Index 1 is Proj A; the status-notify row is one where edit must be on and test off.
        Choose(form->cmbPjSettingsList, 1);
        form->lvCmdList->selectRow(TFormPjSettings::crPowerStatusNotify_Running);
        const auto rulesApplied = [&] {
            return form->btnCmdEdit->isEnabled() && !form->btnCmdTest->isEnabled();
        };
        // The idle rules run by themselves in the modal loop; the check is polled for up to 2000
        // ms and evaluated once more in the callback, so a timeout leaves false.
        WhenDoneOrAfter(form.get(), rulesApplied, 2000, [&, rulesApplied] {
            editEnabledAfterRow = rulesApplied();
            form->btnCancel->click();
        });
    });
    QList<qint32> deleted;
    EXPECT_FALSE(form->ShowModal(nullptr, TFormPjSettings::kOpen_Maintain, deleted));
    EXPECT_TRUE(editEnabledAfterRow);
}

// ---- Projector command test ----

TEST_F(PjSettingsFormTest, CommandTestSendsTheBytesAndLogsWhatComesBack) {
    TPseudoTerminal pty;
    ASSERT_TRUE(pty.IsValid());
    comPort = pty.SlavePath();
    Open();
    ChooseEntry(QStringLiteral("Proj A"));
    // Index 0 is 9600, as the port's baud rate below shows.
    Choose(form->cmbBaudrate, 0);
    SelectRow(TFormPjSettings::crPowerOn);
    form->btnCmdTest->click();
    // Waits up to 2000 ms for at least the five bytes of the command.
    const QByteArray sent = pty.ReadUntil([](const QByteArray& a) { return a.size() >= 5; }, 2000);
    // The command's five hex fields as bytes; each ** field goes out as 2A.
    EXPECT_EQ(sent, QByteArray::fromHex("504f4e2a2a"));
    // The port stays open after a test.
    EXPECT_TRUE(pjLink.IsOpen());
    EXPECT_EQ(pjLink.ComPort1().baudRate(), 9600);

    // One byte back, so that it cannot arrive in pieces.
    ASSERT_TRUE(pty.Write(QByteArray::fromHex("06")));
    // The receive marker appears once the reply has been logged.
    ASSERT_TRUE(WaitFor([&] { return form->memoLog->toPlainText().contains("->受 "); }, 2000));
    const QStringList lines = form->memoLog->toPlainText().split('\n');
    ASSERT_EQ(lines.size(), 2);
    // Each line ends with its marker and the bytes in lower-case hex, each followed by a space.
    EXPECT_TRUE(lines[0].endsWith("] 送-> 50 4f 4e 2a 2a ")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].endsWith("] ->受 06 ")) << lines[1].toStdString();

    // The next test reopens the port with what the dialog shows then.
    Choose(form->cmbBaudrate, 1);
    SelectRow(TFormPjSettings::crPowerOff); // empty command: nothing goes out
    form->btnCmdTest->click();
    // The port is reopened at the baud rate the dialog shows now, 19200.
    EXPECT_EQ(pjLink.ComPort1().baudRate(), 19200);
    // An empty command still logs a send line with no bytes.
    EXPECT_TRUE(form->memoLog->toPlainText().endsWith("] 送-> "));
    EXPECT_TRUE(pty.ReadFor(50).isEmpty());

    // Closing the dialog closes the port; the log stays for the next opening.
    script.AddMessageAnswer(QMessageBox::Yes); // the baud rate was changed
    form->btnCancel->click();
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(pjLink.IsOpen());
    Open();
    // The two lines logged plus the one for the empty command make three after reopening.
    EXPECT_EQ(form->memoLog->toPlainText().split('\n').size(), 3);
}

TEST_F(PjSettingsFormTest, CommandTestOnAPortThatCannotBeOpenedShowsTheErrorAndLogsWhy) {
    Open();
    ChooseEntry(QStringLiteral("Proj A"));
    SelectRow(TFormPjSettings::crPowerOn);
    script.AddMessageAnswer(QMessageBox::Ok);
    // The default comPort does not exist, so opening the port fails.
    form->btnCmdTest->click();
    ASSERT_EQ(script.Messages().size(), 1);
    EXPECT_EQ(script.Messages()[0].Text,
              "コマンド送信に失敗しました。\r\nCOMポートが使用可能か確認してください。");
    EXPECT_EQ(script.Messages()[0].Caption, "エラー");
    EXPECT_FALSE(pjLink.IsOpen());
    // One log line with the port and the system's reason; nothing was sent.
    const QStringList log = form->memoLog->toPlainText().split(u'\n');
    ASSERT_EQ(log.size(), 1);
    // The line carries the link's own error text inside the full-width parentheses.
    EXPECT_TRUE(
        log[0].contains(QStringLiteral(" を開けません（%1）").arg(pjLink.LastErrorString())))
        << log[0].toStdString();
    EXPECT_FALSE(pjLink.LastErrorString().isEmpty());
}

// While a test goes out, held back by the line, no other can start: the test button is off and a
// click sends nothing. The test is logged once, when it went out.
TEST_F(PjSettingsFormTest, SecondCommandTestDuringAHeldTestIsRefused) {
    TPjSettingsList list;
    // Only one entry, so it is shown and selected on Open without choosing.
    list.Add(MakeSetting(QStringLiteral("Proj A"), 2, pjtUser, QStringLiteral("50,4F,4E")));
    list.Items(0)->CmdList().PowerOff = QStringLiteral("50,4F,46");
    WriteFile(list);
    TPseudoTerminal pty;
    ASSERT_TRUE(pty.IsValid());
    comPort = pty.SlavePath();
    Open();
    SelectRow(TFormPjSettings::crPowerOn);
    // Holds the line's output so the first test cannot finish; skipped where that cannot be done.
    THeldLine held(pty);
    if (!held.IsValid()) {
        GTEST_SKIP() << "the line's output cannot be held here";
    }
    bool enabledDuringTest = true;
    // Runs at 100 ms while the first test's click is still blocked: it selects the power-off row
    // and tries a second test.
    QTimer::singleShot(100, form.get(), [&] {
        SelectRow(TFormPjSettings::crPowerOff);
        enabledDuringTest = form->btnCmdTest->isEnabled();
        form->btnCmdTest->click();
    });
    // Releasing at 400 ms lets the held bytes go out and the first click return.
    QTimer::singleShot(400, form.get(), [&] { held.Release(); });
    form->btnCmdTest->click();

    EXPECT_FALSE(enabledDuringTest);
    // Only the power-on bytes arrive; the refused click sent nothing.
    EXPECT_EQ(pty.ReadFor(200), QByteArray("PON"));
    const QStringList log = form->memoLog->toPlainText().split(u'\n');
    // One line: the send is logged once, when the bytes went out.
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].endsWith("] 送-> 50 4f 4e ")) << log[0].toStdString();
    // The test button comes back on once the test has ended.
    EXPECT_TRUE(form->btnCmdTest->isEnabled());
}

// Closing the dialog while a test is held back by the line ends the test at once: the port is
// closed, nothing goes out or is logged as sent, and the link says that the port was closed.
TEST_F(PjSettingsFormTest, ClosingTheDialogDuringAHeldTestEndsIt) {
    struct TCase {
        const char* Name;
        std::function<void()> CloseDialog;
    };
    // Both ways of closing must end a held test the same way.
    const TCase cases[] = {
        {"Cancel", [&] { form->btnCancel->click(); }},
        {"OK", [&] { form->btnOk->click(); }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TPseudoTerminal pty;
        ASSERT_TRUE(pty.IsValid());
        comPort = pty.SlavePath();
        Open();
        ChooseEntry(QStringLiteral("Proj A"));
        SelectRow(TFormPjSettings::crPowerOn);
        THeldLine held(pty);
        if (!held.IsValid()) {
            GTEST_SKIP() << "the line's output cannot be held here";
        }
        // Closes the dialog at 100 ms while the test click is held.
        QTimer::singleShot(100, form.get(), c.CloseDialog);
        QElapsedTimer elapsed;
        elapsed.start();
        form->btnCmdTest->click();
        // Well under the link's timeout, so the closing ended the test.
        EXPECT_LT(elapsed.elapsed(), 2000) << "ended by the closing, not by the timeout";
        EXPECT_FALSE(form->isVisible());
        EXPECT_FALSE(pjLink.IsOpen());
        EXPECT_FALSE(pjLink.IsBusy());
        // The link reports that the port was closed while sending.
        EXPECT_EQ(pjLink.LastErrorString(), QStringLiteral("送信中にCOMポートが閉じられました"))
            << pjLink.LastErrorString().toStdString();
        // Released after the port is closed, so nothing may reach the line.
        held.Release();
        EXPECT_TRUE(pty.ReadFor(100).isEmpty());
        EXPECT_FALSE(form->memoLog->toPlainText().contains(QStringLiteral("送->")))
            << form->memoLog->toPlainText().toStdString();
    }
}
