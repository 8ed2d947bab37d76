// Whole read and write sequences of the workflow against a scripted controller, on an in-memory
// line and a virtual clock: the input decides, for every command the controller takes, what it
// answers, in which pieces, after how many milliseconds, and with which other frames around it
// (another port's report, a stale answer, an unsolicited report, noise, a frame that never ends),
// or whether it stays silent, loses the port or holds the next send; and which sequences run.
//
// Input: a header, then for each sequence its two bytes, each followed by the records of the
// commands the controller takes during it. Bytes that are missing read as 0, which is an honest
// controller that answers at once; the input ends at a sequence boundary.
//   header byte 0: where the 32-bit tick counter starts (1 and 2: just before the wrap-around)
//   header byte 1: bit 0 the model (KVX-RT80A, KVX-RT90B), bit 1 whether the line reports modem
//                  lines
//   header byte 2: the seed of the values the controller holds and of the settings written
//   header byte 3: bit 0 / bit 1 whether port 1 / port 2 holds a setting at the start
//   sequence byte 0: bits 0-2 the kind (read, write, write and check, write "no setting", check
//                    only, idle; 6 and 7 read and write), bit 3 the port (1 or 2), bit 4 reopen
//                    the port first when it is closed
//   sequence byte 1: the announced step after which the user stops the sequence (0: never)
//   command record: byte 0 bits 0-3 the answer (see TAnswer), bits 4-7 frames around it (see
//                   kAround...); then the answer's parameters, as many bytes as it takes.
// Invariants, on every sequence: no crash or sanitizer report; the virtual time of a sequence
// stays within the sum of its steps' time limits; a read that succeeds holds a setting whose
// every part the controller sent for that port in this run as a valid answer; the controller is
// told to apply a write only after each of the write's commands got its own answer, as sent; a
// write that succeeds was applied by the controller exactly as written; a write that fails
// leaves the controller's setting as it was, and the mode was left without update; a check that
// reports no difference has a controller that holds the written setting; a sequence that failed
// says so with a message; a sequence the user stopped says that it was stopped.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "link/DebugLog.h"
#include "link/VirtualLine.h"
#include "link/dm_IF_ForHardware.h"
#include "model/CL_cls_HardwareStatus.h"
#include "settings/PjCmdTable.h"
#include "workflow/PortSettingsWorkflow.h"

