// Every window and dialog on the screen chosen by KVX_TEST_SCREEN (the test registers one run per
// laptop and desktop screen and display scale): inside the area the taskbar leaves, at its
// designed size where that fits, every control reachable and no text cut.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <functional>
#include <memory>

#include "link/DebugLog.h"
#include "link/dm_IF_ForHardware.h"
#include "link/dm_IF_Pj.h"
#include "settings/CL_cls_PjSettings.h"
#include "settings/PresetSettings.h"
#include "tests/support/CutText.h"
#include "tests/support/PseudoTerminal.h"
#include "tests/support/TestEventLoop.h"
#include "tests/support/TestScreen.h"
#include "tests/ui/main/MainTestSupport.h"
#include "ui/MessageBoxes.h"
#include "ui/cmdtest/form_CmdTest_ForHardware.h"
#include "ui/log/LogView.h"
#include "ui/main/ControllerSearch.h"
#include "ui/pjsettings/PjMessages.h"
#include "ui/pjsettings/form_CmdEdit.h"
#include "ui/pjsettings/form_PjSettings.h"

namespace {

// The frame of a Windows 10 window at 100 %: the title bar with the top border, and the resize
// borders. The virtual screen's platform draws none, so there the check keeps this room around
// each window; on a desktop the window manager's frame counts.
constexpr int kTitleBar = 31;
constexpr int kBorder = 8;
// What a window may lose beyond that where it cannot have its designed size: the room kept for
// frames thicker than this desktop's.
constexpr int kSlack = 24;
// The time a window manager takes to place a window.
constexpr int kPlaceMSec = 3000;

QMargins Frame(const QWidget* a_Window) {
    if (QGuiApplication::platformName() == QStringLiteral("offscreen")) {
        return QMargins(kBorder, kTitleBar, kBorder, kBorder);
    }
    return a_Window->windowHandle()->frameMargins();
}

QRect Framed(const QWidget* a_Window) {
    return a_Window->geometry().marginsAdded(Frame(a_Window));
}

QRect Area() {
    return QGuiApplication::primaryScreen()->availableGeometry();
}

std::string Describe(const QWidget* a_Widget) {
    return (a_Widget->objectName().isEmpty()
                ? QString::fromLatin1(a_Widget->metaObject()->className())
                : a_Widget->objectName())
        .toStdString();
}

// The scroll area contents that a_Widget lies in, or null.
QWidget* ScrolledContents(QWidget* a_Widget, QWidget* a_Window) {
    for (QWidget* p = a_Widget; p != nullptr && p != a_Window; p = p->parentWidget()) {
        QWidget* viewport = p->parentWidget();
        auto* area =
            qobject_cast<QScrollArea*>(viewport != nullptr ? viewport->parentWidget() : nullptr);
        if (area != nullptr && area->widget() == p) {
            return p;
        }
    }
    return nullptr;
}

// The visible controls of a_Window that lie outside it (or outside the contents of the scroll
// area that holds them, which the user scrolls through) or are squeezed below the size they need.
QStringList ControlsOutOfReach(QWidget* a_Window) {
    QStringList found;
    for (QWidget* control : a_Window->findChildren<QWidget*>()) {
        if (!control->isVisible() || control->isWindow()) {
            continue;
        }
        QWidget* bound = ScrolledContents(control, a_Window);
        if (bound == nullptr) {
            bound = a_Window;
        }
        const QRect place(control->mapTo(bound, QPoint(0, 0)), control->size());
        if (!bound->rect().contains(place)) {
            found.append(QString::fromStdString(Describe(control)) +
                         QStringLiteral(": outside (%1,%2 %3x%4 in %5x%6)")
                             .arg(place.x())
                             .arg(place.y())
                             .arg(place.width())
                             .arg(place.height())
                             .arg(bound->width())
                             .arg(bound->height()));
        }
        // Heights come from the layouts, which must not give a control less than it needs;
        // widths are designed, and the cut-text check covers them.
        int needed = 0;
        if (qobject_cast<QAbstractButton*>(control) != nullptr ||
            qobject_cast<QComboBox*>(control) != nullptr ||
            (qobject_cast<QLineEdit*>(control) != nullptr &&
             qobject_cast<QAbstractSpinBox*>(control->parentWidget()) == nullptr) ||
            qobject_cast<QAbstractSpinBox*>(control) != nullptr) {
            needed = control->minimumSizeHint().height();
        } else if (qobject_cast<QGroupBox*>(control) != nullptr) {
            needed = control->hasHeightForWidth() ? control->heightForWidth(control->width())
                                                  : control->minimumSizeHint().height();
        }
        if (control->height() < needed) {
            found.append(QString::fromStdString(Describe(control)) + QStringLiteral(": squeezed"));
        }
    }
    return found;
}

// With KVX_FIT_SHOTS naming a folder, each checked window waits as "NN-window.wait" there until
// a screenshot tool watching the folder has taken the screen and removed the file.
void WaitForScreenshot(const QWidget* a_Window) {
    const QString folder = qEnvironmentVariable("KVX_FIT_SHOTS");
    if (folder.isEmpty()) {
        return;
    }
    static int taken = 0;
    QTest::qWait(300); // painted
    QFile wait(QDir(folder).filePath(QStringLiteral("%1-%2.wait")
                                         .arg(++taken, 2, 10, QLatin1Char('0'))
                                         .arg(QString::fromStdString(Describe(a_Window)))));
    if (wait.open(QIODevice::WriteOnly)) {
        wait.close();
        (void)QTest::qWaitFor([&] { return !wait.exists(); }, 10000);
    }
}

// a_Window as shown: inside the available area with a title bar's room above it; not smaller
// than a_Design where that fits with the frame, otherwise as large as fits; its contents
// scrolling only where the screen is too small for them; every control reachable; no text cut.
void ExpectFits(QWidget* a_Window, QSize a_Design) {
    SCOPED_TRACE(Describe(a_Window));
    const QRect area = Area();
    // A window manager frames and places a window in its own time.
    (void)QTest::qWaitFor(
        [&] {
            return a_Window->windowHandle()->isExposed() && !Frame(a_Window).isNull() &&
                   area.contains(Framed(a_Window));
        },
        kPlaceMSec);
    const QRect framed = Framed(a_Window);
    EXPECT_TRUE(area.contains(framed))
        << "window " << framed.x() << "," << framed.y() << " " << framed.width() << "x"
        << framed.height() << " with its frame; area " << area.width() << "x" << area.height();
    const QMargins m = Frame(a_Window);
    SCOPED_TRACE(QStringLiteral("frame %1 %2 %3 %4, area %5x%6")
                     .arg(m.left())
                     .arg(m.top())
                     .arg(m.right())
                     .arg(m.bottom())
                     .arg(area.width())
                     .arg(area.height())
                     .toStdString());
    const QSize room = area.size().shrunkBy(Frame(a_Window));
    // The user can make it as small as the screen, never has to make it larger.
    EXPECT_LE(a_Window->minimumWidth(), room.width());
    EXPECT_LE(a_Window->minimumHeight(), room.height());
    const bool roomToSpare[2] = {a_Window->width() < room.width() - kSlack,
                                 a_Window->height() < room.height() - kSlack};
    if (a_Design.isValid()) {
        EXPECT_GE(a_Window->width(), std::min(a_Design.width(), room.width() - kSlack));
        EXPECT_GE(a_Window->height(), std::min(a_Design.height(), room.height() - kSlack));
    }
    for (QScrollArea* scroll : a_Window->findChildren<QScrollArea*>()) {
        if (scroll->widget() == nullptr || !scroll->isVisible()) {
            continue;
        }
        const QSize viewport = scroll->viewport()->size();
        const QSize contents = scroll->widget()->size();
        EXPECT_FALSE(roomToSpare[0] && contents.width() > viewport.width())
            << "scrolls sideways with room to spare";
        EXPECT_FALSE(roomToSpare[1] && contents.height() > viewport.height())
            << "scrolls up and down with room to spare";
    }
    const QStringList outOfReach = ControlsOutOfReach(a_Window);
    EXPECT_TRUE(outOfReach.isEmpty()) << outOfReach.join(u'|').toStdString();
    const QStringList cut = CutTexts(a_Window);
    EXPECT_TRUE(cut.isEmpty()) << cut.join(u'|').toStdString();
    WaitForScreenshot(a_Window);
}

// Tabs from the first control of a_Window until a_Last has the focus: each control that takes
// the focus is in view, scrolled there where it lies in a scroll area.
void ExpectTabReaches(QWidget* a_Window, QWidget* a_Last) {
    SCOPED_TRACE(Describe(a_Window));
    // The keyboard goes to the active window; a window manager activates it in its own time.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            a_Window->activateWindow();
            QApplication::setActiveWindow(a_Window);
            return QApplication::activeWindow() == a_Window;
        },
        kPlaceMSec));
    // The first control in the window's tab order.
    QWidget* first = a_Window->nextInFocusChain();
    while (first != a_Window &&
           !(first->focusPolicy() & Qt::TabFocus && first->isVisible() && first->isEnabled())) {
        first = first->nextInFocusChain();
    }
    first->setFocus(Qt::TabFocusReason);
    for (int step = 0; step < 100 && QApplication::focusWidget() != a_Last; ++step) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        if (QWidget* contents = ScrolledContents(focus, a_Window)) {
            QWidget* viewport = contents->parentWidget();
            // Of a text field, the line with the text cursor; of any other control, all of it.
            QRect place(focus->mapTo(viewport, QPoint(0, 0)), focus->size());
            if (auto* text = qobject_cast<QPlainTextEdit*>(focus)) {
                const QRect cursor = text->cursorRect();
                place = QRect(text->viewport()->mapTo(viewport, cursor.topLeft()), cursor.size());
            }
            EXPECT_TRUE(viewport->rect().contains(place))
                << Describe(focus) << " is out of view: " << place.y() << "+" << place.height()
                << " in " << viewport->height();
        }
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    EXPECT_EQ(QApplication::focusWidget(), a_Last);
}

