/*
 * Runs the command-line tool. ParseArgs turns the arguments into f_Options, and Run checks the
 * command and its options against a table. Run then opens the optional log file and, for every
 * command but detect, starts a TAppCore on the settings file before calling the matching Cmd_
 * member. Results go to standard output and errors to standard error, each text split into lines.
 * Every path ends in kExit_Success, kExit_ControllerFailed or kExit_BadUsage. TCliLogTarget
 * receives each communication-log line of the core and copies it to standard error, to the log
 * file, or to both.
 */
#include "cli/CliApp.h"

#include <QDir>
#include <QFileInfo>
#include <QSerialPortInfo>

#include "model/ConsoleOutput.h"
#include "kvx_version.h"
#include "link/ComPortParams.h"
#include "link/ControllerProbe.h"
#include "link/dm_IF_ForHardware.h"
#include "link/dm_IF_Pj.h"
#include "model/CL_Funcs.h"
#include "settings/MyAppData.h"
#include "settings/PjCmdTable.h"
#include "workflow/HardwareStatusRows.h"
#include "workflow/PjSettingNames.h"
#include "workflow/PjSettingsCompare.h"

namespace {

// Waits used when --wait-ms is not given. Each is handed to WaitMSec by send, state and pjtest in
// turn.
constexpr int kDefaultWait_Send = 500;
constexpr int kDefaultWait_State = 1000;
constexpr int kDefaultWait_PjTest = 1000;
// One hour in milliseconds (3,600,000), the largest value --wait-ms accepts. It still fits an int.
constexpr int kMaxWaitMSec = 3600 * 1000;

// A raw string literal, so its line breaks and quotes are printed exactly as written. HelpText
// adds the permission hint after it.
const char* const kHelpText =
    R"(使い方: kvxrt-cli [--ini FILE] [--port NAME] [--verbose] [--log FILE] COMMAND [ARGS...]

KVX-RT80A / KVX-RT90B の設定・テストをコマンドラインから行います。
Sets up and tests the KVX-RT80A / KVX-RT90B controller from the command line.

オプション:
  --ini FILE      設定ファイル。無ければ GUI の起動時と同じ既定値で作成します。
                  省略時は GUI と同じ設定ファイル (kvxrt-setup.ini) を使います。
  --port NAME     本体を接続したシリアルポート。システム名 (ttyUSB0, COM3) または
                  デバイスのパス (/dev/pts/7)。read, write, send, state, pjtest で必要です。
                  38400 bps、パリティなし、RTS/CTS で開きます (GUI の Open ボタンと同じ)。
  --verbose       通信ログの全行 (時刻付き、"送-> " / "->受 ") を標準エラー出力にも出します。
  --log FILE      通信ログの全行 (--verbose と同じ形) を FILE の末尾に追記します。
                  FILE が無ければ作成します。開けないときは何もせずに終了コード 2 で終わります。
  --help, -h      この説明を表示します。
  --version       バージョンを表示します。

コマンド:
  list                       登録済みの設定を 1 行に 1 件、"<ID>\t<種別>\t<設定名>" の形で
                             リスト順に出力し、続けて RsPort_1=<ID> と RsPort_2=<ID> を出力します。
                             種別: 0 プリセット、1 ユーザー、2 読み込み。
  show NAME                  設定 NAME の 13 行 (Key=Value、設定ファイルのセクションと同じ形式)。
  assign RS NAME             登録済みの設定 NAME を本体のポート RS (1、KVX-RT80A は 2 も) に
                             割り当てて保存します (メイン画面の「変更」と同じ)。
                             NAME に "未設定" を指定すると割り当てを解除します。
  read RS [--save-as NAME]   ポート RS の設定を本体から読み込みます。設定があれば 13 行の
                             Key=Value と「読み込みが完了しました。」を、無ければ
                             「読み込みが完了しました。」と「プロジェクター通信設定がありません。」
                             を出力します。--save-as NAME を付けると、読み込んだ設定を NAME
                             という名前で登録して保存します (設定名の規則と 16 件の上限は
                             設定画面と同じ。確認は本体と通信する前に行います)。
  write RS [--verify]        ポート RS に割り当てた設定を本体に書き込みます。割り当てが無い
                             ときは「設定なし」を書き込みます。--verify を付けると、書き込みに
                             成功した後でポート RS を読み込み、書き込んだ設定と比べます
                             (通信速度、パリティ、フロー制御、2 つの時間、5 つのコマンド)。
                             一致すれば最後の行は「照合: 一致」(終了コード 0)、違えば違う項目
                             ごとに項目名の行、「　書き込み：<値>」と「　読み込み：<値>」の行
                             (違うバイトは [ ] で囲みます) と、最後に「照合: 不一致」
                             (終了コード 1) を出力します。--log のファイルにも照合の結果を
                             記録します。
  send TEXT [--wait-ms N]    メッセージ TEXT を 1 つ (ESC + TEXT + CR) 送り、N ミリ秒
                             (既定 500) の間に受信したフレームを 1 行ずつ出力します。
  state [--wait-ms N]        運用時の状態要求 (?MOD, ?PWR, ?GPO:0, ?PJP:0, ?HOP:1,
                             KVX-RT80A は ?HOP:2, ?AOP, ?VLI, ?VLM, "@CSL ?VLT") を送り、
                             N ミリ秒 (既定 1000) 待ってから本体状態を "項目: 状態" の形で
                             出力します (電池残量を含む)。
  pjtest NAME ROW [--wait-ms N]
                             プロジェクターへのコマンドテスト。ROW は PowerOn, PowerOff,
                             PowerStatusRequest のいずれか。設定 NAME の通信条件で --port を
                             開いてコマンドのバイト列を送り、送信行と、N ミリ秒 (既定 1000) の
                             間に受信した行を、ログと同じ小文字の 16 進で出力します。
  detect [PORT...]           本体がつながっているポートを探します。PORT を省略するとシステムの
                             すべてのシリアルポートを調べます。各ポートを Open ボタンと同じ条件で
                             開いて "@RUN ?MOD" だけを送り、最大 1 秒 (全ポート同時) 応答を
                             待ちます。応答したポートごとに "<ポート>\t<動作モード>" を出力します
                             (例: "ttyUSB0\tRUN")。開けないポートは理由とともに、応答したポートが
                             無いときはそのことを標準エラー出力に出します。設定ファイルは使いません。

終了コード:
  0  成功
  1  本体 (またはプロジェクターの回線) が指示どおりに動作しなかった (メッセージに理由)、
     write --verify で不一致、detect で応答したポートが無い
  2  使い方・入力の誤り (不明なコマンド、不正な RS、未登録の設定名、使用できない設定名、
     読み書きできない設定ファイル、開けないポート、開けないログファイル)

出力は UTF-8 です (Windows のコンソールへは文字のまま書くので、コード ページによらず
正しく表示されます)。結果は標準出力に、エラーは標準エラー出力に出します。
)";

