// The main window without a controller: start-up, layout, the COM port list, the port settings
// view, the "変更" flow, the enabling rules, the log and the exception policy.

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSerialPort>
#include <QSplitter>
#include <QStandardPaths>
#include <QStyleOptionViewItem>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTreeWidget>
#include <memory>
#include <stdexcept>

#include "kvx_version.h"
#include "link/ComPortParams.h"
#include "link/dm_IF_ForHardware.h"
#include "model/cls_EnvSettings.h"
#include "settings/EnvSettingsFile.h"
#include "settings/PresetSettings.h"
#include "settings/cls_RsPortSettings.h"
#include "tests/support/CutText.h"
#include "tests/support/PseudoTerminal.h"
#include "tests/support/TestEventLoop.h"
#include "tests/ui/main/MainTestSupport.h"
#include "ui/MessageBoxes.h"
#include "ui/UiFont.h"
#include "ui/log/LogView.h"
#include "ui/main/ComLed.h"
#include "ui/main/DropDownComboBox.h"
#include "ui/main/KvxApplication.h"
#include "ui/main/LogRouter.h"

namespace {

// The tools menu caption differs by model; the one for kModel_RT80A carries the option note.
const QString kRt80aMenu = QStringLiteral("コマンドテスト（→対象機器）　※ オプション用...");
const QString kRt90bMenu = QStringLiteral("コマンドテスト（→対象機器）...");

// Each test gets a fresh temporary folder; the settings file path inside it is only named here and
// exists only once a test writes it or the window creates it.
class FormMainTest : public testing::Test {
protected:
    void SetUp() override {
        EnsureKvxApplication();
        ASSERT_TRUE(f_Dir.isValid());
        f_Ini = f_Dir.filePath(QStringLiteral("kvxrt-setup.ini"));
    }

    // A default settings file with the given model and port assignments.
    void WriteIni(const QString& a_Model, qint32 a_Port1, qint32 a_Port2) {
        // Defaults are written first, then the model and the two ports' setting ids overwrite
        // them; an id of 0 is what "未設定" stores.
        ASSERT_TRUE(Init_DefaultIniFile(f_Ini));
        TEnvSettings env;
        env.SetModel(a_Model);
        ASSERT_TRUE(SaveEnvSettings(env, f_Ini));
        TRsPortSettingsList ports;
        ports.Items(0).SetPjSettingId(a_Port1);
        ports.Items(1).SetPjSettingId(a_Port2);
        ASSERT_TRUE(ports.Save(f_Ini));
    }

    // Start replaces any earlier window, shows it and runs the idle rules once, so enabling states
    // are already applied when the test looks.
    TMainWindowUnderTest& Start(TStartOptions a_Options) {
        f_Window = std::make_unique<TMainWindowUnderTest>(a_Options);
        f_Window->Form().show();
        f_Window->Form().ApplicationEvents1Idle();
        return *f_Window;
    }
    TMainWindowUnderTest& Start() { return Start(TestOptions(f_Ini)); }

    // A missing control fails the test with its name before the caller uses the null pointer.
    template <typename T> T* Find(const char* a_Name) {
        T* control = f_Window->Find<T>(QString::fromLatin1(a_Name));
        EXPECT_NE(control, nullptr) << a_Name;
        return control;
    }
    QString Value(int a_Row) { return ValueRow(a_Row)->text(1); }
    // Value rows are numbered 0 to 9 across the three groups.
    QTreeWidgetItem* ValueRow(int a_Row) {
        // The ten rows under their three group rows: 3, 2 and 5 rows.
        auto* lv = Find<QTreeWidget>("lvPjSettings");
        // Rows 0-2 fall in group 0, 3-4 in group 1 and 5-9 in group 2; e.g. row 7 is child 7 - 5 =
        // 2 of group 2.
        const int group = a_Row < 3 ? 0 : (a_Row < 5 ? 1 : 2);
        const int first = group == 0 ? 0 : (group == 1 ? 3 : 5);
        return lv->topLevelItem(group)->child(a_Row - first);
    }
    // The assignment is read back from the file, so it shows what was saved, not what the core
    // holds.
    qint32 StoredAssignment(int a_PortIndex) {
        TRsPortSettingsList ports;
        EXPECT_TRUE(ports.Load(f_Ini));
        return ports.Items(a_PortIndex).PjSettingId();
    }

