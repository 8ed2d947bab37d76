/*
 * Implements one projector setting and its owning list. The list owns its entries through
 * unique_ptr and hands out raw pointers; look-ups are linear scans. Copies go through Clone, which
 * writes every value through setters. Load and Save hand the work to LoadFromIniFile and
 * SaveToIniFile; ids are handed out from 1 to MaxCount by GetAvailablePjSettingId or repaired by
 * AssignUniqueIds.
 */
#include "settings/CL_cls_PjSettings.h"

#include "settings/PjCmdTable.h"
#include "settings/SettingsIni.h"

#include <QSet>
#include <stdexcept>

namespace {

// For example 0 or 100 gives 10, while 1 and 99 are kept.
qint32 InRangeOr10(qint32 a_Value) {
    return a_Value >= 1 && a_Value <= 99 ? a_Value : 10;
}

} // namespace

void TCmdSettings::SetCmdResponseCheckInterval(qint32 a_Value) {
    f_CmdResponseCheckInterval = InRangeOr10(a_Value);
}

void TCmdSettings::SetCmdReceiveTimeout(qint32 a_Value) {
    f_CmdReceiveTimeout = InRangeOr10(a_Value);
}

// Clears each command that kPjCmdRows names, through its member pointer.
void TCmdList::Init() {
    for (const TPjCmdRow& row : kPjCmdRows) {
        (this->*row.Member).clear();
    }
}

TPjSettings::TPjSettings(const QString& a_PjSettingName, qint32 a_PjSettingId,
                         TPjSettingType a_PjSettingType)
    : f_PjSettingType(a_PjSettingType), f_PjSettingId(a_PjSettingId),
      f_PjSettingName(a_PjSettingName) {}

// An existing a_Dest is filled in place, not replaced, so pointers to it stay valid.
void TPjSettings::Clone(std::unique_ptr<TPjSettings>& a_Dest) const {
    if (!a_Dest) {
        a_Dest = std::make_unique<TPjSettings>();
    }
    Clone(*a_Dest);
}

void TPjSettings::Clone(TPjSettings& a_Dest) const {
    // Cloning into itself does nothing.
    if (&a_Dest == this) {
        return;
    }
    a_Dest.SetPjSettingId(f_PjSettingId);
    a_Dest.SetPjSettingName(f_PjSettingName);
    a_Dest.SetPjSettingType(f_PjSettingType);
    a_Dest.ComPortSettings().SetBaudrate(f_ComPortSettings.Baudrate());
    a_Dest.ComPortSettings().SetParity(f_ComPortSettings.Parity());
    a_Dest.ComPortSettings().SetFlowControl(f_ComPortSettings.FlowControl());
    // Going through the setters runs InRangeOr10 again; values already in 1..99 pass unchanged.
    a_Dest.CmdSettings().SetCmdResponseCheckInterval(f_CmdSettings.CmdResponseCheckInterval());
    a_Dest.CmdSettings().SetCmdReceiveTimeout(f_CmdSettings.CmdReceiveTimeout());
    a_Dest.CmdList() = f_CmdList;
}

bool TPjSettings::SameValues(const TPjSettings& a_Other) const {
    // TCmdSettings has no operator==, so its two values are compared one by one.
    return f_PjSettingType == a_Other.f_PjSettingType && f_PjSettingId == a_Other.f_PjSettingId &&
           f_PjSettingName == a_Other.f_PjSettingName &&
           f_ComPortSettings == a_Other.f_ComPortSettings &&
           f_CmdSettings.CmdResponseCheckInterval() ==
               a_Other.f_CmdSettings.CmdResponseCheckInterval() &&
           f_CmdSettings.CmdReceiveTimeout() == a_Other.f_CmdSettings.CmdReceiveTimeout() &&
           f_CmdList == a_Other.f_CmdList;
}

TPjSettings* TPjSettingsList::Add(std::unique_ptr<TPjSettings> a_Item) {
    f_Items.push_back(std::move(a_Item));
    // The pointer stays owned by the list and valid until that entry is deleted or the list
    // cleared; vector growth moves only the unique_ptrs.
    return f_Items.back().get();
}

TPjSettings* TPjSettingsList::AddUserCopy(const TPjSettings& a_Source,
                                          const QString& a_PjSettingName) {
    auto copy = std::make_unique<TPjSettings>();
    a_Source.Clone(*copy);
    // With ids 1..16 all in use the copy gets id 0 and is still added.
    copy->SetPjSettingId(GetAvailablePjSettingId());
    copy->SetPjSettingName(a_PjSettingName);
    copy->SetPjSettingType(pjtUser);
    return Add(std::move(copy));
}