// The message box a_Box shows a_Text with no line wrapped inside a word: each line it shows is
// one of a_Text's lines or a part of one that ends where a phrase ends.
void ExpectLinesWhole(QDialog* a_Box, QString a_Text) {
    auto* label = a_Box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    ASSERT_NE(label, nullptr);
    // Not wrapped: as high at its width as with all the room in the world.
    EXPECT_EQ(label->heightForWidth(label->width()), label->heightForWidth(100000))
        << "a line wraps at " << label->width() << " pixels";
    a_Text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const QStringList whole = a_Text.split(u'\n');
    QString text = label->text();
    text.remove(u'\r').replace(QChar(QChar::LineSeparator), u'\n');
    const QStringList shown = text.split(u'\n');
    EXPECT_EQ(text.remove(u'\n'), a_Text.remove(u'\n'));
    const QString phraseEnds = QStringLiteral("、。）」：");
    for (qsizetype i = 0; i + 1 < shown.size(); ++i) {
        const bool lineEnd = whole.contains(shown[i]) ||
                             std::any_of(whole.begin(), whole.end(), [&](const QString& a_Line) {
                                 return a_Line.endsWith(shown[i]);
                             });
        const bool phraseEnd = phraseEnds.contains(shown[i].back()) ||
                               shown[i + 1].startsWith(u'（') || shown[i + 1].startsWith(u'「');
        EXPECT_TRUE(lineEnd || phraseEnd) << "broken inside a phrase: " << shown[i].toStdString();
    }
}