    QTemporaryDir f_Dir;
    QString f_Ini;
    std::unique_ptr<TMainWindowUnderTest> f_Window;
};

TEST_F(FormMainTest, StartWithoutSettingsFileWritesDefaultsAndShowsTheWindow) {
    ASSERT_FALSE(QFileInfo::exists(f_Ini));
    TMainWindowUnderTest& w = Start();
    TFormMain& form = w.Form();

    // The default file is written during start-up, before any change.
    const QString ini = ReadTextFile(f_Ini);
    EXPECT_TRUE(ini.contains(QStringLiteral("Model=KVX-RT80A")));
    EXPECT_TRUE(ini.contains(QStringLiteral("[PJ_05]")));
    EXPECT_TRUE(ini.contains(QStringLiteral("RsPort_1=0")));

    EXPECT_EQ(form.windowTitle(), QStringLiteral("KVX-RTシリーズ用設定ソフト（Ver.") +
                                      QStringLiteral(KVX_FILE_VERSION) + QStringLiteral("）"));
    EXPECT_EQ(Find<QLabel>("txt_Model")->text(), QStringLiteral("KVX-RT80A"));
    EXPECT_TRUE(Find<QLabel>("txt_Model")->font().bold());
    EXPECT_EQ(ComboItems(Find<QComboBox>("cmbRsPortSettings_Port")),
              QStringList({QStringLiteral("RS-232C-1"), QStringLiteral("RS-232C-2")}));
    EXPECT_EQ(
        ComboItems(Find<QComboBox>("cmbPjSettingsList")),
        QStringList({QStringLiteral("未設定"), QStringLiteral("Sony"), QStringLiteral("EPSON"),
                     QStringLiteral("RICOH"), QStringLiteral("NEC"), QStringLiteral("Panasonic")}));
    EXPECT_EQ(Find<QComboBox>("cmbPjSettingsList")->currentIndex(), 0);
    // With no setting assigned, every value row stays empty.
    for (int row = 0; row < 10; ++row) {
        EXPECT_TRUE(Value(row).isEmpty()) << row;
    }

    // The menu and its two items.
    auto* menuTools = Find<QMenu>("menuTools");
    EXPECT_EQ(menuTools->title(), QStringLiteral("ツール(&T)"));
    EXPECT_EQ(Find<QAction>("menuTools_PjSettings")->text(),
              QStringLiteral("プロジェクター通信設定..."));
    EXPECT_EQ(Find<QAction>("menuTools_CmdTest_ForHardware")->text(), kRt80aMenu);
    EXPECT_TRUE(Find<QAction>("menuTools_PjSettings")->isEnabled());

    // Nothing open, nothing chosen: only the view is usable.
    EXPECT_FALSE(Find<QPushButton>("btnPjSettingsList_ItemChange")->isEnabled());
    EXPECT_FALSE(Find<QPushButton>("btnAddReadSettings")->isEnabled());
    EXPECT_FALSE(Find<QPushButton>("btnRsPortSettings_Read")->isEnabled());
    EXPECT_FALSE(Find<QPushButton>("btnRsPortSettings_Write")->isEnabled());
    EXPECT_FALSE(Find<QComboBox>("cmbRsPortSettings_Port")->isEnabled());
    EXPECT_FALSE(Find<QLabel>("txtEditDisabled")->isVisible());
    EXPECT_FALSE(form.IsDebugMode());
}

TEST_F(FormMainTest, LayoutSizesCaptionsAndFont) {
    TMainWindowUnderTest& w = Start();
    // These pixel sizes are exact, not bounds.
    EXPECT_EQ(w.Form().centralWidget()->size(), QSize(1264, 761));
    EXPECT_EQ(Find<QWidget>("panelLeft")->width(), 667);
    EXPECT_EQ(Find<QWidget>("panelLeft_Top")->height(), 81);
    EXPECT_EQ(Find<QGroupBox>("GroupBox1")->title(), QStringLiteral("COMポート"));
    EXPECT_EQ(Find<QGroupBox>("grpRsPortSettings_PjSettings")->title(),
              QStringLiteral("プロジェクター通信設定"));
    auto* page = Find<QTabWidget>("pageMain");
    ASSERT_EQ(page->count(), 1);
    EXPECT_EQ(page->tabText(0), QStringLiteral("通信ポート設定"));
    EXPECT_EQ(page->currentWidget()->objectName(), QStringLiteral("tabRsPortSettings"));
    EXPECT_EQ(Find<QPushButton>("btnComPort_Open")->text(), QStringLiteral("Open"));
    EXPECT_EQ(Find<QPushButton>("btnComPort_Close")->text(), QStringLiteral("Close"));
    EXPECT_EQ(Find<QLabel>("txtEditDisabled")->text(), QStringLiteral("※ 登録外のため押下不可"));
    EXPECT_TRUE(Find<QPlainTextEdit>("memoLog")->isReadOnly());
    EXPECT_TRUE(Find<QPlainTextEdit>("memoRsPortSettings_CmdStr")->isReadOnly());

    auto* lv = Find<QTreeWidget>("lvPjSettings");
    EXPECT_EQ(lv->headerItem()->text(0), QStringLiteral("設定項目"));
    EXPECT_EQ(lv->headerItem()->text(1), QStringLiteral("設定値"));
    EXPECT_EQ(lv->columnWidth(0), 180);
    // Three group rows that cannot be selected hold the ten value rows.
    ASSERT_EQ(lv->topLevelItemCount(), 3);
    const QStringList groups = {QStringLiteral("基本設定"), QStringLiteral("コマンド設定"),
                                QStringLiteral("電源状態関連コマンド設定")};
    const QList<int> rowsPerGroup = {3, 2, 5};
    for (int g = 0; g < 3; ++g) {
        EXPECT_EQ(lv->topLevelItem(g)->text(0), groups[g]);
        EXPECT_EQ(lv->topLevelItem(g)->childCount(), rowsPerGroup[g]);
        EXPECT_FALSE(lv->topLevelItem(g)->flags() & Qt::ItemIsSelectable);
    }
    EXPECT_EQ(ValueRow(3)->text(0), QStringLiteral("疎通確認時のコマンド送信間隔"));
    EXPECT_EQ(ValueRow(9)->text(0), QStringLiteral("状態通知（通常動作中）"));
    // The value list draws its text in light gray.
    EXPECT_EQ(lv->palette().color(QPalette::Text), QColor(192, 192, 192));

    const QFont font = QApplication::font();
    EXPECT_EQ(font.pointSize(), 9);
    EXPECT_EQ(font, UiFont());
    // A Japanese font is installed, so the captions render without missing glyphs (where the
    // platform lists its fonts: the offscreen platform on Windows lists none).
    if (!QFontDatabase::families().isEmpty()) {
        EXPECT_TRUE(QFontMetrics(font).inFontUcs4(U'通'));
    }
    // CutTexts must report nothing for the window; otherwise its findings are printed joined by
    // '|'.
    EXPECT_TRUE(CutTexts(&w.Form()).isEmpty()) << CutTexts(&w.Form()).join(u'|').toStdString();
}

TEST_F(FormMainTest, KeyboardTabFollowsTheLayoutAndAltTOpensTheMenu) {
    TMainWindowUnderTest& w = Start();
    // The controls in the order Tab reaches them.
    QStringList order;
    // Only these controls are compared; others in the chain are skipped.
    const QStringList wanted = {"cmbComPortList",
                                "btnComPort_Search",
                                "btnComPort_Open",
                                "btnComPort_Close",
                                "cmbRsPortSettings_Port",
                                "btnRsPortSettings_Read",
                                "btnRsPortSettings_Write",
                                "cmbPjSettingsList",
                                "btnPjSettingsList_ItemChange",
                                "btnAddReadSettings",
                                "lvPjSettings"};
    QWidget* first = Find<QWidget>("cmbComPortList");
    QWidget* widget = first;
    // The walk goes once around the focus ring from the port list, noting each wanted control at
    // its first visit.
    do {
        if (wanted.contains(widget->objectName()) && !order.contains(widget->objectName())) {
            order.append(widget->objectName());
        }
        widget = widget->nextInFocusChain();
    } while (widget != first);
    EXPECT_EQ(order, wanted);

    // One ellipsis form in the menu.
    for (const QAction* action : Find<QMenu>("menuTools")->actions()) {
        // U+2026 is the one-character ellipsis; the items end in three full stops instead.
        EXPECT_FALSE(action->text().contains(QChar(0x2026))) << action->text().toStdString();
    }

    w.Form().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w.Form(), kWindowShownMSec));
    // Alt+T reaches the menu through the '&' before T in its title.
    QTest::keyClick(&w.Form(), Qt::Key_T, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Find<QMenu>("menuTools")->isVisible(); }, 2000));
    Find<QMenu>("menuTools")->close();
}

TEST_F(FormMainTest, WindowsCarryTheProgramsIconWithoutAnInstalledTheme) {
    // The icon is set up before the window exists, as the program does at start.
    Init_AppIcon();
    TMainWindowUnderTest& w = Start();
    const QIcon icon = w.Form().windowIcon();
    ASSERT_FALSE(icon.isNull());
    for (int size : {16, 32, 64}) {
        const QImage image = icon.pixmap(size).toImage();
        EXPECT_EQ(image.width(), size);
        // The picture, not an empty or generic one: its corners are clear, its middle is not.
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
        EXPECT_GT(qAlpha(image.pixel(size / 2, size / 2)), 0);
    }
}

TEST_F(FormMainTest, FileErrorNamesHeadlineFileAndReasonOnceEach) {
    // A folder in the settings file's place cannot be read.
    const QString folder = f_Dir.filePath(QStringLiteral("folder.ini"));
    ASSERT_TRUE(QDir().mkdir(folder));
    TMessageBoxAnswerer answerer;
    Start(TestOptions(folder));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !answerer.Seen().isEmpty(); }, 2000));
    const QString text = answerer.Seen()[0].Text;
    // Three lines: the headline, the path, then the reason.
    const QStringList lines = text.split(u'\n');
    ASSERT_EQ(lines.size(), 3) << text.toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("設定ファイルを読み込めませんでした。"));
    EXPECT_EQ(lines[1], folder);
    // The system's reason as the system words it, in brackets.
    QFile probe(folder);
    // Opening the same folder here yields the same system message to compare with.
    ASSERT_FALSE(probe.open(QIODevice::ReadOnly));
    ASSERT_FALSE(probe.errorString().isEmpty());
    EXPECT_EQ(lines[2], QStringLiteral("（%1）").arg(probe.errorString()));
    // The path appears exactly once in the whole text.
    EXPECT_EQ(text.count(folder), 1) << text.toStdString();
}

