#pragma once

#include <QString>
#include <array>

#include "settings/CL_cls_PjSettings.h"

// The projector setting that the simulated controller keeps for one of its RS-232C ports.
// Commands are held in the command byte notation ("50,57,52,20,4F,4E"); the empty text means
// that the command is not set.
struct TSimPortSetting {
    QString Id = QStringLiteral("00"); // two decimal digits, as the tool writes them
    int BaudCode = 2;                  // 0 9600, 1 19200, 2 38400
    int ParityCode = 0;                // 0 none, 1 odd, 2 even
    int FlowCode = 0;                  // 0 none, 1 RTS/CTS
    int CheckInterval = 10;            // seconds, two digits on the line
    int ReceiveTimeout = 10;           // seconds, two digits on the line
    // The projector commands, field by field as in a setting (kPjCmdRows lists them).
    TCmdList Cmds;

    // The value of a "=COM" report: id, baud, parity and flow codes, interval and timeout.
    QString GetComValue() const;
    // Takes the value of a ">COM" command: "00" (the port has no setting: everything is reset)
    // or nine digits. Returns false and changes nothing for any other value.
    bool SetComValue(const QString& a_Value);

    bool operator==(const TSimPortSetting&) const = default;
};

using TSimPortSettings = std::array<TSimPortSetting, 2>;

// The state file: one section per RS-232C port, each command under its keyword, a notification
// with its state after it,
//   [RS-232C-1]
//   COM=020000502
//   PON=50,57,52,20,4F,4E,0D
//   POF=...  PRQ=...  PNT0=...  PNT1=...
// A missing file gives empty ports. Lines that cannot be read are reported in a_Warnings and
// skipped. Returns false only when the file exists but cannot be read.
bool LoadSimState(const QString& a_Path, TSimPortSettings& a_Ports, QString& a_Error,
                  QStringList* a_Warnings = nullptr);
// Writes the file atomically (a temporary file renamed over the old one).
bool SaveSimState(const QString& a_Path, const TSimPortSettings& a_Ports, QString& a_Error);
