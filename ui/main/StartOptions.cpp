/*
 * Reads the command line and gathers what the main window needs from outside: the parsed options,
 * the help and version texts and the COM port list. One parser structure holds every option, so
 * parsing and help share names and descriptions; /debug is matched by hand because the parser does
 * not know slash switches. The port helpers merge a port the user named into the system's list,
 * matching names with the device folder stripped.
 */
#include "ui/main/StartOptions.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QSerialPortInfo>

#include "kvx_version.h"

bool IsDebugSwitchGiven(const QStringList& a_Arguments) {
    // Index 0 is the program itself, so a program path spelled like the switch never turns debug
    // mode on.
    for (qsizetype i = 1; i < a_Arguments.size(); ++i) {
        if (a_Arguments.at(i).toLower() == QStringLiteral("/debug")) {
            return true;
        }
    }
    return false;
}

namespace {

// The options with their descriptions; the help lists them in this order. The toolkit's own help
// and version options are not used: their descriptions are English.
struct TStartParser {
    QCommandLineParser Parser;
    QCommandLineOption Help{{QStringLiteral("h"), QStringLiteral("help")},
                            QStringLiteral("この説明を表示して終了します。")};
    QCommandLineOption Version{{QStringLiteral("v"), QStringLiteral("version")},
                               QStringLiteral("バージョンを表示して終了します。")};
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

    // The switch has no parser option; these two strings serve only the help text's switch row.
    const QString DebugSwitch = QStringLiteral("/debug");
    const QString DebugDescription = QStringLiteral(
        "コマンドテスト画面にコンソールの電池残量を表示します（大文字小文字を問わず、"
        "どの位置でも）。");

    TStartParser() {
        // Options of the GUI toolkit such as -reverse are single words, not letter groups.
        Parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
        Parser.addOptions(Options());
    }

    QList<QCommandLineOption> Options() const { return {Help, Version, Port, Ini, Screenshot}; }
};

// "-h, --help" or "--port NAME": how an option is written.
QString OptionSyntax(const QCommandLineOption& a_Option) {
    QStringList names;
    for (const QString& name : a_Option.names()) {
        // One-letter names get one dash and longer names two, so Version becomes "-v, --version".
        names.append((name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name);
    }
    QString syntax = names.join(QStringLiteral(", "));
    if (!a_Option.valueName().isEmpty()) {
        syntax += u' ' + a_Option.valueName();
    }
    return syntax;
}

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
    options.ShowHelp = p.Parser.isSet(p.Help);
    options.ShowVersion = p.Parser.isSet(p.Version);
    // value() is empty for an option not given, so these fields stay empty unless set; an option
    // given twice yields its last value.
    options.PortName = p.Parser.value(p.Port);
    options.IniFile = p.Parser.value(p.Ini);
    options.ScreenshotFile = p.Parser.value(p.Screenshot);
    return options;
}

QString StartOptionsHelpText() {
    const TStartParser p;
    QList<std::pair<QString, QString>> options;
    for (const QCommandLineOption& option : p.Options()) {
        options.append({OptionSyntax(option), option.description()});
    }
    // Every description starts in the same column, set by the longest syntax, /debug included:
    // "--screenshot FILE" has 17 characters, so descriptions begin at column 2 + 17 + 2 = 21.
    qsizetype width = p.DebugSwitch.size();
    for (const auto& option : options) {
        width = qMax(width, option.first.size());
    }
    const auto row = [width](const QString& a_Syntax, const QString& a_Description) {
        return QStringLiteral("  ") + a_Syntax.leftJustified(width + 2) + a_Description + u'\n';
    };
    // The program is named as it is installed, whatever started it.
    QString text = QStringLiteral("使い方: kvxrt-setup [オプション] [/debug]\n" KVX_PRODUCT_NAME
                                  "：KVX-RT80A / KVX-RT90B の設定とテストを行います。\n\n"
                                  "オプション:\n");
    for (const auto& [syntax, description] : options) {
        text += row(syntax, description);
    }
    text += QStringLiteral("\nスイッチ:\n") + row(p.DebugSwitch, p.DebugDescription);
    return text;
}

QString StartOptionsVersionText() {
    return QStringLiteral("kvxrt-setup " KVX_FILE_VERSION "\n");
}

QList<TComPortEntry> EnumerateComPorts() {
    QList<TComPortEntry> entries;
    // The system is asked again on each call, so the list reflects the ports present now.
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
    // At most one prefix is stripped: "/dev/ttyS0" becomes "ttyS0", "\\.\COM3" becomes "COM3", and
    // any other name stays as it is.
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
    // Without a user port the list comes back unchanged.
    if (a_UserPortName.isEmpty()) {
        return names;
    }
    const QString bare = BarePortName(a_UserPortName);
    // Only the first name for the same device takes the user's spelling, in its own place: with
    // "ttyS0" listed and "/dev/ttyS0" named, "/dev/ttyS0" stands where "ttyS0" stood.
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
    // The merged list keeps a_Listed's order and length, plus at most one entry at the end, so
    // index i still names the same port; an added user port keeps an empty description.
    for (qsizetype i = 0; i < a_Listed.size(); ++i) {
        entries[i].Description = a_Listed[i].Description;
    }
    return entries;
}