// The system's reason is shown as the system words it, whatever its language: no full stop is
// added to it, so none is doubled.
TEST(FileErrorTextTest, TheReasonStandsAsTheSystemGaveItInBrackets) {
    // Each case gives the system's reason and the bracketed line it must become.
    struct TCase {
        const char* Reason;
        const char* Line; // the reason's line; nullptr: no such line
    };
    const TCase cases[] = {
        {"Read-only file system", "（Read-only file system）"},
        {"The system cannot find the file specified.",
         "（The system cannot find the file specified.）"},
        {"指定されたファイルが見つかりません。", "（指定されたファイルが見つかりません。）"},
        {"", nullptr},
    };
    // An empty reason gives only two lines, headline and path.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Reason);
        const QStringList lines =
            FileErrorText(QStringLiteral("設定ファイルを読み込めませんでした。"),
                          QStringLiteral("C:\\kvx\\kvxrt-setup.ini"), QString::fromUtf8(c.Reason))
                .split(QStringLiteral("\r\n"));
        QStringList expected{QStringLiteral("設定ファイルを読み込めませんでした。"),
                             QStringLiteral("C:\\kvx\\kvxrt-setup.ini")};
        if (c.Line != nullptr) {
            expected.append(QString::fromUtf8(c.Line));
        }
        EXPECT_EQ(lines, expected);
    }
}

TEST_F(FormMainTest, SettingsFileThatCannotBeCreatedIsOneBoxAndThePresetsStayUsable) {
    // The folder "missing" does not exist, so the file can be neither read nor created there.
    const QString ini = f_Dir.filePath(QStringLiteral("missing/kvxrt-setup.ini"));
    TMessageBoxAnswerer answerer;
    TMainWindowUnderTest& w = Start(TestOptions(ini));
    // The wait ends only once the box has been seen and closed.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !answerer.Seen().isEmpty() && QApplication::activeModalWidget() == nullptr; },
        2000));
    ASSERT_EQ(answerer.Seen().size(), 1);
    EXPECT_EQ(answerer.Seen()[0].Caption, QStringLiteral("エラー"));
    const QStringList lines = answerer.Seen()[0].Text.split(u'\n');
    // Five lines: headline, path, bracketed reason, a note that nothing is saved, and a hint
    // naming "--ini".
    ASSERT_EQ(lines.size(), 5) << answerer.Seen()[0].Text.toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("設定ファイルを作成できませんでした。"));
    EXPECT_EQ(lines[1], ini);
    EXPECT_TRUE(lines[2].startsWith(u'（') && lines[2].endsWith(u'）')) << lines[2].toStdString();
    EXPECT_TRUE(lines[3].contains(QStringLiteral("保存せずに動作します")))
        << lines[3].toStdString();
    EXPECT_TRUE(lines[4].contains(QStringLiteral("--ini"))) << lines[4].toStdString();

    // The presets are there, and assigning one works in memory without another box.
    auto* choice = Find<QComboBox>("cmbPjSettingsList");
    ASSERT_EQ(ComboItems(choice).size(), 6);
    // No port has a setting yet: "未設定" is what the port holds, nothing to change.
    w.Form().ApplicationEvents1Idle();
    // The choice shown matches what the port holds, so change stays off until another entry is
    // picked.
    EXPECT_FALSE(Find<QPushButton>("btnPjSettingsList_ItemChange")->isEnabled());
    ChooseComboIndex(choice, 2); // EPSON
    w.Form().ApplicationEvents1Idle();
    Find<QPushButton>("btnPjSettingsList_ItemChange")->click();
    EXPECT_EQ(w.Form().Core().AssignedPjSettings(1)->PjSettingName(), QStringLiteral("EPSON"));
    EXPECT_EQ(answerer.Seen().size(), 1);

    // The settings dialog gets the settings the window shows, and what it keeps is shown after
    // it, as the dialog does it: through the core.
    w.Form().SetPjSettingsForm([&](const TPjSettings*, int, QList<qint32>&) {
        TPjSettingsList list;
        EXPECT_FALSE(w.Core().LoadPjSettings(list).has_value());
        EXPECT_EQ(list.Count(), 5);
        list.Add(std::make_unique<TPjSettings>(QStringLiteral("教室 101"), 6, pjtUser));
        EXPECT_FALSE(w.Core().SavePjSettings(list).has_value());
        return true;
    });
    Find<QAction>("menuTools_PjSettings")->trigger();
    EXPECT_EQ(ComboItems(choice),
              QStringList({QStringLiteral("未設定"), QStringLiteral("Sony"),
                           QStringLiteral("EPSON"), QStringLiteral("RICOH"), QStringLiteral("NEC"),
                           QStringLiteral("Panasonic"), QStringLiteral("教室 101")}));
    EXPECT_EQ(choice->currentText(), QStringLiteral("EPSON"));
    EXPECT_EQ(answerer.Seen().size(), 1);
    // Every save went to memory, so the file still does not exist.
    EXPECT_FALSE(QFileInfo::exists(ini));
}

// Notes the text colour that each row of an item view is handed to the style with.
class TRowTextColours : public QProxyStyle {
public:
    void drawControl(ControlElement a_Element, const QStyleOption* a_Option, QPainter* a_Painter,
                     const QWidget* a_Widget) const override {
        if (const auto* item = qstyleoption_cast<const QStyleOptionViewItem*>(a_Option);
            a_Element == CE_ItemViewItem && item != nullptr && item->index.column() == 0) {
            const bool selected = item->state.testFlag(State_Selected);
            (selected ? Selected : Unselected)[item->text] = item->palette.color(QPalette::Text);
        }
        QProxyStyle::drawControl(a_Element, a_Option, a_Painter, a_Widget);
    }
    mutable QMap<QString, QColor> Selected;
    mutable QMap<QString, QColor> Unselected;
};

TEST_F(FormMainTest, SelectedRowTextTakesTheHighlightedTextColour) {
    Start();
    auto* lv = Find<QTreeWidget>("lvPjSettings");
    TRowTextColours colours;
    // The style is the view's only while a grab forces one paint, and is removed before colours
    // goes out of scope.
    lv->setStyle(&colours);
    lv->setCurrentItem(ValueRow(0));
    lv->viewport()->grab();
    lv->setStyle(nullptr);
    const QString selected = ValueRow(0)->text(0);
    const QString other = ValueRow(1)->text(0);
    ASSERT_TRUE(colours.Selected.contains(selected));
    // A selected row uses the palette's highlighted text colour, other rows the light gray.
    EXPECT_EQ(colours.Selected[selected], lv->palette().color(QPalette::HighlightedText));
    ASSERT_TRUE(colours.Unselected.contains(other));
    EXPECT_EQ(colours.Unselected[other], QColor(192, 192, 192));
}

TEST_F(FormMainTest, WindowThatWasNeverShownFreesItsRowsInEitherDisplay) {
    // The sanitizer build reports any group row left behind.
    { TMainWindowUnderTest never(TestOptions(f_Ini)); }
    TMainWindowUnderTest& w = Start();
    ASSERT_EQ(Find<QTreeWidget>("lvPjSettings")->topLevelItemCount(), 3);
    w.Form().hide();
}

