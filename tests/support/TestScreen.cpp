#include "tests/support/TestScreen.h"

#include <QByteArray>
#include <QDir>
#include <QRegularExpression>
#include <QSaveFile>
#include <QString>
#include <cmath>

namespace {

constexpr int kTaskbarHeight = 40;

} // namespace

TTestScreen ChosenTestScreen() {
    TTestScreen screen{QSize(1920, 1080), 100};
    const QString chosen = qEnvironmentVariable("KVX_TEST_SCREEN");
    static const QRegularExpression kFormat(QStringLiteral("^(\\d+)x(\\d+)@(\\d+)$"));
    const QRegularExpressionMatch match = kFormat.match(chosen);
    if (match.hasMatch()) {
        screen.Size = QSize(match.captured(1).toInt(), match.captured(2).toInt());
        screen.ScalePercent = match.captured(3).toInt();
    }
    return screen;
}

int TestTaskbarHeight(const TTestScreen& a_Screen) {
    return int(std::lround(kTaskbarHeight * a_Screen.ScalePercent / 100.0));
}

void Init_TestScreen() {
    const TTestScreen screen = ChosenTestScreen();
#ifdef Q_OS_WIN
    // Windows scales by the display's dots per inch (LogPixels: 96, 120, 144), and so does Qt
    // there: the virtual screen reports them; a real desktop has its own.
    const int dpi = 96 * screen.ScalePercent / 100;
#else
    // On Linux the scale comes from QT_SCALE_FACTOR, on any platform.
    const int dpi = 96;
    if (screen.ScalePercent != 100) {
        qputenv("QT_SCALE_FACTOR", QByteArray::number(screen.ScalePercent / 100.0));
    }
#endif
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty() && platform != "offscreen") {
        return;
    }
    const int taskbar = TestTaskbarHeight(screen);
    // The platform's screen is the part the taskbar leaves: its available area.
    const QSize area(screen.Size.width(), screen.Size.height() - taskbar);
    const QString name = QStringLiteral("kvx-test-screen-%1x%2-%3dpi.json")
                             .arg(area.width())
                             .arg(area.height())
                             .arg(dpi);
#ifdef Q_OS_WIN
    // The platform's options are separated by colons: a path with a drive letter would not do.
    const QString file = name;
#else
    const QString file = QDir::temp().filePath(name);
#endif
    // Written whole or not at all: test programs running side by side share the file.
    QSaveFile json(file);
    if (!json.open(QIODevice::WriteOnly)) {
        return;
    }
    json.write(QStringLiteral("{\"screens\": [{\"name\": \"KvxTestScreen\", \"x\": 0, \"y\": 0, "
                              "\"width\": %1, \"height\": %2, \"logicalDpi\": %3, "
                              "\"logicalBaseDpi\": 96, \"dpr\": 1}]}\n")
                   .arg(area.width())
                   .arg(area.height())
                   .arg(dpi)
                   .toUtf8());
    if (json.commit()) {
        qputenv("QT_QPA_PLATFORM",
                "offscreen:configfile=" + QDir::toNativeSeparators(file).toUtf8());
    }
}
