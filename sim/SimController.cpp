/*
 * Simulates the controller's text protocol. HandleFrame splits a frame such as "@RUN ?PWR" or
 * "@PJC:1 >PON 50,57" into addressee, marker, keyword, sub and value. It then dispatches by
 * addressee to the run-time, console or projector-configuration handler, each of which returns
 * report lines or sets a note. Configuration writes go to a pending copy of the two port settings,
 * and only a ">PJC 1" in configuration mode copies changed ports into the stored ones and fires
 * the applied callback. One-shot contact pulses keep end times, which the caller polls through
 * NextDueMSec and TakeDueReports.
 */
#include "sim/SimController.h"

#include "model/CL_Defines.h"
#include "model/CL_Funcs.h"
#include "model/CmdStrCheck.h"
#include "settings/PjCmdTable.h"

namespace {

// A one-shot contact pulse without a time lasts this long.
constexpr int kDefaultPulseMSec = 500;

// The contact outputs that exist, in the order of the report: 1, 2, 3, 5.
int GpioIndex(int a_Output) {
    // Outputs 4 and 6 map to -1 like any unknown number; the report shows them only as N.
    switch (a_Output) {
    case 1:
        return 0;
    case 2:
        return 1;
    case 3:
        return 2;
    case 5:
        return 3;
    default:
        return -1;
    }
}

bool IsDigitText(const QString& a_Str) {
    // Empty text counts as not digits, so callers need no separate check.
    if (a_Str.isEmpty()) {
        return false;
    }
    for (const QChar c : a_Str) {
        if (c < u'0' || c > u'9') {
            return false;
        }
    }
    return true;
}

// A single digit 0..a_Max, else -1.
int DigitUpTo(const QString& a_Str, int a_Max) {
    // Exactly one character is accepted: "10" or "" give -1 even when a_Max is 9.
    if (a_Str.size() != 1 || !IsDigitText(a_Str)) {
        return -1;
    }
    const int v = a_Str[0].digitValue();
    return v <= a_Max ? v : -1;
}

QString Flag(bool a_Value) {
    return a_Value ? QStringLiteral("1") : QStringLiteral("0");
}

// The command byte notation ("50,57,0D") with its last byte's lowest bit flipped; a last byte
// that is a wildcard ("**") or an empty command becomes "00".
QString CorruptedCmdStr(const QString& a_CmdStr) {
    // SkipEmptyParts drops empty fields, so "50,,0D" still ends in 0D and an empty command gives
    // no bytes.
    QStringList bytes = a_CmdStr.split(u',', Qt::SkipEmptyParts);
    bool ok = false;
    // Base-16 parsing fails on "**" and leaves ok false. For example, "50,57,0D": 0x0D ^ 1 = 0x0C,
    // written as "0C".
    const int last = bytes.isEmpty() ? -1 : bytes.last().toInt(&ok, 16);
    const QString changed =
        ok ? QStringLiteral("%1").arg(last ^ 1, 2, 16, QLatin1Char('0')).toUpper()
           : QStringLiteral("00");
    // An empty command becomes the single byte "00" rather than staying empty.
    if (bytes.isEmpty()) {
        return changed;
    }
    bytes.last() = changed;
    return bytes.join(u',');
}

} // namespace

// Any model except RT90B is treated as RT80A, which has a second HDMI output, a second projector
// power channel and the audio output.
TSimController::TSimController(const QString& a_Model) : f_IsRT80A(a_Model != kModel_RT90B) {}

bool TSimController::IsDropped(const TCommand& a_Cmd) const {
    // A drop entry may name the bare keyword ("PWR"), the marker with the keyword ("?PWR"), or
    // both followed by the value.
    const QString full = a_Cmd.Marker + a_Cmd.Keyword;
    return f_DropKeywords.contains(a_Cmd.Keyword) || f_DropKeywords.contains(full) ||
           f_DropKeywords.contains(full + u' ' + a_Cmd.Value);
}

