#include "ui/pjsettings/form_CmdEdit.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "model/CmdStrCheck.h"
#include "model/HandlerBoundary.h"
#include "ui/TextFit.h"
#include "ui/UiFont.h"
#include "ui/WindowFit.h"
#include "ui/pjsettings/PjMessages.h"

// ---- TCmdStrMemo ----

TCmdStrMemo::TCmdStrMemo(QWidget* a_Parent) : QPlainTextEdit(a_Parent) {
    setTabChangesFocus(true);
    // Only hexadecimal digits are typed here: no input method composition.
    setAttribute(Qt::WA_InputMethodEnabled, false);
}

bool TCmdStrMemo::IsAcceptedChar(QChar a_Char) {
    const char16_t c = a_Char.unicode();
    return c == u'\b' || c == u'*' || c == u'+' || c == u',' || (c >= u'0' && c <= u'9') ||
           (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
}

void TCmdStrMemo::keyPressEvent(QKeyEvent* a_Event) {
    // Keys typed with Ctrl held (copy, paste, undo, select all) pass unchanged.
    if (a_Event->modifiers().testFlag(Qt::ControlModifier)) {
        QPlainTextEdit::keyPressEvent(a_Event);
        return;
    }
    // Keys that type no character: caret movement, Delete, focus change, and Esc for the dialog.
    const QString text = a_Event->text();
    switch (a_Event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Delete:
        QPlainTextEdit::keyPressEvent(a_Event);
        return;
    default:
        break;
    }
    if (text.isEmpty()) {
        QPlainTextEdit::keyPressEvent(a_Event);
        return;
    }
    if (text.size() != 1 || !IsAcceptedChar(text.at(0))) {
        // Discarded, Enter and space included; the dialog does not see the key either.
        a_Event->accept();
        return;
    }
    const QString upper = text.toUpper();
    if (upper == text) {
        QPlainTextEdit::keyPressEvent(a_Event);
        return;
    }
    QKeyEvent upperEvent(a_Event->type(), a_Event->key(), a_Event->modifiers(), upper,
                         a_Event->isAutoRepeat(), ushort(a_Event->count()));
    QPlainTextEdit::keyPressEvent(&upperEvent);
    a_Event->setAccepted(upperEvent.isAccepted());
}

void TCmdStrMemo::insertFromMimeData(const QMimeData* a_Source) {
    // Pasted text is not filtered; its letters are shown in upper case like typed ones.
    if (a_Source != nullptr && a_Source->hasText()) {
        insertPlainText(a_Source->text().toUpper());
        return;
    }
    QPlainTextEdit::insertFromMimeData(a_Source);
}

// ---- TFormCmdEdit ----

namespace {

QLineEdit* MakeReadOnlyField(QWidget* a_Parent, const QString& a_Text) {
    auto* field = new QLineEdit(a_Text, a_Parent);
    field->setReadOnly(true);
    field->setFocusPolicy(Qt::NoFocus);
    return field;
}

// Japanese text may wrap between any two characters; these words stay on one line, whatever the
// width of the window. Longer words first: a shorter one inside them is already joined.
const char* const kUnbrokenWords[] = {"プロジェクターID", "プロジェクター", "ワイルドカード",
                                      "チェックサム",     "ASCIIコード",    "コマンド"};
constexpr QChar kWordJoiner(0x2060);

QString KeepWordsWhole(QString a_Text) {
    for (const char* word : kUnbrokenWords) {
        const QString plain = QString::fromUtf8(word);
        QString joined;
        for (const QChar c : plain) {
            if (!joined.isEmpty()) {
                joined += kWordJoiner;
            }
            joined += c;
        }
        a_Text.replace(plain, joined);
    }
    return a_Text;
}

// The notes under an example: read-only text without a border, wrapped to the group's width.
// The notes are static text, as in any dialog, and cannot be selected: text copied from them
// would carry the invisible joiners into wherever it is pasted. The example values themselves,
// the text worth copying, stay selectable in their fields. Assistive technology reads the notes
// without the joiners.
QLabel* MakeExampleMemo(QWidget* a_Parent, const QStringList& a_Lines) {
    // The lines without a line break after the last one: no empty line follows the examples.
    const QString text = a_Lines.join(QLatin1Char('\n'));
    auto* memo = new QLabel(KeepWordsWhole(text), a_Parent);
    memo->setTextFormat(Qt::PlainText);
    memo->setWordWrap(true);
    memo->setTextInteractionFlags(Qt::NoTextInteraction);
    memo->setFocusPolicy(Qt::NoFocus);
    memo->setAccessibleName(text);
    return memo;
}

QGroupBox* MakeExampleGroup(QWidget* a_Parent, const QString& a_Title, const QString& a_Label,
                            QLineEdit* a_Example, QLabel* a_Notes) {
    auto* group = new QGroupBox(a_Title, a_Parent);
    auto* layout = new QVBoxLayout(group);
    layout->addWidget(new QLabel(a_Label, group));
    a_Example->setParent(group);
    layout->addWidget(a_Example);
    a_Notes->setParent(group);
    layout->addWidget(a_Notes);
    return group;
}

} // namespace

TFormCmdEdit::TFormCmdEdit(QWidget* a_Parent) : QDialog(a_Parent) {
    setWindowTitle(QStringLiteral("コマンド編集"));
    setFont(UiFont());
    // The texts and examples scroll where the screen is smaller than their minimum size; OK and
    // Cancel stay in view below them.
    auto* contents = new QWidget(this);

    Label5 = new QLabel(QStringLiteral("コマンド種別："), contents);
    edtCmdType = MakeReadOnlyField(contents, QString());

    Label1 = new QLabel(QStringLiteral("変更前："), contents);
    memoCmdStr_BeforeModify = new QPlainTextEdit(contents);
    memoCmdStr_BeforeModify->setReadOnly(true);
    memoCmdStr_BeforeModify->setFocusPolicy(Qt::NoFocus);

    Label2 = new QLabel(QStringLiteral("変更後（最大32文字）："), contents);
    memoCmdStr_AfterModify = new TCmdStrMemo(contents);
    Label2->setBuddy(memoCmdStr_AfterModify);

    btnInsertWildCard = new QPushButton(QStringLiteral("ワイルドカードの挿入"), contents);

    Edit1 = MakeReadOnlyField(contents, QStringLiteral("50,57,52,20,4F,4E"));
    Memo4 = MakeExampleMemo(
        contents,
        {QStringLiteral("・コマンドの先頭文字と終端文字がある場合は、それらを含めてください。"),
         QStringLiteral("・「P」の場合、ASCIIコードの16進数表記で「0x50」となるため、「50」と"
                        "入力します。"),
         QStringLiteral("・値と値の間は「,」（半角カンマ）で区切ってください。前後のスペース"
                        "は不要です。")});
    GroupBox1 = MakeExampleGroup(
        contents, QStringLiteral("入力例：基本的なコマンド"),
        QStringLiteral("コマンド「PWR ON」（RとOの間に半角スペースあり）の場合："), Edit1, Memo4);

    Edit2 = MakeReadOnlyField(contents, QStringLiteral("50,4F,4E,**,**"));
    Memo6 = MakeExampleMemo(
        contents,
        {QStringLiteral("・コマンド内の不定値は、「ワイルドカードの挿入」により、「**」（半角）を"
                        "指定してください。"),
         QStringLiteral("・コマンド内の不定値の例として、「状態確認コマンドに、プロジェクターがIDを"
                        "応答する場合」の「プロジェクターID」があります。"),
         QStringLiteral("・コマンド内のチェックサムは不定値として扱うため、ワイルドカードを指定して"
                        "ください。")});
    GroupBox2 = MakeExampleGroup(
        contents, QStringLiteral("入力例：不定値やチェックサムを含むコマンド"),
        QStringLiteral("コマンド「PON＋（プロジェクターID等の不定値）＋（チェックサム）」の場合："),
        Edit2, Memo6);

    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnCancel = new QPushButton(QStringLiteral("キャンセル"), this);
    // Enter and Esc both cancel; only the OK button confirms.
    btnCancel->setDefault(true);

    // The two command memos give way first when the window is small: the examples stay whole.
    const int memoMinHeight = fontMetrics().lineSpacing() * 2 + 12;
    memoCmdStr_BeforeModify->setMinimumHeight(memoMinHeight);
    memoCmdStr_AfterModify->setMinimumHeight(memoMinHeight);

    auto* layout = new QVBoxLayout(contents);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Label5);
    layout->addWidget(edtCmdType);
    layout->addWidget(Label1);
    layout->addWidget(memoCmdStr_BeforeModify, 1);
    layout->addWidget(Label2);
    layout->addWidget(memoCmdStr_AfterModify, 1);
    auto* wildCardRow = new QHBoxLayout;
    wildCardRow->addStretch(1);
    wildCardRow->addWidget(btnInsertWildCard);
    layout->addLayout(wildCardRow);
    layout->addWidget(GroupBox1);
    layout->addWidget(GroupBox2);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addStretch(1);
    buttonRow->addWidget(btnOk);
    buttonRow->addWidget(btnCancel);
    auto* windowLayout = new QVBoxLayout(this);
    QScrollArea* scroll = NewFitScrollArea(contents, this);
    windowLayout->addWidget(scroll, 1);
    // The examples are the last thing above OK and Cancel and take no focus themselves: where
    // they scroll, the focus reaching the buttons brings the end of them into view.
    connect(qApp, &QApplication::focusChanged, scroll, [this, scroll](QWidget*, QWidget* a_Now) {
        if (a_Now != nullptr && (a_Now == btnOk || a_Now == btnCancel)) {
            scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        }
    });
    windowLayout->addLayout(buttonRow);
    for (QPushButton* button : findChildren<QPushButton*>()) {
        FitButtonToText(button);
    }

    resize(637, 635);
    FitWindowToScreen(this, TWindowFit::Maximizable);

    ConnectHandler(btnInsertWildCard, &QPushButton::clicked, this,
                   &TFormCmdEdit::btnInsertWildCardClick);
    ConnectHandler(btnOk, &QPushButton::clicked, this, &TFormCmdEdit::btnOkClick);
    ConnectHandler(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TFormCmdEdit::~TFormCmdEdit() {
    disconnect(f_IdleConnection);
}

void TFormCmdEdit::Init(const QString& a_CmdType, const QString& a_CmdStr) {
    edtCmdType->setText(a_CmdType);
    memoCmdStr_BeforeModify->setPlainText(a_CmdStr);
    memoCmdStr_AfterModify->setPlainText(a_CmdStr);
    memoCmdStr_AfterModify->moveCursor(QTextCursor::End);
    DoProcess_UpdateGui_btnOk();
}

QString TFormCmdEdit::ModifiedCmdStr() const {
    return TrimBlanksAndControls(memoCmdStr_AfterModify->toPlainText());
}

void TFormCmdEdit::ApplicationEvents1Idle() {
    DoProcess_UpdateGui_btnOk();
}

void TFormCmdEdit::showEvent(QShowEvent* a_Event) {
    QDialog::showEvent(a_Event);
    memoCmdStr_AfterModify->setFocus();
    DoProcess_DropExceptions([this] { DoProcess_UpdateGui_btnOk(); });
    if (!f_IdleConnection) {
        f_IdleConnection = ConnectHandler(QAbstractEventDispatcher::instance(),
                                          &QAbstractEventDispatcher::aboutToBlock, this,
                                          &TFormCmdEdit::ApplicationEvents1Idle);
    }
}

void TFormCmdEdit::hideEvent(QHideEvent* a_Event) {
    disconnect(f_IdleConnection);
    f_IdleConnection = {};
    QDialog::hideEvent(a_Event);
}

void TFormCmdEdit::btnInsertWildCardClick() {
    memoCmdStr_AfterModify->textCursor().insertText(QStringLiteral("**,"));
    memoCmdStr_AfterModify->setFocus();
}

void TFormCmdEdit::btnOkClick() {
    if (!IsValidCmdStr(ModifiedCmdStr())) {
        ShowMessage_Error(this, QStringLiteral("変更後のコマンドが不正です。\r\n"
                                               "入力例を参考に、再度入力してください。"));
        // Back to the text that needs fixing.
        memoCmdStr_AfterModify->setFocus(Qt::OtherFocusReason);
        return;
    }
    DoProcess_ApplyCmdStr();
    accept();
}

void TFormCmdEdit::DoProcess_ApplyCmdStr() {
    memoCmdStr_BeforeModify->setPlainText(memoCmdStr_AfterModify->toPlainText());
    f_CmdStrModified = true;
}

void TFormCmdEdit::DoProcess_UpdateGui_btnOk() {
    const bool enabled = IsCmdStrChanged();
    if (btnOk->isEnabled() != enabled) {
        btnOk->setEnabled(enabled);
    }
}

bool TFormCmdEdit::IsCmdStrChanged() const {
    return TrimBlanksAndControls(memoCmdStr_BeforeModify->toPlainText()) !=
           TrimBlanksAndControls(memoCmdStr_AfterModify->toPlainText());
}
