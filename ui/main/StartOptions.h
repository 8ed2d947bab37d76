#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

// A serial port of the machine: its name (COM3, ttyUSB0) and the system's description of the
// device ("USB Serial Port"), empty when the system has none.
struct TComPortEntry {
    QString Name;
    QString Description;
    bool operator==(const TComPortEntry&) const = default;
};

// What the command line asks of the program, and what the main window needs from outside.
//   /debug             in any letter case and any position: debug mode
//   --port NAME        adds NAME to the COM port list when it is missing and selects it
//   --ini FILE         uses FILE as the settings file
//   --screenshot FILE  renders the main window into the PNG file FILE and ends
//   -h, --help         prints the usage and ends
//   -v, --version      prints the version and ends
// Every other argument is ignored.
struct TStartOptions {
    QString ExeFullPath;
    bool IsDebugMode = false;
    bool ShowHelp = false;
    bool ShowVersion = false;
    QString PortName;
    QString IniFile;
    QString ScreenshotFile;
    // The folder of the run's log files; empty: the user's cache folder. Not on the command line.
    QString LogFolder;

    // Lists the serial ports of the machine in the order the system gives; tests replace it.
    std::function<QList<TComPortEntry>()> ComPortEnumerator;
};

// a_Arguments[0] is the program itself. Needs no application object.
TStartOptions ParseStartOptions(const QStringList& a_Arguments);

// What --help and --version print.
QString StartOptionsHelpText();
QString StartOptionsVersionText();

// True when one of the arguments 1..n, in lower case, is "/debug".
bool IsDebugSwitchGiven(const QStringList& a_Arguments);

// The machine's serial ports (ttyS0, ttyUSB0, ... on Linux; COM3, ... on Windows) with their
// descriptions, in the order the system gives them.
QList<TComPortEntry> EnumerateComPorts();
// Ports known by name only.
QList<TComPortEntry> ComPortEntriesOf(const QStringList& a_Names);

// The port list with the port the user named (--port): an entry for the same device under
// another spelling ("ttyS0" for "/dev/ttyS0", "COM3" for "\\.\COM3") takes the user's
// spelling; a port not listed is added at the end.
QStringList ComPortListWith(const QStringList& a_Listed, const QString& a_UserPortName);
// The same for ports with descriptions: a renamed entry keeps its description.
QList<TComPortEntry> ComPortListWith(const QList<TComPortEntry>& a_Listed,
                                     const QString& a_UserPortName);