QStringList TSimController::HandleFrame(const QString& a_Text, qint64 a_NowMSec, QString* a_Note) {
    QString note;
    QStringList answers;
    // The split is on single spaces, so a doubled space yields an empty token and fails the checks
    // below.
    const QStringList tokens = a_Text.split(u' ');
    TCommand cmd;
    // The second token needs a marker plus at least three keyword characters, for example "?PWR".
    if (tokens.size() < 2 || tokens.size() > 3 || tokens[1].size() < 4 ||
        (tokens[1][0] != u'?' && tokens[1][0] != u'>')) {
        note = QStringLiteral("not a command");
    } else {
        cmd.Addressee = tokens[0];
        cmd.Marker = tokens[1][0];
        const QString rest = tokens[1].mid(1);
        // Only the first colon splits: "?PNT:0" gives keyword PNT and sub "0". Sub is set only
        // when a colon is present, and the handlers test it with isNull.
        const qsizetype colon = rest.indexOf(u':');
        cmd.Keyword = colon < 0 ? rest : rest.left(colon);
        if (colon >= 0) {
            cmd.Sub = rest.mid(colon + 1);
        }
        cmd.Value = tokens.size() > 2 ? tokens[2] : QString();

        if (cmd.Addressee == QStringLiteral("@RUN")) {
            answers = HandleRun(cmd, a_NowMSec, note);
        } else if (cmd.Addressee == QStringLiteral("@CSL")) {
            answers = HandleCsl(cmd, note);
        } else if (cmd.Addressee.startsWith(QStringLiteral("@PJC:"))) {
            // A port part that is not a number gives -1 and is rejected together with ports
            // outside 1..RsPortCount().
            const int port = StrToNumberDef(cmd.Addressee.mid(5), -1);
            if (port < 1 || port > RsPortCount()) {
                note = QStringLiteral("no such RS-232C port");
            } else if (f_Mode != TMode::PjConfig) {
                note = QStringLiteral("not in projector-configuration mode");
            } else {
                answers = HandlePjConfig(port, cmd, note);
            }
        } else {
            note = QStringLiteral("unknown addressee");
        }
        // Dropping happens after the handler ran, so a write whose answer is dropped still changes
        // the simulated state.
        if (!answers.isEmpty() && IsDropped(cmd)) {
            answers.clear();
            note = QStringLiteral("answer dropped (--drop)");
        }
    }
    if (a_Note) {
        *a_Note = answers.isEmpty() && note.isEmpty() ? QStringLiteral("no answer") : note;
    }
    return answers;
}

