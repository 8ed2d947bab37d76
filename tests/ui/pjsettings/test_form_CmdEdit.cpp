/*
 * Tests the command editor dialog TFormCmdEdit: its initial contents, font chain, note wrapping
 * and accessible text, the key filter, when OK is enabled, the wildcard button, and what OK and
 * Cancel hand back. The fixture initialises and shows one editor per test. OK enabling is
 * refreshed by calling ApplicationEvents1Idle directly before the button is read. Error boxes
 * raised by OK are answered through TModalScript. The last test runs the editor with exec and
 * drives it from timers inside its modal loop.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextLayout>
#include <QTimer>

#include "ModalScript.h"
#include "tests/support/CutText.h"
#include "tests/support/TestEventLoop.h"
#include "ui/pjsettings/form_CmdEdit.h"

namespace {

// Compared as is, with its \r\n, since the script only strips line separators from a box's text.
const QString kRefusedText =
    QStringLiteral("変更後のコマンドが不正です。\r\n入力例を参考に、再度入力してください。");

class CmdEditTest : public ::testing::Test {
protected:
    void SetUp() override {
        form.Init(QStringLiteral("状態制御（電源ON）"), QStringLiteral("50,4F,4E"));
        form.show();
        // Focus and layout checks below need the window really shown.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form, kWindowShownMSec));
    }
    QString Edited() const { return form.memoCmdStr_AfterModify->toPlainText(); }
    void Type(const QString& a_Text) { QTest::keyClicks(form.memoCmdStr_AfterModify, a_Text); }
    void SetCaret(int a_Pos) {
        QTextCursor cursor = form.memoCmdStr_AfterModify->textCursor();
        cursor.setPosition(a_Pos);
        form.memoCmdStr_AfterModify->setTextCursor(cursor);
    }
    // Runs the idle hook first, because the button state is set there; reading it without this
    // call could give a stale state.
    bool OkEnabled() {
        form.ApplicationEvents1Idle();
        return form.btnOk->isEnabled();
    }

    TFormCmdEdit form;
};

} // namespace

TEST_F(CmdEditTest, EveryTextShowsInFull) {
    // CutTexts is called a second time only to list the clipped texts, joined by '|', in the
    // failure message.
    EXPECT_TRUE(CutTexts(&form).isEmpty()) << CutTexts(&form).join(u'|').toStdString();
}

TEST_F(CmdEditTest, FontFallsBackThroughTheJapaneseUiFacesToTheSystemsFont) {
    const QStringList installed = QFontDatabase::families();
    if (installed.isEmpty()) {
        // With no fonts listed, no face could be checked as installed.
        GTEST_SKIP() << "this platform lists no fonts (the offscreen platform on Windows)";
    }
    const QStringList families = form.font().families();
    ASSERT_GE(families.size(), 2);
    // Every face asked for is installed, the Windows faces in their order of preference first,
    // and the system's own face closes the chain.
    for (const QString& family : families) {
        EXPECT_TRUE(installed.contains(family, Qt::CaseInsensitive)) << family.toStdString();
    }
    const QStringList windowsFaces{QStringLiteral("Meiryo UI"), QStringLiteral("Yu Gothic UI"),
                                   QStringLiteral("MS UI Gothic")};
    QStringList windowsFacesInstalled;
    for (const QString& face : windowsFaces) {
        if (installed.contains(face, Qt::CaseInsensitive)) {
            windowsFacesInstalled.append(face);
        }
    }
    // Only the Windows faces present here must lead, in preference order; where none is installed
    // the prefix is empty and this holds.
    EXPECT_EQ(families.mid(0, windowsFacesInstalled.size()), windowsFacesInstalled);
    EXPECT_TRUE(families.contains(
        QFontDatabase::systemFont(QFontDatabase::GeneralFont).families().value(0)));
    EXPECT_EQ(form.font().pointSize(), 9);
    // The face actually used is the first one asked for, not whatever the system substitutes
    // for a missing one (a serif face for the Latin text and digits), and it has the kanji.
    const QFont used = form.memoCmdStr_AfterModify->font();
    // Compared in lower case, since the family reported may differ in case from the one requested.
    EXPECT_EQ(QFontInfo(used).family().toLower(), families.first().toLower());
    EXPECT_TRUE(QFontMetrics(used).inFontUcs4(U'通'));
}

TEST_F(CmdEditTest, InitShowsTypeAndBothTexts) {
    EXPECT_EQ(form.windowTitle(), "コマンド編集");
    EXPECT_EQ(form.edtCmdType->text(), "状態制御（電源ON）");
    EXPECT_EQ(form.memoCmdStr_BeforeModify->toPlainText(), "50,4F,4E");
    EXPECT_EQ(Edited(), "50,4F,4E");
    EXPECT_TRUE(form.memoCmdStr_AfterModify->hasFocus());
    EXPECT_FALSE(form.memoCmdStr_AfterModify->testAttribute(Qt::WA_InputMethodEnabled));
    EXPECT_TRUE(form.btnCancel->isDefault());
    EXPECT_EQ(form.Edit1->text(), "50,57,52,20,4F,4E");
    EXPECT_EQ(form.Edit2->text(), "50,4F,4E,**,**");
    EXPECT_FALSE(form.Memo4->text().endsWith('\n'));
    EXPECT_EQ(form.Memo6->text().count('\n'), 2);
    // Only the editing memo and the buttons take the focus by Tab.
    for (QWidget* readOnly :
         std::initializer_list<QWidget*>{form.edtCmdType, form.memoCmdStr_BeforeModify, form.Edit1,
                                         form.Edit2, form.Memo4, form.Memo6}) {
        EXPECT_EQ(readOnly->focusPolicy(), Qt::NoFocus);
    }
}

TEST_F(CmdEditTest, ExampleNotesWrapBetweenWordsNeverInsideOne) {
    // Wrapped at any width, a line never ends inside one of these words.
    const QStringList words = {QStringLiteral("プロジェクターID"), QStringLiteral("ワイルドカード"),
                               QStringLiteral("チェックサム")};
    // Each paragraph is laid out at widths from 100 to 700 px in 7 px steps, and its lines are
    // joined by '|', so a break inside a word shows as "ワイルド|カード".
    for (const QLabel* memo : {form.Memo4, form.Memo6}) {
        for (const QString& paragraph : memo->text().split(u'\n')) {
            for (int width = 100; width <= 700; width += 7) {
                QTextLayout layout(paragraph, memo->font());
                QTextOption option;
                option.setWrapMode(QTextOption::WordWrap);
                layout.setTextOption(option);
                layout.beginLayout();
                QString shown; // the text as read, lines separated by '|'
                for (QTextLine line = layout.createLine(); line.isValid();
                     line = layout.createLine()) {
                    line.setLineWidth(width);
                    if (!shown.isEmpty()) {
                        shown += u'|';
                    }
                    shown += paragraph.mid(line.textStart(), line.textLength());
                }
                layout.endLayout();
                // The joiners are dropped so that the word match below sees each word as it is
                // read.
                shown.remove(QChar(0x2060));
                for (const QString& word : words) {
                    // Every cut point is tried: a word of n characters gives n-1 broken forms.
                    for (int cut = 1; cut < word.size(); ++cut) {
                        const QString broken = word.left(cut) + u'|' + word.mid(cut);
                        EXPECT_FALSE(shown.contains(broken))
                            << width << " px: " << shown.toStdString();
                    }
                }
            }
        }
    }
}

// The notes keep their words whole with invisible joiners: none of them may reach text that a
// user copies out of the editor, or that assistive technology reads out.
TEST_F(CmdEditTest, TextThatCanBeCopiedOrReadOutHasNoInvisibleJoiner) {
    const QChar joiner(0x2060);
    QStringList texts;
    // Selectable labels, line edits and plain text edits are the widgets whose text can be copied;
    // every widget's accessible name is gathered as well.
    for (QWidget* widget : form.findChildren<QWidget*>()) {
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            if (label->textInteractionFlags() &
                (Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard)) {
                texts.append(label->text());
            }
        } else if (auto* field = qobject_cast<QLineEdit*>(widget)) {
            texts.append(field->text());
        } else if (auto* memo = qobject_cast<QPlainTextEdit*>(widget)) {
            texts.append(memo->toPlainText());
        }
        if (QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget)) {
            texts.append(accessible->text(QAccessible::Name));
        }
    }
    for (const QString& text : texts) {
        EXPECT_FALSE(text.contains(joiner)) << text.toStdString();
    }
    // The notes are read out whole, the example values copied as they are shown.
    QAccessibleInterface* notes = QAccessible::queryAccessibleInterface(form.Memo6);
    ASSERT_NE(notes, nullptr);
    EXPECT_TRUE(notes->text(QAccessible::Name)
                    .endsWith(QStringLiteral("ワイルドカードを指定してください。")))
        << notes->text(QAccessible::Name).toStdString();
    // The copied text must equal the shown value exactly, joiners included in the check.
    form.Edit2->selectAll();
    form.Edit2->copy();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("50,4F,4E,**,**"));
}

TEST_F(CmdEditTest, KeyFilterPassesHexDigitsSeparatorsAndWildcardsInUpperCase) {
    form.memoCmdStr_AfterModify->clear();
    // Lower-case hex letters become upper case; blanks, tab, 'x', 'G' and '.' are dropped, and so
    // are Return and Enter, giving "4F,0A*+B".
    Type(QStringLiteral("4f, 0a\tx*G+.b"));
    QTest::keyClick(form.memoCmdStr_AfterModify, Qt::Key_Return);
    QTest::keyClick(form.memoCmdStr_AfterModify, Qt::Key_Enter);
    EXPECT_EQ(Edited(), "4F,0A*+B");
    // Backspace removes 'B', Left moves before '+', Delete removes it: the editing keys pass the
    // filter.
    QTest::keyClick(form.memoCmdStr_AfterModify, Qt::Key_Backspace);
    QTest::keyClick(form.memoCmdStr_AfterModify, Qt::Key_Left);
    QTest::keyClick(form.memoCmdStr_AfterModify, Qt::Key_Delete);
    EXPECT_EQ(Edited(), "4F,0A*");
    EXPECT_TRUE(form.isVisible()) << "Enter in the memo must not close the editor";
}

TEST_F(CmdEditTest, CtrlKeysPassAndPastedTextIsNotFiltered) {
    // A paste keeps blanks and line breaks, with \r\n stored as \n; the second paste shows its
    // letters still come out upper-cased.
    QApplication::clipboard()->setText(QStringLiteral("\r\n50, 57\r\n"));
    QTest::keyClick(form.memoCmdStr_AfterModify, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(form.memoCmdStr_AfterModify, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Edited(), "\n50, 57\n");
    QApplication::clipboard()->setText(QStringLiteral("4e,0d"));
    QTest::keyClick(form.memoCmdStr_AfterModify, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(form.memoCmdStr_AfterModify, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Edited(), "4E,0D");
}

TEST_F(CmdEditTest, OkIsEnabledOnlyForAChangedTrimmedText) {
    EXPECT_FALSE(OkEnabled());
    // The text starts as "50,4F,4E"; ",0D" makes it differ, and three Backspaces take it back.
    Type(QStringLiteral(",0D"));
    EXPECT_TRUE(OkEnabled());
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(form.memoCmdStr_AfterModify, Qt::Key_Backspace);
    }
    EXPECT_FALSE(OkEnabled()) << "back to the text it had";
    form.memoCmdStr_AfterModify->setPlainText(QStringLiteral("\r\n50,4F,4E \n"));
    EXPECT_FALSE(OkEnabled()) << "blanks and line breaks around the text are no change";
    form.memoCmdStr_AfterModify->setPlainText(QStringLiteral("50,4f,4E"));
    // Only blanks and controls around the text are ignored; "4f" against "4F" counts as a change.
    EXPECT_TRUE(OkEnabled()) << "the comparison is case-sensitive";
}

TEST_F(CmdEditTest, WildcardButtonReplacesTheSelectionOrInsertsAtTheCaret) {
    // Position 6 lies between "50,4F," and "4E"; the button puts in "**,".
    SetCaret(6); // before "4E"
    form.btnInsertWildCard->click();
    EXPECT_EQ(Edited(), "50,4F,**,4E");
    form.memoCmdStr_AfterModify->setPlainText(QStringLiteral("50,4F,4E"));
    // At the end, position 8, "**," follows "4E" with no comma before it.
    SetCaret(8);
    form.btnInsertWildCard->click();
    EXPECT_EQ(Edited(), "50,4F,4E**,");
    QTextCursor cursor = form.memoCmdStr_AfterModify->textCursor();
    cursor.setPosition(0);
    // Selecting positions 0 to 3, "50,", replaces it with "**,".
    cursor.setPosition(3, QTextCursor::KeepAnchor);
    form.memoCmdStr_AfterModify->setTextCursor(cursor);
    form.btnInsertWildCard->click();
    EXPECT_EQ(Edited(), "**,4F,4E**,");
}

TEST_F(CmdEditTest, RefusedOkKeepsTheEditorOpenAndCancelReturnsNothing) {
    form.memoCmdStr_AfterModify->setPlainText(QStringLiteral("50,4F,4E**,"));
    // Queued before the click: the error box runs its own event loop, where the script's timer
    // answers it.
    TModalScript script;
    script.AddMessageAnswer(QMessageBox::Ok);
    // OK must be enabled for the click to reach the check.
    form.ApplicationEvents1Idle();
    form.btnOk->click();
    EXPECT_TRUE(script.IsDone());
    ASSERT_EQ(script.Messages().size(), 1);
    EXPECT_EQ(script.Messages()[0].Caption, "エラー");
    EXPECT_EQ(script.Messages()[0].Text, kRefusedText);
    EXPECT_EQ(script.Messages()[0].Icon, QMessageBox::Critical);
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(Edited(), "50,4F,4E**,");
    form.btnCancel->click();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), QDialog::Rejected);
    // Cancel hands back nothing, even though the text was edited.
    EXPECT_FALSE(form.IsCmdStrModified());
}

TEST_F(CmdEditTest, RefusedOkPutsTheFocusBackOnTheText) {
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form, kWindowShownMSec));
    // "5" is refused, as the IsValidCmdStr table shows for single-digit items.
    form.memoCmdStr_AfterModify->setPlainText(QStringLiteral("5"));
    TModalScript script;
    script.AddMessageAnswer(QMessageBox::Ok);
    form.ApplicationEvents1Idle();
    // A click gives the button the focus before the box appears.
    QTest::mouseClick(form.btnOk, Qt::LeftButton);
    ASSERT_TRUE(script.IsDone());
    ASSERT_EQ(script.Messages().size(), 1);
    // Once the box is gone, the focus is back on the memo, not left on OK.
    EXPECT_EQ(form.focusWidget(), form.memoCmdStr_AfterModify);
    form.btnCancel->click();
}

TEST_F(CmdEditTest, AcceptedOkHandsBackTheTrimmedText) {
    struct TCase {
        QString Edited;
        QString Expected;
    };
    const TCase cases[] = {
        {"\r\n50,4F,4E,**,**\r\n", "50,4F,4E,**,**"},
        {"", ""}, // clearing a command passes: the command is then not set
        {"4f,0d", "4f,0d"},
    };
    for (const TCase& c : cases) {
        // A fresh editor per case, since an accepted editor is closed; "50,57,52" differs from
        // every case, so OK is enabled each time.
        TFormCmdEdit editor;
        editor.Init(QStringLiteral("状態要求"), QStringLiteral("50,57,52"));
        editor.show();
        editor.memoCmdStr_AfterModify->setPlainText(c.Edited);
        editor.ApplicationEvents1Idle();
        editor.btnOk->click();
        EXPECT_EQ(editor.result(), QDialog::Accepted) << c.Edited.toStdString();
        EXPECT_TRUE(editor.IsCmdStrModified());
        // Blanks and line breaks around the text are trimmed, and case is kept: "4f,0d" comes back
        // as typed, and an empty text comes back empty.
        EXPECT_EQ(editor.ModifiedCmdStr(), c.Expected);
    }
}

TEST(CmdEditModal, RunsModallyWithIdleEnablingAndClosesByEscOrEnterAsCancelled) {
    // Run once per key; both must cancel.
    for (const Qt::Key closeKey : {Qt::Key_Escape, Qt::Key_Return}) {
        TFormCmdEdit editor;
        editor.Init(QStringLiteral("状態要求"), QStringLiteral("50"));
        bool okEnabledAfterTyping = false;
        bool okDisabledAtStart = false;
        // A zero-delay shot fires only once exec has started its loop, so these steps run with the
        // editor modal.
        QTimer::singleShot(0, &editor, [&] {
            okDisabledAtStart = !editor.btnOk->isEnabled();
            QTest::keyClicks(editor.memoCmdStr_AfterModify, QStringLiteral(",0d"));
            // The idle hook runs when the modal loop waits again.
            WhenDoneOrAfter(
                &editor, [&] { return editor.btnOk->isEnabled(); }, 2000,
                [&] {
                    // If the 2 s run out first, this stays false and the test fails rather than
                    // hangs.
                    okEnabledAfterTyping = editor.btnOk->isEnabled();
                    // Outside the editing memo both keys cancel.
                    QTest::keyClick(&editor, closeKey);
                });
        });
        // exec returns once the key press has rejected the dialog.
        EXPECT_EQ(editor.exec(), QDialog::Rejected);
        EXPECT_TRUE(okDisabledAtStart);
        EXPECT_TRUE(okEnabledAfterTyping);
        EXPECT_FALSE(editor.IsCmdStrModified());
        // The typed ",0d" stays in the memo, upper-cased, though the editor was cancelled.
        EXPECT_EQ(editor.memoCmdStr_AfterModify->toPlainText(), "50,0D");
    }
}
