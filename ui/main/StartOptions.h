#pragma once

#include <QString>
#include <QStringList>
#include <functional>

// What the command line asks of the program, and what the main window needs from outside.
//   /debug             in any letter case and any position: debug mode
//   --port NAME        adds NAME to the COM port list when it is missing and selects it
//   --ini FILE         uses FILE as the settings file
//   --screenshot FILE  renders the main window into the PNG file FILE and ends
// Every other argument is ignored.
struct TStartOptions {
    QString ExeFullPath;
    bool IsDebugMode = false;
    QString PortName;
    QString IniFile;
    QString ScreenshotFile;

    // Lists the serial ports of the machine in the order the system gives; tests replace it.
    std::function<QStringList()> ComPortEnumerator;
};

// a_Arguments[0] is the program itself.
TStartOptions ParseStartOptions(const QStringList& a_Arguments);

// True when one of the arguments 1..n, in lower case, is "/debug".
bool IsDebugSwitchGiven(const QStringList& a_Arguments);

// The machine's serial ports by name (ttyS0, ttyUSB0, ... on Linux; COM3, ... on Windows), in the
// order the system gives them.
QStringList EnumerateComPorts();