void TPjSettingsList::CopyFrom(const TPjSettingsList& a_Source) {
    if (&a_Source == this) {
        return;
    }
    Clear();
    for (int i = 0; i < a_Source.Count(); ++i) {
        auto copy = std::make_unique<TPjSettings>();
        // Each entry is a fresh object, so the two lists share none.
        a_Source.Items(i)->Clone(*copy);
        Add(std::move(copy));
    }
}

void TPjSettingsList::Delete(int a_Index) {
    if (a_Index < 0 || a_Index >= Count()) {
        // Unlike the look-ups, which return null or -1, a bad index throws.
        throw std::out_of_range("TPjSettingsList::Delete: index out of range");
    }
    f_Items.erase(f_Items.begin() + a_Index);
}

TPjSettings* TPjSettingsList::GetItem(qint32 a_PjSettingId) const {
    for (const auto& item : f_Items) {
        if (item->PjSettingId() == a_PjSettingId) {
            return item.get();
        }
    }
    return nullptr;
}

TPjSettings* TPjSettingsList::GetItem(const QString& a_PjSettingName) const {
    for (const auto& item : f_Items) {
        if (item->PjSettingName() == a_PjSettingName) {
            return item.get();
        }
    }
    return nullptr;
}

int TPjSettingsList::GetItemIndex(qint32 a_PjSettingId) const {
    for (std::size_t i = 0; i < f_Items.size(); ++i) {
        if (f_Items[i]->PjSettingId() == a_PjSettingId) {
            return int(i);
        }
    }
    return -1;
}

int TPjSettingsList::IndexOf(const TPjSettings* a_PjSetting) const {
    // No entry is null, so null is found nowhere.
    for (std::size_t i = 0; i < f_Items.size(); ++i) {
        if (f_Items[i].get() == a_PjSetting) {
            return int(i);
        }
    }
    return -1;
}

qint32 TPjSettingsList::GetId(const QString& a_PjSettingName) const {
    const TPjSettings* item = GetItem(a_PjSettingName);
    // 0 when no entry has the name, and also for an entry whose own id is 0.
    return item ? item->PjSettingId() : 0;
}

bool TPjSettingsList::IsExists(const QString& a_PjSettingName) const {
    return GetItem(a_PjSettingName) != nullptr;
}

bool TPjSettingsList::IsExists(qint32 a_PjSettingId) const {
    return GetItem(a_PjSettingId) != nullptr;
}

bool TPjSettingsList::IsExists(const TPjSettings* a_PjSetting) const {
    return IndexOf(a_PjSetting) >= 0;
}

qint32 TPjSettingsList::GetUsedMaxId() const {
    // Starting at 0 makes an empty list, or one whose ids are all below 1, give 0.
    qint32 maxId = 0;
    for (const auto& item : f_Items) {
        maxId = std::max(maxId, item->PjSettingId());
    }
    return maxId;
}

qint32 TPjSettingsList::GetAvailablePjSettingId() const {
    for (qint32 id = 1; id <= MaxCount; ++id) {
        // Each candidate id scans the whole list through GetItem.
        if (!GetItem(id)) {
            return id;
        }
    }
    return 0;
}

void TPjSettingsList::AssignUniqueIds() {
    // Every id already held is collected first, so a newly given id never collides with an id that
    // a later entry keeps. For ids 2, 2, 0, 1 the result is 2, 3, 4, 1: the first 2 stays, the
    // second 2 skips the held 1 and 2 and takes 3, the 0 takes 4, and the 1 stays.
    QSet<qint32> held;
    for (const auto& item : f_Items) {
        held.insert(item->PjSettingId());
    }
    QSet<qint32> kept;
    qint32 next = 1;
    for (const auto& item : f_Items) {
        const qint32 id = item->PjSettingId();
        // Any id below 1, negative as well as 0, is always renumbered.
        if (id >= 1 && !kept.contains(id)) {
            kept.insert(id);
            continue;
        }
        // next never goes back, so each id given is higher than the one before.
        while (held.contains(next) || kept.contains(next)) {
            ++next;
        }
        item->SetPjSettingId(next);
        kept.insert(next);
    }
}

void TPjSettingsList::Init_ByBlankItem(int a_ItemCount) {
    for (int i = 0; i < a_ItemCount; ++i) {
        // Blank entries have id 0, an empty name and type pjtUser.
        f_Items.push_back(std::make_unique<TPjSettings>());
    }
}

bool TPjSettingsList::Load(const QString& a_IniFileFullPath, QString* a_Error) {
    // Cleared before reading, so nothing of the earlier contents remains.
    Clear();
    return LoadFromIniFile(a_IniFileFullPath, *this, a_Error);
}

bool TPjSettingsList::Save(const QString& a_IniFileFullPath, QString* a_Error) const {
    return SaveToIniFile(a_IniFileFullPath, *this, a_Error);
}