// The help: the fixed text, then what to do about a serial port that is refused on this system.
QString HelpText() {
    // The hint is the one PortOpenErrorText would add for a refused port, so the help and the
    // error give the same advice.
    return QString::fromUtf8(kHelpText) + QStringLiteral("\nシリアルポートを開けないとき:\n  ") +
           PortPermissionHint(QSerialPort::PermissionError) + u'\n';
}

// The reason of a failure in parentheses, or nothing.
QString ReasonText(const QString& a_Reason) {
    // Full-width parentheses match the Japanese messages they follow, e.g. "Permission denied"
    // becomes "（Permission denied）". An empty reason adds nothing, so no empty "（）" appears.
    return a_Reason.isEmpty() ? QString() : QStringLiteral("（%1）").arg(a_Reason);
}

// The value of an integer option: decimal digits only, within 0..kMaxWaitMSec.
bool ParseWaitMSec(const QString& a_Text, int& a_Value) {
    // a_Value is written only on success, so a rejected text leaves the earlier value in place.
    bool ok = false;
    const int value = a_Text.toInt(&ok, 10);
    // toInt would accept "+5", so a leading plus is refused here. Examples: "250" gives 250,
    // "3600001" is above the limit, and "-1" is below zero.
    if (!ok || value < 0 || value > kMaxWaitMSec || a_Text.startsWith(u'+')) {
        return false;
    }
    a_Value = value;
    return true;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Output

void PrintOut(const QString& a_Line) {
    // Each call writes one whole line including its newline.
    WriteStdStream(TStdStream::Out, a_Line + u'\n');
}
void PrintErr(const QString& a_Line) {
    WriteStdStream(TStdStream::Err, a_Line + u'\n');
}

void PrintLines(const QString& a_Text, bool a_ToStderr) {
    // Texts from the core can hold several lines joined by kLineBreak, and each piece is printed
    // as its own line. An empty piece prints an empty line.
    for (const QString& line : a_Text.split(PortSettingsTexts::kLineBreak)) {
        a_ToStderr ? PrintErr(line) : PrintOut(line);
    }
}

bool TCliLogTarget::OpenLogFile(const QString& a_Path, QString& a_Error) {
    // A folder is refused before open, so the reason reads "is a folder" rather than whatever
    // error text open would give.
    if (QFileInfo(a_Path).isDir()) {
        a_Error = QStringLiteral("フォルダーです");
        return false;
    }
    f_LogFile.setFileName(a_Path);
    // Append keeps earlier runs' lines. Text mode makes each written '\n' the platform's line
    // ending.
    if (!f_LogFile.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
        a_Error = f_LogFile.errorString();
        return false;
    }
    return true;
}

void TCliLogTarget::AppendLogLine(const QString& a_Line) {
    // With --verbose every line reaches standard error, whether or not the log file still works.
    if (Verbose) {
        PrintErr(a_Line);
    }
    // After the first failed write, f_LogFileFailed stops all further writes, so the error is
    // reported only once.
    if (f_LogFile.isOpen() && !f_LogFileFailed) {
        // Written through at once, so that the record is complete when the program is stopped.
        const QByteArray bytes = a_Line.toUtf8() + '\n';
        // A short write and a failed flush both count as failure.
        if (f_LogFile.write(bytes) != bytes.size() || !f_LogFile.flush()) {
            f_LogFileFailed = true;
            PrintErr(
                QStringLiteral("ログファイル %1 に書き込めません。以降の行は書き込みません。%2")
                    .arg(QDir::toNativeSeparators(f_LogFile.fileName()),
                         ReasonText(f_LogFile.errorString())));
        }
    }
}

// ---------------------------------------------------------------------------------------------

TCliApp::TCliApp() = default;

TCliApp::~TCliApp() {
    // The target is detached first, so nothing the core logs while it is torn down goes to
    // f_LogTarget.
    if (f_Core != nullptr) {
        f_Core->DebugLog().SetTarget(nullptr);
    }
    // Destroys the core now, while its log has no target.
    f_Core.reset();
}

// Returns the exit code, so callers can write "return UsageError(...)". Two lines go to standard
// error: the message with the program prefix, then where to find the help.
int TCliApp::UsageError(const QString& a_Message) {
    PrintErr(QStringLiteral("kvxrt-cli: ") + a_Message);
    PrintErr(QStringLiteral("使い方は kvxrt-cli --help で表示します。"));
    return kExit_BadUsage;
}

// For bad input rather than bad syntax: no prefix and no help line. The message may span several
// lines.
int TCliApp::InputError(const QString& a_Message) {
    PrintLines(a_Message, true);
    return kExit_BadUsage;
}

// Options may stand anywhere among the command and its arguments, and a repeated option overwrites
// the earlier value. On the first error a usage message is printed and false is returned.
bool TCliApp::ParseArgs(const QStringList& a_Args) {
    // Each option's handler takes its value (empty for a flag) and returns an error text.
    struct TOption {
        const char* Name;
        bool TakesValue;
        std::function<QString(const QString& a_Value)> Take;
    };
    // Each handler holds a reference to a member of f_Options, so it stays valid after the table
    // is gone.
    const auto flag = [](bool& a_Field) {
        return [&a_Field](const QString&) {
            a_Field = true;
            return QString();
        };
    };
    // The value is stored even when it is empty. The returned error then stops parsing, so that
    // empty value is never used.
    const auto nonEmpty = [](QString& a_Field, const QString& a_What) {
        return [&a_Field, a_What](const QString& a_Value) {
            a_Field = a_Value;
            return a_Value.isEmpty() ? QStringLiteral("%1を空にはできません。").arg(a_What)
                                     : QString();
        };
    };
    const TOption options[] = {
        {"--help", false, flag(f_Options.Help)},
        {"-h", false, flag(f_Options.Help)},
        {"--version", false, flag(f_Options.Version)},
        {"--verbose", false, flag(f_Options.Verbose)},
        {"--verify", false, flag(f_Options.Verify)},
        {"--log", true, nonEmpty(f_Options.LogFile, QStringLiteral("--log のファイル名"))},
        {"--ini", true, nonEmpty(f_Options.IniFile, QStringLiteral("--ini のファイル名"))},
        {"--port", true, nonEmpty(f_Options.Port, QStringLiteral("--port のポート名"))},
        {"--save-as", true,
         [this](const QString& a_Value) {
             // An empty name is accepted here. HasSaveAs marks that the option was given, so
             // Cmd_Read checks even an empty name against the naming rules.
             f_Options.SaveAs = a_Value;
             f_Options.HasSaveAs = true;
             return QString();
         }},
        {"--wait-ms", true,
         [this](const QString& a_Value) {
             // On failure the message quotes both the limit and the rejected text, e.g. "... 0 から
             // 3600000 までのミリ秒 ...: abc".
             return ParseWaitMSec(a_Value, f_Options.WaitMSec)
                        ? QString()
                        : QStringLiteral(
                              "--wait-ms には 0 から %1 までのミリ秒を指定してください: %2")
                              .arg(kMaxWaitMSec)
                              .arg(a_Value);
         }},
    };

    QStringList positional;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < a_Args.size(); ++i) {
        const QString& arg = a_Args.at(i);
        // A lone "-" and anything after "--" are positional, so "send -- -x" sends "-x".
        if (optionsEnded || !arg.startsWith(u'-') || arg == QStringLiteral("-")) {
            positional.append(arg);
            continue;
        }
        if (arg == QStringLiteral("--")) {
            optionsEnded = true;
            continue;
        }
        // "--name value" or "--name=value".
        const qsizetype eq = arg.startsWith(QStringLiteral("--")) ? arg.indexOf(u'=') : -1;
        const QString name = eq > 0 ? arg.left(eq) : arg;
        const TOption* option = nullptr;
        // The names are distinct, so at most one entry matches.
        for (const TOption& o : options) {
            if (name == QLatin1String(o.Name)) {
                option = &o;
            }
        }
        if (option == nullptr) {
            UsageError(QStringLiteral("不明なオプションです: %1").arg(arg));
            return false;
        }
        QString value;
        // "--log=" gives an empty value, which the handler then refuses. A flag written with '='
        // is refused here.
        if (eq > 0) {
            if (!option->TakesValue) {
                UsageError(QStringLiteral("%1 は値をとりません。").arg(name));
                return false;
            }
            value = arg.mid(eq + 1);
        } else if (option->TakesValue) {
            // The next argument is taken as the value as it is, even if it starts with '-': "--ini
            // --verbose" sets the file name "--verbose".
            if (i + 1 >= a_Args.size()) {
                UsageError(QStringLiteral("%1 には値が必要です。").arg(name));
                return false;
            }
            value = a_Args.at(++i);
        }
        const QString error = option->Take(value);
        if (!error.isEmpty()) {
            UsageError(error);
            return false;
        }
    }
    // The first positional is the command and the rest are its arguments. For example "read
    // --save-as X 1" gives command "read" and arguments ["1"].
    if (!positional.isEmpty()) {
        f_Options.Command = positional.takeFirst();
        f_Options.Args = positional;
    }
    return true;
}

