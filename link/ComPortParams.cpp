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

void ApplyComPortSettings(QSerialPort& a_Port, const QString& a_PortName,
                          const TMyComPortSettings& a_ComSettings) {
    a_Port.setPortName(a_PortName);
    a_Port.setBaudRate(BaudRateValue(a_ComSettings.Baudrate()));
    a_Port.setParity(GetQtParity(a_ComSettings.Parity()));
    a_Port.setFlowControl(GetQtFlowControl(a_ComSettings.FlowControl()));
    a_Port.setDataBits(QSerialPort::Data8);
    a_Port.setStopBits(QSerialPort::OneStop);
}

TMyComPortSettings ControllerComSettings() {
    TMyComPortSettings settings;
    settings.SetBaudrate(br38400);
    settings.SetParity(prNone);
    settings.SetFlowControl(fcHardware);
    return settings;
}

QString PortPermissionHint(QSerialPort::SerialPortError a_Error) {
    if (a_Error != QSerialPort::PermissionError) {
        return QString();
    }
#ifdef Q_OS_WIN
    // Windows refuses a COM port that another program holds open.
    return QStringLiteral("他のプログラムがこの COM ポートを使用中でないか、COM ポートが存在するか"
                          "（デバイス マネージャーの「ポート (COM と LPT)」）を確認してください。");
#else
    return QStringLiteral("他のプログラムが使用中でないか、シリアルポートを使う権限があるかを"
                          "確認してください。権限が無い場合は、ユーザーを dialout グループに"
                          "加えてからログインし直してください（sudo usermod -aG dialout $USER）。");
#endif
}

QString PortOpenFailedLogText(const QString& a_PortName, const QString& a_Reason) {
    return QStringLiteral("COMポート %1 を開けません（%2）").arg(a_PortName, a_Reason);
}
