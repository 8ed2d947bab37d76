/*
 * Exercises the in-memory projector settings model: TPjSettings with its port, timing and command
 * parts, TPjSettingsList with its lookups and id allocation, and the two-entry port list. Name
 * lookups are case-sensitive, and both name and id lookups return the first match. Ids are
 * allocated as the lowest free value in 1 to 16. Clone into an existing object overwrites values
 * in place while keeping its part objects, and AssignUniqueIds repairs repeated or missing ids
 * without touching the first holder of each id.
 */
#include <gtest/gtest.h>

#include "settings/CL_cls_PjSettings.h"
#include "settings/cls_RsPortSettings.h"

namespace {

// Appends a user-type setting; Add takes ownership and returns the stored pointer.
TPjSettings* AddSetting(TPjSettingsList& a_List, qint32 a_Id, const QString& a_Name) {
    return a_List.Add(std::make_unique<TPjSettings>(a_Name, a_Id, pjtUser));
}

// A setting with every field away from its default.
std::unique_ptr<TPjSettings> MakeFullSetting() {
    // Every field is moved off its default so a SameValues check after Clone notices any field
    // left uncopied.
    auto item = std::make_unique<TPjSettings>(QStringLiteral("視聴覚室"), 7, pjtPreset);
    item->ComPortSettings().SetBaudrate(br19200);
    item->ComPortSettings().SetParity(prOdd);
    item->ComPortSettings().SetFlowControl(fcHardware);
    item->CmdSettings().SetCmdResponseCheckInterval(30);
    item->CmdSettings().SetCmdReceiveTimeout(99);
    TCmdList& cmds = item->CmdList();
    cmds.PowerOn = QStringLiteral("50,57,52,20,4F,4E");
    cmds.PowerOff = QStringLiteral("50,4F,46");
    cmds.PowerStatusRequest = QStringLiteral("50,3F,**");
    cmds.PowerStatusNotify_Standby = QStringLiteral("30");
    cmds.PowerStatusNotify_Running = QStringLiteral("31");
    return item;
}

} // namespace

TEST(PjSettings, PlainAndNamedConstructors) {
    const TPjSettings plain;
    EXPECT_EQ(plain.PjSettingType(), pjtUser);
    EXPECT_EQ(plain.PjSettingId(), 0);
    EXPECT_TRUE(plain.PjSettingName().isEmpty());
    EXPECT_EQ(plain.ComPortSettings(), TMyComPortSettings());
    // Both timing values default to 10.
    EXPECT_EQ(plain.CmdSettings().CmdResponseCheckInterval(), 10);
    EXPECT_EQ(plain.CmdSettings().CmdReceiveTimeout(), 10);
    EXPECT_TRUE(plain.CmdList().PowerOn.isEmpty() &&
                plain.CmdList().PowerStatusNotify_Running.isEmpty());

    const TPjSettings named(QStringLiteral("NEC"), 4, pjtPreset);
    EXPECT_EQ(named.PjSettingName(), "NEC");
    EXPECT_EQ(named.PjSettingId(), 4);
    EXPECT_TRUE(named.IsPreset());
    EXPECT_EQ(named.CmdSettings().CmdReceiveTimeout(), 10);

    // The read-temp wrapper starts with port number 0 and a setting equal in value to a default
    // one.
    const TPjSettings_ReadTemp readTemp;
    EXPECT_EQ(readTemp.RsPortNum(), 0);
    EXPECT_TRUE(readTemp.PjSettings().SameValues(plain));
}

TEST(PjSettings, TimingSettersKeep1To99AndStore10Otherwise) {
    struct TCase {
        qint32 Value;
        qint32 Expected;
    };
    // Each case starts from 7, so a setter that ignored bad input would leave 7 rather than 10; 1
    // and 99 are the inclusive bounds, and 0 or 100 already fall outside.
    for (const TCase c :
         {TCase{0, 10}, {-5, 10}, {100, 10}, {150, 10}, {1, 1}, {99, 99}, {42, 42}}) {
        TCmdSettings timing;
        timing.SetCmdResponseCheckInterval(7);
        timing.SetCmdReceiveTimeout(7);
        timing.SetCmdResponseCheckInterval(c.Value);
        timing.SetCmdReceiveTimeout(c.Value);
        EXPECT_EQ(timing.CmdResponseCheckInterval(), c.Expected) << c.Value;
        EXPECT_EQ(timing.CmdReceiveTimeout(), c.Expected) << c.Value;
    }
}