QString FileErrorLine(const TFileError& a_Error) {
    QString what;
    switch (a_Error.What) {
    case TFileError::Kind::Create:
        what = QStringLiteral("作成できません。");
        break;
    case TFileError::Kind::Read:
        what = QStringLiteral("読み込めません。");
        break;
    case TFileError::Kind::Save:
        what = QStringLiteral("保存できません。");
        break;
    }
    return QStringLiteral("設定ファイル %1 を%2%3")
        .arg(a_Error.Path, what, ReasonText(a_Error.Reason));
}

bool TCliApp::StartCore(const QString& a_ExeFullPath) {
    const QString path = InitMyAppData(a_ExeFullPath, f_Options.IniFile);
    // A folder (or a link to nothing) where the file should be is refused before it is read.
    const QFileInfo info(path);
    // exists() is false for a link whose target is missing, so isSymLink catches that case. A path
    // that does not exist at all passes on to the core.
    if ((info.exists() || info.isSymLink()) && !info.isFile()) {
        PrintErr(QStringLiteral("設定ファイル %1 を読み込めません（ファイルではありません）。")
                     .arg(path));
        return false;
    }
    f_Core = std::make_unique<TAppCore>(path);
    // The target is set before Start, so lines logged during start-up reach the terminal and the
    // log file.
    f_Core->DebugLog().SetTarget(&f_LogTarget);
    f_Core->Start();
    // The GUI goes on after a problem and reports each; a command stops at the first.
    if (!f_Core->StartupProblems().empty()) {
        PrintErr(FileErrorLine(f_Core->StartupProblems().front()));
        return false;
    }
    return true;
}

