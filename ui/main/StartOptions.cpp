#include "ui/main/StartOptions.h"

#include <QSerialPortInfo>

bool IsDebugSwitchGiven(const QStringList& a_Arguments) {
    for (qsizetype i = 1; i < a_Arguments.size(); ++i) {
        if (a_Arguments.at(i).toLower() == QStringLiteral("/debug")) {
            return true;
        }
    }
    return false;
}

TStartOptions ParseStartOptions(const QStringList& a_Arguments) {
    TStartOptions options;
    if (!a_Arguments.isEmpty()) {
        options.ExeFullPath = a_Arguments.first();
    }
    options.IsDebugMode = IsDebugSwitchGiven(a_Arguments);

    const struct {
        QString Name;
        QString TStartOptions::*Field;
    } valueOptions[] = {{QStringLiteral("--port"), &TStartOptions::PortName},
                        {QStringLiteral("--ini"), &TStartOptions::IniFile},
                        {QStringLiteral("--screenshot"), &TStartOptions::ScreenshotFile}};
    for (qsizetype i = 1; i < a_Arguments.size(); ++i) {
        const QString& arg = a_Arguments.at(i);
        for (const auto& option : valueOptions) {
            if (arg == option.Name && i + 1 < a_Arguments.size()) {
                options.*option.Field = a_Arguments.at(++i);
                break;
            }
            if (arg.startsWith(option.Name + QLatin1Char('='))) {
                options.*option.Field = arg.mid(option.Name.size() + 1);
                break;
            }
        }
    }
    return options;
}

QStringList EnumerateComPorts() {
    QStringList names;
    const auto ports = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo& port : ports) {
        names.append(port.portName());
    }
    return names;
}
