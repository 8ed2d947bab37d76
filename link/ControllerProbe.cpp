#include "link/ControllerProbe.h"

#include <QEventLoop>

#include "link/ComPortParams.h"
#include "link/dm_IF_ForHardware.h"
#include "model/CL_Defines.h"
#include "model/CL_Types.h"
#include "model/CL_cls_HardwareStatus.h"

namespace {

// Noise from a device that is not a controller is kept to this size while a frame is sought.
constexpr qsizetype kProbeBuffLimit = 4096;

} // namespace

struct TControllerProbe::TProbe {
    QSerialPort Port;
    QByteArray Buff;
};

TControllerProbe::TControllerProbe(QObject* a_Parent) : QObject(a_Parent) {
    f_Timer.setSingleShot(true);
    // Each port has its full wait: a coarse timer may end it early.
    f_Timer.setTimerType(Qt::PreciseTimer);
    connect(&f_Timer, &QTimer::timeout, this, &TControllerProbe::Timeout);
}

TControllerProbe::~TControllerProbe() = default;

QString TControllerProbe::RunModeOfModeReport(const QString& a_FrameText) {
    // Exactly the controller's report: anything else on the line (noise of another device, a
    // report damaged on the way) is not taken for its answer.
    const QStringList tokens = a_FrameText.split(u' ');
    if (tokens.size() != 3 || tokens[0] != u"@RUN" || tokens[1] != u"=MOD" ||
        TRunModeHelper::GetValue_FromCmdStr(tokens[2]) == rmNone) {
        return QString();
    }
    return tokens[2];
}

bool TControllerProbe::Start(const QStringList& a_Ports) {
    if (f_Running) {
        return false;
    }
    f_Results.clear();
    f_Probes.clear();
    if (a_Ports.isEmpty()) {
        return true;
    }
    f_Running = true;
    const TMyComPortSettings settings = ControllerComSettings();
    for (const QString& name : a_Ports) {
        const int index = int(f_Results.size());
        TResult result;
        result.Port = name;
        f_Results.push_back(result);
        auto probe = std::make_unique<TProbe>();
        ApplyComPortSettings(probe->Port, name, settings);
        connect(&probe->Port, &QSerialPort::readyRead, this, [this, index] { Received(index); });
        f_Probes.push_back(std::move(probe));
    }
    f_NextOpen = 0;
    // The ports are opened one per turn of the event loop: a window showing the progress stays
    // responsive, and a cancel takes effect, while a slow device opens.
    QTimer::singleShot(0, this, &TControllerProbe::OpenNext);
    return true;
}

bool TControllerProbe::OpenPort(QSerialPort& a_Port) {
    return a_Port.open(QIODevice::ReadWrite);
}

void TControllerProbe::OpenNext() {
    if (!f_Running || f_NextOpen >= int(f_Probes.size())) {
        return;
    }
    const int i = f_NextOpen++;
    const bool last = f_NextOpen == int(f_Probes.size());
    if (!last) {
        QTimer::singleShot(0, this, &TControllerProbe::OpenNext);
    }
    Query(i);
    // The answer wait runs once every port has been asked, so that a port slow to open has its
    // whole wait too.
    if (last && f_Running) {
        f_Timer.start(kAnswerWaitMSec);
    }
}

void TControllerProbe::Query(int a_Index) {
    QSerialPort& port = f_Probes[a_Index]->Port;
    if (!OpenPort(port)) {
        f_Results[a_Index].Error = port.error();
        f_Results[a_Index].ErrorString = port.errorString();
        Finish(a_Index, TResult::Kind::OpenFailed);
        return;
    }
    // Only what the port receives from now on can answer the query.
    DiscardWaitingData(port);
    // A device without modem lines (a pseudo-terminal) refuses this; it does not matter.
    port.setDataTerminalReady(false);
    port.clearError();
    if (port.write(Tmod_IF_ForHardware::FrameOf(Tmod_IF_ForHardware::kCmd_RequestRunMode)) < 0) {
        f_Results[a_Index].Error = port.error();
        f_Results[a_Index].ErrorString = port.errorString();
        Finish(a_Index, TResult::Kind::OpenFailed);
    }
}

int TControllerProbe::DoneCount() const {
    int count = 0;
    for (const TResult& r : f_Results) {
        count += r.Result != TResult::Kind::Waiting ? 1 : 0;
    }
    return count;
}

void TControllerProbe::Received(int a_Index) {
    TProbe& probe = *f_Probes[a_Index];
    probe.Buff.append(probe.Port.readAll());
    if (f_Results[a_Index].Result != TResult::Kind::Waiting) {
        return;
    }
    for (;;) {
        const qsizetype start = probe.Buff.indexOf(kFrameStart);
        if (start < 0) {
            probe.Buff.clear();
            return;
        }
        const qsizetype end = probe.Buff.indexOf(kFrameEnd, start);
        if (end < 0) {
            probe.Buff.remove(0, start);
            if (probe.Buff.size() > kProbeBuffLimit) {
                probe.Buff.clear();
            }
            return;
        }
        const QString text =
            QString::fromLatin1(probe.Buff.constData() + start + 1, end - start - 1);
        probe.Buff.remove(0, end + 1);
        const QString mode = RunModeOfModeReport(text);
        if (!mode.isEmpty()) {
            Finish(a_Index, TResult::Kind::Answered, mode);
            return;
        }
    }
}

void TControllerProbe::Finish(int a_Index, TResult::Kind a_Kind, const QString& a_Mode) {
    TResult& result = f_Results[a_Index];
    if (result.Result != TResult::Kind::Waiting) {
        return;
    }
    result.Result = a_Kind;
    result.Mode = a_Mode;
    QSerialPort& port = f_Probes[a_Index]->Port;
    if (port.isOpen()) {
        // A query the line still holds (flow control, no cable) is dropped: closing a serial
        // device with output pending may wait for it to drain.
        port.clear(QSerialPort::Output);
        port.close();
    }
    emit portDone(a_Index);
    if (f_Running && DoneCount() == int(f_Results.size())) {
        f_Running = false;
        f_Timer.stop();
        emit finished();
    }
}

void TControllerProbe::Timeout() {
    for (int i = 0; i < int(f_Results.size()); ++i) {
        Finish(i, TResult::Kind::NoAnswer);
    }
}

void TControllerProbe::Cancel() {
    if (!f_Running) {
        return;
    }
    for (int i = 0; i < int(f_Results.size()); ++i) {
        Finish(i, TResult::Kind::Cancelled);
    }
}

std::vector<TControllerProbe::TResult> TControllerProbe::ProbeAndWait(const QStringList& a_Ports) {
    TControllerProbe probe;
    QEventLoop loop;
    connect(&probe, &TControllerProbe::finished, &loop, &QEventLoop::quit);
    probe.Start(a_Ports);
    if (probe.IsRunning()) {
        loop.exec();
    }
    return probe.Results();
}