QString TCliApp::PortOpenErrorText(const TPortError& a_Error) const {
    QString text =
        QStringLiteral("ポート %1 を開けません。%2").arg(a_Error.Port, ReasonText(a_Error.Reason));
    // A missing device gets an example of a port name for this platform. Any other error gets the
    // permission hint, if PortPermissionHint gives one for that kind.
    if (a_Error.Kind == QSerialPort::DeviceNotFoundError) {
#ifdef Q_OS_WIN
        text += QStringLiteral("\r\nポート名を確認してください (例: COM3)。");
#else
        text += QStringLiteral("\r\nポート名を確認してください (例: ttyUSB0, /dev/ttyUSB0)。");
#endif
    } else if (const QString hint = PortPermissionHint(a_Error.Kind); !hint.isEmpty()) {
        text += QStringLiteral("\r\n") + hint;
    }
    return text;
}

bool TCliApp::OpenControllerLink() {
    // Checked before opening, and the message names the command that needs the port.
    if (f_Options.Port.isEmpty()) {
        UsageError(QStringLiteral("%1 には --port で本体のシリアルポートを指定してください。")
                       .arg(f_Options.Command));
        return false;
    }
    // On failure the core's LastPortError gives the port, the reason and the kind used in the
    // message.
    if (!f_Core->OpenLink(f_Options.Port)) {
        PrintLines(PortOpenErrorText(f_Core->LastPortError()), true);
        return false;
    }
    return true;
}

