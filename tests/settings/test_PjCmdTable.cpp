/*
 * Pins down kPjCmdRows, the table that ties each TCmdList field to its name, caption, settings
 * key, wire keyword and report key. The first test compares every row in order against a literal
 * expectation. The second writes a distinct value through each row's member pointer, then checks
 * that Init returns the list to its default-constructed empty state.
 */
#include <gtest/gtest.h>

#include <set>

#include "settings/PjCmdTable.h"
#include "tests/support/QtPrinters.h"

// The table fixes the order of the commands in the settings file, on the wire and in the views;
// a row out of place would swap two commands everywhere at once.
TEST(PjCmdTable, RowsInTheirOrder) {
    // One expected row; Member points to the TCmdList field the row must address.
    struct TExpected {
        QString TCmdList::*Member;
        const char* Name;
        QString Caption;
        const char* IniKey;
        const char* WireKeyword;
        const char* ReportKey;
        bool SentToProjector;
    };
    // The two status notifications share the report key and differ on the wire only by the suffix
    // after the colon; only the first three rows are sent to the projector.
    const TExpected expected[] = {
        {&TCmdList::PowerOn, "PowerOn", QStringLiteral("状態制御（電源ON）"), "Cmd_PowerOn", "PON",
         "=PON", true},
        {&TCmdList::PowerOff, "PowerOff", QStringLiteral("状態制御（電源OFF）"), "Cmd_PowerOff",
         "POF", "=POF", true},
        {&TCmdList::PowerStatusRequest, "PowerStatusRequest", QStringLiteral("状態要求"),
         "Cmd_PowerStatusRequest", "PRQ", "=PRQ", true},
        {&TCmdList::PowerStatusNotify_Standby, "PowerStatusNotify_Standby",
         QStringLiteral("状態通知（スタンバイ）"), "Cmd_PowerStatusNotify_Standby", "PNT:0", "=PNT",
         false},
        {&TCmdList::PowerStatusNotify_Running, "PowerStatusNotify_Running",
         QStringLiteral("状態通知（通常動作中）"), "Cmd_PowerStatusNotify_Running", "PNT:1", "=PNT",
         false},
    };
    // The size check comes first so the indexed loop cannot read past either array.
    ASSERT_EQ(kPjCmdRows.size(), std::size(expected));
    for (std::size_t i = 0; i < kPjCmdRows.size(); ++i) {
        const TPjCmdRow& row = kPjCmdRows[i];
        const TExpected& want = expected[i];
        // Failures inside the loop are labelled with the row's expected name.
        SCOPED_TRACE(want.Name);
        EXPECT_TRUE(row.Member == want.Member);
        EXPECT_EQ(QString(row.Name), QString::fromLatin1(want.Name));
        EXPECT_EQ(row.Caption.toString(), want.Caption);
        EXPECT_EQ(QString(row.IniKey), QString::fromLatin1(want.IniKey));
        EXPECT_EQ(PjCmdWireKeyword(row), QString::fromLatin1(want.WireKeyword));
        EXPECT_EQ(PjCmdReportKey(row), QString::fromLatin1(want.ReportKey));
        EXPECT_EQ(row.SentToProjector, want.SentToProjector);
    }
}

// Each row stands for its own field: writing through every row reaches every field once.
TEST(PjCmdTable, EachRowHasItsOwnField) {
    TCmdList cmds;
    for (std::size_t i = 0; i < kPjCmdRows.size(); ++i) {
        // Row i writes the text of i, so each field ends up holding the index of the row that
        // wrote it.
        cmds.*kPjCmdRows[i].Member = QString::number(i);
    }
    // The fields are read by name rather than through the table, so the set reflects the struct
    // itself.
    const std::set<QString> values{cmds.PowerOn, cmds.PowerOff, cmds.PowerStatusRequest,
                                   cmds.PowerStatusNotify_Standby, cmds.PowerStatusNotify_Running};
    EXPECT_EQ(values.size(), kPjCmdRows.size());
    // Init clears every field, so the list compares equal to a fresh one.
    cmds.Init();
    EXPECT_EQ(cmds, TCmdList());
    EXPECT_TRUE(cmds.PowerOn.isEmpty() && cmds.PowerStatusNotify_Running.isEmpty());
}