TEST(PjSettings, CloneIntoNullCreatesAnEqualSetting) {
    const auto source = MakeFullSetting();
    std::unique_ptr<TPjSettings> dest;
    source->Clone(dest);
    ASSERT_NE(dest, nullptr);
    // A distinct object: Clone allocates one when the target is null.
    EXPECT_NE(dest.get(), source.get());
    EXPECT_TRUE(dest->SameValues(*source));
}

TEST(PjSettings, CloneIntoExistingKeepsItsPartsAndOverwritesTheirValues) {
    const auto source = MakeFullSetting();
    // The target differs from the source in name, id, type and one command.
    auto dest = std::make_unique<TPjSettings>(QStringLiteral("old"), 3, pjtRead);
    dest->CmdList().PowerOff = QStringLiteral("FF");
    const TPjSettings* before = dest.get();
    const TMyComPortSettings* port = &dest->ComPortSettings();
    const TCmdSettings* timing = &dest->CmdSettings();
    const TCmdList* cmds = &dest->CmdList();

    source->Clone(dest);

    // The object and all three part addresses are unchanged, so pointers to them held elsewhere
    // keep pointing at the updated values.
    EXPECT_EQ(dest.get(), before);
    EXPECT_EQ(&dest->ComPortSettings(), port);
    EXPECT_EQ(&dest->CmdSettings(), timing);
    EXPECT_EQ(&dest->CmdList(), cmds);
    EXPECT_TRUE(dest->SameValues(*source));
}

TEST(PjSettingsList, NewListLookUps) {
    const TPjSettingsList list;
    EXPECT_EQ(TPjSettingsList::MaxCount, 16);
    // On an empty list the lowest free id is 1 and the highest used id is 0; an unknown name gives
    // id 0, a missing item null and a missing index -1.
    EXPECT_EQ(list.GetAvailablePjSettingId(), 1);
    EXPECT_EQ(list.GetUsedMaxId(), 0);
    EXPECT_EQ(list.GetId(QStringLiteral("Sony")), 0);
    EXPECT_EQ(list.GetItem(1), nullptr);
    EXPECT_EQ(list.GetItem(QStringLiteral("Sony")), nullptr);
    EXPECT_EQ(list.GetItemIndex(1), -1);
    EXPECT_FALSE(list.IsExists(0));
}

TEST(PjSettingsList, LookUpsTakeTheFirstExactMatch) {
    TPjSettingsList list;
    TPjSettings* sony = AddSetting(list, 1, QStringLiteral("Sony"));
    AddSetting(list, 2, QStringLiteral("EPSON"));
    TPjSettings* third = AddSetting(list, 3, QStringLiteral("教室"));
    // Ids 1 and 5 share a name and two entries share id 3; every lookup returns the earlier entry.
    TPjSettings* fifth = AddSetting(list, 5, QStringLiteral("Sony")); // hand-edited duplicates
    AddSetting(list, 3, QStringLiteral("copy"));

    EXPECT_EQ(list.GetItem(QStringLiteral("Sony")), sony);
    // Name matching is exact, so a name differing only in case finds nothing.
    EXPECT_EQ(list.GetItem(QStringLiteral("sony")), nullptr);
    EXPECT_FALSE(list.IsExists(QStringLiteral("SONY")));
    EXPECT_TRUE(list.IsExists(QStringLiteral("教室")));
    EXPECT_EQ(list.GetId(QStringLiteral("Sony")), 1);
    EXPECT_EQ(list.GetItem(3), third);
    EXPECT_EQ(list.GetItemIndex(3), 2);
    // GetItemIndex returns the list position, not the id: id 5 sits at index 3.
    EXPECT_EQ(list.GetItemIndex(5), 3);
    EXPECT_EQ(list.GetItemIndex(4), -1);
    EXPECT_TRUE(list.IsExists(5));
    EXPECT_FALSE(list.IsExists(4));
    EXPECT_TRUE(list.IsExists(fifth));
    const TPjSettings stranger(QStringLiteral("Sony"), 1, pjtUser);
    // IsExists on a pointer tests identity, so an equal object outside the list is not found.
    EXPECT_FALSE(list.IsExists(&stranger));
    EXPECT_EQ(list.GetUsedMaxId(), 5);
    // Ids 1, 2, 3 and 5 are used, so 4 is the lowest free id while 5 is the highest used one.
    EXPECT_EQ(list.GetAvailablePjSettingId(), 4);
}

