// The controller search on pseudo-terminals whose far ends the test plays: what counts as the
// controller's answer, and how long each port is given to answer.

#include <QSerialPort>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <vector>

#include "link/ControllerProbe.h"
#include "tests/support/PseudoTerminal.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestEventLoop.h"

// How a result shows in a failure message.
void PrintTo(TControllerProbe::TResult::Kind a_Kind, std::ostream* a_Out) {
    using enum TControllerProbe::TResult::Kind;
    static const char* const kNames[] = {"Waiting", "Answered", "NoAnswer", "OpenFailed",
                                         "Cancelled"};
    static_assert(int(Cancelled) == 4);
    *a_Out << kNames[int(a_Kind)];
}

namespace {

using TKind = TControllerProbe::TResult::Kind;

QByteArray FrameBytes(const QByteArray& a_Text) {
    return '\x1b' + a_Text + '\r';
}

// A far end: what waits on the line before the probe opens it, and what it sends back to the
// run-mode query, after a_ReplyDelayMSec.
struct TFarEnd {
    TFarEnd(const QByteArray& a_Waiting, const QByteArray& a_Reply, int a_ReplyDelayMSec = 0)
        : Peer(Pty) {
        Valid = Pty.IsValid() &&
                (a_Waiting.isEmpty() ||
                 (Pty.Write(a_Waiting) && Pty.WaitUntilQueued(a_Waiting.size(), 2000)));
        Peer.OnFrame = [this, a_Reply, a_ReplyDelayMSec](const QString& a_Text) {
            Queries.append(a_Text);
            if (!a_Reply.isEmpty()) {
                Peer.SendRaw(a_Reply, a_ReplyDelayMSec);
            }
        };
    }
    TPseudoTerminal Pty;
    TFramePeer Peer;
    bool Valid = false;
    QStringList Queries;
};

class ControllerProbeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureCoreApplication(); }
};

// Every port's far end behaves in its own way; all are probed at once.
TEST_F(ControllerProbeTest, OnlyTheControllersReportOnThePortAfterTheQueryIsTheAnswer) {
    struct TCase {
        const char* Name;
        QByteArray Waiting; // on the line before the probe opens the port
        QByteArray Reply;   // sent when the query comes
        TKind Kind;
        QString Mode;
    };
    const std::vector<TCase> cases = {
        {"running", {}, FrameBytes("@RUN =MOD RUN"), TKind::Answered, QStringLiteral("RUN")},
        {"projector setting mode",
         {},
         FrameBytes("@RUN =MOD PJC"),
         TKind::Answered,
         QStringLiteral("PJC")},
        {"other setting mode",
         {},
         FrameBytes("@RUN =MOD CFG"),
         TKind::Answered,
         QStringLiteral("CFG")},
        {"noise before the report",
         {},
         "\x1bxx\rzz" + FrameBytes("@RUN =MOD RUN"),
         TKind::Answered,
         QStringLiteral("RUN")},
        {"silent", {}, {}, TKind::NoAnswer, {}},
        // An answer to an earlier search that came after that one gave up.
        {"a late report waits on the line", FrameBytes("@RUN =MOD RUN"), {}, TKind::NoAnswer, {}},
        {"a late damaged report waits on the line",
         FrameBytes("@RUN =MOD 0UN"),
         {},
         TKind::NoAnswer,
         {}},
        {"a late report, then the answer", FrameBytes("@RUN =MOD PJC"), FrameBytes("@RUN =MOD RUN"),
         TKind::Answered, QStringLiteral("RUN")},
        // What is not exactly the controller's report.
        {"damaged mode", {}, FrameBytes("@RUN =MOD 0UN"), TKind::NoAnswer, {}},
        {"no mode", {}, FrameBytes("@RUN =MOD"), TKind::NoAnswer, {}},
        {"more after the mode", {}, FrameBytes("@RUN =MOD RUN 1"), TKind::NoAnswer, {}},
        {"two spaces", {}, FrameBytes("@RUN  =MOD RUN"), TKind::NoAnswer, {}},
        {"lower case", {}, FrameBytes("@run =mod run"), TKind::NoAnswer, {}},
        {"another report", {}, FrameBytes("@RUN =PWR 1"), TKind::NoAnswer, {}},
        {"another addressee", {}, FrameBytes("@PJC =MOD RUN"), TKind::NoAnswer, {}},
        {"damaged, then whole",
         {},
         FrameBytes("@RUN =MOD R?N") + FrameBytes("@RUN =MOD PJC"),
         TKind::Answered,
         QStringLiteral("PJC")},
    };
    std::vector<std::unique_ptr<TFarEnd>> ends;
    QStringList ports;
    for (const TCase& c : cases) {
        ends.push_back(std::make_unique<TFarEnd>(c.Waiting, c.Reply));
        ASSERT_TRUE(ends.back()->Valid) << c.Name;
        ports.append(ends.back()->Pty.SlavePath());
    }
    const std::vector<TControllerProbe::TResult> results = TControllerProbe::ProbeAndWait(ports);
    ASSERT_EQ(results.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(results[i].Port, ports[qsizetype(i)]) << cases[i].Name;
        EXPECT_EQ(results[i].Result, cases[i].Kind) << cases[i].Name;
        EXPECT_EQ(results[i].Mode, cases[i].Mode) << cases[i].Name;
        EXPECT_EQ(ends[i]->Queries, QStringList{QStringLiteral("@RUN ?MOD")}) << cases[i].Name;
    }
}

// A probe whose last port takes long to open, as some devices do.
class TSlowLastPortProbe : public TControllerProbe {
public:
    TSlowLastPortProbe(int a_Ports, int a_OpenMSec) : f_Ports(a_Ports), f_OpenMSec(a_OpenMSec) {}

protected:
    bool OpenPort(QSerialPort& a_Port) override {
        if (++f_Opened == f_Ports) {
            QThread::msleep(ulong(f_OpenMSec));
        }
        return TControllerProbe::OpenPort(a_Port);
    }

private:
    const int f_Ports;
    const int f_OpenMSec;
    int f_Opened = 0;
};

TEST_F(ControllerProbeTest, APortSlowToOpenHasItsWholeWait) {
    // The controller answers well within its wait, but only after the time the port took to open
    // and the answer time together have passed since the search began.
    constexpr int kOpenMSec = TControllerProbe::kAnswerWaitMSec * 7 / 10;
    constexpr int kReplyMSec = TControllerProbe::kAnswerWaitMSec / 2;
    TFarEnd silent({}, {});
    TFarEnd slow({}, FrameBytes("@RUN =MOD RUN"), kReplyMSec);
    ASSERT_TRUE(silent.Valid);
    ASSERT_TRUE(slow.Valid);
    TSlowLastPortProbe probe(2, kOpenMSec);
    bool finished = false;
    QObject::connect(&probe, &TControllerProbe::finished, [&] { finished = true; });
    probe.Start({silent.Pty.SlavePath(), slow.Pty.SlavePath()});
    ASSERT_TRUE(WaitFor([&] { return finished; }, 10 * TControllerProbe::kAnswerWaitMSec));
    ASSERT_EQ(probe.Results().size(), 2U);
    EXPECT_EQ(probe.Results()[0].Result, TKind::NoAnswer);
    EXPECT_EQ(probe.Results()[1].Result, TKind::Answered);
    EXPECT_EQ(probe.Results()[1].Mode, QStringLiteral("RUN"));
}

} // namespace
