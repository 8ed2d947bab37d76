/*
 * Tests the mappings between the serial-port enums and their command codes, texts and captions,
 * the defaults and stores of TMyComPortSettings, the supported models of TEnvSettings and the
 * eight-character dip switch text of TDswStat. Each mapping test walks a table under SCOPED_TRACE
 * so a failure names its case. Only 9600, 19200 and 38400 are valid rates, and every other rate,
 * code or text falls back to 38400; unknown parity and flow codes fall back to none.
 */
#include <gtest/gtest.h>

#include "model/CL_Funcs.h"
#include "model/CL_Types.h"
#include "model/cls_EnvSettings.h"
#include "tests/model/model_test_util.h"

// The full-width parentheses of the captions are written as escapes, so that a half-width
// character in the code cannot pass by looking alike.
#define FW_OPEN "\uFF08"
#define FW_CLOSE "\uFF09"

namespace {

// Storing an invalid rate reads back as br38400, the same fallback as code 2; each case starts
// from br9600 so a change to 38400 is visible.
TEST(BaudRate, EveryMemberMapsToCodeAndStoredValue) {
    struct Case {
        TBaudRate rate;
        bool valid;
        int code;
        TBaudRate stored; // what TMyComPortSettings reads back after storing rate
    };
    const Case cases[] = {
        {br1200, false, 2, br38400},  {br2400, false, 2, br38400},   {br4800, false, 2, br38400},
        {br9600, true, 0, br9600},    {br19200, true, 1, br19200},   {br38400, true, 2, br38400},
        {br57600, false, 2, br38400}, {br115200, false, 2, br38400}, {brCustom, false, 2, br38400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(BaudRateValue(c.rate));
        EXPECT_EQ(IsValidBaudRate(c.rate), c.valid);
        EXPECT_EQ(GetCmdInt_FromBaudRate(c.rate), c.code);
        TMyComPortSettings s;
        s.SetBaudrate(br9600);
        s.SetBaudrate(c.rate);
        EXPECT_EQ(s.Baudrate(), c.stored);
    }
}

// Code 3, a negative code and the raw rate 9600 used as a code all give br38400; text must be one
// of the three exact decimal strings, so "115200", "-9600" and "19200x" fall back too.
TEST(BaudRate, FromCodeAndFromText) {
    const std::pair<int, TBaudRate> codes[] = {{0, br9600},  {1, br19200},  {2, br38400},
                                               {3, br38400}, {-1, br38400}, {9600, br38400}};
    for (const auto& [code, rate] : codes) {
        SCOPED_TRACE(code);
        EXPECT_EQ(GetBaudRate_FromCmdInt(code), rate);
    }
    const std::pair<const char*, TBaudRate> texts[] = {
        {"9600", br9600},    {"19200", br19200}, {"38400", br38400}, {"115200", br38400},
        {"1200", br38400},   {"abc", br38400},   {"", br38400},      {"-9600", br38400},
        {"19200x", br38400}, {"0", br38400},
    };
    for (const auto& [text, rate] : texts) {
        SCOPED_TRACE(text);
        EXPECT_EQ(GetBaudRate_FromStr(text), rate);
    }
    // The settings file stores a rate as its text; the three usable rates survive the round trip.
    for (const TBaudRate rate : {br9600, br19200, br38400}) {
        // Stored as text, each usable rate must parse back to itself.
        EXPECT_EQ(GetBaudRate_FromStr(GetStr_FromBaudRate(rate)), rate);
    }
    EXPECT_EQ(GetStr_FromBaudRate(br19200), "19200");
}

// Mark and space have codes 3 and 4 but empty captions, and codes 3 and 4 read back as prNone, so
// those two do not survive a round trip.
TEST(Parity, CodesAndCaptions) {
    struct Case {
        TParityBits parity;
        int code;
        const char* caption;
    };
    const Case cases[] = {
        {prNone, 0, "なし"},
        {prOdd, 1, "あり" FW_OPEN "奇数" FW_CLOSE},
        {prEven, 2, "あり" FW_OPEN "偶数" FW_CLOSE},
        {prMark, 3, ""},
        {prSpace, 4, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(GetCmdInt_FromParity(c.parity), c.code);
        EXPECT_EQ(GetCaption_Parity(c.parity), QString::fromUtf8(c.caption));
    }
    const std::pair<int, TParityBits> fromCode[] = {{0, prNone}, {1, prOdd},  {2, prEven},
                                                    {3, prNone}, {4, prNone}, {-1, prNone}};
    for (const auto& [code, parity] : fromCode) {
        SCOPED_TRACE(code);
        EXPECT_EQ(GetParity_FromCmdInt(code), parity);
    }
}

// Software and custom flow control send code 0 like none and have empty captions; only code 1
// reads back as hardware.
TEST(FlowControl, CodesAndCaptions) {
    struct Case {
        TFlowControl flow;
        int code;
        const char* caption;
    };
    const Case cases[] = {
        {fcNone, 0, "なし"},
        {fcHardware, 1, "あり" FW_OPEN "RTS/CTS" FW_CLOSE},
        {fcSoftware, 0, ""},
        {fcCustom, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.flow));
        EXPECT_EQ(GetCmdInt_FromFlowControl(c.flow), c.code);
        EXPECT_EQ(GetCaption_FlowControl(c.flow), QString::fromUtf8(c.caption));
    }
    const std::pair<int, TFlowControl> fromCode[] = {
        {0, fcNone}, {1, fcHardware}, {2, fcNone}, {3, fcNone}, {-1, fcNone}};
    for (const auto& [code, flow] : fromCode) {
        SCOPED_TRACE(code);
        EXPECT_EQ(GetFlowControl_FromCmdInt(code), flow);
    }
}

// A fresh object holds 38400, none and none; Init restores exactly that, checked by comparing with
// a new object.
TEST(MyComPortSettings, InitSetsDefaultsAndWritesStoreMembers) {
    TMyComPortSettings s;
    EXPECT_EQ(s.Baudrate(), br38400);
    EXPECT_EQ(s.Parity(), prNone);
    EXPECT_EQ(s.FlowControl(), fcNone);

    // Parity and flow control are stored unchanged, also the members the tool never selects.
    s.SetBaudrate(br19200);
    s.SetParity(prSpace);
    s.SetFlowControl(fcSoftware);
    EXPECT_EQ(s.Baudrate(), br19200);
    EXPECT_EQ(s.Parity(), prSpace);
    EXPECT_EQ(s.FlowControl(), fcSoftware);

    s.Init();
    EXPECT_EQ(s, TMyComPortSettings());
}

// Model matching is case-sensitive: the lower-case name is stored as given but matches neither
// model.
TEST(EnvSettings, DefaultModelAndSupportedModels) {
    EXPECT_EQ(TEnvSettings::SupportedModels(), QStringList({"KVX-RT80A", "KVX-RT90B"}));
    TEnvSettings env;
    EXPECT_EQ(env.Model(), "KVX-RT80A");
    EXPECT_TRUE(env.IsRT80A());
    env.SetModel("KVX-RT90B");
    EXPECT_TRUE(env.IsRT90B());
    env.SetModel("kvx-rt90b");
    EXPECT_EQ(env.Model(), "kvx-rt90b");
    EXPECT_FALSE(env.IsRT80A() || env.IsRT90B());
}

// Character one of the text is DswBitStat[0]; any digit from 1 to 9 reads as set, so "01000039"
// writes back as "01000011".
TEST(DswStat, TextFormIsSwitchOneFirst) {
    TDswStat dsw;
    EXPECT_EQ(dsw.GetCmdStr(), "00000000");
    dsw.DswBitStat[0] = true;
    dsw.DswBitStat[7] = true;
    EXPECT_EQ(dsw.GetCmdStr(), "10000001");

    TDswStat parsed;
    parsed.SetValue_ByCmdStr("01000039");
    EXPECT_EQ(parsed.GetCmdStr(), "01000011");
    parsed.SetValue_ByCmdStr(dsw.GetCmdStr());
    EXPECT_EQ(parsed, dsw);
}

// The length must be exactly eight; it is checked before any flag is touched, so a wrong length
// raises EKvxError and leaves the old flags.
TEST(DswStat, WrongLengthRaisesLengthErrorAndKeepsFlags) {
    for (const char* text : {"1000000", "100000000", ""}) {
        SCOPED_TRACE(text);
        TDswStat dsw;
        dsw.SetValue_ByCmdStr("10101010");
        EXPECT_EQ(ThrownMessage<EKvxError>([&] { dsw.SetValue_ByCmdStr(text); }),
                  "TDswStat.SetValue_ByCmdStr コマンド長エラー");
        EXPECT_EQ(dsw.GetCmdStr(), "10101010");
    }
}

// Flags are set left to right, so the bad fourth character throws after the first three became 0,
// leaving the last five at their old 1.
TEST(DswStat, BadFlagCharacterFailsAfterEarlierFlagsWereSet) {
    TDswStat dsw;
    dsw.SetValue_ByCmdStr("11111111");
    EXPECT_THROW(dsw.SetValue_ByCmdStr("000x0000"), EConvertError);
    EXPECT_EQ(dsw.GetCmdStr(), "00011111");
}

} // namespace