namespace {

constexpr char kEsc = '\x1b';
constexpr char kCr = '\r';
constexpr int kPorts = 2;

// Delays in virtual milliseconds, around the poll interval, the leave wait and the answer and
// write time limits.
constexpr std::array<quint32, 24> kDelays{0,    1,    2,    5,    10,   99,   100,  101,
                                          500,  999,  1000, 1001, 4899, 4900, 4901, 4999,
                                          5000, 5001, 5099, 5100, 5101, 5200, 6000, 11000};
constexpr std::array<quint32, 8> kGaps{0, 1, 2, 3, 10, 50, 100, 1000};

quint32 DelayOf(std::uint8_t a_Byte) {
    return kDelays[a_Byte % kDelays.size()];
}

// The input read from the front; missing bytes read as 0.
class TScript {
public:
    TScript(const std::uint8_t* a_Data, std::size_t a_Size) : f_Data(a_Data), f_Size(a_Size) {}
    std::uint8_t Byte() { return f_At < f_Size ? f_Data[f_At++] : 0; }
    bool AtEnd() const { return f_At >= f_Size; }

private:
    const std::uint8_t* f_Data;
    std::size_t f_Size;
    std::size_t f_At = 0;
};

// The values the controller makes up (xorshift, seeded by the input).
class TRandom {
public:
    explicit TRandom(std::uint8_t a_Seed)
        : f_State(0x9E3779B9u ^ (quint32(a_Seed) * 0x01000193u)) {}
    quint32 Next() {
        f_State ^= f_State << 13;
        f_State ^= f_State >> 17;
        f_State ^= f_State << 5;
        return f_State;
    }
    int Below(int a_Bound) { return int(Next() % quint32(a_Bound)); }

private:
    quint32 f_State;
};

QString Hex2(int a_Value, bool a_Lower) {
    const QString text = QStringLiteral("%1").arg(a_Value, 2, 16, QChar(u'0')).toUpper();
    return a_Lower ? text.toLower() : text;
}

QString Dec2(int a_Value) {
    return QStringLiteral("%1").arg(a_Value, 2, 10, QChar(u'0'));
}

// A "=COM" value as a controller sends it, valid.
QString ValidComValue(TRandom& a_Random, bool a_WithSetting) {
    const QString codes = QString::number(a_Random.Below(3)) + QString::number(a_Random.Below(3)) +
                          QString::number(a_Random.Below(2));
    if (!a_WithSetting) {
        return a_Random.Below(2) == 0 ? QStringLiteral("00")
                                      : QStringLiteral("00") + codes + Dec2(a_Random.Below(100)) +
                                            Dec2(a_Random.Below(100));
    }
    return Hex2(1 + a_Random.Below(255), a_Random.Below(4) == 0) + codes +
           Dec2(1 + a_Random.Below(99)) + Dec2(1 + a_Random.Below(99));
}

// A "=COM" value that no controller sends.
QString InvalidComValue(TRandom& a_Random) {
    QString value = ValidComValue(a_Random, true);
    switch (a_Random.Below(9)) {
    case 0:
        value[1] = u'G';
        break;
    case 1:
        value[2] = QChar(u'3' + a_Random.Below(7));
        break;
    case 2:
        value[3] = u'3';
        break;
    case 3:
        value[4] = u'2';
        break;
    case 4:
        value.replace(5, 2, QStringLiteral("00"));
        break;
    case 5:
        value.replace(7, 2, QStringLiteral("00"));
        break;
    case 6:
        value.chop(1);
        break;
    case 7:
        value += u'0';
        break;
    default:
        value = QStringLiteral("0");
        break;
    }
    return value;
}

// A projector command in the command byte notation, valid.
QString ValidCmd(TRandom& a_Random) {
    QStringList items;
    const int count = a_Random.Below(7);
    for (int i = 0; i < count; ++i) {
        items.append(a_Random.Below(6) == 0 ? QStringLiteral("**")
                                            : Hex2(a_Random.Below(256), a_Random.Below(5) == 0));
    }
    return items.join(u',');
}

QString InvalidWire(TRandom& a_Random) {
    QString wire = GetWireStr_FromCmdStr(ValidCmd(a_Random));
    switch (a_Random.Below(3)) {
    case 0:
        return wire + QStringLiteral("41"); // more bytes than the count says
    case 1:
        return wire + u'4'; // half a byte
    default:
        return wire.size() > 2 ? wire.left(wire.size() - 2) : QStringLiteral("01"); // fewer
    }
}

// What the controller holds for one RS-232C port: the "=COM" value and the value of each key of
// kPjCmdRows ("PON" ... "PNT:1"), as the controller sends them.
struct TPortStore {
    QString Com;
    std::map<QString, QString> Cmds;
    bool operator==(const TPortStore&) const = default;
};

// Whether a_Held holds the values a_Written was sent as (a port told it has no setting keeps its
// commands); hexadecimal digits count in either case.
bool HoldsWritten(const TPortStore& a_Held, const TPortStore& a_Written) {
    if (a_Held.Com.toUpper() != a_Written.Com.toUpper()) {
        return false;
    }
    for (const auto& [key, value] : a_Written.Cmds) {
        const auto it = a_Held.Cmds.find(key);
        if (it == a_Held.Cmds.end() || it->second.toUpper() != value.toUpper()) {
            return false;
        }
    }
    return true;
}

// The values a written setting is sent as.
TPortStore StoreOf(const TPjSettings* a_Settings) {
    TPortStore store;
    if (a_Settings == nullptr) {
        store.Com = QStringLiteral("00");
        return store;
    }
    const TMyComPortSettings& com = a_Settings->ComPortSettings();
    store.Com = Dec2(a_Settings->PjSettingId()) +
                QString::number(GetCmdInt_FromBaudRate(com.Baudrate())) +
                QString::number(GetCmdInt_FromParity(com.Parity())) +
                QString::number(GetCmdInt_FromFlowControl(com.FlowControl())) +
                Dec2(a_Settings->CmdSettings().CmdResponseCheckInterval()) +
                Dec2(a_Settings->CmdSettings().CmdReceiveTimeout());
    for (const TPjCmdRow& row : kPjCmdRows) {
        store.Cmds[PjCmdWireKeyword(row)] =
            GetWireStr_FromCmdStr(a_Settings->CmdList().*row.Member);
    }
    return store;
}

// A read setting as the controller would send it, the id in upper-case hexadecimal.
TPortStore ReadStoreOf(const TPjSettings& a_Read) {
    TPortStore store;
    const TMyComPortSettings& com = a_Read.ComPortSettings();
    store.Com = Hex2(a_Read.PjSettingId(), false) +
                QString::number(GetCmdInt_FromBaudRate(com.Baudrate())) +
                QString::number(GetCmdInt_FromParity(com.Parity())) +
                QString::number(GetCmdInt_FromFlowControl(com.FlowControl())) +
                Dec2(a_Read.CmdSettings().CmdResponseCheckInterval()) +
                Dec2(a_Read.CmdSettings().CmdReceiveTimeout());
    for (const TPjCmdRow& row : kPjCmdRows) {
        store.Cmds[PjCmdWireKeyword(row)] = GetWireStr_FromCmdStr(a_Read.CmdList().*row.Member);
    }
    return store;
}

void MakeSetting(TRandom& a_Random, TPjSettings& a_Settings) {
    a_Settings.SetPjSettingId(1 + a_Random.Below(99));
    a_Settings.SetPjSettingName(QStringLiteral("fuzz"));
    a_Settings.ComPortSettings().SetBaudrate(GetBaudRate_FromCmdInt(a_Random.Below(3)));
    a_Settings.ComPortSettings().SetParity(GetParity_FromCmdInt(a_Random.Below(3)));
    a_Settings.ComPortSettings().SetFlowControl(GetFlowControl_FromCmdInt(a_Random.Below(2)));
    a_Settings.CmdSettings().SetCmdResponseCheckInterval(1 + a_Random.Below(99));
    a_Settings.CmdSettings().SetCmdReceiveTimeout(1 + a_Random.Below(99));
    for (const TPjCmdRow& row : kPjCmdRows) {
        a_Settings.CmdList().*row.Member = ValidCmd(a_Random);
    }
}

// What the controller does with a command (bits 0-3 of its record's first byte).
enum class TAnswer : std::uint8_t {
    Honest,          // the answer, at once
    Silent,          // no answer
    Late,            // the answer after a delay (one parameter byte)
    Pieces,          // the answer in pieces (piece size, gap between pieces)
    WrongValue,      // a valid answer with another value (a query) or another echo (a set)
    InvalidValue,    // a value no controller sends
    ExtraField,      // the answer with a fourth field
    OtherPortFirst,  // the same key for the other port, then the answer after a delay
    NearMissFirst,   // a frame that nearly matches the addressee or key, then the answer later
    PortLost,        // the port is lost after a delay
    HoldNextSend,    // the answer, and the device holds the next send for a delay
    CtsOffNextSend,  // the answer, and CTS is off for the next send
    Twice,           // the answer twice, the second copy with another value, after a delay
    StaleFirst,      // an earlier answer of this run, then the answer after a delay
    RepeatWhileHeld, // the answer twice, and the device holds the next send a little
    CloseByUser,     // the answer, then the user closes the port after a delay
};

constexpr std::uint8_t kAroundOtherReport = 0x10; // another port's report before the answer
constexpr std::uint8_t kAroundRunReport = 0x20;   // an unsolicited run-time report after it
constexpr std::uint8_t kAroundNoise = 0x40;       // bytes without a frame before it
constexpr std::uint8_t kAroundEndless = 0x80;     // a frame that never ends after it

const QStringList& RunReports() {
    static const QStringList reports{
        QStringLiteral("@RUN =PWR 1"),    QStringLiteral("@RUN =HOP:1 31"),
        QStringLiteral("@CSL =VLT 0085"), QStringLiteral("@RUN =VLI 0100200300400501"),
        QStringLiteral("@RUN =PJP:0 1X"), QStringLiteral("@RUN =GPO:0 10101"),
        QStringLiteral("@RUN =MOD RUN"),  QStringLiteral("@RUN =AOP"),
        QStringLiteral("@CSL =VLT 9x"),   QStringLiteral("@RUN"),
    };
    return reports;
}

// Run-mode answers ("@RUN =MOD PJC") count by the first three characters of their value.
bool SameRunMode(const QString& a_Frame, const QString& a_Honest) {
    const QStringList frame = a_Frame.split(u' ');
    const QStringList honest = a_Honest.split(u' ');
    return honest.value(1) == QStringLiteral("=MOD") && frame.size() == 3 &&
           frame[0] == honest[0] && frame[1] == honest[1] && frame[2].left(3) == honest.value(2);
}

// KVX_FUZZ_TRACE=1 prints what the controller takes and the link receives, and each sequence's
// outcome.
bool Tracing() {
    static const bool trace = qEnvironmentVariableIsSet("KVX_FUZZ_TRACE");
    return trace;
}

QByteArray FrameBytes(const QString& a_Text) {
    return Tmod_IF_ForHardware::FrameOf(a_Text);
}

// One command as the controller took it.
struct TTakenCmd {
    QString Text;
    QString Address; // "@RUN", "@PJC:1"
    QString Key;     // "=MOD", "=COM", "=PNT:1"
    QString Honest;  // the frame text of its answer
    // Whether a frame with its addressee and key reached the link after it was taken, and
    // whether the first one was the honest answer.
    bool Decided = false;
    bool HonestFirst = false;
    // How many times the link had written to the line when it wrote this command.
    int WriteNumber = 0;
};

// The controller at the far end of the line, played as the input says.
class TScriptedController {
public:
    TScriptedController(TScript& a_Script, TRandom& a_Random, TVirtualClock& a_Clock,
                        TMemoryLine& a_Line, bool a_ModemLines, Tmod_IF_ForHardware& a_Link)
        : f_Script(a_Script), f_Random(a_Random), f_Clock(a_Clock), f_Line(a_Line),
          f_ModemLines(a_ModemLines), f_Link(a_Link) {
        f_Line.SetFarEnd([this](const QByteArray& a_Bytes) { Take(a_Bytes); });
        QObject::connect(&f_Link, &Tmod_IF_ForHardware::frameReceived,
                         [this](const QString& a_Frame) { Observe(a_Frame); });
    }

