#pragma once

#include <QSerialPort>

#include <QFile>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "link/DebugLog.h"
#include "model/CL_cls_HardwareStatus.h"
#include "model/cls_EnvSettings.h"
#include "settings/CL_cls_PjSettings.h"
#include "settings/cls_RsPortSettings.h"

class Tmod_IF_ForHardware;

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

// One run of kvxrt-cli: parses the arguments, loads the settings file as the GUI does at
// start-up, runs one command and returns the exit code.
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
    bool LoadSettings(const QString& a_ExeFullPath);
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
    QString PortOpenErrorText(const QString& a_Port, const QString& a_Reason,
                              QSerialPort::SerialPortError a_Error) const;

    TCliOptions f_Options;
    TCliLogTarget f_LogTarget;
    TDebugLog f_Log;
    TEnvSettings f_EnvSettings;
    TPjSettingsList f_PjSettingsList;
    TRsPortSettingsList f_RsPortSettingsList;
    TPjSettings_ReadTemp f_PjSettings_ReadTemp;
    THardwareStatus f_HardwareStatus;
    TCslBoxStatus f_CslBoxStatus;
    TMyComPortSettings f_ComSettings;
    std::unique_ptr<Tmod_IF_ForHardware> f_Link;
};

// Writes text as UTF-8 followed by a line feed.
void PrintOut(const QString& a_Line);
void PrintErr(const QString& a_Line);
// Prints a text whose lines are separated by CR LF, one line each.
void PrintLines(const QString& a_Text, bool a_ToStderr);
