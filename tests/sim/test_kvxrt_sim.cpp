// kvxrt-sim driven through its pseudo-terminal, as the tool drives the controller.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSerialPort>
#include <QTemporaryDir>
#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "tests/support/SimProcess.h"
#include "tests/support/TestEventLoop.h"

namespace {

// Milliseconds on the monotonic steady clock: only differences between two calls mean anything,
// and changes to the wall clock do not move them.
qint64 NowMSec() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The tool's side of the line on a plain descriptor: frames out, frames in.
class TLineClient {
public:
    ~TLineClient() {
        if (f_Fd >= 0) {
            ::close(f_Fd);
        }
    }

    bool Open(const QString& a_Device) {
        // O_NOCTTY keeps the device from becoming the controlling terminal of the test process;
        // O_CLOEXEC keeps the descriptor out of any program started later.
        f_Fd = ::open(QFile::encodeName(a_Device).constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (f_Fd < 0) {
            return false;
        }
        // Raw mode is needed because the default line discipline would buffer by line, turn each
        // CR into a newline and echo frames back; the result depends on tcsetattr alone.
        termios tio{};
        ::tcgetattr(f_Fd, &tio);
        ::cfmakeraw(&tio);
        return ::tcsetattr(f_Fd, TCSANOW, &tio) == 0;
    }

    void Send(const QString& a_Text) {
        // The frame as the controller expects it: "@RUN ?MOD" goes out as 11 bytes, which are ESC,
        // the nine characters and CR.
        const QByteArray frame = '\x1b' + a_Text.toLatin1() + '\r';
        // A failed ASSERT here returns from Send only; the calling test keeps running and still
        // records the failure.
        ASSERT_EQ(::write(f_Fd, frame.constData(), size_t(frame.size())), frame.size());
    }

    // The text of the next frame received, or "<timeout>".
    QString NextFrame(int a_TimeoutMSec = 3000) {
        // One deadline covers the whole call, so several partial reads together still wait at most
        // a_TimeoutMSec.
        const qint64 end = NowMSec() + a_TimeoutMSec;
        for (;;) {
            const qsizetype esc = f_Buff.indexOf('\x1b');
            // The CR is searched for only after the first ESC, so a stray CR in noise before a
            // frame cannot end it; while no ESC has come, nothing is taken.
            const qsizetype cr = esc < 0 ? -1 : f_Buff.indexOf('\r', esc);
            if (cr >= 0) {
                const QString text = QString::fromLatin1(f_Buff.mid(esc + 1, cr - esc - 1));
                // Removes the frame and every byte before its ESC: for "xy" ESC "@RUN =MOD RUN"
                // CR, esc is 2 and cr is 16, the text is the 13 characters between them, and all
                // 17 bytes go.
                f_Buff.remove(0, cr + 1);
                return text;
            }
            const qint64 left = end - NowMSec();
            pollfd pfd{f_Fd, POLLIN, 0};
            // A poll that times out or fails ends the wait in the same way; a read that gives
            // nothing just goes round again against the same deadline.
            if (left <= 0 || ::poll(&pfd, 1, int(left)) <= 0) {
                return QStringLiteral("<timeout>");
            }
            char buf[256];
            const ssize_t n = ::read(f_Fd, buf, sizeof buf);
            if (n > 0) {
                f_Buff.append(buf, n);
                // f_Buff loses each frame as it is taken, while f_Raw keeps every byte ever read,
                // noise included, for Raw().
                f_Raw.append(buf, n);
            }
        }
    }

    QString Ask(const QString& a_Text) {
        Send(a_Text);
        return NextFrame();
    }

    // True when a_Text gets no answer: the next frame is the answer to a run-mode query sent
    // right after it (the controller answers in order).
    bool Unanswered(const QString& a_Text) {
        // The two frames are sent back to back, so the answer to the query can only come after any
        // answer to a_Text.
        Send(a_Text);
        Send(QStringLiteral("@RUN ?MOD"));
        return NextFrame().startsWith(QStringLiteral("@RUN =MOD "));
    }

    const QByteArray& Raw() const { return f_Raw; }

private:
    // -1 until Open succeeds; the destructor closes only a real descriptor.
    int f_Fd = -1;
    QByteArray f_Buff;
    QByteArray f_Raw;
};

// One row of an exchange table: a command and the frame text it must bring back.
struct TExchange {
    const char* Command;
    const char* Answer; // "" when the controller does not answer
};

void RunExchanges(TLineClient& a_Line, const std::vector<TExchange>& a_Table) {
    for (const TExchange& x : a_Table) {
        // A non-empty Answer is compared with the reply; an empty one means the command must draw
        // no reply at all.
        if (*x.Answer) {
            // Streaming the command names the failing row in the test output.
            EXPECT_EQ(a_Line.Ask(QString::fromLatin1(x.Command)), QString::fromLatin1(x.Answer))
                << x.Command;
        } else {
            EXPECT_TRUE(a_Line.Unanswered(QString::fromLatin1(x.Command))) << x.Command;
        }
    }
}

// Each test gets its own temporary directory, simulator and line; members are destroyed in reverse
// order, so the line closes first and the directory goes last, after the simulator.
class SimTest : public ::testing::Test {
protected:
    // Starts a simulator with a_Args and opens its device.
    [[nodiscard]] bool StartSim(const QStringList& a_Args = {}) {
        // Replacing f_Sim ends the simulator of any earlier StartSim before the new one is made,
        // which lets a test run the simulator twice.
        f_Sim = std::make_unique<TSimProcess>(a_Args);
        if (!f_Sim->Start()) {
            ADD_FAILURE() << f_Sim->ErrorString().toStdString();
            return false;
        }
        f_Line = std::make_unique<TLineClient>();
        // A device that cannot be opened gives false without a failure of its own; the caller's
        // ASSERT_TRUE reports it.
        return f_Line->Open(f_Sim->DevicePath());
    }
    void StopSim() {
        // The line is closed before the simulator is stopped; any result from Stop other than 0
        // fails the test.
        f_Line.reset();
        EXPECT_EQ(f_Sim->Stop(), 0);
    }