QStringList TSimController::HandleRun(const TCommand& a_Cmd, qint64 a_NowMSec, QString& a_Note) {
    const bool query = a_Cmd.Marker == u'?';
    const QString& kw = a_Cmd.Keyword;
    const QString& v = a_Cmd.Value;
    // A sub that is absent or not a number becomes -1, which matches none of the sub tests below.
    const int sub = a_Cmd.Sub.isNull() ? -1 : StrToNumberDef(a_Cmd.Sub, -1);

    if (kw == QStringLiteral("MOD") && query) {
        return {ReportMode()};
    }
    if (kw == QStringLiteral("PJC") && !query) {
        return HandleConfigRun(v, a_Note);
    }
    if (kw == QStringLiteral("PWR")) {
        if (query) {
            return {ReportPower()};
        }
        // "0" switches off; "1" with the eight DIP-switch flags switches on.
        if (v == QStringLiteral("0")) {
            f_PowerOn = false;
            return {ReportPower()};
        }
        // For example, "110100101": a leading 1 followed by the eight flags.
        if (v.size() == 9 && v[0] == u'1' && IsDigitText(v)) {
            f_PowerOn = true;
            return {ReportPower()};
        }
    } else if (kw == QStringLiteral("GPO")) {
        if (query && sub == 0) {
            return {ReportGpio()};
        }
        // Type 0 break, 1 make, 2 one-shot make for the time that follows (three digits).
        const int type = DigitUpTo(v.left(1), 2);
        // For example, value "2250" gives type 2 and a pulse ending at a_NowMSec + 250.
        const QString timeText = v.mid(1);
        const bool timeOk = timeText.isEmpty() || IsDigitText(timeText);
        // Sub 0 addresses all four outputs at once; otherwise the sub must be 1, 2, 3 or 5.
        if (!query && (sub == 0 || GpioIndex(sub) >= 0) && type >= 0 && timeOk) {
            const int pulse = timeText.isEmpty() ? kDefaultPulseMSec : timeText.toInt();
            for (int i = 0; i < 4; ++i) {
                if (sub == 0 || GpioIndex(sub) == i) {
                    f_GpioMake[i] = type != 0;
                    // Types 0 and 1 cancel any running pulse by setting its end to -1.
                    f_GpioPulseEnd[i] = type == 2 ? a_NowMSec + pulse : -1;
                }
            }
            return {ReportGpio()};
        }
    } else if (kw == QStringLiteral("PJP")) {
        if (query && sub == 0) {
            return {ReportPjPower()};
        }
        const int state = DigitUpTo(v, 1);
        // RT80A accepts sub 0..2 and the other model 0..1. Sub 0 sets both channels, even on the
        // model that reports only the first.
        if (!query && state >= 0 && sub >= 0 && sub <= (f_IsRT80A ? 2 : 1)) {
            for (int i = 0; i < 2; ++i) {
                if (sub == 0 || sub == i + 1) {
                    f_PjPower[i] = state;
                }
            }
            return {ReportPjPower()};
        }
    } else if (kw == QStringLiteral("HOP") && sub >= 1 && sub <= (f_IsRT80A ? 2 : 1)) {
        if (query) {
            return {ReportHdmi(sub)};
        }
        const int source = DigitUpTo(v.left(1), 5);
        const int blackout = DigitUpTo(v.mid(1), 1);
        // For example, "31" gives source 3 with blackout on; the source must be 0..5.
        if (v.size() == 2 && source >= 0 && blackout >= 0) {
            f_HdmiSource[sub - 1] = source;
            f_HdmiBlackout[sub - 1] = blackout == 1;
            return {ReportHdmi(sub)};
        }
    } else if (kw == QStringLiteral("AOP") && f_IsRT80A) {
        if (query) {
            return {ReportAudio()};
        }
        const int output = DigitUpTo(v, 2);
        if (output >= 0) {
            f_AudioOutput = output;
            return {ReportAudio()};
        }
    } else if (kw == QStringLiteral("VLI")) {
        if (query) {
            return {ReportInputVolume()};
        }
        // Five three-digit volumes, then a mute digit. For example, "0501000000750801" gives 050,
        // 100, 000, 075, 080 with mute on.
        if (v.size() == 16 && IsDigitText(v) && v[15] <= u'1') {
            std::array<int, 5> vols{};
            bool ok = true;
            for (int i = 0; i < 5; ++i) {
                vols[i] = v.mid(i * 3, 3).toInt();
                // A single volume above 100 rejects the whole command and leaves all five
                // unchanged.
                ok = ok && vols[i] <= 100;
            }
            if (ok) {
                f_InputVolume = vols;
                f_InputMute = v[15] == u'1';
                return {ReportInputVolume()};
            }
        }
    } else if (kw == QStringLiteral("VLM")) {
        if (query) {
            return {ReportMicVolume()};
        }
        // For example, "0800" gives volume 80, unmuted.
        if (v.size() == 4 && IsDigitText(v) && v[3] <= u'1' && v.left(3).toInt() <= 100) {
            f_MicVolume = v.left(3).toInt();
            f_MicMute = v[3] == u'1';
            return {ReportMicVolume()};
        }
    }
    a_Note = QStringLiteral("unknown or invalid run-time command");
    return {};
}