    void InitStore(std::uint8_t a_Presets) {
        for (int port = 1; port <= kPorts; ++port) {
            TPortStore& store = f_Store[port - 1];
            store.Com = ValidComValue(f_Random, (a_Presets >> (port - 1)) & 1);
            for (const TPjCmdRow& row : kPjCmdRows) {
                store.Cmds[PjCmdWireKeyword(row)] = GetWireStr_FromCmdStr(ValidCmd(f_Random));
            }
            NoteValid(port, QStringLiteral("=COM"), store.Com);
            for (const auto& [key, value] : store.Cmds) {
                NoteValid(port, u'=' + key, value);
            }
        }
    }

    const TPortStore& Store(int a_Port) const { return f_Store[a_Port - 1]; }
    // Whether a_Value was sent for port a_Port and key a_Key ("=COM", "=PON") as a valid value.
    bool SentValid(int a_Port, const QString& a_Key, const QString& a_Value) const {
        const auto it = f_Valid.find({a_Port, a_Key});
        return it != f_Valid.end() && it->second.contains(a_Value.toUpper());
    }
    // The commands taken since the start of the current sequence.
    const std::vector<TTakenCmd>& Taken() const { return f_Taken; }
    void BeginSequence() {
        f_Taken.clear();
        f_DroppedBefore = f_Line.DroppedWrites();
        f_LineLost = false;
    }
    // Whether a send of this sequence was dropped because the device did not take it in time,
    // or the line was lost or closed: then the leave command may not have gone out.
    bool LeaveMayBeMissing() const {
        return f_Line.DroppedWrites() != f_DroppedBefore || f_LineLost;
    }
    // Whether port a_Port was said to hold no setting in this run.
    bool SentNoSetting(int a_Port) const {
        const auto it = f_Valid.find({a_Port, QStringLiteral("=COM")});
        return it != f_Valid.end() &&
               std::any_of(it->second.begin(), it->second.end(), [](const QString& a_Value) {
                   return a_Value.startsWith(QStringLiteral("00"));
               });
    }
    bool Applied() const { return f_Applied; }
    void ClearApplied() { f_Applied = false; }

private:
    void NoteValid(int a_Port, const QString& a_Key, const QString& a_Value) {
        f_Valid[{a_Port, a_Key}].insert(a_Value.toUpper());
    }

