/*
 * Tests the conversion between comma-separated hex command text and its count-prefixed wire form,
 * the strict text-to-number and flag conversions, one-based substring access, and the
 * event-pumping wait Delay_ProcessMessages. The wait tests run inside one QCoreApplication per
 * suite and post a zero-time timer event as a marker to see whether the wait handled events. An
 * injected tick source lets one test drive the 32-bit counter across its wrap-around.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <memory>
#include <vector>

#include "model/CL_Funcs.h"
#include "tests/model/model_test_util.h"

namespace {

// The wire form is a decimal field count of at least two digits followed by the fields joined
// without commas; empty fields are counted, so "," gives "02" and "5,,A" gives "035A", while an
// empty text gives "00".
TEST(WireNotation, CommandToWire) {
    const std::pair<const char*, const char*> cases[] = {
        {"50,57,52,20,4F,4E", "06505752204F4E"},
        {"50,4F,4E,**,**", "05504F4E****"},
        {"", "00"},
        {"4F", "014F"},
        {"50,", "0250"},
        {",", "02"},
        {"5,,A", "035A"}, // not validated: the text passes apart from the separators
    };
    for (const auto& [cmd, wire] : cases) {
        SCOPED_TRACE(cmd);
        EXPECT_EQ(GetWireStr_FromCmdStr(cmd), wire);
    }
}

// Items are two-digit hex values of 0 to 99: 32 items give the count "32", and 100 items widen it
// to three digits, "100".
TEST(WireNotation, CountHasAtLeastTwoDigits) {
    QStringList items;
    for (int i = 0; i < 100; ++i) {
        items << QStringLiteral("%1").arg(i % 256, 2, 16, QLatin1Char('0')).toUpper();
    }
    const QString cmd32 = items.mid(0, 32).join(u',');
    EXPECT_EQ(GetWireStr_FromCmdStr(cmd32), "32" + items.mid(0, 32).join(QString()));
    EXPECT_TRUE(GetWireStr_FromCmdStr(items.join(u',')).startsWith("100" + items[0]));
}

// Wire text is cut into pairs rejoined with commas, but a "+" at the start of a pair is an item of
// its own ("50+52" gives "50,+,52"); a lone odd last character after full pairs is dropped ("505"
// gives "50"), yet a text of one character stays.
TEST(WireNotation, WireToCommand) {
    const std::pair<const char*, const char*> cases[] = {
        {"505752204F4E", "50,57,52,20,4F,4E"},
        {"504F4E****", "50,4F,4E,**,**"},
        {"504F4E++", "50,4F,4E,+,+"},
        {"5+0A", "5+,0A"},
        {"50+52", "50,+,52"},
        {"505", "50"},
        {"5", "5"},
        {"+", "+"},
        {"", ""},
    };
    for (const auto& [wire, cmd] : cases) {
        SCOPED_TRACE(wire);
        EXPECT_EQ(GetCmdStr_FromWireStr(wire), cmd);
    }
}

// mid(2) strips a two-digit count, which holds only for commands of fewer than 100 items.
TEST(WireNotation, RoundTripOfCommands) {
    for (const char* cmd : {"50,57,52,20,4F,4E", "**,00,FF", "0D"}) {
        SCOPED_TRACE(cmd);
        EXPECT_EQ(GetCmdStr_FromWireStr(GetWireStr_FromCmdStr(cmd).mid(2)), cmd);
    }
}

// Only an optional sign followed by ASCII digits that fit qint32 is accepted; spaces, hex
// prefixes, decimal points, 2147483648 and the full-width digit throw EConvertError, where
// StrToNumberDef returns its default 99 instead.
TEST(TextConversions, Number) {
    const std::pair<const char*, int> valid[] = {
        {"0", 0},
        {"42", 42},
        {"010", 10},
        {"-7", -7},
        {"+5", 5},
        {"-0", 0},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
    };
    for (const auto& [text, value] : valid) {
        SCOPED_TRACE(text);
        EXPECT_EQ(StrToNumber(text), value);
        EXPECT_EQ(StrToNumberDef(text, 99), value);
    }
    for (const char* text :
         {"", "-", "+", "1a", "a1", " 1", "1 ", "1.0", "0x10", "--1", "2147483648", "\uFF11"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(StrToNumber(text), EConvertError);
        EXPECT_EQ(StrToNumberDef(text, 99), 99);
    }
}

// Only one ASCII digit is a flag: "0" is false and 1 to 9 are true; multi-digit text, letters and
// the full-width digit throw.
TEST(TextConversions, FlagCharacter) {
    EXPECT_FALSE(StrToFlag("0"));
    for (char c = '1'; c <= '9'; ++c) {
        EXPECT_TRUE(StrToFlag(QString(QChar(c)))) << c;
    }
    for (const char* text : {"", "a", "N", "10", "-1", " ", "\uFF11"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(StrToFlag(text), EConvertError);
    }
}

// Positions count from one; a length running past the end is cut ("ef"), and position 0 or one
// past the end gives an empty text.
TEST(TextConversions, PositionsCountFromOne) {
    EXPECT_EQ(SubStrAt("abcdef", 1), "a");
    EXPECT_EQ(SubStrAt("abcdef", 4, 3), "def");
    EXPECT_EQ(SubStrAt("abcdef", 5, 3), "ef");
    EXPECT_EQ(SubStrAt("abcdef", 7), "");
    EXPECT_EQ(SubStrAt("abcdef", 0), "");
    EXPECT_EQ(SubStrAt("", 1), "");
}

// The wait pumps the event loop, so the tests run with an application object.
class DelayTest : public ::testing::Test {
protected:
    // An application is created only when none exists; argc and argv are static because
    // QCoreApplication keeps referring to them for its whole life.
    static void SetUpTestSuite() {
        if (QCoreApplication::instance() == nullptr) {
            static int argc = 1;
            static char name[] = "test_model";
            static char* argv[] = {name, nullptr};
            s_App = std::make_unique<QCoreApplication>(argc, argv);
        }
    }
    static void TearDownTestSuite() { s_App.reset(); }

    // Posts an event that sets the returned flag when the event loop handles it.
    static std::shared_ptr<bool> PostMarker() {
        auto handled = std::make_shared<bool>(false);
        // A zero-time single shot runs only when the event loop next processes events; the shared
        // flag stays valid whenever that happens.
        QTimer::singleShot(0, QCoreApplication::instance(), [handled] { *handled = true; });
        return handled;
    }

    static inline std::unique_ptr<QCoreApplication> s_App;
};

TEST_F(DelayTest, ZeroReturnsWithoutProcessingEvents) {
    const auto handled = PostMarker();
    int reads = 0;
    // With a zero wait neither the tick source is read nor are events processed, so the marker
    // stays unset.
    Delay_ProcessMessages(0, [&] { return quint32(++reads); });
    EXPECT_EQ(reads, 0);
    Delay_ProcessMessages(0);
    EXPECT_FALSE(*handled);
}

TEST_F(DelayTest, WaitsAtLeastTheTimeAndProcessesEvents) {
    const auto handled = PostMarker();
    QElapsedTimer timer;
    timer.start();
    Delay_ProcessMessages(100);
    EXPECT_GE(timer.elapsed(), 100);
    EXPECT_TRUE(*handled);
}

// A counter that advances 7 ms per reading: the wait must end at the first reading 100 ms or
// more after the start, wherever the 32-bit counter stands, its wrap-around included.
TEST_F(DelayTest, MeasuresAcrossTheTickCounterWrapAround) {
    // Starts cover zero, just before the wrap, the maximum, exactly 100 before the wrap
    // (0xFFFFFF9C plus 100 wraps to 0) and just below the signed midpoint; from 0 the readings run
    // 0, 7, ..., 98, 105 and the wait ends at 105.
    for (const quint32 start : {0u, 0xFFFFFFF0u, 0xFFFFFFFFu, 0xFFFFFF9Cu, 0x7FFFFFF0u}) {
        SCOPED_TRACE(start);
        std::vector<quint32> readings;
        quint32 now = start;
        // Throwing past 1000 readings turns a wait that never ends into a failed ASSERT_NO_THROW
        // instead of a hang.
        const TTickSource tick = [&] {
            if (readings.size() > 1000) {
                throw std::runtime_error("the wait does not end");
            }
            readings.push_back(now);
            now += 7;
            return readings.back();
        };
        ASSERT_NO_THROW(Delay_ProcessMessages(100, tick));
        ASSERT_GE(readings.size(), 2u);
        // The unsigned subtraction wraps, so the distance from start is right even after the
        // counter crosses zero: the last reading must be at least 100 away and the one before it
        // under 100.
        EXPECT_GE(quint32(readings.back() - start), 100u);
        EXPECT_LT(quint32(readings[readings.size() - 2] - start), 100u);
    }
}

} // namespace
