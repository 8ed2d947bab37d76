// The controller link's receive path fed arbitrary byte streams: the frame cutter and the
// handling of the controller's reports, on the link's own state objects, for either model.
//
// Input: four header bytes, then the byte stream.
//   byte 0: bit 0 and bit 3 choose the model (KVX-RT80A, KVX-RT90B, none, a wrong spelling);
//           bits 1-2 the port being read (0 = no read, 3 = a port the controller lacks)
//   byte 1: the stream arrives in pieces of 1 + byte 1 bytes
//   byte 2: 192 and above add, after the stream, one read of about the buffer limit (from 64
//           bytes below it to 944 above) made of the stream repeated without its CRs (replaced
//           by ESC for odd values), then the stream once more: runs that reach the limit
//   byte 3: the frame cutter ticks (byte 3 % 4) times after each piece
// Invariants: the whole buffer never exceeds the limit; once the cutter has cut everything it
// can, the buffer holds no CR; every complete frame of the stream is handled (logged with
// "->受 ") exactly once, in order, with its exact text, except that once more data arrived than
// the limit holds, whole frames may be missing (never a frame cut short and handled as whole);
// reports leave the state objects in range.

#include <QByteArray>
#include <QObject>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "link/DebugLog.h"
#include "link/dm_IF_ForHardware.h"