    void Deliver(quint32 a_DelayMSec, const QByteArray& a_Bytes) {
        f_Clock.Schedule(a_DelayMSec, [this, a_Bytes] {
            if (f_Line.isOpen()) {
                DoProcess_ForgetOnReopen();
                f_Sent.append(a_Bytes);
                f_SentAfter.insert(f_SentAfter.end(), a_Bytes.size(), f_Line.WriteCount());
            }
            f_Line.Deliver(a_Bytes);
        });
    }

    // What the link had waiting when it opened the port again is gone.
    void DoProcess_ForgetOnReopen() {
        if (f_Line.OpenCount() != f_SentOpenCount) {
            f_SentOpenCount = f_Line.OpenCount();
            f_Sent.clear();
            f_SentAfter.clear();
        }
    }

    // How many times the link had written to the line when the controller sent the beginning of
    // a_Frame, the frame the link just got; -1 when it cannot be told.
    int WrittenBefore(const QString& a_Frame) {
        DoProcess_ForgetOnReopen();
        const QByteArray whole = FrameBytes(a_Frame);
        const qsizetype at = f_Sent.indexOf(whole);
        if (at < 0) {
            return -1;
        }
        const int taken = f_SentAfter[std::size_t(at)];
        f_Sent.remove(0, at + whole.size());
        f_SentAfter.erase(f_SentAfter.begin(), f_SentAfter.begin() + at + whole.size());
        return taken;
    }

    void DeliverInPieces(quint32 a_DelayMSec, const QByteArray& a_Bytes, int a_PieceSize,
                         quint32 a_GapMSec) {
        quint32 at = a_DelayMSec;
        for (qsizetype i = 0; i < a_Bytes.size(); i += a_PieceSize) {
            Deliver(at, a_Bytes.mid(i, a_PieceSize));
            at += a_GapMSec;
        }
    }

    void Observe(const QString& a_Frame) {
        if (Tracing()) {
            std::fprintf(stderr, "  %llu ms: the link got %s\n",
                         static_cast<unsigned long long>(f_Clock.Elapsed()), qPrintable(a_Frame));
        }
        // Answers come in the order of the commands: a run mode other than the configuration
        // mode that comes while a leave command's answer is due, within the answer time, is that
        // answer, even when the enter command has gone out since.
        const bool modeFrame =
            Tmod_IF_ForHardware::IsAnswer(a_Frame, QStringLiteral("@RUN"), QStringLiteral("=MOD"));
        if (f_LeaveTakenAt && f_Clock.Elapsed() - *f_LeaveTakenAt > kAckTimeoutMSec) {
            f_LeaveTakenAt.reset();
        }
        const bool leaveAnswer =
            modeFrame && f_LeaveTakenAt &&
            TRunModeHelper::GetValue_FromCmdStr(a_Frame.split(u' ').value(2).left(3)) != rmPjConfig;
        if (leaveAnswer) {
            f_LeaveTakenAt.reset();
        }
        // A frame that began before the link wrote the command cannot answer it. One that came
        // while the command's bytes waited to go out may: the link cannot tell when the device
        // took them, on Windows in particular.
        const int writtenBefore = WrittenBefore(a_Frame);
        if (f_Taken.empty() || writtenBefore < f_Taken.back().WriteNumber) {
            return;
        }
        TTakenCmd& cmd = f_Taken.back();
        if (leaveAnswer && cmd.Text == QStringLiteral("@RUN >PJC 0")) {
            if (Tracing()) {
                std::fprintf(stderr, "  the answer to the leave command before it\n");
            }
            return;
        }
        if (!cmd.Decided && Tmod_IF_ForHardware::IsAnswer(a_Frame, cmd.Address, cmd.Key)) {
            cmd.Decided = true;
            cmd.HonestFirst = a_Frame == cmd.Honest || SameRunMode(a_Frame, cmd.Honest);
            if (Tracing()) {
                std::fprintf(stderr, "  first answer to %s: %s (honest %s)\n", qPrintable(cmd.Text),
                             qPrintable(Escaped(a_Frame.toLatin1())), qPrintable(cmd.Honest));
            }
        }
    }

    void Take(const QByteArray& a_Bytes) {
        // The link writes whole frames.
        qsizetype at = 0;
        for (;;) {
            const qsizetype esc = a_Bytes.indexOf(kEsc, at);
            const qsizetype cr = a_Bytes.indexOf(kCr, esc + 1);
            if (esc < 0 || cr < 0) {
                break;
            }
            TakeCmd(QString::fromLatin1(a_Bytes.mid(esc + 1, cr - esc - 1)));
            at = cr + 1;
        }
    }