TEST_F(FormMainTest, ModelRt90bOffersOnlyTheFirstPortAndItsMenuCaption) {
    // Under kModel_RT90B only the first port is offered.
    WriteIni(kModel_RT90B, 0, 0);
    Start();
    EXPECT_EQ(Find<QLabel>("txt_Model")->text(), QStringLiteral("KVX-RT90B"));
    EXPECT_EQ(ComboItems(Find<QComboBox>("cmbRsPortSettings_Port")),
              QStringList({QStringLiteral("RS-232C-1")}));
    EXPECT_EQ(Find<QAction>("menuTools_CmdTest_ForHardware")->text(), kRt90bMenu);
}

TEST_F(FormMainTest, StartShowsTheAssignedSettingAndClearsUnknownAssignments) {
    // Port 2's id 9 names no setting, so start-up stores 0 for it and keeps port 1's 2.
    WriteIni(kModel_RT80A, 2, 9); // EPSON on port 1; port 2 names no setting
    Start();
    EXPECT_EQ(Find<QComboBox>("cmbPjSettingsList")->currentText(), QStringLiteral("EPSON"));
    // The rows show the assigned setting's values as text, the command row as comma-separated hex
    // bytes.
    EXPECT_EQ(Value(0), QStringLiteral("9600 bps"));
    EXPECT_EQ(Value(1), QStringLiteral("なし"));
    EXPECT_EQ(Value(2), QStringLiteral("なし"));
    EXPECT_EQ(Value(3), QStringLiteral("5 秒"));
    EXPECT_EQ(Value(5), QStringLiteral("50,57,52,20,4F,4E,0D"));
    EXPECT_EQ(StoredAssignment(0), 2);
    EXPECT_EQ(StoredAssignment(1), 0);

    // Port 2 now shows no setting.
    ChooseComboIndex(Find<QComboBox>("cmbRsPortSettings_Port"), 1);
    EXPECT_EQ(Find<QComboBox>("cmbPjSettingsList")->currentIndex(), 0);
    EXPECT_TRUE(Value(0).isEmpty());
}

TEST_F(FormMainTest, ChangeButtonStoresTheChosenAssignment) {
    WriteIni(kModel_RT80A, 0, 0);
    TMainWindowUnderTest& w = Start();
    auto* choice = Find<QComboBox>("cmbPjSettingsList");
    auto* change = Find<QPushButton>("btnPjSettingsList_ItemChange");

    // Choosing shows the values at once but stores nothing.
    ChooseComboIndex(choice, 3); // RICOH
    EXPECT_EQ(Value(0), QStringLiteral("9600 bps"));
    w.Form().ApplicationEvents1Idle();
    EXPECT_TRUE(change->isEnabled());
    EXPECT_EQ(StoredAssignment(0), 0);

    // Change saves the choice both to the file and to the core's list; afterwards the choice
    // equals the assignment, so the button turns off.
    change->click();
    EXPECT_EQ(StoredAssignment(0), 3);
    EXPECT_EQ(w.Form().Core().RsPortSettingsList().Items(0).PjSettingId(), 3);
    w.Form().ApplicationEvents1Idle();
    EXPECT_FALSE(change->isEnabled());

    // "未設定" for an assigned port stores 0.
    ChooseComboIndex(choice, 0);
    EXPECT_TRUE(Value(0).isEmpty());
    w.Form().ApplicationEvents1Idle();
    EXPECT_TRUE(change->isEnabled());
    change->click();
    EXPECT_EQ(StoredAssignment(0), 0);
    EXPECT_EQ(StoredAssignment(1), 0);
}

TEST_F(FormMainTest, ChangeThatCannotBeSavedHoldsAndIsReportedOnce) {
    WriteIni(kModel_RT80A, 0, 0);
    TMainWindowUnderTest& w = Start();
    // The settings file turns into a folder: nothing can be written there.
    ASSERT_TRUE(QFile::remove(f_Ini));
    ASSERT_TRUE(QDir().mkpath(f_Ini));

    TMessageBoxAnswerer answerer;
    auto* change = Find<QPushButton>("btnPjSettingsList_ItemChange");
    ChooseComboIndex(Find<QComboBox>("cmbPjSettingsList"), 1); // Sony
    w.Form().ApplicationEvents1Idle();
    change->click();
    // The failed save gives one Critical box, its text starting with the headline and the path.
    ASSERT_EQ(answerer.Seen().size(), 1);
    EXPECT_EQ(answerer.Seen()[0].Caption, QStringLiteral("エラー"));
    EXPECT_EQ(answerer.Seen()[0].Icon, QMessageBox::Critical);
    const QString text = answerer.Seen()[0].Text;
    EXPECT_TRUE(text.startsWith(QStringLiteral("設定ファイルに保存できませんでした。\n") + f_Ini))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("プログラムを終了するまで有効")))
        << text.toStdString();
    // The port has Sony: the values are no preview, nothing is left to change.
    EXPECT_EQ(w.Form().Core().RsPortSettingsList().Items(0).PjSettingId(), 1);
    w.Form().ApplicationEvents1Idle();
    EXPECT_FALSE(change->isEnabled());
    EXPECT_FALSE(Find<QLabel>("txtPreview")->isVisible());

    // Later changes hold as well, without another box.
    ChooseComboIndex(Find<QComboBox>("cmbPjSettingsList"), 2); // EPSON
    w.Form().ApplicationEvents1Idle();
    change->click();
    EXPECT_EQ(w.Form().Core().RsPortSettingsList().Items(0).PjSettingId(), 2);
    // Further changes and toggling the verify option also stay in memory and raise no second box.
    auto* verify = Find<QAction>("menuTools_VerifyAfterWrite");
    verify->trigger();
    EXPECT_TRUE(verify->isChecked());
    EXPECT_TRUE(w.Form().Core().ToolOptions().VerifyAfterWrite());
    EXPECT_EQ(answerer.Seen().size(), 1);
}

// Values of a setting the port does not have are marked as such, in a note that says what the
// port does have and in their column's caption; the port's own setting is shown without a mark.
TEST_F(FormMainTest, ChosenButUnassignedSettingIsShownAsAPreview) {
    WriteIni(kModel_RT80A, 2, 0); // EPSON on port 1
    TMainWindowUnderTest& w = Start();
    auto* choice = Find<QComboBox>("cmbPjSettingsList");
    auto* preview = Find<QLabel>("txtPreview");
    auto* port = Find<QComboBox>("cmbRsPortSettings_Port");
    QTreeWidgetItem* header = Find<QTreeWidget>("lvPjSettings")->headerItem();
    EXPECT_FALSE(preview->isVisible());

    // Port 1 holds id 2 and port 2 holds 0: any other choice shows the note naming the port and
    // what it still holds; the matching choice shows no note.
    const struct {
        int Port;
        int Choice;
        QString Note; // empty: no note
    } cases[] = {
        {0, 1, QStringLiteral("プレビュー（未割り当て）：RS-232C-1 の設定は「EPSON」のままです。")},
        {0, 0, QStringLiteral("プレビュー（未割り当て）：RS-232C-1 の設定は「EPSON」のままです。")},
        {0, 2, QString()},
        {1, 2,
         QStringLiteral("プレビュー（未割り当て）：RS-232C-2 の設定は「未設定」のままです。")},
        {1, 0, QString()},
    };
    for (const auto& c : cases) {
        if (port->currentIndex() != c.Port) {
            ChooseComboIndex(port, c.Port);
        }
        ChooseComboIndex(choice, c.Choice);
        const std::string trace =
            QStringLiteral("port %1, %2").arg(c.Port).arg(choice->currentText()).toStdString();
        EXPECT_EQ(preview->isVisible(), !c.Note.isEmpty()) << trace;
        EXPECT_EQ(header->text(1), c.Note.isEmpty() ? QStringLiteral("設定値")
                                                    : QStringLiteral("設定値（プレビュー）"))
            << trace;
        if (!c.Note.isEmpty()) {
            EXPECT_EQ(preview->text(), c.Note) << trace;
        }
    }
    // "変更" makes the shown setting the port's own.
    ChooseComboIndex(choice, 3); // RICOH on port 2
    ASSERT_TRUE(preview->isVisible());
    // The note fits without any caption being cut.
    EXPECT_TRUE(CutTexts(&w.Form()).isEmpty()) << CutTexts(&w.Form()).join(u'|').toStdString();
    w.Form().ApplicationEvents1Idle();
    Find<QPushButton>("btnPjSettingsList_ItemChange")->click();
    EXPECT_FALSE(preview->isVisible());
    EXPECT_EQ(header->text(1), QStringLiteral("設定値"));
}