TEST(PjSettingsList, UsedMaxIdNeverBelowZero) {
    TPjSettingsList list;
    AddSetting(list, -3, QStringLiteral("odd"));
    // The highest used id starts at 0, so a negative id cannot pull it lower.
    EXPECT_EQ(list.GetUsedMaxId(), 0);
}

TEST(PjSettingsList, AvailableIdIsTheLowestFreeOneUpTo16) {
    TPjSettingsList list;
    for (qint32 id = 16; id >= 1; --id) {
        AddSetting(list, id, QString::number(id));
    }
    // Id 17 lies outside the range and frees nothing; with 1 to 16 all taken the result is 0,
    // meaning no id is available.
    AddSetting(list, 17, QStringLiteral("beyond"));
    EXPECT_EQ(list.GetAvailablePjSettingId(), 0);

    // Delete takes a list index, found here from the id.
    list.Delete(list.GetItemIndex(9));
    EXPECT_EQ(list.GetAvailablePjSettingId(), 9);
    EXPECT_EQ(list.Count(), 16);
    // After one of 17 entries is deleted the valid indexes are 0 to 15, so 16 throws.
    EXPECT_THROW(list.Delete(16), std::out_of_range);
}

TEST(PjSettingsList, InitByBlankItemAppendsWithoutClearing) {
    TPjSettingsList list;
    AddSetting(list, 1, QStringLiteral("a"));
    AddSetting(list, 2, QStringLiteral("b"));
    AddSetting(list, 3, QStringLiteral("c"));
    // The argument counts blank entries appended after the existing three.
    list.Init_ByBlankItem(2);
    ASSERT_EQ(list.Count(), 5);
    EXPECT_EQ(list.Items(2)->PjSettingName(), "c");
    EXPECT_TRUE(list.Items(3)->SameValues(TPjSettings()));
    EXPECT_TRUE(list.Items(4)->SameValues(TPjSettings()));
    // Each blank entry is its own object.
    EXPECT_NE(list.Items(3), list.Items(4));
}

TEST(RsPortSettingsList, AlwaysTwoEntriesStartingAtNone) {
    const TRsPortSettingsList ports;
    // The port list always holds two entries, both starting on id 0, which names no setting.
    ASSERT_EQ(ports.Count(), 2);
    EXPECT_EQ(ports.Items(0).PjSettingId(), 0);
    EXPECT_EQ(ports.Items(1).PjSettingId(), 0);
}

// A hand-edited file may repeat an id or leave it out. In use every entry has an id of its own,
// and the first entry with an id keeps it, so a port assignment still names the entry it named.
TEST(PjSettingsList, RepeatedAndMissingIdsGetFreeOnesTheFirstHolderKeepsItsId) {
    TPjSettingsList list;
    // One repeated 3, two zeros and a negative id; zero and negative count as missing.
    const std::vector<std::pair<qint32, QString>> entries{{3, "A"}, {0, "B"}, {3, "C"},
                                                          {0, "D"}, {1, "E"}, {-2, "F"}};
    for (const auto& [id, name] : entries) {
        list.Add(std::make_unique<TPjSettings>(name, id, pjtUser));
    }
    const TPjSettings* assigned3 = list.GetItem(3);
    const TPjSettings* assigned1 = list.GetItem(1);

    list.AssignUniqueIds();

    QList<qint32> ids;
    for (int i = 0; i < list.Count(); ++i) {
        ids.append(list.Items(i)->PjSettingId());
    }
    // A and E keep 3 and 1; the rest take the lowest free ids in list order: B 2, C 4, D 5, F 6.
    EXPECT_EQ(ids, QList<qint32>({3, 2, 4, 5, 1, 6}));
    // The same objects still answer to ids 3 and 1.
    EXPECT_EQ(list.GetItem(3), assigned3);
    EXPECT_EQ(list.GetItem(1), assigned1);
}