    // The answer frame to a command, honest, and the value it carries for a query.
    void TakeCmd(const QString& a_Text) {
        if (f_CtsOffForNext) {
            f_CtsOffForNext = false;
            f_Line.SetModemLines(true, true);
        }
        if (f_HoldNext) {
            f_HoldNext = false;
            f_Line.SetWriteDelay(0);
        }
        if (Tracing()) {
            std::fprintf(stderr, "  %llu ms: the controller took %s\n",
                         static_cast<unsigned long long>(f_Clock.Elapsed()), qPrintable(a_Text));
        }
        const QStringList pieces = a_Text.split(u' ');
        FuzzCheck(pieces.size() >= 2, "the link sent a command without a keyword",
                  [&] { return a_Text; });
        TTakenCmd cmd;
        cmd.WriteNumber = f_Line.WriteCount();
        cmd.Text = a_Text;
        cmd.Address = pieces[0];
        const QChar kind = pieces[1].at(0);
        const QString keyword = pieces[1].mid(1);
        const QString value = pieces.value(2);
        int port = 0;
        bool query = kind == u'?';
        if (cmd.Address == QStringLiteral("@RUN")) {
            FuzzCheck(keyword == QStringLiteral("PJC") && kind == u'>',
                      "the link sent an unexpected run command", [&] { return a_Text; });
            cmd.Key = QStringLiteral("=MOD");
            DoProcess_ModeCmd(value);
            if (value != QStringLiteral("0")) {
                f_LeaveTakenAt = f_Clock.Elapsed();
            }
            cmd.Honest = QStringLiteral("@RUN =MOD ") +
                         (f_InPjConfig ? QStringLiteral("PJC") : QStringLiteral("RUN"));
            query = false;
        } else {
            FuzzCheck(cmd.Address == QStringLiteral("@PJC:1") ||
                          cmd.Address == QStringLiteral("@PJC:2"),
                      "the link addressed a port the controller lacks", [&] { return a_Text; });
            port = cmd.Address.back().unicode() - u'0';
            cmd.Key = u'=' + keyword;
            if (query) {
                const TPortStore& store = f_Store[port - 1];
                const QString held =
                    keyword == QStringLiteral("COM") ? store.Com : store.Cmds.at(keyword);
                cmd.Honest = cmd.Address + u' ' + cmd.Key + u' ' + held;
            } else {
                FuzzCheck(kind == u'>' && pieces.size() == 3, "the link sent a malformed set",
                          [&] { return a_Text; });
                if (f_InPjConfig) {
                    f_Staged[port - 1][keyword] = value;
                }
                NoteValid(port, cmd.Key, value);
                cmd.Honest = cmd.Address + u' ' + cmd.Key + u' ' + value;
            }
        }
        f_Taken.push_back(cmd);
        Respond(f_Taken.back(), port, query);
    }

    void DoProcess_ModeCmd(const QString& a_Value) {
        if (a_Value == QStringLiteral("0")) {
            f_InPjConfig = true;
            f_Staged = {};
        } else if (a_Value == QStringLiteral("1")) {
            // Told to apply: every command of the write must have had its own answer, as sent.
            for (const TTakenCmd& cmd : f_Taken) {
                FuzzCheck(cmd.Decided && cmd.HonestFirst,
                          "the link applied a write whose command was not answered as sent",
                          [&] { return cmd.Text; });
            }
            if (f_InPjConfig) {
                for (int port = 1; port <= kPorts; ++port) {
                    for (const auto& [key, value] : f_Staged[port - 1]) {
                        if (key == QStringLiteral("COM")) {
                            f_Store[port - 1].Com = value;
                        } else {
                            f_Store[port - 1].Cmds[key] = value;
                        }
                        NoteValid(port, u'=' + key, value);
                    }
                }
                f_Applied = true;
            }
            f_InPjConfig = false;
        } else {
            f_InPjConfig = false;
        }
        f_Staged = {};
    }

    // A valid answer with another value than the honest one.
    QString WrongAnswer(const TTakenCmd& a_Cmd, int a_Port) {
        if (a_Port == 0) {
            return QStringLiteral("@RUN =MOD ") +
                   (f_InPjConfig ? QStringLiteral("RUN") : QStringLiteral("PJC"));
        }
        QString value;
        if (a_Cmd.Key == QStringLiteral("=COM")) {
            value = ValidComValue(f_Random, f_Random.Below(4) != 0);
        } else {
            value = GetWireStr_FromCmdStr(ValidCmd(f_Random));
        }
        NoteValid(a_Port, a_Cmd.Key, value);
        return a_Cmd.Address + u' ' + a_Cmd.Key + u' ' + value;
    }

    QString InvalidAnswer(const TTakenCmd& a_Cmd, int a_Port, bool a_Query) {
        if (a_Port == 0) {
            return QStringLiteral("@RUN =MOD P");
        }
        if (!a_Query) {
            return a_Cmd.Honest + u'X';
        }
        const QString value =
            a_Cmd.Key == QStringLiteral("=COM") ? InvalidComValue(f_Random) : InvalidWire(f_Random);
        return a_Cmd.Address + u' ' + a_Cmd.Key + u' ' + value;
    }

