#include <QFileInfo>
#include <QTimer>
#include <cstdio>
#ifdef Q_OS_WIN
#include <windows.h>
#endif

#include "app/AppObjects.h"
#include "app/SingleInstance.h"
#include "kvx_version.h"
#include "ui/main/KvxApplication.h"
#include "ui/main/StartOptions.h"
#include "ui/main/form_Main.h"

namespace {

// Renders the main window once it has settled, saves it and ends the program.
void DoProcess_TakeScreenshot(TFormMain& a_FormMain, const QString& a_File) {
    QTimer::singleShot(300, &a_FormMain, [&a_FormMain, a_File] {
        a_FormMain.ApplicationEvents1Idle();
        const bool saved = a_FormMain.grab().save(a_File, "PNG");
        if (!saved) {
            std::fprintf(stderr, "kvxrt-setup: cannot write the screenshot %s\n",
                         qPrintable(a_File));
        }
        QCoreApplication::exit(saved ? 0 : 1);
    });
}

// --help and --version answer on the terminal before anything else: no window, no instance
// check, no file. True when one of them was given.
bool DoProcess_InfoOptions(int a_Argc, char** a_Argv) {
    QStringList arguments;
    for (int i = 0; i < a_Argc; ++i) {
        arguments.append(QString::fromLocal8Bit(a_Argv[i]));
    }
    const TStartOptions options = ParseStartOptions(arguments);
    if (!options.ShowHelp && !options.ShowVersion) {
        return false;
    }
    const QString text = options.ShowHelp ? StartOptionsHelpText() : StartOptionsVersionText();
#ifdef Q_OS_WIN
    // A Windows GUI program started from Explorer or a console has no console of its own: the
    // text goes to a message box, as with Qt's own command-line parser, unless the standard
    // handles were given to the program (its output redirected or read by another program).
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    GetStartupInfoW(&startup);
    if (GetConsoleWindow() == nullptr && (startup.dwFlags & STARTF_USESTDHANDLES) == 0) {
        MessageBoxW(nullptr, reinterpret_cast<const wchar_t*>(text.utf16()), L"kvxrt-setup",
                    MB_OK | MB_ICONINFORMATION);
        return true;
    }
#endif
    std::fputs(text.toLocal8Bit().constData(), stdout);
    return true;
}

} // namespace

int main(int argc, char* argv[]) {
    if (DoProcess_InfoOptions(argc, argv)) {
        return 0;
    }
    TKvxApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kvxrt-setup"));
    // Lets the desktop match the window to the menu entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral(KVX_APP_ID));
    Init_AppIcon();

    TStartOptions options = ParseStartOptions(QCoreApplication::arguments());
    options.ExeFullPath = QCoreApplication::applicationFilePath();

    // One instance per executable file and user; a screenshot run is a tool of its own and
    // skips this. A start that the running instance cannot serve says why and fails.
    TSingleInstance instance(TSingleInstance::ServerNameForExecutable(options.ExeFullPath));
    const TStartRequest self{
        CurrentDisplayName(),
        options.IniFile.isEmpty() ? QString() : QFileInfo(options.IniFile).absoluteFilePath()};
    if (options.ScreenshotFile.isEmpty()) {
        const TSingleInstance::THandOffResult handOff = instance.HandOffToRunningInstance(self);
        if (handOff.Outcome == TSingleInstance::THandOff::Raised) {
            return 0;
        }
        if (handOff.Outcome == TSingleInstance::THandOff::Refused) {
            std::fprintf(stderr,
                         "kvxrt-setup: このプログラムは既に動作していますが、"
                         "そのウィンドウを前面に出せません。%s\n",
                         qUtf8Printable(handOff.Reason));
            return 1;
        }
        if (!instance.Listen()) {
            std::fprintf(stderr, "kvxrt-setup: single-instance server not available: %s\n",
                         qUtf8Printable(instance.ErrorString()));
        }
    }

    Init_JapaneseUi(app);
    TAppObjects objects(options);
    instance.SetActivationHandler([&objects, self](const TStartRequest& a_Start) {
        QString reason = WhyRunningInstanceCannotServe(self, a_Start);
        if (reason.isEmpty()) {
            objects.FormMain().ActivateFromAnotherInstance();
        }
        return reason;
    });
    objects.FormMain().show();
    if (!options.ScreenshotFile.isEmpty()) {
        DoProcess_TakeScreenshot(objects.FormMain(), options.ScreenshotFile);
    }
    return app.exec();
}