QStringList TSimController::HandleConfigRun(const QString& a_Value, QString& a_Note) {
    // Value 0 enters configuration mode. The --dip-off switch refuses it with no answer, and the
    // wrong-mode switch answers with the unchanged mode.
    if (a_Value == QStringLiteral("0")) {
        if (f_DipOff) {
            a_Note = QStringLiteral("projector-configuration mode is switched off (--dip-off)");
            return {};
        }
        if (f_WrongMode) {
            return {ReportMode()};
        }
        f_Mode = TMode::PjConfig;
        // Pending starts as a copy of the stored settings with no port marked changed, so only
        // ports written in this session can be applied.
        f_Pending = f_Ports;
        f_PendingChanged = {};
        return {ReportMode()};
    }
    if (a_Value == QStringLiteral("1") || a_Value == QStringLiteral("2")) {
        // Value 1 applies and 2 leaves without applying; both return to running mode. A 1 sent
        // outside configuration mode only reports RUN.
        if (f_Mode == TMode::PjConfig && a_Value == QStringLiteral("1")) {
            bool changed = false;
            for (int i = 0; i < 2; ++i) {
                // A port is copied only when it was written and actually differs, so rewriting the
                // same values does not fire the callback.
                if (f_PendingChanged[i] && !(f_Ports[i] == f_Pending[i])) {
                    f_Ports[i] = f_Pending[i];
                    changed = true;
                }
            }
            // One call covers any number of changed ports, and it is skipped when no callback is
            // set.
            if (changed && f_OnApplied) {
                f_OnApplied();
            }
        }
        f_Mode = TMode::Running;
        f_PendingChanged = {};
        return {ReportMode()};
    }
    a_Note = QStringLiteral("invalid projector-configuration run");
    return {};
}

QStringList TSimController::HandlePjConfig(int a_Port, const TCommand& a_Cmd, QString& a_Note) {
    // Every answer starts with "@PJC:<port> =", followed by the keyword and the echoed value.
    const QString head = QStringLiteral("@PJC:%1 =").arg(a_Port);
    const QString& kw = a_Cmd.Keyword;
    // Notifications take a single-digit state. An absent or invalid sub gives -1, which matches no
    // notification row.
    const int state = a_Cmd.Sub.isNull() ? -1 : DigitUpTo(a_Cmd.Sub, 9);
    TSimPortSetting& stored = f_Ports[a_Port - 1];
    TSimPortSetting& pending = f_Pending[a_Port - 1];

    // The five commands of a setting, by keyword; a notification also by its state.
    const TPjCmdRow* cmdRow = FindPjCmdRow(kw, state);

    // COM accepts no sub. A query answers from the stored settings, not the pending ones, so
    // writes show only after they are applied.
    if (kw == QStringLiteral("COM") && a_Cmd.Sub.isNull()) {
        if (a_Cmd.Marker == u'?') {
            return {head + QStringLiteral("COM ") + stored.GetComValue()};
        }
        if (pending.SetComValue(a_Cmd.Value)) {
            f_PendingChanged[a_Port - 1] = true;
            return {head + QStringLiteral("COM ") + a_Cmd.Value};
        }
        a_Note = QStringLiteral("invalid link settings");
        return {};
    }
    // A row without a projector state accepts no sub, so "?PON:1" is unknown. A notification needs
    // its matching state, for example PNT:1 for running.
    if (cmdRow && (cmdRow->PjPowerStat || a_Cmd.Sub.isNull())) {
        const QString key = PjCmdWireKeyword(*cmdRow);
        if (a_Cmd.Marker == u'?') {
            // Queries answer with the stored command converted to its wire form.
            return {head + key + u' ' + GetWireStr_FromCmdStr(stored.Cmds.*cmdRow->Member)};
        }
        QString cmd;
        if (GetCmdStr_FromCheckedWireStr(a_Cmd.Value, cmd)) {
            // For a key registered through AddCorruptKey, the stored copy has its last byte
            // altered while the answer echoes the value as sent, so the difference only shows on
            // read-back after applying.
            pending.Cmds.*cmdRow->Member = f_CorruptKeys.contains(key) ? CorruptedCmdStr(cmd) : cmd;
            f_PendingChanged[a_Port - 1] = true;
            return {head + key + u' ' + a_Cmd.Value};
        }
        a_Note = QStringLiteral("invalid projector command");
        return {};
    }
    a_Note = QStringLiteral("unknown projector-configuration command");
    return {};
}