    QString NearMiss(const TTakenCmd& a_Cmd) {
        const QString rest = a_Cmd.Honest.mid(a_Cmd.Address.size());
        switch (f_Random.Below(5)) {
        case 0:
            return a_Cmd.Address.toLower() + rest;
        case 1:
            return a_Cmd.Address + QStringLiteral("0") + rest;
        case 2:
            return a_Cmd.Address + u' ' + a_Cmd.Key + QStringLiteral("X") +
                   a_Cmd.Honest.mid(a_Cmd.Address.size() + 1 + a_Cmd.Key.size());
        case 3:
            return a_Cmd.Address + u' ' + rest;
        default:
            return a_Cmd.Address.left(a_Cmd.Address.size() - 1) + QStringLiteral("01") + rest;
        }
    }

    QString OtherPortReport(const TTakenCmd& a_Cmd, int a_Port) {
        const int other = a_Port == 1 ? 2 : 1;
        const QString key =
            a_Cmd.Key == QStringLiteral("=MOD") ? QStringLiteral("=COM") : a_Cmd.Key;
        const QString value = key == QStringLiteral("=COM")
                                  ? ValidComValue(f_Random, true)
                                  : GetWireStr_FromCmdStr(ValidCmd(f_Random));
        const int addressee = f_Random.Below(4) == 0 ? 3 : other;
        return QStringLiteral("@PJC:%1 ").arg(addressee) + key + u' ' + value;
    }

    QByteArray Noise() {
        QByteArray noise;
        const int n = 1 + f_Random.Below(12);
        for (int i = 0; i < n; ++i) {
            char c = char(f_Random.Below(256));
            if (c == kEsc) {
                c = 'x';
            }
            noise.append(c);
        }
        return noise;
    }

    void Respond(const TTakenCmd& a_Cmd, int a_Port, bool a_Query) {
        const std::uint8_t record = f_Script.Byte();
        const std::uint8_t around = record & 0xF0;
        const auto answer = TAnswer(record & 0x0F);
        QByteArray before;
        if ((around & kAroundNoise) != 0) {
            before += Noise();
        }
        if ((around & kAroundOtherReport) != 0) {
            before += FrameBytes(OtherPortReport(a_Cmd, a_Port == 0 ? 1 : a_Port));
        }
        QByteArray after;
        if ((around & kAroundRunReport) != 0) {
            after += FrameBytes(RunReports()[f_Random.Below(int(RunReports().size()))]);
        }
        if ((around & kAroundEndless) != 0) {
            after += QByteArray(1, kEsc) + "@RUN =PW";
        }
        const QByteArray honest = FrameBytes(a_Cmd.Honest);
        f_History.append(a_Cmd.Honest);
        switch (answer) {
        case TAnswer::Honest:
            Deliver(0, before + honest + after);
            break;
        case TAnswer::Silent:
            Deliver(0, before + after);
            break;
        case TAnswer::Late:
            Deliver(0, before);
            Deliver(DelayOf(f_Script.Byte()), honest + after);
            break;
        case TAnswer::Pieces: {
            const int size = 1 + f_Script.Byte() % 8;
            DeliverInPieces(0, before + honest + after, size,
                            kGaps[f_Script.Byte() % kGaps.size()]);
            break;
        }
        case TAnswer::WrongValue:
            Deliver(0, before + FrameBytes(WrongAnswer(a_Cmd, a_Port)) + after);
            break;
        case TAnswer::InvalidValue:
            Deliver(0, before + FrameBytes(InvalidAnswer(a_Cmd, a_Port, a_Query)) + after);
            break;
        case TAnswer::ExtraField:
            Deliver(0, before + FrameBytes(a_Cmd.Honest + QStringLiteral(" 0")) + after);
            break;
        case TAnswer::OtherPortFirst:
            Deliver(0, before + FrameBytes(OtherPortReport(a_Cmd, a_Port == 0 ? 1 : a_Port)));
            Deliver(DelayOf(f_Script.Byte()), honest + after);
            break;
        case TAnswer::NearMissFirst:
            Deliver(0, before + FrameBytes(NearMiss(a_Cmd)));
            Deliver(DelayOf(f_Script.Byte()), honest + after);
            break;
        case TAnswer::PortLost:
            Deliver(0, before);
            f_Clock.Schedule(DelayOf(f_Script.Byte()), [this] {
                f_LineLost = true;
                f_Line.ReportError(QSerialPort::ResourceError);
            });
            break;
        case TAnswer::HoldNextSend:
            f_Line.SetWriteDelay(DelayOf(f_Script.Byte()));
            f_HoldNext = true;
            Deliver(0, before + honest + after);
            break;
        case TAnswer::CtsOffNextSend:
            if (f_ModemLines) {
                f_Line.SetModemLines(true, false);
                f_CtsOffForNext = true;
            }
            Deliver(0, before + honest + after);
            break;
        case TAnswer::Twice:
            Deliver(0, before + honest);
            Deliver(DelayOf(f_Script.Byte()), FrameBytes(WrongAnswer(a_Cmd, a_Port)) + after);
            break;
        case TAnswer::StaleFirst: {
            const QString stale =
                f_History.isEmpty() ? a_Cmd.Honest : f_History[f_Script.Byte() % f_History.size()];
            Deliver(0, before + FrameBytes(stale));
            Deliver(DelayOf(f_Script.Byte()), honest + after);
            break;
        }
        case TAnswer::RepeatWhileHeld:
            f_Line.SetWriteDelay(1 + f_Script.Byte() % 50);
            f_HoldNext = true;
            Deliver(0, before + honest + after);
            Deliver(1, honest);
            break;
        case TAnswer::CloseByUser:
            Deliver(0, before + honest + after);
            f_Clock.Schedule(DelayOf(f_Script.Byte()), [this] {
                if (f_Link.IsOpen()) {
                    f_LineLost = true;
                    f_Link.CloseComPort();
                }
            });
            break;
        }
    }