TEST_F(FormMainTest, UnreadableSettingsFileIsReportedAfterTheWindowShows) {
    // A folder where the file should be: it can be neither read nor created.
    ASSERT_TRUE(QDir().mkpath(f_Ini));
    TMessageBoxAnswerer answerer;
    TMainWindowUnderTest& w = Start();
    // The report waits until the window is up; 200 ms leaves time for it.
    QTest::qWait(200);
    ASSERT_FALSE(answerer.Seen().isEmpty());
    EXPECT_EQ(answerer.Seen()[0].Caption, QStringLiteral("エラー"));
    EXPECT_TRUE(answerer.Seen()[0].Text.contains(f_Ini));
    // The tool keeps running with the defaults.
    EXPECT_TRUE(w.Form().isVisible());
    // The model falls back to the default kModel_RT80A.
    EXPECT_EQ(w.Form().Core().EnvSettings().Model(), kModel_RT80A);
}

// The read-only views are in the Tab chain and show when they have the focus; the user moves the
// boundary between the port settings and the log, and it stays where it was put.
TEST_F(FormMainTest, ReadOnlyViewsShowTheFocusAndTheUserMovesTheLogsBoundary) {
    TMainWindowUnderTest& w = Start();
    TFormMain& form = w.Form();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    // Each view must take the Tab focus and look different once it has it.
    for (const char* name : {"memoLog", "memoRsPortSettings_CmdStr"}) {
        SCOPED_TRACE(name);
        auto* view = Find<QPlainTextEdit>(name);
        EXPECT_TRUE(view->focusPolicy() & Qt::TabFocus);
        Find<QComboBox>("cmbPjSettingsList")->setFocus();
        QTest::qWait(10);
        const QImage unfocused = view->grab().toImage();
        view->setFocus(Qt::TabFocusReason);
        QTest::qWait(10);
        EXPECT_NE(view->grab().toImage(), unfocused) << "the focus leaves no mark";
    }

    auto* split = Find<QSplitter>("splitMain");
    auto* left = Find<QWidget>("panelLeft");
    // The settings side starts near its least width, so the boundary moves towards the log,
    // which has room for the move and for the narrower window below.
    const int moved = left->width() + 40;
    QList<int> sizes = split->sizes();
    ASSERT_GE(sizes[1] - 40 - 50, split->widget(1)->minimumSizeHint().width());
    // The end of a drag, as the splitter reports it: a synthetic mouse drag moves the boundary by
    // another amount on Qt's Windows platform.
    sizes[1] += sizes[0] - moved;
    sizes[0] = moved;
    split->setSizes(sizes);
    // The splitter's own end-of-drag signal tells the form a user moved the boundary.
    emit split->splitterMoved(moved, 1);
    QTest::qWait(10);
    ASSERT_NEAR(left->width(), moved, 2);
    // A 50 px narrower window must leave the settings side within 2 px of where it was put.
    form.resize(form.width() - 50, form.height());
    QTest::qWait(10);
    EXPECT_NEAR(left->width(), moved, 2) << "the window's own sizing undid the user's";
}

TEST_F(FormMainTest, CommandMemoShowsOnlyCommandRows) {
    WriteIni(kModel_RT80A, 1, 0); // Sony
    TMainWindowUnderTest& w = Start();
    auto* lv = Find<QTreeWidget>("lvPjSettings");
    auto* memo = Find<QPlainTextEdit>("memoRsPortSettings_CmdStr");
    const auto* sony = w.Form().Core().PjSettingsList().GetItem(1);
    ASSERT_NE(sony, nullptr);

    // Selecting a command row shows that row's command of the assigned setting in the memo; rows 0
    // and 4 hold no command and leave it empty.
    const struct {
        int Row;
        QString Memo;
    } cases[] = {{5, sony->CmdList().PowerOn},
                 {9, sony->CmdList().PowerStatusNotify_Running},
                 {0, QString()},
                 {4, QString()},
                 {7, sony->CmdList().PowerStatusRequest}};
    for (const auto& c : cases) {
        lv->setCurrentItem(ValueRow(c.Row));
        EXPECT_EQ(memo->toPlainText(), c.Memo) << c.Row;
    }
    ASSERT_FALSE(memo->toPlainText().isEmpty());
    lv->clearSelection();
    EXPECT_TRUE(memo->toPlainText().isEmpty());
    // Showing another setting clears the selection and the memo.
    lv->setCurrentItem(ValueRow(6));
    ChooseComboIndex(Find<QComboBox>("cmbPjSettingsList"), 2);
    EXPECT_TRUE(lv->selectedItems().isEmpty());
    EXPECT_TRUE(memo->toPlainText().isEmpty());
}

TEST_F(FormMainTest, OpenDropDownDisablesChangeAndAdd) {
    WriteIni(kModel_RT80A, 0, 0);
    TMainWindowUnderTest& w = Start();
    auto* choice = Find<TDropDownComboBox>("cmbPjSettingsList");
    auto* change = Find<QPushButton>("btnPjSettingsList_ItemChange");
    ChooseComboIndex(choice, 1);
    w.Form().ApplicationEvents1Idle();
    ASSERT_TRUE(change->isEnabled());

    // An open list in either combo turns change off; once it is closed again, it is back on.
    for (const char* name : {"cmbPjSettingsList", "cmbRsPortSettings_Port"}) {
        auto* combo = Find<TDropDownComboBox>(name);
        combo->showPopup();
        ASSERT_TRUE(combo->IsDroppedDown()) << name;
        w.Form().ApplicationEvents1Idle();
        EXPECT_FALSE(change->isEnabled()) << name;
        combo->hidePopup();
        // The 50 ms wait lets the closed popup settle before IsDroppedDown is checked.
        QTest::qWait(50);
        ASSERT_FALSE(combo->IsDroppedDown()) << name;
        w.Form().ApplicationEvents1Idle();
        EXPECT_TRUE(change->isEnabled()) << name;
    }
}

TEST_F(FormMainTest, RulesRunWhenTheApplicationGoesIdle) {
    WriteIni(kModel_RT80A, 0, 0);
    Start();
    auto* change = Find<QPushButton>("btnPjSettingsList_ItemChange");
    ChooseComboIndex(Find<QComboBox>("cmbPjSettingsList"), 1);
    // No idle run has happened since the pick, so change is still off.
    ASSERT_FALSE(change->isEnabled());
    // A real event loop goes idle and blocks; the rules run then. On a busy machine the loop may
    // take a while to block for the first time, so the rule is awaited within a bound.
    QEventLoop loop;
    QTimer poll;
    // The loop quits once change is enabled, or after 5 s at most.
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (change->isEnabled()) {
            loop.quit();
        }
    });
    poll.start(10);
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_TRUE(change->isEnabled());
}

