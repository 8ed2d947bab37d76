#include <QCoreApplication>
#include <exception>
#ifdef Q_OS_WIN
#include <windows.h>
#endif

#include "cli/CliApp.h"
#include "model/SystemTexts.h"

#ifdef Q_OS_WIN
namespace {
// The output is UTF-8: the console shows it as such while the program runs, and gets its own
// code page back afterwards.
class TUtf8Console {
public:
    TUtf8Console() : f_SavedCodePage(GetConsoleOutputCP()) { SetConsoleOutputCP(CP_UTF8); }
    ~TUtf8Console() {
        if (f_SavedCodePage != 0) {
            SetConsoleOutputCP(f_SavedCodePage);
        }
    }
    TUtf8Console(const TUtf8Console&) = delete;
    TUtf8Console& operator=(const TUtf8Console&) = delete;

private:
    UINT f_SavedCodePage;
};
} // namespace
#endif

int main(int argc, char* argv[]) {
#ifdef Q_OS_WIN
    const TUtf8Console console;
#endif
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kvxrt-setup"));
    // The system's reasons in Japanese, as the GUI gives them.
    Init_JapaneseSystemTexts(app);
    try {
        TCliApp cli;
        return cli.Run(QCoreApplication::applicationFilePath(), app.arguments().mid(1));
    } catch (const std::exception& e) {
        PrintErr(QStringLiteral("kvxrt-cli: ") + QString::fromLocal8Bit(e.what()));
        return kExit_BadUsage;
    }
}