    TScript& f_Script;
    TRandom& f_Random;
    TVirtualClock& f_Clock;
    TMemoryLine& f_Line;
    bool f_ModemLines;
    Tmod_IF_ForHardware& f_Link;
    std::array<TPortStore, kPorts> f_Store;
    std::array<std::map<QString, QString>, kPorts> f_Staged;
    // Valid values sent in this run, per port and key, in upper case.
    std::map<std::pair<int, QString>, std::set<QString>> f_Valid;
    std::vector<TTakenCmd> f_Taken;
    QStringList f_History;
    bool f_InPjConfig = false;
    bool f_HoldNext = false;
    // The bytes sent to the link that it has not shown as frames yet, each with the number of
    // the link's writes when it was sent, and the port's openings they belong to.
    QByteArray f_Sent;
    std::vector<int> f_SentAfter;
    int f_SentOpenCount = 0;
    // When the controller took the last leave command whose answer has not reached the link.
    std::optional<quint64> f_LeaveTakenAt;
    bool f_CtsOffForNext = false;
    int f_DroppedBefore = 0;
    bool f_LineLost = false;
    bool f_Applied = false;
};

// The longest a sequence may take: per step the wait for earlier frames, the CTS wait, the write
// and the answer, each within its limit and a poll interval; the leave answer wait; and some
// slack for the turns of the event loop.
constexpr quint64 kStepLimitMSec = kAckTimeoutMSec + kAckPollIntervalMSec + kCtsWaitLimitMSec +
                                   kAckPollIntervalMSec + kAckTimeoutMSec + 10 + kAckTimeoutMSec +
                                   kAckPollIntervalMSec + 10;
constexpr quint64 kSequenceLimitMSec = (2 + kPjCmdRows.size() + 1) * kStepLimitMSec +
                                       TPortSettingsWorkflow::kLeaveAnswerWaitMSec + 100;

void CheckFailureText(const TPortSettingsOutcome& a_Outcome, const QString& a_First) {
    using namespace PortSettingsTexts;
    const QStringList lines = a_Outcome.Text.split(kLineBreak);
    FuzzCheck(lines.size() >= 2 && lines[0] == a_First && !lines[1].isEmpty(),
              "a failed sequence does not say why", [&] { return a_Outcome.Text; });
}

enum class TSequence : std::uint8_t { Read, Write, WriteAndCheck, WriteNoSetting, Check, Idle };

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* a_Data, std::size_t a_Size) {
    using namespace PortSettingsTexts;
    EnsureCoreApplication();
    TScript script(a_Data, a_Size);
    const std::uint8_t start = script.Byte();
    const std::uint8_t flags = script.Byte();
    TRandom random(script.Byte());
    const std::uint8_t presets = script.Byte();

    const quint32 startTicks = start == 1   ? 0xFFFFFFFFu - 3000u
                               : start == 2 ? 0xFFFFFF00u
                                            : quint32(start) << 24;
    TVirtualClock clock(startTicks);
    TMemoryLine line(clock);
    const bool modemLines = (flags & 2) != 0;
    line.SetModemLines(modemLines);
    THardwareStatus status;
    TCslBoxStatus cslBox;
    TPjSettings_ReadTemp readTemp;
    TDebugLog log;
    Tmod_IF_ForHardware link(status, cslBox, readTemp, log, line, clock);
    link.SetEnvSetting((flags & 1) != 0 ? QStringLiteral("KVX-RT90B")
                                        : QStringLiteral("KVX-RT80A"));
    const auto open = [&] {
        if (link.OpenComPort(QStringLiteral("VCOM1"), ControllerComSettings())) {
            FuzzCheck(line.baudRate() == 38400 && line.parity() == QSerialPort::NoParity &&
                          line.flowControl() == QSerialPort::HardwareControl,
                      "the controller's line was opened with other parameters");
        }
    };
    TPortSettingsWorkflow workflow(link, status, readTemp, open);
    TScriptedController controller(script, random, clock, line, modemLines, link);
    controller.InitStore(presets);
    open();

    // One sequence runs at most this long; beyond it, the wait that does not end is reported.
    quint64 limit = 0;
    clock.SetElapsedLimit(0, [&] {
        if (clock.Elapsed() > limit) {
            FuzzFail("a sequence waited beyond its steps' time limits");
        }
    });

    const bool trace = Tracing();
    int stopAfter = 0;
    int announced = 0;
    workflow.SetStepHandler([&](const QString& a_Step) {
        if (!a_Step.isEmpty() && ++announced == stopAfter) {
            workflow.RequestCancel();
        }
    });

    for (int sequence = 0; sequence < 6 && (sequence == 0 || !script.AtEnd()); ++sequence) {
        const std::uint8_t kindByte = script.Byte();
        stopAfter = script.Byte() % 16;
        announced = 0;
        const auto kind = TSequence((kindByte & 7) % 6);
        const int port = (kindByte & 8) != 0 ? 2 : 1;
        if ((kindByte & 0x10) != 0 && !link.IsOpen()) {
            open();
        }
        controller.BeginSequence();
        controller.ClearApplied();
        const TPortStore before = controller.Store(port);
        limit = clock.Elapsed() + kSequenceLimitMSec * (kind == TSequence::WriteAndCheck ? 2 : 1);

        TPjSettings written;
        MakeSetting(random, written);
        const TPjSettings* toWrite = kind == TSequence::WriteNoSetting ? nullptr : &written;
        TPortSettingsOutcome outcome;
        bool checked = false;
        std::vector<TPjSettingsDifference> differences;
        TPjSettingsList readList;
        switch (kind) {
        case TSequence::Read:
            outcome = workflow.DoProcess_ReadRsPortSettings(port, readList);
            break;
        case TSequence::Write:
        case TSequence::WriteNoSetting:
        case TSequence::WriteAndCheck:
            outcome = workflow.DoProcess_WriteRsPortSettings(port, toWrite);
            if (kind == TSequence::WriteAndCheck && outcome.IsSuccess()) {
                controller.BeginSequence();
                outcome = workflow.DoProcess_VerifyRsPortSettings(port, toWrite, differences);
                checked = true;
            }
            break;
        case TSequence::Check:
            outcome = workflow.DoProcess_VerifyRsPortSettings(port, toWrite, differences);
            checked = true;
            break;
        case TSequence::Idle:
            workflow.DoProcess_AwaitLeaveAnswer();
            clock.RunFor(DelayOf(stopAfter));
            continue;
        }

        FuzzCheck(outcome.Result != TPortSettingsOutcome::Kind::Busy,
                  "a sequence found the workflow busy");
        FuzzCheck(!link.IsBusy() && !workflow.IsRunning(), "a sequence left the link busy");
        if (trace) {
            QStringList frames;
            for (const TTakenCmd& cmd : controller.Taken()) {
                frames.append(cmd.Text);
            }
            std::fprintf(
                stderr, "sequence %d kind %d port %d at %llu ms: %s\n  %s\n", sequence, int(kind),
                port, static_cast<unsigned long long>(clock.Elapsed()),
                qPrintable(QString(outcome.Text).replace(kLineBreak, QStringLiteral(" / "))),
                qPrintable(frames.join(QStringLiteral(" | "))));
        }
        const bool write = kind == TSequence::Write || kind == TSequence::WriteNoSetting ||
                           (kind == TSequence::WriteAndCheck && !checked);
        if (stopAfter != 0 && announced >= stopAfter) {
            FuzzCheck(!outcome.IsSuccess() && outcome.Text.contains(kCancelled),
                      "a stopped sequence does not say so", [&] { return outcome.Text; });
        }
        if (!outcome.IsSuccess()) {
            CheckFailureText(outcome, write ? kWriteFailed : kReadFailed);
        }

        // The mode was left: the last command the controller took is a leave command.
        const std::vector<TTakenCmd>& taken = controller.Taken();
        if (!taken.empty() && !controller.LeaveMayBeMissing()) {
            const QString& last = taken.back().Text;
            const bool applied = write && outcome.IsSuccess();
            FuzzCheck(last ==
                          (applied ? QStringLiteral("@RUN >PJC 1") : QStringLiteral("@RUN >PJC 2")),
                      "a sequence did not end with the right leave command", [&] { return last; });
        }

        if (write) {
            if (outcome.IsSuccess()) {
                FuzzCheck(controller.Applied() &&
                              HoldsWritten(controller.Store(port), StoreOf(toWrite)),
                          "a write reported done was not applied as written");
            } else if (!outcome.Text.contains(kApplyNotSent)) {
                FuzzCheck(!controller.Applied() && controller.Store(port) == before,
                          "a failed write changed the controller's setting",
                          [&] { return outcome.Text; });
            }
        } else if (outcome.IsSuccess()) {
            const int n = port;
            if (outcome.Result == TPortSettingsOutcome::Kind::SuccessNoSetting) {
                FuzzCheck(readTemp.PjSettings().PjSettingId() == 0 && controller.SentNoSetting(n),
                          "a read found no setting where the controller did not say so");
            } else {
                const TPjSettings* read = checked                 ? nullptr
                                          : readList.Count() >= n ? readList.Items(n - 1)
                                                                  : nullptr;
                const TPjSettings& got = read != nullptr ? *read : readTemp.PjSettings();
                const TPortStore store = ReadStoreOf(got);
                FuzzCheck(controller.SentValid(n, QStringLiteral("=COM"), store.Com),
                          "a read holds serial parameters the controller did not send",
                          [&] { return store.Com; });
                for (const auto& entry : store.Cmds) {
                    FuzzCheck(controller.SentValid(n, u'=' + entry.first, entry.second),
                              "a read holds a command the controller did not send",
                              [&] { return entry.first + u' ' + entry.second; });
                }
            }
            if (checked && differences.empty()) {
                const TPortStore held = controller.Store(port);
                if (toWrite == nullptr) {
                    FuzzCheck(held.Com.startsWith(QStringLiteral("00")),
                              "a check found no difference but the port holds a setting",
                              [&] { return held.Com; });
                } else {
                    FuzzCheck(HoldsWritten(held, StoreOf(toWrite)),
                              "a check found no difference but the controller holds another "
                              "setting",
                              [&] { return held.Com; });
                }
            }
        }
    }
    // The program ends: the last leave answer is awaited before the port is let go.
    limit = clock.Elapsed() + TPortSettingsWorkflow::kLeaveAnswerWaitMSec + 100;
    workflow.DoProcess_AwaitLeaveAnswer();
    link.CloseComPort();
    return 0;
}
