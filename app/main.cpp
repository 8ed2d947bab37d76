#include <QFileInfo>
#include <QTimer>
#include <cstdio>
#ifdef Q_OS_WIN
#include <windows.h>
#endif

#include "app/AppObjects.h"
#include "app/SingleInstance.h"
#include "app/StartRefusal.h"
#include "kvx_version.h"
#include "model/ConsoleOutput.h"
#include "model/RunningMark.h"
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

// --help and --version answer before anything else: no window, no instance check, no file. The
// text goes to standard output, as UTF-8 (to a Windows console as its characters), wherever that
// leads. A Windows GUI program started from a console window is not given one: the text goes to
// that console. Started from the desktop or the start menu it has no output at all: the text is
// shown in a box. True when one of them was given.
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
    if (!HasStdStream(TStdStream::Out) && !UseParentConsole()) {
#ifdef Q_OS_WIN
        // No application object exists yet: the system's own box, captioned as the program's
        // information boxes are.
        MessageBoxW(nullptr, reinterpret_cast<const wchar_t*>(text.utf16()), L"情報",
                    MB_OK | MB_ICONINFORMATION);
#endif
        return true;
    }
    WriteStdStream(TStdStream::Out, text);
    return true;
}

} // namespace

int main(int argc, char* argv[]) {
    const TRunningMark running;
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
            WriteStdStream(TStdStream::Err, QStringLiteral("kvxrt-setup: ") +
                                                StartRefusedText(handOff.Reason) + u'\n');
            // Started from a menu or the desktop, nobody sees the error output: a box says it
            // too, where there is a screen to show it on.
            if (!IsWindowlessPlatform(QGuiApplication::platformName())) {
                Init_JapaneseUi(app);
                ShowStartRefusedBox(handOff.Reason);
            }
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