TEST_F(FormMainTest, ComPortListTakesThePortOptionAndFollowsTheMachine) {
    // The shared list lets the test change what the enumerator returns after start; the lambda
    // reads it on each call.
    auto ports = std::make_shared<QStringList>(
        QStringList{QStringLiteral("ttyS4"), QStringLiteral("ttyUSB0")});
    TStartOptions options = TestOptions(f_Ini, QStringLiteral("/dev/pts/77"));
    options.ComPortEnumerator = [ports] { return ComPortEntriesOf(*ports); };
    TMainWindowUnderTest& w = Start(options);
    auto* list = Find<TDropDownComboBox>("cmbComPortList");

    // Machine order, then the --port device, which is chosen.
    EXPECT_EQ(ComboItems(list), QStringList({QStringLiteral("ttyS4"), QStringLiteral("ttyUSB0"),
                                             QStringLiteral("/dev/pts/77")}));
    EXPECT_EQ(w.Form().ComPortNum(), QStringLiteral("/dev/pts/77"));
    EXPECT_TRUE(list->isEnabled());
    EXPECT_TRUE(Find<QPushButton>("btnComPort_Open")->isEnabled());
    // Close is off while no port is open.
    EXPECT_FALSE(Find<QPushButton>("btnComPort_Close")->isEnabled());

    // Opening the list looks again and keeps the choice while the port is there.
    list->setCurrentIndex(1);
    *ports = {QStringLiteral("ttyACM0"), QStringLiteral("ttyUSB0")};
    // Opening the popup enumerates the ports again.
    list->showPopup();
    list->hidePopup();
    EXPECT_EQ(ComboItems(list), QStringList({QStringLiteral("ttyACM0"), QStringLiteral("ttyUSB0"),
                                             QStringLiteral("/dev/pts/77")}));
    // The previous choice, ttyUSB0, is still listed, so it stays chosen; the --port device stays
    // at the end.
    EXPECT_EQ(w.Form().ComPortNum(), QStringLiteral("ttyUSB0"));
    // A port that went away: the first one is chosen.
    *ports = {QStringLiteral("ttyACM0")};
    list->showPopup();
    list->hidePopup();
    // The chosen ttyUSB0 has gone, so the first entry is chosen.
    EXPECT_EQ(w.Form().ComPortNum(), QStringLiteral("ttyACM0"));
}

TEST_F(FormMainTest, ComPortListShowsEachPortsDescriptionButKeepsTheBareName) {
    // The user names the first port in another spelling; it keeps its description.
    TStartOptions options = TestOptions(f_Ini, QStringLiteral("\\\\.\\COM3"));
    // COM3 comes with a description, COM4 with none.
    options.ComPortEnumerator = [] {
        return QList<TComPortEntry>{{QStringLiteral("COM3"), QStringLiteral("USB Serial Port")},
                                    {QStringLiteral("COM4"), QString()}};
    };
    TMainWindowUnderTest& w = Start(options);
    auto* list = Find<TDropDownComboBox>("cmbComPortList");
    EXPECT_EQ(ComboItems(list),
              QStringList({QStringLiteral("\\\\.\\COM3"), QStringLiteral("COM4")}));
    EXPECT_EQ(list->ItemNote(0), QStringLiteral("USB Serial Port"));
    EXPECT_TRUE(list->ItemNote(1).isEmpty());
    EXPECT_EQ(w.Form().ComPortNum(), QStringLiteral("\\\\.\\COM3"));
    EXPECT_EQ(list->currentText(), w.Form().ComPortNum());
    // The open list shows the description beside the name, and nothing extra without one.
    EXPECT_EQ(
        TDropDownComboBox::ListText(QStringLiteral("COM3"), QStringLiteral("USB Serial Port")),
        QStringLiteral("COM3  USB Serial Port"));
    EXPECT_EQ(TDropDownComboBox::ListText(QStringLiteral("COM4"), QString()),
              QStringLiteral("COM4"));
    // The open popup is at least as wide as the first entry's name, two spaces and its
    // description.
    list->showPopup();
    EXPECT_GE(list->view()->width(),
              list->view()->fontMetrics().horizontalAdvance(
                  TDropDownComboBox::ListText(list->itemText(0), list->ItemNote(0))))
        << "the list is wide enough for the description";
    list->hidePopup();
    EXPECT_EQ(w.Form().ComPortNum(), QStringLiteral("\\\\.\\COM3"));
}

TEST_F(FormMainTest, PortOptionNamingAListedPortIsNotAddedTwice) {
    // The --port name equals a listed port, so it is chosen there and not appended.
    TStartOptions options = TestOptions(f_Ini, QStringLiteral("ttyUSB0"));
    options.ComPortEnumerator = [] {
        return ComPortEntriesOf({QStringLiteral("ttyS0"), QStringLiteral("ttyUSB0")});
    };
    TMainWindowUnderTest& w = Start(options);
    EXPECT_EQ(ComboItems(Find<QComboBox>("cmbComPortList")),
              QStringList({QStringLiteral("ttyS0"), QStringLiteral("ttyUSB0")}));
    EXPECT_EQ(w.Form().ComPortNum(), QStringLiteral("ttyUSB0"));
}

TEST_F(FormMainTest, NoSerialPortDisablesTheListAndBothButtons) {
    Start();
    // The default options enumerate no port, so the list is empty and everything for it is off.
    EXPECT_EQ(Find<QComboBox>("cmbComPortList")->count(), 0);
    EXPECT_FALSE(Find<QComboBox>("cmbComPortList")->isEnabled());
    EXPECT_FALSE(Find<QPushButton>("btnComPort_Open")->isEnabled());
    EXPECT_FALSE(Find<QPushButton>("btnComPort_Close")->isEnabled());
    EXPECT_FALSE(Find<TComLed>("ComLed_Conn")->IsLit());
}

TEST_F(FormMainTest, OpenThatFailsShowsNoBoxLogsWhyAndLeavesTheLinkClosed) {
    TMessageBoxAnswerer answerer;
    // A path to nothing: opening fails without any box.
    const QString missing = f_Dir.filePath(QStringLiteral("none"));
    TMainWindowUnderTest& w = Start(TestOptions(f_Ini, missing));
    Find<QPushButton>("btnComPort_Open")->click();
    QTest::qWait(100);
    EXPECT_TRUE(answerer.Seen().isEmpty());
    // One log line with the port as the user picked it and the system's reason.
    const QStringList log = Find<QPlainTextEdit>("memoLog")->toPlainText().split(u'\n');
    // The failure is one log line ending with the port as given and the link's error text, in
    // full-width brackets.
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].endsWith(QStringLiteral("] COMポート %1 を開けません（%2）")
                                    .arg(missing, w.Link().LastErrorString())))
        << log[0].toStdString();
    EXPECT_FALSE(w.Link().LastErrorString().isEmpty());
    EXPECT_FALSE(w.Form().Core().IsComPortOpenBtnOn());
    EXPECT_FALSE(Find<TComLed>("ComLed_Conn")->IsLit());
    w.Form().ApplicationEvents1Idle();
    // Open stays usable for another try; reading needs an open port and stays off.
    EXPECT_TRUE(Find<QPushButton>("btnComPort_Open")->isEnabled());
    EXPECT_FALSE(Find<QPushButton>("btnRsPortSettings_Read")->isEnabled());
}