bool TCliApp::ParseRsPortNum(const QString& a_Text, int& a_RsPortNum) {
    const bool rt90b = f_Core->EnvSettings().IsRT90B();
    // Exact string comparison, so "01" or " 1" is refused. On a KVX-RT90B only "1" passes, and the
    // message names the model.
    if (a_Text == QStringLiteral("1") || (a_Text == QStringLiteral("2") && !rt90b)) {
        a_RsPortNum = a_Text.toInt();
        return true;
    }
    UsageError(
        rt90b ? QStringLiteral("RS には 1 を指定してください (%1 のポートは RS-232C-1 のみ): %2")
                    .arg(f_Core->EnvSettings().Model(), a_Text)
              : QStringLiteral("RS には 1 か 2 を指定してください: %1").arg(a_Text));
    return false;
}

const TPjSettings* TCliApp::FindPjSettings(const QString& a_Name) {
    // Looked up by setting name. On null the message is already printed, and the caller returns
    // kExit_BadUsage.
    const TPjSettings* item = f_Core->PjSettingsList().GetItem(a_Name);
    if (item == nullptr) {
        InputError(QStringLiteral("設定「%1」は登録されていません。").arg(a_Name));
    }
    return item;
}

int TCliApp::Run(const QString& a_ExeFullPath, const QStringList& a_Args) {
    if (!ParseArgs(a_Args)) {
        return kExit_BadUsage;
    }
    // Help is checked before version, so giving both prints only the help.
    if (f_Options.Help) {
        WriteStdStream(TStdStream::Out, HelpText());
        return kExit_Success;
    }
    if (f_Options.Version) {
        PrintOut(QStringLiteral("kvxrt-cli %1").arg(QStringLiteral(KVX_FILE_VERSION)));
        return kExit_Success;
    }
    if (f_Options.Command.isEmpty()) {
        return UsageError(QStringLiteral("コマンドを指定してください。"));
    }

    // One row per command: how many arguments it takes, which of --save-as, --wait-ms and --verify
    // it allows, whether it needs the settings file, and its handler.
    struct TCommand {
        const char* Name;
        int MinArgs;
        int MaxArgs;
        bool SaveAs;
        bool Wait;
        bool Verify;
        bool NeedsSettings;
        int (TCliApp::*Run)();
    };
    // detect takes up to 64 port names and is the only command that never starts the core. That
    // leaves f_Core null for it.
    static const TCommand kCommands[] = {
        {"list", 0, 0, false, false, false, true, &TCliApp::Cmd_List},
        {"show", 1, 1, false, false, false, true, &TCliApp::Cmd_Show},
        {"assign", 2, 2, false, false, false, true, &TCliApp::Cmd_Assign},
        {"read", 1, 1, true, false, false, true, &TCliApp::Cmd_Read},
        {"write", 1, 1, false, false, true, true, &TCliApp::Cmd_Write},
        {"send", 1, 1, false, true, false, true, &TCliApp::Cmd_Send},
        {"state", 0, 0, false, true, false, true, &TCliApp::Cmd_State},
        {"pjtest", 2, 2, false, true, false, true, &TCliApp::Cmd_PjTest},
        {"detect", 0, 64, false, false, false, false, &TCliApp::Cmd_Detect},
    };
    const TCommand* command = nullptr;
    for (const TCommand& c : kCommands) {
        if (f_Options.Command == QLatin1String(c.Name)) {
            command = &c;
        }
    }
    if (command == nullptr) {
        return UsageError(QStringLiteral("不明なコマンドです: %1").arg(f_Options.Command));
    }
    // All checks against the table come before any file or port is touched, so a misused option
    // costs nothing.
    const int argCount = int(f_Options.Args.size());
    if (argCount < command->MinArgs || argCount > command->MaxArgs) {
        return UsageError(QStringLiteral("%1 の引数の数が違います。").arg(f_Options.Command));
    }
    if (f_Options.HasSaveAs && !command->SaveAs) {
        return UsageError(QStringLiteral("--save-as は read でのみ使えます。"));
    }
    // Any value set by --wait-ms is 0 or more, so a non-negative WaitMSec counts as given.
    if (f_Options.WaitMSec >= 0 && !command->Wait) {
        return UsageError(QStringLiteral("--wait-ms は send, state, pjtest でのみ使えます。"));
    }
    if (f_Options.Verify && !command->Verify) {
        return UsageError(QStringLiteral("--verify は write でのみ使えます。"));
    }

    f_LogTarget.Verbose = f_Options.Verbose;
    // The log is opened before the core starts, so start-up lines are recorded too.
    if (!f_Options.LogFile.isEmpty()) {
        QString error;
        if (!f_LogTarget.OpenLogFile(f_Options.LogFile, error)) {
            return InputError(
                QStringLiteral("ログファイル %1 を開けません。%2")
                    .arg(QDir::toNativeSeparators(f_Options.LogFile), ReasonText(error)));
        }
    }
    if (command->NeedsSettings && !StartCore(a_ExeFullPath)) {
        return kExit_BadUsage;
    }
    // Calls the handler through its pointer to member on this object.
    const int exitCode = (this->*(command->Run))();
    // Runs after the exit code is fixed, so it cannot change it. The null check covers detect,
    // which has no core.
    if (f_Core != nullptr && f_Core->HasLink()) {
        f_Core->AwaitLeaveAnswer();
    }
    return exitCode;
}

