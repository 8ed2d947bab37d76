#pragma once

#include <QSerialPort>

#include <QFile>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "core/AppCore.h"
#include "link/ComPortParams.h"
#include "link/DebugLog.h"
#include "settings/CL_cls_PjSettings.h"
#include "settings/FileError.h"

// Exit codes of kvxrt-cli.
enum TCliExitCode : int {
    kExit_Success = 0,
    kExit_ControllerFailed = 1, // the controller (or projector line) did not do what was asked
    kExit_BadUsage = 2          // bad usage or input, settings file or port problems
};

// Receives the formatted log lines: prints them to stderr with --verbose and appends them to the
// --log file.
class TCliLogTarget : public TLogTarget {
public:
    void AppendLogLine(const QString& a_Line) override;
    // Opens (creating it if missing) the file that every line is appended to; false with the
    // reason when it cannot be opened for writing.
    bool OpenLogFile(const QString& a_Path, QString& a_Error);

    bool Verbose = false;

private:
    QFile f_LogFile;
    bool f_LogFileFailed = false;
};

// The parsed command line.
struct TCliOptions {
    QString IniFile;
    QString Port;
    QString LogFile;
    bool Verbose = false;
    bool Verify = false;
    bool Help = false;
    bool Version = false;
    QString Command;
    QStringList Args;
    QString SaveAs;
    bool HasSaveAs = false;
    int WaitMSec = -1; // -1: the command's default
};

// One run of kvxrt-cli: parses the arguments, starts the application core (the settings file
// loaded as the GUI loads it), runs one command and returns the exit code.
class TCliApp {
public:
    TCliApp();
    ~TCliApp();
    TCliApp(const TCliApp&) = delete;
    TCliApp& operator=(const TCliApp&) = delete;

    int Run(const QString& a_ExeFullPath, const QStringList& a_Args);

private:
    // Fills f_Options; false (after the message) on bad usage.
    bool ParseArgs(const QStringList& a_Args);
    // Starts the core on the settings file; false (after the message) when the file is a
    // problem.
    bool StartCore(const QString& a_ExeFullPath);
    // Opens the controller link as the GUI's Open button does.
    bool OpenControllerLink();
    bool ParseRsPortNum(const QString& a_Text, int& a_RsPortNum);
    const TPjSettings* FindPjSettings(const QString& a_Name);
    int WaitMSec(int a_Default) const {
        return f_Options.WaitMSec < 0 ? a_Default : f_Options.WaitMSec;
    }

    int Cmd_List();
    int Cmd_Show();
    int Cmd_Assign();
    int Cmd_Read();
    int Cmd_Write();
    int Cmd_Send();
    int Cmd_State();
    int Cmd_PjTest();
    int Cmd_Detect();

    int UsageError(const QString& a_Message);
    int InputError(const QString& a_Message);
    QString PortOpenErrorText(const TPortError& a_Error) const;

    TCliOptions f_Options;
    TCliLogTarget f_LogTarget;
    std::unique_ptr<TAppCore> f_Core;
};

// Writes text as UTF-8 followed by a line feed.
void PrintOut(const QString& a_Line);
void PrintErr(const QString& a_Line);
// What kvxrt-cli says of a failed settings file operation, on one line.
QString FileErrorLine(const TFileError& a_Error);
// Prints a text whose lines are separated by CR LF, one line each.
void PrintLines(const QString& a_Text, bool a_ToStderr);