TEST_F(FormMainTest, OpenRefusedByTheSystemNamesThePlatformsFix) {
    // Another holder of the port makes the open fail with Qt's permission error, as a port
    // the user has no right to does on Linux.
    TPseudoTerminal pty;
    ASSERT_TRUE(pty.IsValid());
    ASSERT_TRUE(pty.HoldAsAnotherProgram());
    TMessageBoxAnswerer answerer;
    TMainWindowUnderTest& w = Start(TestOptions(f_Ini, pty.SlavePath()));
    Find<QPushButton>("btnComPort_Open")->click();
    ASSERT_EQ(answerer.Seen().size(), 1);
    EXPECT_EQ(answerer.Seen()[0].Caption, QStringLiteral("エラー"));
    EXPECT_EQ(answerer.Seen()[0].Icon, QMessageBox::Critical);
    // Linux: the dialout group; Windows: another program holds the port.
    EXPECT_TRUE(answerer.Seen()[0].Text.contains(PortPermissionHint(QSerialPort::PermissionError)))
        << answerer.Seen()[0].Text.toStdString();
    EXPECT_FALSE(w.Form().Core().IsComPortOpenBtnOn());
}

TEST_F(FormMainTest, LogLinesCarryTheTimestampAndGoToTheWindowOnScreen) {
    TMainWindowUnderTest& w = Start();
    auto* mainLog = Find<TLogView>("memoLog");
    w.Form().DoProcess_WriteDebugMemo(QStringLiteral("送-> @RUN ?MOD"));
    // Log lines are inserted later, so Flush is needed before reading the view.
    mainLog->Flush();
    const QRegularExpression format(
        QStringLiteral(R"(^\[\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2}\.\d{3}\] 送-> @RUN \?MOD$)"));
    EXPECT_TRUE(format.match(mainLog->toPlainText()).hasMatch())
        << mainLog->toPlainText().toStdString();

    // Two other windows with their own logs, registered as the program does.
    QWidget cmdTest;
    auto* cmdTestLog = new TLogView(&cmdTest);
    QWidget pjSettings;
    auto* pjSettingsLog = new TLogView(&pjSettings);
    // A line goes to the command test log while that window is visible, else to the settings
    // dialog's log while that one is, else to the main log: a goes to settings (only it shown), b
    // to command test (both shown), c to settings again, d to the main log.
    w.Form().LogRouter().SetCmdTestLog(&cmdTest, cmdTestLog);
    w.Form().LogRouter().SetPjSettingsLog(&pjSettings, pjSettingsLog);

    const auto write = [&](const char* a_Text) {
        w.Form().DoProcess_WriteDebugMemo(QString::fromUtf8(a_Text));
    };
    pjSettings.show();
    write("a");
    cmdTest.show();
    write("b");
    cmdTest.hide();
    write("c");
    pjSettings.hide();
    write("d");
    const auto texts = [](TLogView* a_Memo) {
        a_Memo->Flush();
        QStringList tails;
        for (const QString& line : a_Memo->toPlainText().split(QLatin1Char('\n'))) {
            // The text after the first "] " drops the timestamp.
            tails.append(line.section(QStringLiteral("] "), 1));
        }
        return tails;
    };
    EXPECT_EQ(texts(cmdTestLog), QStringList({QStringLiteral("b")}));
    EXPECT_EQ(texts(pjSettingsLog), QStringList({QStringLiteral("a"), QStringLiteral("c")}));
    EXPECT_EQ(texts(mainLog), QStringList({QStringLiteral("送-> @RUN ?MOD"), QStringLiteral("d")}));
}

namespace {

// The lines of a saved log, or none.
// The lines of a saved log, in either platform's form (on Windows a byte order mark and CR LF).
QStringList SavedLines(const QString& a_Path) {
    // A byte order mark is removed, CR LF becomes LF, and the empty piece after a final newline is
    // dropped.
    QString text = ReadTextFile(a_Path);
    if (text.startsWith(QChar(0xFEFF))) {
        text.remove(0, 1);
    }
    QStringList lines = text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty()) {
        lines.removeLast();
    }
    return lines;
}

// Answers the next file dialog: notes its suggested file and saves to a_Path.
class TSaveDialogAnswerer {
public:
    explicit TSaveDialogAnswerer(const QString& a_Path) {
        // The timer keeps polling until a file dialog is the active modal window; it stops at
        // once, so only that dialog is answered.
        QObject::connect(&f_Timer, &QTimer::timeout, [this, a_Path] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr) {
                return;
            }
            f_Timer.stop();
            // The dialog's first selected file is the name it proposes.
            Suggested = dialog->selectedFiles().value(0);
            // The user types the whole path into the name field.
            dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(a_Path);
            static_cast<QDialog*>(dialog)->accept();
        });
        f_Timer.start(20);
    }
    QString Suggested;

private:
    QTimer f_Timer;
};

} // namespace

TEST_F(FormMainTest, ALongRunKeepsTheViewBoundedAndSavesEveryLine) {
    TMainWindowUnderTest& w = Start();
    auto* mainLog = Find<TLogView>("memoLog");
    // A long run's received frames through the log entry, the event loop turning as it does.
    constexpr int kLines = 100000;
    for (int i = 0; i < kLines; ++i) {
        w.Form().DoProcess_WriteDebugMemo(QStringLiteral("->受 @RUN =MOD %1").arg(i));
        if (i % 30 == 0) {
            QCoreApplication::processEvents();
        }
    }
    mainLog->Flush();
    QTest::qWait(20);
    // Only kMaxLines stay shown; the caption counts the rest.
    EXPECT_EQ(mainLog->blockCount(), TLogView::kMaxLines);
    EXPECT_EQ(mainLog->CaptionText(),
              TLogView::HiddenLinesCaption(mainLog->LineCount() - TLogView::kMaxLines));
    EXPECT_TRUE(mainLog->document()->lastBlock().text().endsWith(
        QStringLiteral("] ->受 @RUN =MOD %1").arg(kLines - 1)));
    // The view follows the end of the log.
    EXPECT_EQ(mainLog->verticalScrollBar()->value(), mainLog->verticalScrollBar()->maximum());

    // ツール → ログを保存... suggests a dated name in the documents folder and saves every line.
    const QString path = f_Dir.filePath(QStringLiteral("saved log.txt"));
    TSaveDialogAnswerer dialog(path);
    Find<QAction>("menuTools_SaveLog")->trigger();
    const QFileInfo documents(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    // The suggested folder is the documents folder when it exists, otherwise the home folder.
    EXPECT_EQ(QFileInfo(dialog.Suggested).absolutePath(),
              documents.isDir() ? documents.absoluteFilePath() : QDir::homePath());
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^kvxrt-log-\d{8}-\d{6}\.txt$)"))
                    .match(QFileInfo(dialog.Suggested).fileName())
                    .hasMatch())
        << dialog.Suggested.toStdString();
    const QStringList saved = SavedLines(path);
    const QRegularExpression stamped(
        QStringLiteral(R"(^\[\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2}\.\d{3}\] ->受 @RUN =MOD (\d+)$)"));
    // Numbered lines must appear in order 0, 1, 2, … with no gap; other lines, such as notices,
    // are skipped.
    int next = 0;
    for (const QString& line : saved) {
        const QRegularExpressionMatch match = stamped.match(line);
        if (match.hasMatch()) {
            ASSERT_EQ(match.captured(1).toInt(), next) << line.toStdString();
            ++next;
        }
    }
    EXPECT_EQ(next, kLines);
    // The file holds every line of the log, not only the shown ones.
    EXPECT_EQ(saved.size(), mainLog->LineCount());
}