    // The directory and whatever the tests put in it, such as the link and the state file, are
    // removed when the fixture is destroyed.
    QTemporaryDir f_Dir;
    std::unique_ptr<TSimProcess> f_Sim;
    std::unique_ptr<TLineClient> f_Line;
};

TEST_F(SimTest, AnswersRunModeAndRemovesItsLinkOnSigterm) {
    const QString link = f_Dir.filePath(QStringLiteral("port"));
    ASSERT_TRUE(StartSim({QStringLiteral("--link"), link}));
    // The link made with --link must point at the same device that the line opened.
    EXPECT_EQ(QFileInfo(link).symLinkTarget(), f_Sim->DevicePath());
    EXPECT_EQ(f_Line->Ask(QStringLiteral("@RUN ?MOD")), QStringLiteral("@RUN =MOD RUN"));
    StopSim();
    // Once stopped, the simulator must have removed the link, so no symbolic link is left at that
    // path.
    EXPECT_FALSE(QFileInfo(link).isSymLink());
}

// The tool's write sequence in one run, its read sequence in a later run on the same state file.
TEST_F(SimTest, SettingWrittenInOneRunIsReadBackInTheNext) {
    // Both runs use this one path, so whatever the first run stores is what the second run reads.
    const QString state = f_Dir.filePath(QStringLiteral("state"));
    ASSERT_TRUE(StartSim({QStringLiteral("--state"), state}));
    // Each set is echoed back with = in place of >; >PJC 0 enters the setting mode and >PJC 1
    // leaves it, and the answer shows the run mode again.
    RunExchanges(*f_Line, {
                              {"@RUN >PJC 0", "@RUN =MOD PJC"},
                              {"@PJC:2 >COM 121010502", "@PJC:2 =COM 121010502"},
                              {"@PJC:2 >PON 06505752204F4E", "@PJC:2 =PON 06505752204F4E"},
                              {"@PJC:2 >POF 0150", "@PJC:2 =POF 0150"},
                              {"@PJC:2 >PRQ 00", "@PJC:2 =PRQ 00"},
                              {"@PJC:2 >PNT:0 02300D", "@PJC:2 =PNT:0 02300D"},
                              {"@PJC:2 >PNT:1 05504F4E****", "@PJC:2 =PNT:1 05504F4E****"},
                              {"@RUN >PJC 1", "@RUN =MOD RUN"},
                          });
    // Ending the process between the runs makes the read-back come from the state file, not from
    // memory.
    StopSim();

    ASSERT_TRUE(StartSim({QStringLiteral("--state"), state}));
    // Port 1, never set, still gives the values the simulator starts with, and this run leaves the
    // mode with >PJC 2 instead of >PJC 1.
    RunExchanges(*f_Line, {
                              {"@RUN >PJC 0", "@RUN =MOD PJC"},
                              {"@PJC:2 ?COM", "@PJC:2 =COM 121010502"},
                              {"@PJC:2 ?PON", "@PJC:2 =PON 06505752204F4E"},
                              {"@PJC:2 ?POF", "@PJC:2 =POF 0150"},
                              {"@PJC:2 ?PRQ", "@PJC:2 =PRQ 00"},
                              {"@PJC:2 ?PNT:0", "@PJC:2 =PNT:0 02300D"},
                              {"@PJC:2 ?PNT:1", "@PJC:2 =PNT:1 05504F4E****"},
                              {"@PJC:1 ?COM", "@PJC:1 =COM 002001010"},
                              {"@PJC:1 ?PON", "@PJC:1 =PON 00"},
                              {"@RUN >PJC 2", "@RUN =MOD RUN"},
                          });
    StopSim();
}

TEST_F(SimTest, QuitWithoutUpdateDropsPendingSettings) {
    const QString state = f_Dir.filePath(QStringLiteral("state"));
    ASSERT_TRUE(StartSim({QStringLiteral("--state"), state}));
    // Nothing in this table ends with an applied setting: >PJC 2 drops the first sets, and after
    // the 00 COM the >PJC 1 leaves both queries at the starting values, which the missing state
    // file at the end confirms.
    RunExchanges(*f_Line, {
                              {"@RUN >PJC 0", "@RUN =MOD PJC"},
                              {"@PJC:1 >COM 032000502", "@PJC:1 =COM 032000502"},
                              {"@PJC:1 >PON 014F", "@PJC:1 =PON 014F"},
                              // Queries give the stored values while sets are pending.
                              {"@PJC:1 ?COM", "@PJC:1 =COM 002001010"},
                              {"@RUN >PJC 2", "@RUN =MOD RUN"},
                              // Outside the mode the port commands go unanswered.
                              {"@PJC:1 ?COM", ""},
                              {"@RUN >PJC 0", "@RUN =MOD PJC"},
                              {"@PJC:1 ?COM", "@PJC:1 =COM 002001010"},
                              {"@PJC:1 ?PON", "@PJC:1 =PON 00"},
                              // "00" tells the port it has no setting: its commands go too.
                              {"@PJC:1 >COM 032000502", "@PJC:1 =COM 032000502"},
                              {"@PJC:1 >PON 014F", "@PJC:1 =PON 014F"},
                              {"@PJC:1 >COM 00", "@PJC:1 =COM 00"},
                              {"@RUN >PJC 1", "@RUN =MOD RUN"},
                              {"@RUN >PJC 0", "@RUN =MOD PJC"},
                              {"@PJC:1 ?COM", "@PJC:1 =COM 002001010"},
                              {"@PJC:1 ?PON", "@PJC:1 =PON 00"},
                              // Malformed values are refused and not answered.
                              {"@PJC:1 >PON 0350", ""},
                              {"@PJC:1 >PON 01G0", ""},
                              {"@PJC:1 >COM 0320", ""},
                              {"@PJC:1 >COM 033000502", ""},
                              {"@PJC:1 ?PNT:2", ""},
                              {"@PJC:3 ?COM", ""},
                          });
    StopSim();
    EXPECT_FALSE(QFile::exists(state)) << "nothing was applied, so nothing is written";
}

TEST_F(SimTest, RunTimeStateOfKvxRt80a) {
    // Started without --model, so the rows below describe the default model.
    ASSERT_TRUE(StartSim());
    // Each GPO set answers with the whole GPO:0 string, output n being character n: >GPO:2 1 turns
    // 000N0N into 010N0N, the fourth character is N, and >GPO:4 1 gets no answer. PJP works the
    // same way, and PJP:0 sets both outputs, so 01 becomes 11.
    RunExchanges(*f_Line, {
                              {"@RUN ?PWR", "@RUN =PWR 0"},
                              {"@RUN >PWR 110000001", "@RUN =PWR 1"},
                              {"@RUN ?PWR", "@RUN =PWR 1"},
                              {"@RUN >PWR 1", ""},
                              {"@RUN >PWR 0", "@RUN =PWR 0"},
                              {"@RUN ?GPO:0", "@RUN =GPO:0 000N0N"},
                              {"@RUN >GPO:2 1", "@RUN =GPO:0 010N0N"},
                              {"@RUN >GPO:5 1", "@RUN =GPO:0 010N1N"},
                              {"@RUN >GPO:4 1", ""},
                              {"@RUN >GPO:0 0", "@RUN =GPO:0 000N0N"},
                              {"@RUN ?PJP:0", "@RUN =PJP:0 00"},
                              {"@RUN >PJP:2 1", "@RUN =PJP:0 01"},
                              {"@RUN >PJP:0 1", "@RUN =PJP:0 11"},
                              {"@RUN >PJP:1 0", "@RUN =PJP:0 01"},
                              {"@RUN >HOP:2 31", "@RUN =HOP:2 31"},
                              {"@RUN ?HOP:1", "@RUN =HOP:1 10"},
                              {"@RUN ?HOP:2", "@RUN =HOP:2 31"},
                              {"@RUN >HOP:1 61", ""},
                              {"@RUN ?AOP", "@RUN =AOP 1"},
                              {"@RUN >AOP 2", "@RUN =AOP 2"},
                              {"@RUN ?VLI", "@RUN =VLI 0500500500500500"},
                              {"@RUN >VLI 0000501000070001", "@RUN =VLI 0000501000070001"},
                              {"@RUN >VLI 1010501000070001", ""},
                              {"@RUN >VLM 0300", "@RUN =VLM 0300"},
                              {"@RUN ?VLM", "@RUN =VLM 0300"},
                              {"@CSL ?VLT", "@CSL =VLT 0085"},
                              {"@RUN ?XYZ", ""},
                          });
    // A one-shot pulse is reported at its start and, unasked, at its end.
    EXPECT_EQ(f_Line->Ask(QStringLiteral("@RUN >GPO:1 2050")),
              QStringLiteral("@RUN =GPO:0 100N0N"));
    // The end-of-pulse frame arrives with no command sent, within the default 3000 ms of
    // NextFrame.
    EXPECT_EQ(f_Line->NextFrame(), QStringLiteral("@RUN =GPO:0 000N0N"));
}

TEST_F(SimTest, KvxRt90bHasOneProjectorOneHdmiOutputNoAudioOutputAndOnePort) {
    // With KVX-RT90B the PJP string has one character, and the second HDMI output, the audio
    // output and port 2 get no answer.
    ASSERT_TRUE(StartSim({QStringLiteral("--model"), QStringLiteral("KVX-RT90B")}));
    RunExchanges(*f_Line, {
                              {"@RUN ?PJP:0", "@RUN =PJP:0 0"},
                              {"@RUN >PJP:1 1", "@RUN =PJP:0 1"},
                              {"@RUN >PJP:2 1", ""},
                              {"@RUN ?HOP:1", "@RUN =HOP:1 10"},
                              {"@RUN ?HOP:2", ""},
                              {"@RUN ?AOP", ""},
                              {"@RUN >AOP 1", ""},
                              {"@RUN >PJC 0", "@RUN =MOD PJC"},
                              {"@PJC:1 ?COM", "@PJC:1 =COM 002001010"},
                              {"@PJC:2 ?COM", ""},
                          });
}

// A named option case: the simulator arguments and the table to run against them.
struct TOptionCase {
    const char* Name;
    QStringList Args;
    std::vector<TExchange> Exchanges;
};

// Lets gtest print a case by its name when a parameterized test fails; gtest finds it through
// argument-dependent lookup.
void PrintTo(const TOptionCase& a_Case, std::ostream* a_Out) {
    *a_Out << a_Case.Name;
}

class SimOptionTest : public SimTest, public ::testing::WithParamInterface<TOptionCase> {};

TEST_P(SimOptionTest, Answers) {
    ASSERT_TRUE(StartSim(GetParam().Args));
    RunExchanges(*f_Line, GetParam().Exchanges);
}

// The name lambda gives each instance its case name, as in Options/SimOptionTest.Answers/DipOff.
// --drop PON drops both the query and the set, while --drop ?POF drops only the query, so >POF is
// still echoed.
INSTANTIATE_TEST_SUITE_P(
    Options, SimOptionTest,
    ::testing::Values(
        TOptionCase{"DipOff",
                    {QStringLiteral("--dip-off")},
                    {{"@RUN >PJC 0", ""}, {"@RUN ?MOD", "@RUN =MOD RUN"}, {"@PJC:1 ?COM", ""}}},
        TOptionCase{"WrongMode",
                    {QStringLiteral("--wrong-mode")},
                    {{"@RUN >PJC 0", "@RUN =MOD RUN"}, {"@PJC:1 ?COM", ""}}},
        TOptionCase{"DropKeyword",
                    {QStringLiteral("--drop"), QStringLiteral("PON"), QStringLiteral("--drop"),
                     QStringLiteral("?POF")},
                    {{"@RUN >PJC 0", "@RUN =MOD PJC"},
                     {"@PJC:1 ?COM", "@PJC:1 =COM 002001010"},
                     {"@PJC:1 ?PON", ""},
                     {"@PJC:1 >PON 014F", ""},
                     {"@PJC:1 ?POF", ""},
                     {"@PJC:1 >POF 014F", "@PJC:1 =POF 014F"}}}),
    [](const auto& a_Info) { return std::string(a_Info.param.Name); });

TEST_F(SimTest, SilentNeverAnswers) {
    ASSERT_TRUE(StartSim({QStringLiteral("--silent")}));
    // Sent without Ask so that the short 300 ms wait below replaces the default of 3000 ms.
    f_Line->Send(QStringLiteral("@RUN ?MOD"));
    EXPECT_EQ(f_Line->NextFrame(300), QStringLiteral("<timeout>"));
}

// Noise, byte-wise sending and a delay still give whole, correct answers after the delay.
TEST_F(SimTest, NoiseSplitAndDelayKeepFramesIntact) {
    ASSERT_TRUE(StartSim({QStringLiteral("--noise"), QStringLiteral("--split"),
                          QStringLiteral("--delay-ms"), QStringLiteral("150")}));
    // Timed from before the command is sent, so the 150 ms delay must fall within the measured
    // span.
    const qint64 t0 = NowMSec();
    EXPECT_EQ(f_Line->Ask(QStringLiteral("@RUN ?MOD")), QStringLiteral("@RUN =MOD RUN"));
    EXPECT_GE(NowMSec() - t0, 150);
    EXPECT_EQ(f_Line->Ask(QStringLiteral("@CSL ?VLT")), QStringLiteral("@CSL =VLT 0085"));
    // With --noise the first bytes read come before any ESC; NextFrame dropped them, and only
    // Raw() still holds them.
    EXPECT_FALSE(f_Line->Raw().startsWith('\x1b')) << "bytes outside frames come first";
}

// The tool closes and opens the port during its sequences; the device must keep working.
TEST_F(SimTest, SerialPortClosedAndOpenedAgainKeepsWorking) {
    EnsureCoreApplication();
    ASSERT_TRUE(StartSim());
    // Closing the client first leaves the QSerialPort as the only descriptor this process has on
    // the device, so each close below leaves the process with nothing open on it.
    f_Line.reset();
    QSerialPort port(f_Sim->DevicePath());
    // These are set before open, and QSerialPort applies them at each of the three opens.
    port.setBaudRate(38400);
    port.setFlowControl(QSerialPort::HardwareControl);
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(port.open(QIODevice::ReadWrite)) << port.errorString().toStdString();
        port.write("\x1b@RUN >PJC 0\r");
        QByteArray answer;
        // An answer may come in pieces: reading continues until the bytes end with CR or 3000 ms
        // pass without new data.
        while (!answer.endsWith('\r') && port.waitForReadyRead(3000)) {
            answer += port.readAll();
        }
        // Compared byte for byte, ESC and CR included, since no --noise was given.
        EXPECT_EQ(answer, QByteArray("\x1b@RUN =MOD PJC\r")) << "round " << round;
        port.close();
    }
}

} // namespace
