#include <QFileInfo>
#include <QIcon>
#include <QTimer>
#include <cstdio>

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

} // namespace

int main(int argc, char* argv[]) {
    TKvxApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kvxrt-setup"));
    // Lets the desktop match the window to the menu entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral(KVX_APP_ID));
    QGuiApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral(KVX_APP_ID)));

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
