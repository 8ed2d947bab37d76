/*
 * Tests how the controller state helpers turn answer text into enum values and captions, and how
 * the composite status structs owned by THardwareStatus and TCslBoxStatus parse, print and reset
 * their fields. Two templates run a table through a helper type's static GetValue_FromCmdStr or
 * GetCaption, each case traced by its text or value. Parsing matches exact texts and sends
 * anything else to a fallback value. The structs assign their fields in text order, so when a
 * later field fails to convert, earlier fields keep their new values and later ones their old; the
 * failure tests start from known values to show this.
 */
#include <gtest/gtest.h>

#include <array>

#include "model/CL_Funcs.h"
#include "model/CL_cls_HardwareStatus.h"
#include "tests/model/model_test_util.h"

// "（ミュート＝" and "）" with their full-width characters written as escapes.
#define MUTE_OPEN "\uFF08ミュート\uFF1D"
#define MUTE_CLOSE "\uFF09"

namespace {

template <typename T> using TextCases = std::initializer_list<std::pair<const char*, T>>;

// Helper must offer a static GetValue_FromCmdStr; each case is traced by its text so a failure
// names the input.
template <typename Helper, typename T> void ExpectFromCmdStr(TextCases<T> a_Cases) {
    for (const auto& [text, value] : a_Cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(Helper::GetValue_FromCmdStr(text), value);
    }
}

// Helper must offer a static GetCaption; the enum value is traced as an int because it has no
// printer of its own.
template <typename Helper, typename T>
void ExpectCaptions(std::initializer_list<std::pair<T, const char*>> a_Cases) {
    for (const auto& [value, caption] : a_Cases) {
        SCOPED_TRACE(int(value));
        EXPECT_EQ(Helper::GetCaption(value), QString::fromUtf8(caption));
    }
}

// Matching is exact: lower case or a trailing space gives rmNone, and rmNone has an empty caption.
TEST(StateHelpers, RunMode) {
    ExpectFromCmdStr<TRunModeHelper, TRunMode>({{"RUN", rmRunning},
                                                {"PJC", rmPjConfig},
                                                {"CFG", rmConfig},
                                                {"run", rmNone},
                                                {"RUN ", rmNone},
                                                {"", rmNone}});
    ExpectCaptions<TRunModeHelper, TRunMode>({{rmRunning, "通常動作中"},
                                              {rmPjConfig, "プロジェクター通信設定モード"},
                                              {rmConfig, "その他設定モード"},
                                              {rmNone, ""}});
}

// Only the one-character texts "0" and "1" are recognised; "01" is not read as a number and falls
// to psNone.
TEST(StateHelpers, PowerStat) {
    ExpectFromCmdStr<TPowerStatHelper, TPowerStat>(
        {{"0", psStandby}, {"1", psPowerOn}, {"2", psNone}, {"01", psNone}, {"", psNone}});
    ExpectCaptions<TPowerStatHelper, TPowerStat>(
        {{psStandby, "システム電源OFF"}, {psPowerOn, "システム電源ON"}, {psNone, ""}});
}

// "N" and any unknown text or int map to gpioUseDisable, whose caption is "N", so each caption
// parses back to its value.
TEST(StateHelpers, GpioStat) {
    ExpectFromCmdStr<TGpioStatHelper, TGpioStat>({{"0", gpioBreak},
                                                  {"1", gpioMake},
                                                  {"N", gpioUseDisable},
                                                  {"2", gpioUseDisable},
                                                  {"", gpioUseDisable}});
    ExpectCaptions<TGpioStatHelper, TGpioStat>(
        {{gpioBreak, "0"}, {gpioMake, "1"}, {gpioUseDisable, "N"}});
    const std::pair<int, TGpioStat> fromInt[] = {
        {0, gpioBreak}, {1, gpioMake}, {2, gpioUseDisable}, {-1, gpioUseDisable}};
    for (const auto& [code, stat] : fromInt) {
        EXPECT_EQ(TGpioStatHelper::GetValue_FromCmdInt(code), stat) << code;
    }
}

// "2" is the separate value pjpsNone, while "3", "9" and empty text all fall to pjpsDisable.
TEST(StateHelpers, PjPowerStat) {
    ExpectFromCmdStr<TPjPowerStatHelper, TPjPowerStat>({{"0", pjpsStandby},
                                                        {"1", pjpsRunning},
                                                        {"2", pjpsNone},
                                                        {"3", pjpsDisable},
                                                        {"9", pjpsDisable},
                                                        {"", pjpsDisable}});
    ExpectCaptions<TPjPowerStatHelper, TPjPowerStat>({{pjpsStandby, "電源OFF/スタンバイ"},
                                                      {pjpsRunning, "通常動作中"},
                                                      {pjpsNone, "その他"},
                                                      {pjpsDisable, "使用不可"}});
}

// Only "1" and "2" select an output; anything else, empty included, is aoutNone.
TEST(StateHelpers, AudioOutputSelStat) {
    ExpectFromCmdStr<TAudioOutputSelStatHelper, TAudioOutputSelStat>({{"0", aoutNone},
                                                                      {"1", aoutOutput_1},
                                                                      {"2", aoutOutput_2},
                                                                      {"3", aoutNone},
                                                                      {"", aoutNone}});
}

using Outputs = std::array<TGpioStat, 4>; // outputs 1, 2, 3, 5

// The struct has no member for output 4, so the array holds outputs 1, 2, 3 and 5 in that order.
Outputs OutputsOf(const TGpioOutputStat& a_Stat) {
    return {a_Stat.MakeStat_Output_1, a_Stat.MakeStat_Output_2, a_Stat.MakeStat_Output_3,
            a_Stat.MakeStat_Output_5};
}

constexpr TGpioStat B = gpioBreak;
constexpr TGpioStat M = gpioMake;
constexpr TGpioStat U = gpioUseDisable;

// Characters 1, 2, 3 and 5 set the four outputs; character 4 and anything past 5 are ignored, and
// a character other than 0 or 1, or a missing one, gives gpioUseDisable, e.g. "N1x01N" yields U,
// M, U, M.
TEST(GpioOutputStat, ParsesPositionsOneTwoThreeAndFive) {
    const std::pair<const char*, Outputs> cases[] = {
        {"01011N", {B, M, B, M}},  {"011", {B, M, M, U}}, // output 5 missing
        {"00010", {B, B, B, B}},                          // position 4 ignored
        {"1110011", {M, M, M, B}},                        // position 6 and beyond ignored
        {"N1x01N", {U, M, U, M}},  {"", {U, U, U, U}},
    };
    for (const auto& [text, outputs] : cases) {
        SCOPED_TRACE(text);
        TGpioOutputStat stat;
        stat.GetValue_FromCmdStr(text);
        EXPECT_EQ(OutputsOf(stat), outputs);
    }
}

// Both text forms put N at positions 4 and 6 whatever was parsed, so "01011N" writes back as
// "010N1N"; a fresh object writes "000N0N", and Init likewise returns all four outputs to break.
TEST(GpioOutputStat, TextForms) {
    TGpioOutputStat stat;
    EXPECT_EQ(stat.GetCmdStr(), "000N0N");
    stat.GetValue_FromCmdStr("01011N");
    EXPECT_EQ(stat.DisplayStr(), "0,1,0,N,1,N");
    EXPECT_EQ(stat.GetCmdStr(), "010N1N");
    stat.MakeStat_Output_1 = gpioUseDisable;
    EXPECT_EQ(stat.GetCmdStr(), "N10N1N");
    stat.Init();
    EXPECT_EQ(OutputsOf(stat), Outputs({B, B, B, B}));
}

// Target 0 sets all four outputs and 1, 2, 3 or 5 set one; 4, 6 and -1 change nothing. The whole
// text is parsed as one state, so "10" is not a valid state and becomes gpioUseDisable.
TEST(GpioOutputStat, SetStatByTarget) {
    struct Case {
        int target;
        const char* text;
        Outputs expected; // starting from outputs break, make, break, make
    };
    const Case cases[] = {
        {0, "1", {M, M, M, M}},  {0, "N", {U, U, U, U}}, {1, "1", {M, M, B, M}},
        {2, "0", {B, B, B, M}},  {3, "1", {B, M, M, M}}, {5, "0", {B, M, B, B}},
        {5, "10", {B, M, B, U}}, // the whole text is one state
        {4, "1", {B, M, B, M}},  {6, "1", {B, M, B, M}}, {-1, "1", {B, M, B, M}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.target << " " << c.text);
        TGpioOutputStat stat;
        stat.GetValue_FromCmdStr("01011N");
        stat.SetStat(c.target, c.text);
        EXPECT_EQ(OutputsOf(stat), c.expected);
    }
}

// The first character is the source number and the second the blackout flag; a non-digit source
// "x" gives 0, and blackout follows the flag rule, so "7" reads as set.
TEST(HdmiOutputStat, ParsesSourceThenBlackout) {
    struct Case {
        const char* text;
        int source;
        bool blackout;
    };
    const Case cases[] = {{"31", 3, true}, {"x0", 0, false}, {"50", 5, false}, {"97", 9, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        THdmiOutputStat stat;
        stat.GetValue_FromCmdStr(c.text);
        EXPECT_EQ(int(stat.HdmiInputSourceNum), c.source);
        EXPECT_EQ(stat.Blackout, c.blackout);
    }
}

// The source is assigned before the blackout is parsed, so a missing or bad second character
// throws after the source became 3 while blackout keeps its old true; Init then gives hinNone and
// no blackout.
TEST(HdmiOutputStat, BadBlackoutKeepsOldBlackoutAfterSettingSource) {
    for (const char* text : {"3", "3x", "3N"}) {
        SCOPED_TRACE(text);
        THdmiOutputStat stat;
        stat.GetValue_FromCmdStr("11");
        EXPECT_THROW(stat.GetValue_FromCmdStr(text), EConvertError);
        EXPECT_EQ(stat.HdmiInputSourceNum, hinSource_3);
        EXPECT_TRUE(stat.Blackout);
    }
    THdmiOutputStat stat;
    stat.GetValue_FromCmdStr("11");
    stat.Init();
    EXPECT_EQ(stat.HdmiInputSourceNum, hinNone);
    EXPECT_FALSE(stat.Blackout);
}

using Volumes = std::array<qint32, 5>;

Volumes VolumesOf(const TVolume_InputSource& a_Vol) {
    return {a_Vol.Vol_Source_1, a_Vol.Vol_Source_2, a_Vol.Vol_Source_3, a_Vol.Vol_Source_4,
            a_Vol.Vol_Source_5};
}

// The text is five three-digit volumes and a mute flag, sixteen characters, and anything past them
// is ignored: "0100200300400501" gives 10, 20, 30, 40, 50 muted; the display wraps the mute state
// after the volumes.
TEST(VolumeInputSource, ParsesAndDisplays) {
    TVolume_InputSource vol;
    EXPECT_EQ(vol.DisplayStr(), "0,0,0,0,0" MUTE_OPEN "OFF" MUTE_CLOSE);
    vol.GetValue_FromCmdStr("0100200300400501");
    EXPECT_EQ(VolumesOf(vol), Volumes({10, 20, 30, 40, 50}));
    EXPECT_TRUE(vol.Mute);
    EXPECT_EQ(vol.DisplayStr(), "10,20,30,40,50" MUTE_OPEN "ON" MUTE_CLOSE);
    vol.GetValue_FromCmdStr("1000000090990000extra");
    EXPECT_EQ(VolumesOf(vol), Volumes({100, 0, 9, 99, 0}));
    EXPECT_FALSE(vol.Mute);
    vol.GetValue_FromCmdStr("0100200300400501");
    vol.Init();
    EXPECT_EQ(VolumesOf(vol), Volumes({0, 0, 0, 0, 0}));
    EXPECT_FALSE(vol.Mute);
}

// Fields are assigned in order, so the failing field and all after it keep the starting values:
// "abc" in the second volume leaves 2 to 5 and mute, while the fifteen-character text sets all
// five volumes and then fails on the missing mute flag.
TEST(VolumeInputSource, FailureKeepsLaterFields) {
    struct Case {
        const char* text;
        Volumes volumes; // starting from 1, 2, 3, 4, 5, muted
    };
    const Case cases[] = {
        {"010abc0300400500", {10, 2, 3, 4, 5}},
        {"010020030040077", {10, 20, 30, 40, 77}}, // mute character missing
        {"", {1, 2, 3, 4, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TVolume_InputSource vol;
        vol.GetValue_FromCmdStr("0010020030040051");
        EXPECT_THROW(vol.GetValue_FromCmdStr(c.text), EConvertError);
        EXPECT_EQ(VolumesOf(vol), c.volumes);
        EXPECT_TRUE(vol.Mute);
    }
}

// The text is a three-digit volume then a mute flag: "0x50" fails on the volume and leaves both
// fields, while "035" sets the volume to 35 and then fails for the missing flag, so mute stays on.
TEST(VolumeMute, ParsesDisplaysAndFailsInOrder) {
    TVolume_Mute mic;
    EXPECT_EQ(mic.DisplayStr(), "0" MUTE_OPEN "OFF" MUTE_CLOSE);
    mic.GetValue_FromCmdStr("0350");
    EXPECT_EQ(mic.Vol, 35);
    EXPECT_FALSE(mic.Mute);
    EXPECT_EQ(mic.DisplayStr(), "35" MUTE_OPEN "OFF" MUTE_CLOSE);
    mic.GetValue_FromCmdStr("1001");
    EXPECT_EQ(mic.DisplayStr(), "100" MUTE_OPEN "ON" MUTE_CLOSE);

    EXPECT_THROW(mic.GetValue_FromCmdStr("0x50"), EConvertError);
    EXPECT_EQ(mic.Vol, 100);
    EXPECT_TRUE(mic.Mute);
    EXPECT_THROW(mic.GetValue_FromCmdStr("035"), EConvertError);
    EXPECT_EQ(mic.Vol, 35);
    EXPECT_TRUE(mic.Mute);

    mic.Init();
    EXPECT_EQ(mic.Vol, 0);
    EXPECT_FALSE(mic.Mute);
}

// Shared by the check on a new object and the one after Init: two projector entries, all disabled,
// and every other part at its reset value.
void ExpectInitialValues(const THardwareStatus& a_Hw) {
    EXPECT_EQ(a_Hw.RunMode(), rmNone);
    EXPECT_EQ(a_Hw.PowerStat(), psNone);
    EXPECT_EQ(OutputsOf(a_Hw.GpioOutpoutStat()), Outputs({B, B, B, B}));
    EXPECT_EQ(a_Hw.PjPowerStatList().size(), 2u);
    for (const TPjPowerStat pj : a_Hw.PjPowerStatList()) {
        EXPECT_EQ(pj, pjpsDisable);
    }
    for (const THdmiOutputStat& hdmi : a_Hw.HdmiOutputStatList()) {
        EXPECT_EQ(hdmi.HdmiInputSourceNum, hinNone);
        EXPECT_FALSE(hdmi.Blackout);
    }
    EXPECT_EQ(a_Hw.AudioOutputSelStat(), aoutNone);
    EXPECT_EQ(VolumesOf(a_Hw.Volume_InputSource()), Volumes({0, 0, 0, 0, 0}));
    EXPECT_FALSE(a_Hw.Volume_InputSource().Mute);
    EXPECT_EQ(a_Hw.Volume_Mic().Vol, 0);
    EXPECT_FALSE(a_Hw.Volume_Mic().Mute);
}

// The accessors hand out the owned parts themselves, so parsing through them changes the status in
// place; changing HDMI entry 1 leaves entry 0 at hinNone.
TEST(HardwareStatus, InitialValuesAndInit) {
    THardwareStatus hw;
    ExpectInitialValues(hw);
    EXPECT_EQ(TPjPowerStatHelper::GetCaption(hw.PjPowerStatList()[1]), "使用不可");
    EXPECT_EQ(TPowerStatHelper::GetCaption(hw.PowerStat()), "");

    // The owned parts are changed in place through the properties.
    hw.SetRunMode(rmPjConfig);
    hw.SetPowerStat(psPowerOn);
    hw.GpioOutpoutStat().GetValue_FromCmdStr("111N1N");
    hw.PjPowerStatList()[0] = pjpsRunning;
    hw.HdmiOutputStatList()[1].GetValue_FromCmdStr("21");
    hw.SetAudioOutputSelStat(aoutOutput_2);
    hw.Volume_InputSource().GetValue_FromCmdStr("0100200300400501");
    hw.Volume_Mic().GetValue_FromCmdStr("0501");
    EXPECT_EQ(hw.RunMode(), rmPjConfig);
    EXPECT_EQ(hw.GpioOutpoutStat().GetCmdStr(), "111N1N");
    EXPECT_EQ(hw.HdmiOutputStatList()[1].HdmiInputSourceNum, hinSource_2);
    EXPECT_EQ(hw.HdmiOutputStatList()[0].HdmiInputSourceNum, hinNone);
    EXPECT_EQ(hw.Volume_Mic().Vol, 50);

    hw.Init();
    ExpectInitialValues(hw);
}

// SetDswStat stores a copy, so changing dsw afterwards does not reach the box status.
TEST(CslBoxStatus, StartsEmptyAndCopiesTheDipSwitchWord) {
    TCslBoxStatus csl;
    EXPECT_EQ(csl.BatteryLevel(), 0);
    EXPECT_EQ(csl.DswStat().GetCmdStr(), "00000000");

    TDswStat dsw;
    dsw.SetValue_ByCmdStr("10000001");
    csl.SetDswStat(dsw);
    dsw.SetValue_ByCmdStr("01111110");
    EXPECT_EQ(csl.DswStat().GetCmdStr(), "10000001");
    csl.SetBatteryLevel(3);
    EXPECT_EQ(csl.BatteryLevel(), 3);
}

} // namespace