// ---------------------------------------------------------------------------------------------
// Commands on the settings file

int TCliApp::Cmd_List() {
    // One line per registered setting in list order, e.g. "3\t1\t教室3のプロジェクター". The kind is printed
    // as its integer value.
    for (int i = 0; i < f_Core->PjSettingsList().Count(); ++i) {
        const TPjSettings* item = f_Core->PjSettingsList().Items(i);
        PrintOut(QStringLiteral("%1\t%2\t%3")
                     .arg(item->PjSettingId())
                     .arg(int(item->PjSettingType()))
                     .arg(item->PjSettingName()));
    }
    // One line per port entry, numbered from 1, each giving the id of the setting assigned to it.
    for (int i = 0; i < f_Core->RsPortSettingsList().Count(); ++i) {
        PrintOut(QStringLiteral("RsPort_%1=%2")
                     .arg(i + 1)
                     .arg(f_Core->RsPortSettingsList().Items(i).PjSettingId()));
    }
    return kExit_Success;
}

int TCliApp::Cmd_Show() {
    const TPjSettings* item = FindPjSettings(f_Options.Args.at(0));
    if (item == nullptr) {
        return kExit_BadUsage;
    }
    for (const QString& line : PjSettingsKeyValueLines(*item)) {
        PrintOut(line);
    }
    return kExit_Success;
}

int TCliApp::Cmd_Assign() {
    int rs = 0;
    if (!ParseRsPortNum(f_Options.Args.at(0), rs)) {
        return kExit_BadUsage;
    }
    const QString& name = f_Options.Args.at(1);
    qint32 id = 0;
    // kNoPjSettingName clears the assignment by keeping id 0. Any other name must be registered.
    if (name != kNoPjSettingName) {
        const TPjSettings* item = FindPjSettings(name);
        if (item == nullptr) {
            return kExit_BadUsage;
        }
        id = item->PjSettingId();
    }
    // A returned error means the assignment could not be saved, and it leads to kExit_BadUsage.
    if (const auto error = f_Core->AssignPjSetting(rs, id)) {
        return InputError(FileErrorLine(*error));
    }
    return kExit_Success;
}

// ---------------------------------------------------------------------------------------------
// Commands on the controller

int TCliApp::Cmd_Read() {
    int rs = 0;
    if (!ParseRsPortNum(f_Options.Args.at(0), rs)) {
        return kExit_BadUsage;
    }
    // The registration is checked before the controller is asked, as the dialog would refuse it.
    if (f_Options.HasSaveAs) {
        // A full list, or one without a free id, is refused before the port is opened.
        if (f_Core->PjSettingsList().Count() >= TPjSettingsList::MaxCount ||
            f_Core->PjSettingsList().GetAvailablePjSettingId() == 0) {
            return InputError(kPjSettingsList_Full);
        }
        QString message;
        if (!IsValidNewPjSettingName(f_Options.SaveAs, f_Core->PjSettingsList(), &message)) {
            return InputError(message);
        }
    }
    if (!OpenControllerLink()) {
        return kExit_BadUsage;
    }
    const TPortSettingsOutcome outcome = f_Core->ReadRsPortSettings(rs);
    // A failed read prints the outcome text to standard error and exits with 1.
    if (!outcome.IsSuccess()) {
        PrintLines(outcome.Text, true);
        return kExit_ControllerFailed;
    }
    // The read worked, but the port holds no setting. With --save-as this still exits with 1,
    // because nothing was registered.
    if (outcome.Result == TPortSettingsOutcome::Kind::SuccessNoSetting) {
        PrintLines(outcome.Text, false);
        if (f_Options.HasSaveAs) {
            PrintErr(QStringLiteral("ポート%1には設定がないため、「%2」は登録していません。")
                         .arg(rs)
                         .arg(f_Options.SaveAs));
            return kExit_ControllerFailed;
        }
        return kExit_Success;
    }
    // The read list is indexed from 0, so port 1 is item 0.
    const TPjSettings& read = *f_Core->PjSettingsList_Read().Items(rs - 1);
    if (f_Options.HasSaveAs) {
        // As the settings dialog registers a read setting: a copy with the next free id, kind user.
        if (const auto error = f_Core->AddReadSetting(read, f_Options.SaveAs)) {
            for (const QString& line : PjSettingsKeyValueLines(read)) {
                PrintOut(line);
            }
            PrintLines(outcome.Text, false);
            return InputError(FileErrorLine(*error));
        }
    }
    for (const QString& line : PjSettingsKeyValueLines(read)) {
        PrintOut(line);
    }
    PrintLines(outcome.Text, false);
    return kExit_Success;
}