bool TSimController::AddCorruptKey(const QString& a_Key) {
    // Only keys a row puts on the wire are accepted, such as "PON" or "PNT:1"; a bare "PNT" is
    // rejected.
    for (const TPjCmdRow& row : kPjCmdRows) {
        if (a_Key == PjCmdWireKeyword(row)) {
            f_CorruptKeys.append(a_Key);
            return true;
        }
    }
    return false;
}

QStringList TSimController::HandleCsl(const TCommand& a_Cmd, QString& a_Note) {
    if (a_Cmd.Marker == u'?' && a_Cmd.Keyword == QStringLiteral("VLT") && a_Cmd.Sub.isNull()) {
        // The battery level is padded to four digits.
        return {QStringLiteral("@CSL =VLT ") + FormatPadded(f_BatteryLevel, 4)};
    }
    a_Note = QStringLiteral("unknown console command");
    return {};
}

QStringList TSimController::TakeDueReports(qint64 a_NowMSec) {
    // Every pulse whose end has passed is cleared, and a single GPO report covers all of them; no
    // report when none ended.
    bool ended = false;
    for (int i = 0; i < 4; ++i) {
        if (f_GpioPulseEnd[i] >= 0 && f_GpioPulseEnd[i] <= a_NowMSec) {
            f_GpioMake[i] = false;
            f_GpioPulseEnd[i] = -1;
            ended = true;
        }
    }
    return ended ? QStringList{ReportGpio()} : QStringList{};
}

qint64 TSimController::NextDueMSec() const {
    // The result is -1 when no pulse is running; otherwise it is the earliest end time.
    qint64 next = -1;
    for (const qint64 end : f_GpioPulseEnd) {
        if (end >= 0 && (next < 0 || end < next)) {
            next = end;
        }
    }
    return next;
}

QString TSimController::ReportMode() const {
    return QStringLiteral("@RUN =MOD ") +
           (f_Mode == TMode::PjConfig ? QStringLiteral("PJC") : QStringLiteral("RUN"));
}

QString TSimController::ReportPower() const {
    return QStringLiteral("@RUN =PWR ") + Flag(f_PowerOn);
}

QString TSimController::ReportGpio() const {
    // Outputs 1, 2, 3, then 4 (unusable), 5, then 6 (unusable).
    return QStringLiteral("@RUN =GPO:0 ") + Flag(f_GpioMake[0]) + Flag(f_GpioMake[1]) +
           Flag(f_GpioMake[2]) + u'N' + Flag(f_GpioMake[3]) + u'N';
}

QString TSimController::ReportPjPower() const {
    QString value = QString::number(f_PjPower[0]);
    // RT80A reports two digits; the other model reports only channel 1.
    if (f_IsRT80A) {
        value += QString::number(f_PjPower[1]);
    }
    return QStringLiteral("@RUN =PJP:0 ") + value;
}

QString TSimController::ReportHdmi(int a_Output) const {
    // For example, output 1 with source 3 and blackout on gives "@RUN =HOP:1 31".
    return QStringLiteral("@RUN =HOP:%1 %2%3")
        .arg(a_Output)
        .arg(f_HdmiSource[a_Output - 1])
        .arg(Flag(f_HdmiBlackout[a_Output - 1]));
}

QString TSimController::ReportAudio() const {
    return QStringLiteral("@RUN =AOP %1").arg(f_AudioOutput);
}

QString TSimController::ReportInputVolume() const {
    QString value;
    // Each volume is padded to three digits and followed by the mute flag, giving the same
    // 16-character form that VLI accepts.
    for (const int vol : f_InputVolume) {
        value += FormatPadded(vol, 3);
    }
    return QStringLiteral("@RUN =VLI ") + value + Flag(f_InputMute);
}

QString TSimController::ReportMicVolume() const {
    return QStringLiteral("@RUN =VLM ") + FormatPadded(f_MicVolume, 3) + Flag(f_MicMute);
}