// a_Widget lies wholly in the view of the scroll area that holds it.
void ExpectWhollyInView(QWidget* a_Window, QWidget* a_Widget) {
    QWidget* contents = ScrolledContents(a_Widget, a_Window);
    ASSERT_NE(contents, nullptr);
    QWidget* viewport = contents->parentWidget();
    const QRect place(a_Widget->mapTo(viewport, QPoint(0, 0)), a_Widget->size());
    EXPECT_TRUE(viewport->rect().contains(place))
        << Describe(a_Widget) << " is out of view: " << place.y() << "+" << place.height() << " in "
        << viewport->height();
}

// a_Control has the keyboard focus and lies wholly in view.
void ExpectFocusInView(QWidget* a_Window, QWidget* a_Control) {
    SCOPED_TRACE(Describe(a_Window));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            a_Window->activateWindow();
            QApplication::setActiveWindow(a_Window);
            return QApplication::activeWindow() == a_Window;
        },
        kPlaceMSec));
    EXPECT_EQ(QApplication::focusWidget(), a_Control) << Describe(
        QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : a_Window);
    if (QWidget* contents = ScrolledContents(a_Control, a_Window)) {
        QWidget* viewport = contents->parentWidget();
        const QRect place(a_Control->mapTo(viewport, QPoint(0, 0)), a_Control->size());
        EXPECT_TRUE(viewport->rect().contains(place))
            << Describe(a_Control) << " is out of view: " << place.y() << "+" << place.height()
            << " in " << viewport->height();
        EXPECT_EQ(contents->mapTo(viewport, QPoint(0, 0)), QPoint(0, 0))
            << "opens scrolled away from its top";
    }
}

// Whether a timer runs while a modal box runs its own event loop: not on Wine's offscreen platform
// (its X11 driver runs them).
bool ModalBoxesCanBeChecked() {
#ifdef Q_OS_WIN
    return QGuiApplication::platformName() != QStringLiteral("offscreen");
#else
    return true;
#endif
}

