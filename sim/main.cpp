// kvxrt-sim: plays the KVX-RT80A / KVX-RT90B controller on a pseudo-terminal, so that the tool
// can be tried and tested without hardware. The first line of standard output is the device
// to open.

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <csignal>
#include <cstdio>
#include <unistd.h>

#include "kvx_version.h"
#include "model/cls_EnvSettings.h"
#include "sim/SimController.h"
#include "sim/SimServer.h"
#include "sim/SimState.h"

namespace {

// Written only by OnStopSignal and read by the server loop; volatile sig_atomic_t makes that write
// from a handler well-defined.
volatile std::sig_atomic_t g_Stop = 0;

void OnStopSignal(int) {
    g_Stop = 1;
}

void PrintError(const QString& a_Text) {
    std::fprintf(stderr, "kvxrt-sim: %s\n", a_Text.toLocal8Bit().constData());
}

// Makes a_LinkPath a symbolic link to a_Target, replacing an old symbolic link but nothing else.
bool MakeLink(const QString& a_LinkPath, const QString& a_Target, QString& a_Error) {
    // isSymLink is checked before exists because exists follows the link: an old link whose target
    // is gone must still be replaced, not refused.
    const QByteArray link = QFile::encodeName(a_LinkPath);
    const QFileInfo info(a_LinkPath);
    if (info.isSymLink()) {
        ::unlink(link.constData());
    } else if (info.exists()) {
        a_Error = QStringLiteral("%1 exists and is not a symbolic link").arg(a_LinkPath);
        return false;
    }
    if (::symlink(QFile::encodeName(a_Target).constData(), link.constData()) != 0) {
        a_Error = QStringLiteral("cannot make the link %1: %2").arg(a_LinkPath, strerror(errno));
        return false;
    }
    return true;
}

// Removes the link when it still points at our device.
void RemoveLink(const QString& a_LinkPath, const QString& a_Target) {
    // A link that no longer points at this run's device, such as one another run has since made,
    // is left in place.
    if (QFileInfo(a_LinkPath).isSymLink() && QFile::symLinkTarget(a_LinkPath) == a_Target) {
        ::unlink(QFile::encodeName(a_LinkPath).constData());
    }
}

} // namespace

