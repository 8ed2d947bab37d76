/*
 * Reads and writes the projector settings that the simulated controller keeps per port. A
 * TSimPortSetting converts to and from the nine-digit value of a COM command, and the state file
 * holds each port as a section with that value and one line per projector command. kPjCmdRows
 * drives both directions, so the keys that SaveSimState writes are the ones LoadSimState looks
 * for: the row's keyword, plus its power state as a digit when the row has one.
 */
#include "sim/SimState.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringList>

#include "model/CL_Defines.h"
#include "model/CL_Funcs.h"
#include "model/CmdStrCheck.h"
#include "settings/PjCmdTable.h"

namespace {

bool IsDigits(const QString& a_Str) {
    for (const QChar c : a_Str) {
        if (c < u'0' || c > u'9') {
            return false;
        }
    }
    // Only ASCII digits pass, so the digitValue calls in SetComValue always give 0 to 9; the empty
    // string is rejected.
    return !a_Str.isEmpty();
}

// "PON", ..., "PNT0", "PNT1".
QString StateKey(const TPjCmdRow& a_Row) {
    QString key = a_Row.Keyword;
    // A row with keyword "PNT" and power state 1 gives "PNT1".
    if (a_Row.PjPowerStat) {
        key += QString::number(int(*a_Row.PjPowerStat));
    }
    return key;
}

} // namespace

QString TSimPortSetting::GetComValue() const {
    // Id "02", codes 0, 0, 0, interval 5 and timeout 2 give "02" "0" "0" "0" "05" "02", that is
    // "020000502".
    return Id + QString::number(BaudCode) + QString::number(ParityCode) +
           QString::number(FlowCode) + FormatPadded(CheckInterval, 2) +
           FormatPadded(ReceiveTimeout, 2);
}

bool TSimPortSetting::SetComValue(const QString& a_Value) {
    if (a_Value == QStringLiteral("00")) {
        *this = TSimPortSetting();
        return true;
    }
    // The layout is two id digits, then the baud, parity and flow codes, then two digits of
    // interval and two of timeout.
    if (a_Value.size() != 9 || !IsDigits(a_Value)) {
        return false;
    }
    const int baud = a_Value[2].digitValue();
    const int parity = a_Value[3].digitValue();
    const int flow = a_Value[4].digitValue();
    // "020300502" is rejected because its parity code is 3; the port is left untouched.
    if (baud > 2 || parity > 2 || flow > 1) {
        return false;
    }
    Id = a_Value.left(2);
    BaudCode = baud;
    ParityCode = parity;
    FlowCode = flow;
    // Two digits give 0 to 99; "05" gives 5.
    CheckInterval = a_Value.mid(5, 2).toInt();
    ReceiveTimeout = a_Value.mid(7, 2).toInt();
    return true;
}

bool LoadSimState(const QString& a_Path, TSimPortSettings& a_Ports, QString& a_Error,
                  QStringList* a_Warnings) {
    // Ports start from defaults, so anything the file lacks keeps its default, and a section given
    // twice writes into the same port, with later lines winning.
    a_Ports = TSimPortSettings();
    QFile file(a_Path);
    if (!file.exists()) {
        return true;
    }
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        a_Error = QStringLiteral("cannot read %1: %2").arg(a_Path, file.errorString());
        return false;
    }
    const auto warn = [&](int a_Line, const QString& a_Text) {
        if (a_Warnings) {
            a_Warnings->append(QStringLiteral("%1:%2: %3").arg(a_Path).arg(a_Line).arg(a_Text));
        }
    };
    static const QRegularExpression section(QStringLiteral("^\\[RS-232C-([12])\\]$"));
    TSimPortSetting* port = nullptr;
    int lineNo = 0;
    while (!file.atEnd()) {
        ++lineNo;
        // Trimming drops the line end and surrounding blanks, so indented lines and CRLF files
        // read the same.
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(u'#')) {
            continue;
        }
        if (const auto m = section.match(line); m.hasMatch()) {
            // The pattern admits only 1 or 2, so the index is always 0 or 1.
            port = &a_Ports[m.captured(1).toInt() - 1];
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        // Lines before the first section, or without "=", are skipped with a warning.
        if (!port || eq < 0) {
            warn(lineNo, QStringLiteral("line ignored"));
            continue;
        }
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        if (key == QStringLiteral("COM")) {
            if (!port->SetComValue(value)) {
                warn(lineNo, QStringLiteral("invalid COM value"));
            }
            continue;
        }
        bool known = false;
        // Every row is tried, and a key found in any row counts as known.
        for (const TPjCmdRow& row : kPjCmdRows) {
            if (key == StateKey(row)) {
                known = true;
                // A value IsValidCmdStr rejects leaves the port's earlier value; an accepted one
                // is stored upper-cased.
                if (IsValidCmdStr(value)) {
                    port->Cmds.*row.Member = value.toUpper();
                } else {
                    warn(lineNo, QStringLiteral("invalid command for %1").arg(key));
                }
            }
        }
        if (!known) {
            warn(lineNo, QStringLiteral("unknown key %1").arg(key));
        }
    }
    return true;
}

bool SaveSimState(const QString& a_Path, const TSimPortSettings& a_Ports, QString& a_Error) {
    const QString dir = QFileInfo(a_Path).absolutePath();
    if (!QDir().mkpath(dir)) {
        a_Error = QStringLiteral("cannot create folder %1").arg(dir);
        return false;
    }
    QSaveFile file(a_Path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        a_Error = QStringLiteral("cannot write %1: %2").arg(a_Path, file.errorString());
        return false;
    }
    QString text = QStringLiteral("# kvxrt-sim controller state\n");
    for (int n = 0; n < int(a_Ports.size()); ++n) {
        // Rows with an unset command are written with an empty value.
        TSimPortSetting port = a_Ports[n];
        text += QStringLiteral("[RS-232C-%1]\nCOM=%2\n").arg(n + 1).arg(port.GetComValue());
        for (const TPjCmdRow& row : kPjCmdRows) {
            text += QStringLiteral("%1=%2\n").arg(StateKey(row), port.Cmds.*row.Member);
        }
    }
    file.write(text.toUtf8());
    // commit reports any write error and, on failure, leaves the old file as it was.
    if (!file.commit()) {
        a_Error = QStringLiteral("cannot write %1: %2").arg(a_Path, file.errorString());
        return false;
    }
    return true;
}
