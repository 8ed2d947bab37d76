// The timing faults of a read on an in-memory line and a virtual clock: the controller's answers
// come at the millisecond the case says, in the pieces it says, so that an answer just before or
// after the 5 s answer time lands where it is meant to on any machine, and a timed-out step costs
// no real time. The same faults run against kvxrt-cli on pseudo-terminals in the fault table.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QRandomGenerator>
#include <functional>
#include <memory>

#include "link/DebugLog.h"
#include "link/VirtualLine.h"
#include "link/dm_IF_ForHardware.h"
#include "model/CL_Defines.h"
#include "model/CL_Funcs.h"
#include "model/CL_cls_HardwareStatus.h"
#include "settings/PjCmdTable.h"
#include "tests/support/QtPrinters.h"
#include "workflow/PortSettingsWorkflow.h"

using namespace PortSettingsTexts;
using Kind = TPortSettingsOutcome::Kind;

namespace {

void EnsureApp() {
    if (QCoreApplication::instance() == nullptr) {
        static int argc = 1;
        static char name[] = "test_workflow";
        static char* argv[] = {name, nullptr};
        static QCoreApplication app(argc, argv);
    }
}

// The controller's answer to a command. Port 1 holds id 0A (10), 19200 bit/s, even parity,
// RTS/CTS, check interval 5 s, receive timeout 10 s; port 2 another setting.
QString HonestAnswer(const QString& a_Cmd) {
    const QStringList pieces = a_Cmd.split(u' ');
    const QString address = pieces.value(0);
    const QString keyword = pieces.value(1).mid(1);
    if (address == QStringLiteral("@RUN")) {
        return QStringLiteral("@RUN =MOD ") + (pieces.value(2) == QStringLiteral("0")
                                                   ? QStringLiteral("PJC")
                                                   : QStringLiteral("RUN"));
    }
    if (pieces.value(1).startsWith(u'>')) {
        return address + QStringLiteral(" =") + keyword + u' ' + pieces.value(2);
    }
    const bool port1 = address == QStringLiteral("@PJC:1");
    if (keyword == QStringLiteral("COM")) {
        return address + QStringLiteral(" =COM ") +
               (port1 ? QStringLiteral("0A1210510") : QStringLiteral("1B0000101"));
    }
    // Port 1's commands are the first two letters of their keyword, port 2's the first one.
    const QByteArray letters = keyword.left(port1 ? 2 : 1).toLatin1();
    return address + QStringLiteral(" =") + keyword + u' ' + FormatPadded(int(letters.size()), 2) +
           QString::fromLatin1(letters.toHex().toUpper());
}

// The controller at the far end of the in-memory line: each command goes to OnCommand, which
// answers honestly at once unless a case installs its fault.
struct TVirtualRig {
    TVirtualRig() {
        EnsureApp();
        Line.SetFarEnd([this](const QByteArray& a_Bytes) {
            for (const QByteArray& frame : a_Bytes.split('\r')) {
                if (frame.startsWith('\x1b')) {
                    const QString cmd = QString::fromLatin1(frame.mid(1));
                    Received.append(cmd);
                    OnCommand(cmd);
                }
            }
        });
        OnCommand = [this](const QString& a_Cmd) { Send(HonestAnswer(a_Cmd)); };
        Link.SetEnvSetting(kModel_RT80A);
        Open();
    }

    void Open() { ASSERT_TRUE(Link.OpenComPort(QStringLiteral("VCOM1"), ControllerComSettings())); }

    // A frame a_DelayMSec after now, whole or a_PieceSize bytes at a time a_GapMSec apart.
    void Send(const QString& a_Frame, quint32 a_DelayMSec = 0, int a_PieceSize = 0,
              quint32 a_GapMSec = 0) {
        const QByteArray bytes = Tmod_IF_ForHardware::FrameOf(a_Frame);
        const int size = a_PieceSize > 0 ? a_PieceSize : int(bytes.size());
        quint32 at = a_DelayMSec;
        for (qsizetype i = 0; i < bytes.size(); i += size, at += a_GapMSec) {
            Clock.Schedule(at, [this, piece = bytes.mid(i, size)] { Line.Deliver(piece); });
        }
    }

    // a_Bytes as they are, a_PieceSize bytes a millisecond, from now.
    void SendRaw(const QByteArray& a_Bytes, int a_PieceSize) {
        quint32 at = 0;
        for (qsizetype i = 0; i < a_Bytes.size(); i += a_PieceSize, ++at) {
            Clock.Schedule(at,
                           [this, piece = a_Bytes.mid(i, a_PieceSize)] { Line.Deliver(piece); });
        }
    }

