#include "ui/main/StartOptions.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QSerialPortInfo>

#include "kvx_version.h"

bool IsDebugSwitchGiven(const QStringList& a_Arguments) {
    for (qsizetype i = 1; i < a_Arguments.size(); ++i) {
        if (a_Arguments.at(i).toLower() == QStringLiteral("/debug")) {
            return true;
        }
    }
    return false;
}

namespace {

struct TStartParser {
    QCommandLineParser Parser;
    QCommandLineOption Help = Parser.addHelpOption();
    QCommandLineOption Version = Parser.addVersionOption();
    QCommandLineOption Port{QStringLiteral("port"),
                            QStringLiteral("NAME を COMポート一覧に加えて選びます。"),
                            QStringLiteral("NAME")};
    QCommandLineOption Ini{QStringLiteral("ini"),
                           QStringLiteral("FILE を設定ファイルとして使います。"),
                           QStringLiteral("FILE")};
    QCommandLineOption Screenshot{
        QStringLiteral("screenshot"),
        QStringLiteral("メイン画面を PNG ファイル FILE に描いて終了します。"),
        QStringLiteral("FILE")};

    TStartParser() {
        Parser.setApplicationDescription(QStringLiteral(KVX_PRODUCT_NAME));
        // Options of the GUI toolkit such as -reverse are single words, not letter groups.
        Parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
        Parser.addOptions({Port, Ini, Screenshot});
        Parser.addPositionalArgument(
            QStringLiteral("/debug"),
            QStringLiteral("コマンドテスト画面にコンソールの電池残量を表示します（大文字小文字"
                           "を問わず、どの位置でも）。"),
            QStringLiteral("[/debug]"));
    }
};

} // namespace

TStartOptions ParseStartOptions(const QStringList& a_Arguments) {
    TStartOptions options;
    if (!a_Arguments.isEmpty()) {
        options.ExeFullPath = a_Arguments.first();
    }
    options.IsDebugMode = IsDebugSwitchGiven(a_Arguments);
    TStartParser p;
    // Unknown options and a missing value are ignored like any other argument.
    p.Parser.parse(a_Arguments.isEmpty() ? QStringList{QString()} : a_Arguments);
    options.ShowHelp = p.Parser.isSet(p.Help) || p.Parser.isSet(QStringLiteral("help-all"));
    options.ShowVersion = p.Parser.isSet(p.Version);
    options.PortName = p.Parser.value(p.Port);
    options.IniFile = p.Parser.value(p.Ini);
    options.ScreenshotFile = p.Parser.value(p.Screenshot);
    return options;
}

QString StartOptionsHelpText() {
    TStartParser p;
    QString text = p.Parser.helpText();
    // The first line names the program as it is installed, whatever started it.
    text.replace(0, text.indexOf(u'\n'), QStringLiteral("Usage: kvxrt-setup [options] [/debug]"));
    return text;
}

QString StartOptionsVersionText() {
    return QStringLiteral("kvxrt-setup " KVX_FILE_VERSION "\n");
}

QList<TComPortEntry> EnumerateComPorts() {
    QList<TComPortEntry> entries;
    const auto ports = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo& port : ports) {
        entries.append({port.portName(), port.description()});
    }
    return entries;
}

QList<TComPortEntry> ComPortEntriesOf(const QStringList& a_Names) {
    QList<TComPortEntry> entries;
    for (const QString& name : a_Names) {
        entries.append({name, QString()});
    }
    return entries;
}

namespace {
// The device name without the folder the system keeps serial devices in.
QString BarePortName(const QString& a_Name) {
    for (const QString& prefix : {QStringLiteral("/dev/"), QStringLiteral("\\\\.\\")}) {
        if (a_Name.startsWith(prefix)) {
            return a_Name.mid(prefix.size());
        }
    }
    return a_Name;
}
} // namespace

QStringList ComPortListWith(const QStringList& a_Listed, const QString& a_UserPortName) {
    QStringList names = a_Listed;
    if (a_UserPortName.isEmpty()) {
        return names;
    }
    const QString bare = BarePortName(a_UserPortName);
    for (QString& name : names) {
        if (BarePortName(name) == bare) {
            name = a_UserPortName;
            return names;
        }
    }
    names.append(a_UserPortName);
    return names;
}

QList<TComPortEntry> ComPortListWith(const QList<TComPortEntry>& a_Listed,
                                     const QString& a_UserPortName) {
    QStringList names;
    for (const TComPortEntry& entry : a_Listed) {
        names.append(entry.Name);
    }
    // The names keep their places; the user's port, when new, comes last.
    QList<TComPortEntry> entries = ComPortEntriesOf(ComPortListWith(names, a_UserPortName));
    for (qsizetype i = 0; i < a_Listed.size(); ++i) {
        entries[i].Description = a_Listed[i].Description;
    }
    return entries;
}
