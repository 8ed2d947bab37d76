/*
 * Starts the command-line tool: hands the arguments after the program name to one TCliApp run and
 * returns its exit code.
 */
#include <QCoreApplication>
#include <exception>

#include "cli/CliApp.h"
#include "model/RunningMark.h"
#include "model/SystemTexts.h"

int main(int argc, char* argv[]) {
    const TRunningMark running;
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