// Opens a modal box with a_Open; a_Check sees it once it shows, then it is closed.
void CheckModal(const std::function<void()>& a_Open, const std::function<void(QDialog*)>& a_Check) {
    if (!ModalBoxesCanBeChecked()) {
        testing::Test::RecordProperty("modal boxes", "not checked: no timer runs in their loop");
        return;
    }
    bool checked = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible() || checked) {
            return;
        }
        checked = true;
        a_Check(box);
        box->reject();
    });
    poll.start(20);
    a_Open();
    EXPECT_TRUE(checked) << "no modal box showed";
}

// The screen the program sees is the one chosen, at its scale, less the taskbar that grows with the
// scale: on a desktop, the platform has the display's dots per inch and the work area the window
// manager leaves, or the check would pass on a screen nobody has.
void ExpectChosenScreen(const TTestScreen& a_Screen) {
    const QScreen* shown = QGuiApplication::primaryScreen();
    const qreal scale = shown->devicePixelRatio();
    const QRectF area = QRectF(shown->availableGeometry());
    SCOPED_TRACE(QStringLiteral("%1: available %2x%3 at %4")
                     .arg(QGuiApplication::platformName())
                     .arg(area.width())
                     .arg(area.height())
                     .arg(scale)
                     .toStdString());
    EXPECT_DOUBLE_EQ(scale, a_Screen.ScalePercent / 100.0);
    // The platform's logical pixels, rounded: up to two of the display's pixels either way.
    EXPECT_NEAR(area.width() * scale, a_Screen.Size.width(), 2 * scale);
    EXPECT_NEAR(area.height() * scale, a_Screen.Size.height() - TestTaskbarHeight(a_Screen),
                2 * scale);
}

class WindowFitTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureKvxApplication();
        ASSERT_TRUE(f_Dir.isValid());
        f_Ini = f_Dir.filePath(QStringLiteral("kvxrt-setup.ini"));
        ASSERT_TRUE(Init_DefaultIniFile(f_Ini));
        const TTestScreen screen = ChosenTestScreen();
        RecordProperty("screen", QStringLiteral("%1x%2 at %3 %")
                                     .arg(screen.Size.width())
                                     .arg(screen.Size.height())
                                     .arg(screen.ScalePercent)
                                     .toStdString());
        ExpectChosenScreen(screen);
    }

    QTemporaryDir f_Dir;
    QString f_Ini;
};

} // namespace

TEST_F(WindowFitTest, MainWindowAndItsMessageBoxesAndSearchProgress) {
    TMainWindowUnderTest w(TestOptions(f_Ini));
    TFormMain& form = w.Form();
    const QSize design = form.size();
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form, kWindowShownMSec));
    ExpectFits(&form, design);
    // On every screen the room goes to what the user reads, with nothing left to scroll: the
    // setting's rows, several at least, and whole lines of the log.
    auto* outer = qobject_cast<QScrollArea*>(form.centralWidget());
    ASSERT_NE(outer, nullptr);
    EXPECT_LE(outer->widget()->height(), outer->viewport()->height()) << "the window scrolls";
    EXPECT_LE(outer->widget()->width(), outer->viewport()->width()) << "the window scrolls";
    auto* rows = form.findChild<QTreeWidget*>(QStringLiteral("lvPjSettings"));
    ASSERT_NE(rows, nullptr);
    EXPECT_GE(rows->viewport()->height(), 4 * rows->sizeHintForRow(0));
    auto* log = form.findChild<TLogView*>(QStringLiteral("memoLog"));
    ASSERT_NE(log, nullptr);
    form.DoProcess_WriteDebugMemo(
        QStringLiteral("送-> @R 52,53,2D,32,33,32,43,2D,31,20,50,57,52,20,4F,4E,0D (RS-232C-1)"));
    log->Flush();
    QTest::qWait(10);
    EXPECT_EQ(log->horizontalScrollBar()->maximum(), 0) << "a log line runs out of view";

    // The longest message of the program, from each of the two ways boxes are shown.
    const QString longest = NotSavedText(TFileError{
        TFileError::Kind::Save, f_Ini, QStringLiteral("ディスクの空き容量が不足しています。")});
    const std::function<void()> shows[] = {
        [&] { form.ShowMessage(QMessageBox::Critical, QStringLiteral("エラー"), longest); },
        [&] { ShowMessage_Error(&form, longest); }};
    for (const auto& show : shows) {
        CheckModal(show, [&](QDialog* a_Box) {
            ExpectFits(a_Box, QSize());
            ExpectLinesWhole(a_Box, longest);
        });
    }

    TPseudoTerminal silent;
    if (!silent.IsValid()) {
        GTEST_SKIP() << "the search progress needs a port that does not answer";
    }
    CheckModal([&] { RunControllerSearch(&form, {silent.SlavePath()}); },
               [](QDialog* a_Box) {
                   EXPECT_NE(qobject_cast<QProgressDialog*>(a_Box), nullptr);
                   ExpectFits(a_Box, QSize());
               });
}