int TCliApp::Cmd_Write() {
    int rs = 0;
    if (!ParseRsPortNum(f_Options.Args.at(0), rs)) {
        return kExit_BadUsage;
    }
    if (!OpenControllerLink()) {
        return kExit_BadUsage;
    }
    const TPortSettingsOutcome outcome = f_Core->WriteRsPortSettings(rs);
    if (!outcome.IsSuccess()) {
        PrintLines(outcome.Text, true);
        return kExit_ControllerFailed;
    }
    // The window's advice names a button; here the check is a command of its own, or follows.
    PrintOut(PortSettingsTexts::kWriteDone);
    if (!f_Options.Verify) {
        PrintOut(QStringLiteral("結果は kvxrt-cli read %1 で確認してください。").arg(rs));
        return kExit_Success;
    }
    std::vector<TPjSettingsDifference> differences;
    // Reads the port back and fills differences. A failed read gives exit 1 before any comparison
    // is printed.
    const TPortSettingsOutcome readOutcome = f_Core->VerifyRsPortSettings(rs, differences);
    if (!readOutcome.IsSuccess()) {
        PrintLines(readOutcome.Text, true);
        return kExit_ControllerFailed;
    }
    for (const QString& line : VerifyTexts::DifferenceLines(differences)) {
        PrintOut(line);
    }
    PrintOut(differences.empty() ? VerifyTexts::kMatch : VerifyTexts::kMismatch);
    // An empty difference list prints the match line and exits with 0. Otherwise each difference
    // is printed, then the mismatch line, with exit 1.
    return differences.empty() ? kExit_Success : kExit_ControllerFailed;
}

int TCliApp::Cmd_Detect() {
    QStringList ports = f_Options.Args;
    if (ports.isEmpty()) {
        // With no arguments, the system name of every serial port present is probed.
        for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
            ports.append(info.portName());
        }
    }
    if (ports.isEmpty()) {
        PrintErr(QStringLiteral("シリアルポートが見つかりません。"));
        return kExit_ControllerFailed;
    }
    bool answered = false;
    // Only answers and open failures are printed. Other results print nothing.
    for (const TControllerProbe::TResult& result : TControllerProbe::ProbeAndWait(ports)) {
        if (result.Result == TControllerProbe::TResult::Kind::Answered) {
            PrintOut(result.Port + u'\t' + result.Mode);
            answered = true;
        } else if (result.Result == TControllerProbe::TResult::Kind::OpenFailed) {
            PrintLines(PortOpenErrorText(result.PortError()), true);
        }
    }
    if (!answered) {
        PrintErr(QStringLiteral("本体が応答したポートはありません。"));
    }
    return answered ? kExit_Success : kExit_ControllerFailed;
}

int TCliApp::Cmd_Send() {
    if (!OpenControllerLink()) {
        return kExit_BadUsage;
    }
    // Connected before sending, so even an immediate answer is printed. Each frame prints as its
    // own line during the wait.
    QObject::connect(&f_Core->Link(), &Tmod_IF_ForHardware::frameReceived, PrintOut);
    if (!f_Core->Link().SendCmd(f_Options.Args.at(0))) {
        PrintErr(QStringLiteral("送信に失敗しました（%1）。").arg(f_Options.Port));
        return kExit_ControllerFailed;
    }
    Delay_ProcessMessages(quint32(WaitMSec(kDefaultWait_Send)));
    return kExit_Success;
}