namespace {

constexpr char kEsc = '\x1b';
constexpr char kCr = '\r';
constexpr qsizetype kLimit = Tmod_IF_ForHardware::kRxBuffLimit;

// What the stream must give: one entry per CR-terminated piece of the stream that holds an ESC
// with at least one character between it and the CR. A piece longer than the buffer limit may
// have been cut short by the limit: its frame is then optional and may be any tail of its text
// that follows an ESC.
struct TExpectedFrame {
    QByteArray Text;
    QByteArray Segment; // the piece before its CR, for optional frames
    bool Optional = false;
};

std::vector<TExpectedFrame> ExpectedFrames(const QByteArray& a_Stream) {
    std::vector<TExpectedFrame> frames;
    qsizetype start = 0;
    for (;;) {
        const qsizetype cr = a_Stream.indexOf(kCr, start);
        if (cr < 0) {
            break;
        }
        const QByteArray segment = a_Stream.mid(start, cr - start);
        const qsizetype esc = segment.indexOf(kEsc);
        if (esc >= 0 && esc + 1 < segment.size()) {
            frames.push_back({segment.mid(esc + 1), segment, segment.size() > kLimit});
        } else if (segment.size() > kLimit) {
            // No frame of its own, but a later ESC in it may survive a cut: nothing to expect.
            frames.push_back({QByteArray(), segment, true});
        }
        start = cr + 1;
    }
    return frames;
}

bool MatchesOptional(const TExpectedFrame& a_Expected, const QByteArray& a_Actual) {
    if (a_Actual.isEmpty() || !a_Expected.Segment.endsWith(a_Actual)) {
        return false;
    }
    const qsizetype at = a_Expected.Segment.size() - a_Actual.size();
    return at > 0 && a_Expected.Segment[at - 1] == kEsc;
}

// The handled frames must be the expected ones in order; an optional one may be missing.
bool Matches(const std::vector<TExpectedFrame>& a_Expected, std::size_t a_E,
             const std::vector<QByteArray>& a_Actual, std::size_t a_A) {
    while (a_E < a_Expected.size()) {
        const TExpectedFrame& expected = a_Expected[a_E];
        if (expected.Optional) {
            if (a_A < a_Actual.size() && MatchesOptional(expected, a_Actual[a_A]) &&
                Matches(a_Expected, a_E + 1, a_Actual, a_A + 1)) {
                return true;
            }
            ++a_E;
            continue;
        }
        if (a_A >= a_Actual.size() || a_Actual[a_A] != expected.Text) {
            return false;
        }
        ++a_E;
        ++a_A;
    }
    return a_A == a_Actual.size();
}

// After an overflow frames may be missing: the handled ones must still be expected frames in
// order. Taking for each handled frame the first expected one it can be finds an order when
// there is one.
bool MatchesWithDrops(const std::vector<TExpectedFrame>& a_Expected,
                      const std::vector<QByteArray>& a_Actual) {
    std::size_t e = 0;
    for (const QByteArray& actual : a_Actual) {
        while (e < a_Expected.size() &&
               !(a_Expected[e].Optional ? MatchesOptional(a_Expected[e], actual)
                                        : a_Expected[e].Text == actual)) {
            ++e;
        }
        if (e == a_Expected.size()) {
            return false;
        }
        ++e;
    }
    return true;
}

void CheckBufferBound(const Tmod_IF_ForHardware& a_Link) {
    const qsizetype size = a_Link.RxBuff().size();
    FuzzCheck(size <= kLimit, "the receive buffer exceeds its limit",
              [&]() -> QString { return QString::number(size); });
}

void CheckStateInRange(const THardwareStatus& a_Status, const TPjSettings_ReadTemp& a_ReadTemp) {
    FuzzCheck(a_Status.RunMode() <= rmConfig, "run mode out of range");
    FuzzCheck(a_Status.PowerStat() <= psNone, "power state out of range");
    FuzzCheck(a_Status.AudioOutputSelStat() <= aoutOutput_2, "audio output out of range");
    for (const TPjPowerStat stat : a_Status.PjPowerStatList()) {
        FuzzCheck(stat <= pjpsDisable, "projector power state out of range");
    }
    for (const THdmiOutputStat& output : a_Status.HdmiOutputStatList()) {
        // One reported digit, kept as a number: 6 to 9 are stored as they come.
        FuzzCheck(quint8(output.HdmiInputSourceNum) <= 9, "HDMI source out of range");
    }
    const TGpioOutputStat& gpio = a_Status.GpioOutpoutStat();
    for (const TGpioStat stat : {gpio.MakeStat_Output_1, gpio.MakeStat_Output_2,
                                 gpio.MakeStat_Output_3, gpio.MakeStat_Output_5}) {
        FuzzCheck(stat <= gpioUseDisable, "contact output state out of range");
    }
    const TPjSettings& read = a_ReadTemp.PjSettings();
    FuzzCheck(IsValidBaudRate(read.ComPortSettings().Baudrate()), "read baud rate invalid");
    const int interval = read.CmdSettings().CmdResponseCheckInterval();
    const int timeout = read.CmdSettings().CmdReceiveTimeout();
    FuzzCheck(interval >= 1 && interval <= 99 && timeout >= 1 && timeout <= 99,
              "read timing out of range");
    // The texts the windows show for the state.
    (void)TRunModeHelper::GetCaption(a_Status.RunMode());
    (void)TPowerStatHelper::GetCaption(a_Status.PowerStat());
    (void)gpio.DisplayStr();
    (void)a_Status.Volume_InputSource().DisplayStr();
    (void)a_Status.Volume_Mic().DisplayStr();
}

QString ModelOf(std::uint8_t a_Header) {
    switch ((a_Header & 1) | ((a_Header >> 2) & 2)) {
    case 0:
        return QStringLiteral("KVX-RT80A");
    case 1:
        return QStringLiteral("KVX-RT90B");
    case 2:
        return QString();
    default:
        return QStringLiteral("kvx-rt80a");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* a_Data, std::size_t a_Size) {
    EnsureCoreApplication();
    std::uint8_t header[4] = {0, 0, 0, 0};
    for (std::size_t i = 0; i < 4 && i < a_Size; ++i) {
        header[i] = a_Data[i];
    }
    const std::size_t skip = a_Size < 4 ? a_Size : 4;
    const QByteArray stream(reinterpret_cast<const char*>(a_Data) + skip, qsizetype(a_Size - skip));
    const qsizetype pieceSize = 1 + header[1];
    const bool longRun = header[2] >= 192 && !stream.isEmpty();
    const int ticksPerPiece = header[3] % 4;

    THardwareStatus status;
    TCslBoxStatus cslBox;
    TPjSettings_ReadTemp readTemp;
    readTemp.SetRsPortNum((header[0] >> 1) & 3);
    TMemoryLogTarget lines;
    TDebugLog log;
    log.SetTarget(&lines);
    Tmod_IF_ForHardware link(status, cslBox, readTemp, log);
    link.SetEnvSetting(ModelOf(header[0]));
    // The frames as the link hands them on (the log shows control characters in a visible form).
    std::vector<QByteArray> handled;
    QObject::connect(&link, &Tmod_IF_ForHardware::frameReceived,
                     [&handled](const QString& a_Frame) { handled.push_back(a_Frame.toLatin1()); });

    // Cuts until a tick changes nothing: each tick that does something shortens the buffer.
    const auto drain = [&link] {
        for (;;) {
            const qsizetype before = link.RxBuff().size();
            link.RunFrameCutterTick();
            if (link.RxBuff().size() == before) {
                break;
            }
        }
    };

    QByteArray fed;
    // Whether more arrived at some point than the buffer holds, so that frames may be dropped.
    bool overflowed = false;
    const auto feed = [&](const QByteArray& a_Bytes, qsizetype a_PieceSize) {
        for (qsizetype at = 0; at < a_Bytes.size(); at += a_PieceSize) {
            const QByteArray piece = a_Bytes.mid(at, a_PieceSize);
            overflowed = overflowed || link.RxBuff().size() + piece.size() > kLimit;
            link.AppendReceivedData(piece);
            fed += piece;
            CheckBufferBound(link);
            for (int t = 0; t < ticksPerPiece; ++t) {
                link.RunFrameCutterTick();
            }
        }
    };
    feed(stream, pieceSize);
    if (longRun) {
        const qsizetype size = kLimit - 64 + 16 * (header[2] - 192);
        QByteArray run = stream.repeated(size / stream.size() + 1).left(size);
        run.replace(kCr, (header[2] & 1) != 0 ? kEsc : 'A');
        fed.reserve(fed.size() + run.size() + stream.size());
        feed(run, run.size());
        feed(stream, pieceSize);
    }
    drain();

    const QByteArray& rest = link.RxBuff();
    FuzzCheck(!rest.contains(kCr), "a complete frame was left in the buffer",
              [&]() -> QString { return Escaped(rest); });
    FuzzCheck(rest.size() <= kLimit, "the receive buffer exceeds its limit");
    FuzzCheck(rest.isEmpty() || rest.startsWith(kEsc), "the buffer keeps bytes outside a frame",
              [&]() -> QString { return Escaped(rest.left(40)); });

    // Each handled frame is logged once, on one line.
    const QString mark = QStringLiteral("] ->受 ");
    for (const QString& line : lines.Lines()) {
        FuzzCheck(line.contains(mark) && !line.contains(QLatin1Char('\n')) &&
                      !line.contains(QLatin1Char('\r')),
                  "unexpected log line", [&]() -> QString { return line; });
    }
    FuzzCheck(std::size_t(lines.Lines().size()) == handled.size(),
              "the log does not have one line per handled frame");
    const std::vector<TExpectedFrame> expected = ExpectedFrames(fed);
    if (overflowed ? !MatchesWithDrops(expected, handled) : !Matches(expected, 0, handled, 0)) {
        QString detail = QStringLiteral("stream: %1\nhandled:").arg(Escaped(fed.left(400)));
        for (const QByteArray& text : handled) {
            detail += QStringLiteral("\n  ") + Escaped(text.left(80));
        }
        FuzzFail("the handled frames differ from the complete frames of the stream", detail);
    }
    if (!handled.empty()) {
        FuzzCheck(link.LatestReceivedCmd() == QString::fromLatin1(handled.back()),
                  "the latest received frame is not the last one handled");
    }
    CheckStateInRange(status, readTemp);
    return 0;
}