TEST_F(WindowFitTest, SettingsDialogItsInputBoxAndTheCommandEditor) {
    // A setting of the user's own, whose controls are all in use, besides the presets.
    TPjSettingsList list;
    ASSERT_TRUE(list.Load(f_Ini));
    list.Add(std::make_unique<TPjSettings>(QStringLiteral("Room 101"),
                                           list.GetAvailablePjSettingId(), pjtUser));
    ASSERT_TRUE(list.Save(f_Ini));
    TDebugLog log;
    Tmod_IF_Pj pjLink{log};
    TAppCore core(f_Ini);
    core.Start();
    TFormPjSettings form(core, pjLink, [] { return QStringLiteral("/nonexistent/ttyKVX"); });
    const QSize design = form.size();
    QString error;
    ASSERT_TRUE(form.Init_BeforeFormShow(nullptr, TFormPjSettings::kOpen_Maintain, &error));
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form, kWindowShownMSec));
    const int own = form.cmbPjSettingsList->findText(QStringLiteral("Room 101"));
    ASSERT_GE(own, 0);
    form.cmbPjSettingsList->setCurrentIndex(own);
    emit form.cmbPjSettingsList->activated(own);
    form.lvCmdList->selectRow(0);
    form.ApplicationEvents1Idle();
    ASSERT_TRUE(form.edtCmdReceieveTimeout->isEnabled());
    ExpectFits(&form, design);
    ExpectTabReaches(&form, form.btnCancel);

    CheckModal([&] { form.btnAdd->click(); },
               [](QDialog* a_Box) {
                   EXPECT_NE(qobject_cast<QInputDialog*>(a_Box), nullptr);
                   ExpectFits(a_Box, QSize());
               });
    // The same dialog opened again keeps to the screen, and opens at its top with the setting's
    // choice in view and focused, wherever the user left the focus (the log below, here).
    form.memoLog->setFocus(Qt::TabFocusReason);
    form.hide();
    ASSERT_TRUE(form.Init_BeforeFormShow(nullptr, TFormPjSettings::kOpen_Maintain, &error));
    form.show();
    ExpectFits(&form, QSize());
    ExpectFocusInView(&form, form.cmbPjSettingsList);

    TFormCmdEdit editor(&form);
    editor.Init(QStringLiteral("状態制御（電源ON）"), QStringLiteral("50,57,52,20,4F,4E"));
    const QSize editorDesign = editor.size();
    editor.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor, kWindowShownMSec));
    ExpectFits(&editor, editorDesign);
    ExpectTabReaches(&editor, editor.btnCancel);
    // The examples take no focus: the Tab reaching the buttons below them brings them into view.
    ExpectWhollyInView(&editor, editor.GroupBox2);
}

TEST_F(WindowFitTest, CommandTestWindowOnEveryTab) {
    for (const QString& model : {QStringLiteral("KVX-RT80A"), QStringLiteral("KVX-RT90B")}) {
        SCOPED_TRACE(model.toStdString());
        THardwareStatus hardwareStatus;
        TCslBoxStatus cslBoxStatus;
        TPjSettings_ReadTemp readTemp;
        TDebugLog log;
        Tmod_IF_ForHardware link{hardwareStatus, cslBoxStatus, readTemp, log};
        link.SetEnvSetting(model);
        TEnvSettings env;
        env.SetModel(model);
        TFormCmdTest_ForHardware form(link, hardwareStatus, cslBoxStatus, env, true);
        const QSize design = form.size();
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form, kWindowShownMSec));
        auto* pages = form.findChild<QTabWidget*>(QStringLiteral("PageControl1"));
        ASSERT_NE(pages, nullptr);
        for (int tab = 0; tab < pages->count(); ++tab) {
            SCOPED_TRACE(pages->tabText(tab).toStdString());
            pages->setCurrentIndex(tab);
            QTest::qWait(10);
            ExpectFits(&form, design);
        }
        form.hide();
    }
}