int TCliApp::Cmd_State() {
    if (!OpenControllerLink()) {
        return kExit_BadUsage;
    }
    Tmod_IF_ForHardware& link = f_Core->Link();
    // The && stops at the first failed send, so later requests are not sent.
    bool sent = link.SendCmd_ForRun_RequestRunMode() && link.SendCmd_ForRun_RequestSysPowerStat() &&
                link.SendCmd_ForRun_RequestGpioOutputStat() &&
                link.SendCmd_ForRun_RequestPjPowerStat() &&
                link.SendCmd_ForRun_RequestHdmiOutputSelStat(1);
    // The second HDMI output is asked only on a KVX-RT80A, and only if all earlier sends
    // succeeded.
    if (sent && f_Core->EnvSettings().IsRT80A()) {
        sent = link.SendCmd_ForRun_RequestHdmiOutputSelStat(2);
    }
    sent = sent && link.SendCmd_ForRun_RequestAudioOutputStat() &&
           link.SendCmd_ForRun_RequestInputVolume() && link.SendCmd_ForRun_RequestMicVolume() &&
           link.SendCmd_ForCslDebug_RequestBatteryLevel();
    if (!sent) {
        PrintErr(QStringLiteral("送信に失敗しました（%1）。").arg(f_Options.Port));
        return kExit_ControllerFailed;
    }
    // After the wait the rows for this model are printed from the status objects the received
    // reports wrote into.
    Delay_ProcessMessages(quint32(WaitMSec(kDefaultWait_State)));
    for (const int row : HardwareStatusRows::RowIds(f_Core->EnvSettings())) {
        PrintOut(HardwareStatusRows::Caption(row) + QStringLiteral(": ") +
                 HardwareStatusRows::Value(row, f_Core->HardwareStatus(), f_Core->CslBoxStatus()));
    }
    return kExit_Success;
}

int TCliApp::Cmd_PjTest() {
    const TPjSettings* item = FindPjSettings(f_Options.Args.at(0));
    if (item == nullptr) {
        return kExit_BadUsage;
    }
    // The commands the controller sends to the projector, by name.
    const QString& row = f_Options.Args.at(1);
    const TPjCmdRow* cmdRow = nullptr;
    QStringList rowNames;
    // Only rows sent to the projector count. Their names are gathered for the error message.
    for (const TPjCmdRow& candidate : kPjCmdRows) {
        if (candidate.SentToProjector) {
            rowNames.append(candidate.Name);
            if (row == candidate.Name) {
                cmdRow = &candidate;
            }
        }
    }
    if (cmdRow == nullptr) {
        return UsageError(QStringLiteral("ROW には %1 のいずれかを指定してください: %2")
                              .arg(rowNames.join(QStringLiteral(", ")), row));
    }
    // The row's pointer to member picks that command string out of the setting's command list.
    const QString cmdStr = item->CmdList().*cmdRow->Member;
    QByteArray bytes;
    // The command is converted before --port is checked, so a bad command string is reported even
    // without a port.
    if (!DoProcess_MakeTestCmd(cmdStr, bytes)) {
        return InputError(QStringLiteral("設定「%1」の %2 のコマンド「%3」はバイト列にできません。"
                                         "送信していません。")
                              .arg(item->PjSettingName(), row, cmdStr));
    }
    if (f_Options.Port.isEmpty()) {
        return UsageError(QStringLiteral(
            "pjtest には --port でプロジェクターのシリアルポートを指定してください。"));
    }
    // Shares the core's log, so sent and received lines also reach --verbose and --log. The port
    // opens with the setting's own serial settings, not the controller's.
    Tmod_IF_Pj pj(f_Core->DebugLog());
    QObject::connect(&pj, &Tmod_IF_Pj::frameSent,
                     [](const QString& a_Bytes) { PrintOut(kPjLog_Sent + a_Bytes); });
    QObject::connect(&pj, &Tmod_IF_Pj::frameReceived,
                     [](const QString& a_Bytes) { PrintOut(kPjLog_Received + a_Bytes); });
    // A port that cannot be opened counts as input error 2. A failed send counts as failure 1.
    if (!pj.OpenComPort(f_Options.Port, item->ComPortSettings())) {
        PrintErr(QStringLiteral("コマンド送信に失敗しました。"));
        PrintLines(PortOpenErrorText(pj.LastPortError()), true);
        return kExit_BadUsage;
    }
    if (!pj.SendTestCmd(bytes)) {
        PrintErr(
            QStringLiteral("コマンド送信に失敗しました。%1").arg(ReasonText(pj.LastErrorString())));
        return kExit_ControllerFailed;
    }
    Delay_ProcessMessages(quint32(WaitMSec(kDefaultWait_PjTest)));
    // Closed after the wait, so answers arriving during the wait are still printed.
    pj.CloseComPort();
    return kExit_Success;
}