    TPortSettingsOutcome Read() {
        const quint64 t0 = Clock.Elapsed();
        const TPortSettingsOutcome outcome = Workflow.DoProcess_ReadRsPortSettings(1, ReadList);
        ReadMSec = Clock.Elapsed() - t0;
        return outcome;
    }

    TVirtualClock Clock{0xFFFFFFFFu - 2500u}; // the tick counter wraps around during the read
    TMemoryLine Line{Clock};
    THardwareStatus HardwareStatus;
    TCslBoxStatus CslBoxStatus;
    TPjSettings_ReadTemp ReadTemp;
    TDebugLog Log;
    Tmod_IF_ForHardware Link{HardwareStatus, CslBoxStatus, ReadTemp, Log, Line, Clock};
    TPortSettingsWorkflow Workflow{Link, HardwareStatus, ReadTemp, [this] { Open(); }};
    TPjSettingsList ReadList;
    std::function<void(const QString&)> OnCommand;
    QStringList Received;
    quint64 ReadMSec = 0;
};

const QStringList kWholeRead{"@RUN >PJC 0", "@PJC:1 ?COM",   "@PJC:1 ?PON",   "@PJC:1 ?POF",
                             "@PJC:1 ?PRQ", "@PJC:1 ?PNT:0", "@PJC:1 ?PNT:1", "@RUN >PJC 2"};

struct TTimingCase {
    const char* Name;
    // Installs the fault; the command's honest answer is HonestAnswer(command).
    std::function<void(TVirtualRig&)> Fault;
    Kind Result;
    QString Text;
    QStringList Frames;
    // The virtual time the read takes, at least and at most.
    quint64 MinMSec;
    quint64 MaxMSec;
};

// a_Fault handles the commands that begin with a_Prefix; the others are answered at once.
std::function<void(TVirtualRig&)> On(const char* a_Prefix,
                                     std::function<void(TVirtualRig&, const QString&)> a_Fault) {
    return [prefix = QString::fromLatin1(a_Prefix), a_Fault](TVirtualRig& a_Rig) {
        a_Rig.OnCommand = [&a_Rig, prefix, a_Fault](const QString& a_Cmd) {
            if (a_Cmd.startsWith(prefix)) {
                a_Fault(a_Rig, a_Cmd);
            } else {
                a_Rig.Send(HonestAnswer(a_Cmd));
            }
        };
    };
}

std::function<void(TVirtualRig&)> AnswerAfter(const char* a_Prefix, quint32 a_DelayMSec) {
    return On(a_Prefix, [a_DelayMSec](TVirtualRig& a_Rig, const QString& a_Cmd) {
        a_Rig.Send(HonestAnswer(a_Cmd), a_DelayMSec);
    });
}

// Port 2's answer to the same question first; port 1's own a_DelayMSec later, or never (-1).
std::function<void(TVirtualRig&)> OtherPortFirst(int a_DelayMSec) {
    return On("@PJC:1 ?", [a_DelayMSec](TVirtualRig& a_Rig, const QString& a_Cmd) {
        QString other = a_Cmd;
        other.replace(0, 7, QStringLiteral("@PJC:2 "));
        a_Rig.Send(HonestAnswer(other));
        if (a_DelayMSec >= 0) {
            a_Rig.Send(HonestAnswer(a_Cmd), quint32(a_DelayMSec));
        }
    });
}

// Four megabytes of noise, or of a frame that never ends, before the mode's answer.
constexpr int kJunkBytes = 4 * 1024 * 1024;
constexpr int kJunkPiece = 64 * 1024;

QByteArray Noise() {
    QByteArray bytes(kJunkBytes, '\0');
    QRandomGenerator random(20240611);
    for (char& c : bytes) {
        do {
            c = char(random.bounded(256));
        } while (c == '\x1b' || c == '\r');
    }
    return bytes;
}

std::function<void(TVirtualRig&)> JunkBeforeTheModeAnswer(QByteArray a_Junk, bool a_ThenAnswer) {
    return On("@RUN >PJC 0", [a_Junk, a_ThenAnswer](TVirtualRig& a_Rig, const QString& a_Cmd) {
        a_Rig.SendRaw(a_Junk, kJunkPiece);
        if (a_ThenAnswer) {
            a_Rig.Send(HonestAnswer(a_Cmd), kJunkBytes / kJunkPiece);
        }
    });
}

const QString kStep1Failed = kReadFailed + kLineBreak + kSendFailed + QStringLiteral("（1）");

// Each answer is looked at every poll interval; a read has seven waited steps, six of them
// questions about port 1.
constexpr quint64 kPoll = kAckPollIntervalMSec;
constexpr quint64 kSteps = 2 + kPjCmdRows.size();
constexpr quint64 kQuestions = kSteps - 1;

const TTimingCase kTimingCases[] = {
    {"NoFault", [](TVirtualRig&) {}, Kind::Success, kReadDone, kWholeRead, 0, kSteps* kPoll},
    // The answer time is 5000 ms, and looked at every 100 ms: an answer 4900 ms after the
    // command was taken, and one at 5050 ms that comes before the look that ends the wait, both
    // count.
    {"AnswerJustBeforeTheTimeout", AnswerAfter("@PJC:1 ?COM", 4900), Kind::Success, kReadDone,
     kWholeRead, 4900, 4900 + kSteps* kPoll},
    {"AnswerBeforeTheLastLook", AnswerAfter("@PJC:1 ?COM", 5050), Kind::Success, kReadDone,
     kWholeRead, 5050, 5050 + kSteps* kPoll},
    {"AnswerJustAfterTheTimeout",
     AnswerAfter("@PJC:1 ?COM", 5200),
     Kind::Failed,
     kStep1Failed,
     {"@RUN >PJC 0", "@PJC:1 ?COM", "@RUN >PJC 2"},
     kAckTimeoutMSec,
     kAckTimeoutMSec + 2 * kPoll},
    {"SilentController",
     On("@RUN >PJC 0", [](TVirtualRig&, const QString&) {}),
     Kind::Failed,
     kReadFailed + kLineBreak + kDipSwitch_RT80A,
     {"@RUN >PJC 0", "@RUN >PJC 2"},
     kAckTimeoutMSec,
     kAckTimeoutMSec + kPoll},
    {"AnswersSplitByteByByte",
     On("@",
        [](TVirtualRig& a_Rig, const QString& a_Cmd) { a_Rig.Send(HonestAnswer(a_Cmd), 0, 1, 2); }),
     Kind::Success, kReadDone, kWholeRead, 0, 1000},
    {"ReportsForTheOtherPort", OtherPortFirst(0), Kind::Success, kReadDone, kWholeRead, 0,
     kSteps* kPoll},
    {"OtherPortAnswersFirst400MsAhead", OtherPortFirst(400), Kind::Success, kReadDone, kWholeRead,
     kQuestions * 400, kQuestions * 400 + kSteps* kPoll},
    {"AnswersOnlyAboutTheOtherPort",
     OtherPortFirst(-1),
     Kind::Failed,
     kStep1Failed,
     {"@RUN >PJC 0", "@PJC:1 ?COM", "@RUN >PJC 2"},
     kAckTimeoutMSec,
     kAckTimeoutMSec + 2 * kPoll},
    // The mode's answer behind 4 MiB of bytes that are no frame.
    {"NoiseWithoutEscOrCr", JunkBeforeTheModeAnswer(Noise(), true), Kind::Success, kReadDone,
     kWholeRead, 0, kJunkBytes / kJunkPiece + kSteps* kPoll},
    // The mode's answer never ends, so entering the mode got no answer.
    {"FrameThatNeverEnds",
     JunkBeforeTheModeAnswer(QByteArray("\x1b@RUN =MOD PJC") + QByteArray(kJunkBytes, 'x'), false),
     Kind::Failed,
     kReadFailed + kLineBreak + kDipSwitch_RT80A,
     {"@RUN >PJC 0", "@RUN >PJC 2"},
     kAckTimeoutMSec,
     kAckTimeoutMSec + 2 * kPoll},
    // A frame like the answer that came while the command waited for CTS, before it was
    // written, does not answer it.
    {"ModeAnswerThatCameWhileCtsWasAwaited",
     [](TVirtualRig& a_Rig) {
         a_Rig.Line.SetModemLines(true, false);
         a_Rig.Send(QStringLiteral("@RUN =MOD PJC"), 10);
         On("@RUN >PJC 0", [](TVirtualRig&, const QString&) {})(a_Rig);
     },
     Kind::Failed,
     kReadFailed + kLineBreak + kDipSwitch_RT80A,
     {"@RUN >PJC 0", "@RUN >PJC 2"},
     kAckTimeoutMSec,
     kAckTimeoutMSec + 2 * (kCtsWaitLimitMSec + 2 * kPoll)},
};

void PrintTo(const TTimingCase& a_Case, std::ostream* a_Os) {
    *a_Os << a_Case.Name;
}

class SequenceTimingTest : public ::testing::TestWithParam<TTimingCase> {};

TEST_P(SequenceTimingTest, EndsWithItsOutcomeAtItsTime) {
    const TTimingCase& c = GetParam();
    TVirtualRig rig;
    c.Fault(rig);
    const TPortSettingsOutcome outcome = rig.Read();
    EXPECT_EQ(outcome.Result, c.Result) << outcome.Text.toStdString();
    EXPECT_EQ(outcome.Text, c.Text);
    EXPECT_EQ(rig.Received, c.Frames);
    EXPECT_GE(rig.ReadMSec, c.MinMSec);
    EXPECT_LE(rig.ReadMSec, c.MaxMSec);
    if (c.Result == Kind::Success) {
        ASSERT_GE(rig.ReadList.Count(), 1);
        const TPjSettings& read = *rig.ReadList.Items(0);
        EXPECT_EQ(read.PjSettingId(), 0x0A);
        EXPECT_EQ(read.ComPortSettings().Baudrate(), br19200);
        EXPECT_EQ(read.ComPortSettings().Parity(), prEven);
        EXPECT_EQ(read.ComPortSettings().FlowControl(), fcHardware);
        EXPECT_EQ(read.CmdSettings().CmdResponseCheckInterval(), 5);
        EXPECT_EQ(read.CmdSettings().CmdReceiveTimeout(), 10);
        EXPECT_EQ(read.CmdList().PowerOn, QStringLiteral("50,4F"));
        EXPECT_EQ(read.CmdList().PowerStatusNotify_Running, QStringLiteral("50,4E"));
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, SequenceTimingTest, ::testing::ValuesIn(kTimingCases),
                         [](const ::testing::TestParamInfo<TTimingCase>& a_Info) {
                             return std::string(a_Info.param.Name);
                         });

// The leave command's answer that never comes costs the next sequence its leave wait, and no
// more; one that comes late is taken for it and costs nothing.
TEST(SequenceTiming, LeaveAnswerIsAwaitedAtMostTheLeaveWait) {
    struct TCase {
        int LeaveAnswerMSec; // -1: never
        quint64 MinMSec;
        quint64 MaxMSec;
    };
    for (const TCase& c : {TCase{-1, TPortSettingsWorkflow::kLeaveAnswerWaitMSec,
                                 TPortSettingsWorkflow::kLeaveAnswerWaitMSec + 20},
                           TCase{300, 300, 320}, TCase{0, 0, 20}}) {
        SCOPED_TRACE(c.LeaveAnswerMSec);
        TVirtualRig rig;
        On("@RUN >PJC 2", [&c](TVirtualRig& a_Rig, const QString& a_Cmd) {
            if (c.LeaveAnswerMSec >= 0) {
                a_Rig.Send(HonestAnswer(a_Cmd), quint32(c.LeaveAnswerMSec));
            }
        })(rig);
        ASSERT_EQ(rig.Read().Result, Kind::Success);
        const quint64 t0 = rig.Clock.Elapsed();
        rig.Workflow.DoProcess_AwaitLeaveAnswer();
        EXPECT_GE(rig.Clock.Elapsed() - t0, c.MinMSec);
        EXPECT_LE(rig.Clock.Elapsed() - t0, c.MaxMSec);
    }
}

// A leave command's answer later than the leave wait comes while the next read waits for its
// enter command's answer: it is the leave's, and the enter command's own answer decides.
constexpr quint32 kLateLeaveAnswerMSec = TPortSettingsWorkflow::kLeaveAnswerWaitMSec + 50;

TEST(SequenceTiming, LeaveAnswerLaterThanTheLeaveWaitIsNotTheNextEnterAnswer) {
    struct TCase {
        const char* EnterAnswer;
        Kind Result;
        QString Text;
    } const cases[] = {
        {"@RUN =MOD PJC", Kind::Success, kReadDone},
        {"@RUN =MOD RUN", Kind::Failed, kReadFailed + kLineBreak + kModeNotEntered},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.EnterAnswer);
        TVirtualRig rig;
        On("@RUN >PJC 2", [](TVirtualRig& a_Rig, const QString& a_Cmd) {
            a_Rig.Send(HonestAnswer(a_Cmd), kLateLeaveAnswerMSec);
        })(rig);
        ASSERT_EQ(rig.Read().Result, Kind::Success);
        On("@RUN >PJC ", [&c](TVirtualRig& a_Rig, const QString& a_Cmd) {
            a_Rig.Send(a_Cmd == QStringLiteral("@RUN >PJC 0") ? QString::fromLatin1(c.EnterAnswer)
                                                              : HonestAnswer(a_Cmd),
                       200);
        })(rig);
        const TPortSettingsOutcome outcome = rig.Read();
        EXPECT_EQ(outcome.Result, c.Result) << outcome.Text.toStdString();
        EXPECT_EQ(outcome.Text, c.Text);
    }
}

} // namespace
