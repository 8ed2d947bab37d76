#pragma once

#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <memory>

#include "ui/main/StartOptions.h"
#include "ui/main/form_Main.h"

class QComboBox;
class Tmod_IF_ForHardware;

// The GUI tests run under the program's own application object with the Japanese translation.
void EnsureKvxApplication();

// A message box that appeared while the test ran, and how it was answered.
struct TSeenMessageBox {
    QString Caption;
    QString Text;
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
    QStringList ButtonTexts;
};

// Answers every modal message box as it appears, with the next of the given answers; once they
// are used up, a question gets No and any other box OK. Records each box.
class TMessageBoxAnswerer : public QObject {
    Q_OBJECT
public:
    explicit TMessageBoxAnswerer(QList<QMessageBox::StandardButton> a_Answers = {});

    const QList<TSeenMessageBox>& Seen() const { return f_Seen; }
    // Runs a_Check each time a box is answered, before it is answered.
    std::function<void(QMessageBox&)> OnBox;

private:
    void DoProcess_Poll();

    QList<QMessageBox::StandardButton> f_Answers;
    QList<TSeenMessageBox> f_Seen;
    QTimer f_Timer;
};

// The application core on the settings file and the main window showing it, as the program
// builds them.
class TMainWindowUnderTest {
public:
    explicit TMainWindowUnderTest(const TStartOptions& a_Options);
    ~TMainWindowUnderTest();

    TFormMain& Form() { return *f_Form; }
    TAppCore& Core() { return *f_Core; }
    Tmod_IF_ForHardware& Link() { return f_Core->Link(); }

    template <typename T> T* Find(const QString& a_Name) const {
        return f_Form->findChild<T*>(a_Name);
    }

private:
    std::unique_ptr<TAppCore> f_Core;
    std::unique_ptr<TFormMain> f_Form;
};

// Options for a window on a private settings file with no serial ports of the machine.
TStartOptions TestOptions(const QString& a_IniFile, const QString& a_PortName = QString());

// Chooses an entry of a drop-down list as the user does (the list's activated signal).
void ChooseComboIndex(QComboBox* a_Combo, int a_Index);
QStringList ComboItems(const QComboBox* a_Combo);

// The text of a file, or the empty text.
QString ReadTextFile(const QString& a_Path);
