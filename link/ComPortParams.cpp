#include "link/ComPortParams.h"

QSerialPort::Parity GetQtParity(TParityBits a_Parity) {
    switch (a_Parity) {
    case prOdd:
        return QSerialPort::OddParity;
    case prEven:
        return QSerialPort::EvenParity;
    case prMark:
        return QSerialPort::MarkParity;
    case prSpace:
        return QSerialPort::SpaceParity;
    case prNone:
        break;
    }
    return QSerialPort::NoParity;
}

QSerialPort::FlowControl GetQtFlowControl(TFlowControl a_FlowControl) {
    switch (a_FlowControl) {
    case fcHardware:
        return QSerialPort::HardwareControl;
    case fcSoftware:
        return QSerialPort::SoftwareControl;
    case fcNone:
    case fcCustom:
        break;
    }
    return QSerialPort::NoFlowControl;
}

TMyComPortSettings ControllerComSettings() {
    TMyComPortSettings settings;
    settings.SetBaudrate(br38400);
    settings.SetParity(prNone);
    settings.SetFlowControl(fcHardware);
    return settings;
}

QString PortPermissionHint(QSerialPort::SerialPortError a_Error, TPlatform a_Platform) {
    if (a_Error != QSerialPort::PermissionError) {
        return QString();
    }
    if (a_Platform == TPlatform::Windows) {
        // Windows answers "access denied" for a COM port that another program holds open.
        return QStringLiteral("他のプログラムがこの COM ポートを使用中です。そのプログラムを"
                              "終了してから、もう一度開いてください（COM ポートがあるかは"
                              "デバイス マネージャーの「ポート (COM と LPT)」で確認できます）。");
    }
    return QStringLiteral("他のプログラムが使用中でないか、シリアルポートを使う権限があるかを"
                          "確認してください。権限が無い場合は、ユーザーを dialout グループに"
                          "加えてからログインし直してください（sudo usermod -aG dialout $USER）。");
}

TWriteWaitResult WaitForBytesWritten_ProcessMessages(TSerialLine& a_Port, TClock& a_Clock,
                                                     qint64 a_Bytes, quint32 a_TimeoutMSec,
                                                     const std::function<bool()>& a_Failed) {
    // Bytes of an earlier write still queued go out first, so they are counted too.
    const qint64 expected = qMax(a_Bytes, a_Port.bytesToWrite());
    qint64 written = 0;
    bool closed = false;
    const QObject watch;
    QObject::connect(&a_Port, &TSerialLine::bytesWritten, &watch,
                     [&written](qint64 a_Count) { written += a_Count; });
    QObject::connect(&a_Port, &TSerialLine::aboutToClose, &watch, [&closed] { closed = true; });
    const quint32 t0 = a_Clock.Ticks();
    for (;;) {
        if (a_Failed()) {
            return TWriteWaitResult::Failed;
        }
        if (closed || !a_Port.isOpen()) {
            return TWriteWaitResult::Closed;
        }
        if (written >= expected) {
            // Checked after each turn of the event loop, so that no answer to the bytes is
            // handled before the wait ends and the send is logged.
            return TWriteWaitResult::Written;
        }
        const quint32 elapsed = a_Clock.Ticks() - t0;
        if (elapsed >= a_TimeoutMSec) {
            // Not taken in time: what is left is dropped so that it cannot go out later.
            a_Port.clear(QSerialPort::Output);
            return TWriteWaitResult::TimedOut;
        }
        a_Clock.ProcessEvents();
        if (!closed && a_Port.isOpen() && written < expected) {
            a_Clock.SleepStep(a_TimeoutMSec - elapsed);
        }
    }
}

QString PortOpenFailedLogText(const QString& a_PortName, const QString& a_Reason) {
    return QStringLiteral("COMポート %1 を開けません（%2）").arg(a_PortName, a_Reason);
}