// Exits with 2 for bad arguments, 1 when the state file, the pseudo-terminal or the link cannot be
// set up, and 0 after a stop signal.
int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kvxrt-sim"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KVX_FILE_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Plays the KVX-RT80A / KVX-RT90B controller on a pseudo-terminal.\n"
        "The first line of standard output is the device path to use as the tool's port."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption modelOpt(QStringLiteral("model"),
                                      QStringLiteral("Controller model: KVX-RT80A (default) or "
                                                     "KVX-RT90B."),
                                      QStringLiteral("model"), kModel_RT80A);
    const QCommandLineOption stateOpt(
        QStringLiteral("state"),
        QStringLiteral("Keep the projector settings of the RS-232C ports in <file> "
                       "(read at start, written when settings are applied)."),
        QStringLiteral("file"));
    const QCommandLineOption linkOpt(
        QStringLiteral("link"),
        QStringLiteral("Also make <path> a symbolic link to the device (removed at exit)."),
        QStringLiteral("path"));
    const QCommandLineOption dipOffOpt(
        QStringLiteral("dip-off"),
        QStringLiteral("DIP switches off: the projector-configuration mode is never entered and "
                       "\">PJC 0\" goes unanswered."));
    const QCommandLineOption silentOpt(QStringLiteral("silent"),
                                       QStringLiteral("Never answer anything."));
    const QCommandLineOption delayOpt(QStringLiteral("delay-ms"),
                                      QStringLiteral("Send every answer <n> ms after its command."),
                                      QStringLiteral("n"), QStringLiteral("0"));
    const QCommandLineOption dropOpt(
        QStringLiteral("drop"),
        QStringLiteral("Never answer commands with this keyword (COM, PON, PJC, ...; ?COM or "
                       ">COM for one direction only; \">PJC 2\" for one value only, such as the "
                       "command that leaves the configuration mode). May be repeated."),
        QStringLiteral("keyword"));
    const QCommandLineOption corruptOpt(
        QStringLiteral("corrupt"),
        QStringLiteral("Store the projector command written with this key (PON, POF, PRQ, PNT:0, "
                       "PNT:1) with its last byte changed, while answering the write as usual. "
                       "May be repeated."),
        QStringLiteral("key"));
    const QCommandLineOption wrongModeOpt(
        QStringLiteral("wrong-mode"),
        QStringLiteral("Answer \">PJC 0\" with the run mode RUN and stay in run mode."));
    const QCommandLineOption noiseOpt(QStringLiteral("noise"),
                                      QStringLiteral("Send bytes outside frames before answers."));
    const QCommandLineOption splitOpt(
        QStringLiteral("split"),
        QStringLiteral("Send answers one byte at a time with short gaps."));
    const QCommandLineOption verboseOpt(QStringLiteral("verbose"),
                                        QStringLiteral("Log what is received and sent to stderr."));
    parser.addOptions({modelOpt, stateOpt, linkOpt, dipOffOpt, silentOpt, delayOpt, dropOpt,
                       corruptOpt, wrongModeOpt, noiseOpt, splitOpt, verboseOpt});
    // process prints help or version, or reports an unknown option, and then ends the program
    // itself.
    parser.process(app);

    if (!parser.positionalArguments().isEmpty()) {
        PrintError(QStringLiteral("unexpected argument %1").arg(parser.positionalArguments()[0]));
        return 2;
    }
    const QString model = parser.value(modelOpt);
    if (!TEnvSettings::SupportedModels().contains(model)) {
        PrintError(QStringLiteral("unknown model %1 (KVX-RT80A or KVX-RT90B)").arg(model));
        return 2;
    }
    bool delayOk = false;
    TSimServerOptions options;
    // toInt fails on empty or non-numeric text; "-5" parses and is then refused by the sign check.
    options.DelayMSec = parser.value(delayOpt).toInt(&delayOk);
    if (!delayOk || options.DelayMSec < 0) {
        PrintError(QStringLiteral("--delay-ms needs a number of milliseconds"));
        return 2;
    }
    options.Silent = parser.isSet(silentOpt);
    options.Noise = parser.isSet(noiseOpt);
    options.Split = parser.isSet(splitOpt);
    options.Verbose = parser.isSet(verboseOpt);

    TSimController controller(model);
    controller.SetDipOff(parser.isSet(dipOffOpt));
    controller.SetWrongMode(parser.isSet(wrongModeOpt));
    // Drop keywords are taken as given, while corrupt keys are checked, and an unknown one stops
    // the program before any device exists.
    for (const QString& keyword : parser.values(dropOpt)) {
        controller.AddDropKeyword(keyword);
    }
    for (const QString& key : parser.values(corruptOpt)) {
        if (!controller.AddCorruptKey(key)) {
            PrintError(
                QStringLiteral("unknown key %1 for --corrupt (PON, POF, PRQ, PNT:0 or PNT:1)")
                    .arg(key));
            return 2;
        }
    }

    const QString statePath = parser.value(stateOpt);
    if (!statePath.isEmpty()) {
        QString error;
        QStringList warnings;
        // The file is read straight into the controller's ports, before the device is opened, so a
        // bad file ends the program without creating one.
        if (!LoadSimState(statePath, controller.Ports(), error, &warnings)) {
            PrintError(error);
            return 1;
        }
        for (const QString& warning : warnings) {
            PrintError(warning);
        }
        // The controller is captured by reference and outlives server.Run; a failed save is only
        // reported, and serving goes on.
        controller.SetOnApplied([&controller, statePath] {
            QString saveError;
            if (!SaveSimState(statePath, controller.Ports(), saveError)) {
                PrintError(saveError);
            }
        });
    }

    // The stop signals are blocked except while the server waits, so none is missed.
    struct sigaction sa {};
    sa.sa_handler = OnStopSignal;
    sigemptyset(&sa.sa_mask);
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
        ::sigaction(sig, &sa, nullptr);
        sigaddset(&stopSignals, sig);
    }
    // With SIGPIPE ignored, writing to a closed pipe on standard output or error fails with an
    // error instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);
    sigset_t waitMask;
    ::sigprocmask(SIG_BLOCK, &stopSignals, &waitMask);
    // waitMask holds the mask from before blocking; removing the stop signals from it gives the
    // mask under which ppoll lets them in. A signal arriving between the loop's check and ppoll
    // stays pending, and ppoll then returns at once.
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
        sigdelset(&waitMask, sig);
    }

    TSimServer server(controller, options);
    QString error;
    if (!server.Open(error)) {
        PrintError(error);
        return 1;
    }
    const QString linkPath = parser.value(linkOpt);
    // The link can only be made after Open, because its target is the device path; on failure the
    // server's destructor closes the pseudo-terminal.
    if (!linkPath.isEmpty() && !MakeLink(linkPath, server.DevicePath(), error)) {
        PrintError(error);
        return 1;
    }
    // The path is printed only after the link exists, so a reader of this first line finds
    // everything in place; the flush makes it visible when standard output is a pipe.
    std::printf("%s\n", server.DevicePath().toLocal8Bit().constData());
    std::fflush(stdout);

    server.Run(g_Stop, waitMask);

    // Run returns only once a stop signal has arrived, so the link is removed only on that path.
    if (!linkPath.isEmpty()) {
        RemoveLink(linkPath, server.DevicePath());
    }
    return 0;
}
