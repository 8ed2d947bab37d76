/*
 * Shared helpers for the GUI tests: one application object per process, an answerer for modal
 * message boxes, and the application core with its main window built as the program builds them.
 * The answerer polls on a timer, so a box opened inside a click is answered from that box's own
 * event loop. Each box is recorded before it is answered.
 */
#include "tests/ui/main/MainTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "link/dm_IF_ForHardware.h"
#include "settings/MyAppData.h"
#include "tests/support/TestScreen.h"
#include "ui/main/KvxApplication.h"
#include "ui/main/StartOptions.h"
#include "ui/main/form_Main.h"

// Any existing application object is reused, so each test can call this and the process still gets
// only one.
void EnsureKvxApplication() {
    if (QCoreApplication::instance() != nullptr) {
        return;
    }
    // QApplication keeps using argc and argv after construction, so they must outlive it; statics
    // do.
    static int argc = 1;
    static char name[] = "kvx-ui-test";
    static char* argv[] = {name, nullptr};
    Init_TestScreen();
    static auto* app = new TKvxApplication(argc, argv);
    Init_JapaneseUi(*app);
}

// Polling every 20 ms starts at once, so boxes that appear later in the test are answered too.
TMessageBoxAnswerer::TMessageBoxAnswerer(QList<QMessageBox::StandardButton> a_Answers)
    : f_Answers(std::move(a_Answers)) {
    f_Timer.setInterval(20);
    connect(&f_Timer, &QTimer::timeout, this, &TMessageBoxAnswerer::DoProcess_Poll);
    f_Timer.start();
}

void TMessageBoxAnswerer::DoProcess_Poll() {
    // Any other modal window, such as a file dialog, is ignored here.
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible()) {
        return;
    }
    // The box's words: without the line separators that break its long lines for the screen.
    TSeenMessageBox seen{
        box->windowTitle(), box->text().remove(QChar(QChar::LineSeparator)), box->icon(), {}};
    for (QAbstractButton* button : box->buttons()) {
        seen.ButtonTexts.append(button->text());
    }
    f_Seen.append(seen);
    if (OnBox) {
        OnBox(*box);
    }
    // Given answers are used in order, e.g. with {Yes}, the first box gets Yes, a later question
    // No, and a later warning OK.
    QMessageBox::StandardButton answer = QMessageBox::NoButton;
    if (!f_Answers.isEmpty()) {
        answer = f_Answers.takeFirst();
    } else {
        answer = box->icon() == QMessageBox::Question ? QMessageBox::No : QMessageBox::Ok;
    }
    // A box without the chosen button is rejected instead.
    if (QAbstractButton* button = box->button(answer)) {
        button->click();
    } else {
        box->reject();
    }
}

TMainWindowUnderTest::TMainWindowUnderTest(const TStartOptions& a_Options) {
    f_Core = std::make_unique<TAppCore>(InitMyAppData(a_Options.ExeFullPath, a_Options.IniFile));
    f_Core->Start();
    f_Form = std::make_unique<TFormMain>(*f_Core, a_Options);
}

// The form goes first because it was built on the core.
TMainWindowUnderTest::~TMainWindowUnderTest() {
    f_Form.reset();
    f_Core.reset();
}

TStartOptions TestOptions(const QString& a_IniFile, const QString& a_PortName) {
    TStartOptions options;
    options.ExeFullPath = QCoreApplication::applicationFilePath();
    options.IniFile = a_IniFile;
    options.PortName = a_PortName;
    // No machine ports are enumerated, so the list holds only what the test supplies.
    options.ComPortEnumerator = [] { return QList<TComPortEntry>(); };
    options.LogFolder = QFileInfo(a_IniFile).dir().filePath(QStringLiteral("logs"));
    return options;
}

void ChooseComboIndex(QComboBox* a_Combo, int a_Index) {
    a_Combo->setCurrentIndex(a_Index);
    // setCurrentIndex alone does not emit activated, which is the signal a user's pick sends.
    emit a_Combo->activated(a_Index);
}

QStringList ComboItems(const QComboBox* a_Combo) {
    QStringList items;
    for (int i = 0; i < a_Combo->count(); ++i) {
        items.append(a_Combo->itemText(i));
    }
    return items;
}

QString ReadTextFile(const QString& a_Path) {
    QFile file(a_Path);
    // A file that cannot be opened reads as empty, the same as an empty file.
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(file.readAll());
}
