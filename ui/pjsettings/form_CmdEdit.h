#pragma once

#include <QDialog>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QString>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The editing field of the command editor: typed characters pass a key filter and letters are
// turned into upper case; the input method is off. Keys typed with Ctrl held and pasted text are
// not filtered.
class TCmdStrMemo : public QPlainTextEdit {
public:
    explicit TCmdStrMemo(QWidget* a_Parent = nullptr);

    // The characters the key filter lets through: Backspace, "*", "+", ",", "0"-"9", "A"-"F",
    // "a"-"f".
    static bool IsAcceptedChar(QChar a_Char);

protected:
    void keyPressEvent(QKeyEvent* a_Event) override;
    void insertFromMimeData(const QMimeData* a_Source) override;
};

// "コマンド編集": edits one projector command in the command byte notation. Use: create, Init,
// exec, IsCmdStrModified, and ModifiedCmdStr when that is true; a new dialog for every edit.
class TFormCmdEdit : public QDialog {
    Q_OBJECT
public:
    explicit TFormCmdEdit(QWidget* a_Parent = nullptr);
    ~TFormCmdEdit() override;

    void Init(const QString& a_CmdType, const QString& a_CmdStr);

    // True only when the dialog was closed by OK after the edited text passed the check.
    bool IsCmdStrModified() const { return f_CmdStrModified; }
    // The edited text without leading and trailing blanks and control characters.
    QString ModifiedCmdStr() const;

    // The OK button is enabled exactly when the edited text differs from the text as it was
    // (both trimmed, case-sensitive). Runs whenever the application becomes idle while the
    // dialog shows.
    void ApplicationEvents1Idle();

    // Controls, owned by the dialog.
    QLabel* Label5 = nullptr;
    QLineEdit* edtCmdType = nullptr;
    QLabel* Label1 = nullptr;
    QPlainTextEdit* memoCmdStr_BeforeModify = nullptr;
    QLabel* Label2 = nullptr;
    TCmdStrMemo* memoCmdStr_AfterModify = nullptr;
    QPushButton* btnInsertWildCard = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QLabel* Memo4 = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    QLineEdit* Edit2 = nullptr;
    QLabel* Memo6 = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    void showEvent(QShowEvent* a_Event) override;
    void hideEvent(QHideEvent* a_Event) override;

private:
    void btnInsertWildCardClick();
    void btnOkClick();
    void DoProcess_ApplyCmdStr();
    void DoProcess_UpdateGui_btnOk();
    bool IsCmdStrChanged() const;

    bool f_CmdStrModified = false;
    QMetaObject::Connection f_IdleConnection;
};