TEST_F(FormMainTest, SavingAnEmptyLogSaysSoAndWritesNoFile) {
    Start();
    const QString path = f_Dir.filePath(QStringLiteral("empty log.txt"));
    TMessageBoxAnswerer answerer;
    TSaveDialogAnswerer dialog(path);
    Find<QAction>("menuTools_SaveLog")->trigger();
    ASSERT_EQ(answerer.Seen().size(), 1);
    EXPECT_EQ(answerer.Seen()[0].Caption, QStringLiteral("情報"));
    EXPECT_EQ(answerer.Seen()[0].Icon, QMessageBox::Information);
    EXPECT_TRUE(answerer.Seen()[0].Text.startsWith(QStringLiteral("ログは空です。")))
        << answerer.Seen()[0].Text.toStdString();
    // An empty log stops before any file dialog, so nothing is suggested.
    EXPECT_TRUE(dialog.Suggested.isEmpty()) << "no file dialog";
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(FormMainTest, AnUnwritableLogFolderIsReportedOnceAndTheLogGoesOn) {
    // A regular file where the log folder should be.
    const QString blocker = f_Dir.filePath(QStringLiteral("blocker"));
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    TStartOptions options = TestOptions(f_Ini);
    options.LogFolder = QDir(blocker).filePath(QStringLiteral("logs"));
    TMainWindowUnderTest& w = Start(options);
    auto* mainLog = Find<TLogView>("memoLog");
    for (int i = 0; i < 100; ++i) {
        w.Form().DoProcess_WriteDebugMemo(QStringLiteral("->受 @RUN =PWR %1").arg(i));
        QCoreApplication::processEvents();
    }
    mainLog->Flush();
    const QStringList lines = mainLog->toPlainText().split(QLatin1Char('\n'));
    // The failure is logged once, not once per line.
    EXPECT_EQ(lines.filter(QStringLiteral("] ログファイル")).size(), 1)
        << lines.first().toStdString();
    EXPECT_EQ(lines.filter(QStringLiteral("] ->受 @RUN =PWR ")).size(), 100);
    EXPECT_TRUE(lines.last().endsWith(QStringLiteral("] ->受 @RUN =PWR 99")));

    // Saving then writes what the view holds.
    const QString path = f_Dir.filePath(QStringLiteral("saved.txt"));
    TSaveDialogAnswerer dialog(path);
    Find<QAction>("menuTools_SaveLog")->trigger();
    const QStringList saved = SavedLines(path);
    // Saving writes exactly the lines the view shows.
    EXPECT_TRUE(saved == lines) << saved.size() << " lines saved, " << lines.size() << " shown";
}

TEST_F(FormMainTest, ExceptionInOneOfOurHandlersEndsAtItsBoundary) {
    TMainWindowUnderTest& w = Start();
    int shown = 0;
    // The hook throws on every call.
    w.Form().SetCmdTestForm([&shown] {
        ++shown;
        throw std::runtime_error("dropped");
    });
    TMessageBoxAnswerer answerer;
    const int before = TKvxApplication::DroppedExceptionCount();
    // Nothing leaves the menu item's handler, not even to the caller of the action.
    EXPECT_NO_THROW(Find<QAction>("menuTools_CmdTest_ForHardware")->trigger());
    EXPECT_NO_THROW(Find<QAction>("menuTools_CmdTest_ForHardware")->trigger());
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(TKvxApplication::DroppedExceptionCount(), before + 2);
    EXPECT_TRUE(answerer.Seen().isEmpty());
    ChooseComboIndex(Find<QComboBox>("cmbPjSettingsList"), 1);
    // Afterwards choosing a setting still updates the rows.
    EXPECT_EQ(Value(2), QStringLiteral("なし"));
}

TEST_F(FormMainTest, ExceptionInAClickHandlerIsDroppedAndTheWindowStaysUsable) {
    TMainWindowUnderTest& w = Start();
    QPushButton thrower(QStringLiteral("throw"));
    int clicks = 0;
    // The handler is connected through ConnectHandler, so its throw ends at that boundary as well.
    ConnectHandler(&thrower, &QPushButton::clicked, &thrower, [&clicks] {
        ++clicks;
        throw std::runtime_error("dropped");
    });
    thrower.show();
    TMessageBoxAnswerer answerer;
    const int before = TKvxApplication::DroppedExceptionCount();
    // Two real clicks, each dropping one exception.
    QTest::mouseClick(&thrower, Qt::LeftButton);
    QTest::mouseClick(&thrower, Qt::LeftButton);
    QTest::qWait(50);
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(TKvxApplication::DroppedExceptionCount(), before + 2);
    EXPECT_TRUE(answerer.Seen().isEmpty());
    // The main window still works.
    ChooseComboIndex(Find<QComboBox>("cmbPjSettingsList"), 1);
    EXPECT_EQ(Value(2), QStringLiteral("なし"));
    EXPECT_TRUE(w.Form().isVisible());
}

TEST_F(FormMainTest, SecondStartBringsTheWindowBack) {
    TMainWindowUnderTest& w = Start();
    w.Form().showMinimized();
    ASSERT_TRUE(w.Form().isMinimized());
    // A second start's request restores a minimized window.
    w.Form().ActivateFromAnotherInstance();
    EXPECT_FALSE(w.Form().isMinimized());
    EXPECT_TRUE(w.Form().isVisible());
}

TEST_F(FormMainTest, MenuItemsRunTheHooksOfTheOtherWindows) {
    WriteIni(kModel_RT80A, 0, 0);
    TMainWindowUnderTest& w = Start();
    int cmdTestShown = 0;
    w.Form().SetCmdTestForm([&] { ++cmdTestShown; });
    Find<QAction>("menuTools_CmdTest_ForHardware")->trigger();
    EXPECT_EQ(cmdTestShown, 1);

    // The settings dialog "deletes" Sony, which port 1 used, and closes with OK.
    ChooseComboIndex(Find<QComboBox>("cmbPjSettingsList"), 1);
    w.Form().ApplicationEvents1Idle();
    Find<QPushButton>("btnPjSettingsList_ItemChange")->click();
    ASSERT_EQ(StoredAssignment(0), 1);
    int opened = 0;
    w.Form().SetPjSettingsForm(
        [&](const TPjSettings* a_Read, int a_Mode, QList<qint32>& a_Deleted) {
            ++opened;
            EXPECT_EQ(a_Read, nullptr);
            EXPECT_EQ(a_Mode, 0);
            TPjSettingsList list;
            EXPECT_TRUE(list.Load(f_Ini));
            list.Delete(0);
            EXPECT_TRUE(list.Save(f_Ini));
            a_Deleted = {1};
            return true;
        });
    Find<QAction>("menuTools_PjSettings")->trigger();
    EXPECT_EQ(opened, 1);
    // Port 1 used the deleted id, so it falls back to 0 and the list shrinks to five with "未設定"
    // chosen.
    EXPECT_EQ(StoredAssignment(0), 0);
    EXPECT_EQ(ComboItems(Find<QComboBox>("cmbPjSettingsList")).size(), 5);
    EXPECT_EQ(Find<QComboBox>("cmbPjSettingsList")->currentIndex(), 0);
}

} // namespace
