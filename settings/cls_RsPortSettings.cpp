/*
 * Keeps the two port entries in line with the registered settings. Each clearing operation resets
 * to 0 every entry whose id a predicate picks. The CorrectPjSettingId overloads save the file only
 * when that changed something.
 */
#include "settings/cls_RsPortSettings.h"

#include "settings/CL_cls_PjSettings.h"
#include "settings/SettingsIni.h"

namespace {

// Clears every entry a_IsGone picks; true when an entry changed.
template <typename TPred> bool ClearEntries(TRsPortSettingsList& a_List, TPred a_IsGone) {
    bool changed = false;
    for (int i = 0; i < a_List.Count(); ++i) {
        TRsPortSettings& entry = a_List.Items(i);
        // Id 0 already means no setting, so it is skipped and never counts as a change. For
        // example, ids {3, 0} with setting 3 gone become {0, 0} and the function returns true.
        if (entry.PjSettingId() != 0 && a_IsGone(entry.PjSettingId())) {
            entry.SetPjSettingId(0);
            changed = true;
        }
    }
    return changed;
}

} // namespace

bool TRsPortSettingsList::Load(const QString& a_IniFileFullPath, QString* a_Error) {
    if (LoadFromIniFile(a_IniFileFullPath, *this, a_Error)) {
        return true;
    }
    // After a failed load, both ports fall back to no setting instead of keeping whatever they
    // held before.
    for (TRsPortSettings& entry : f_Items) {
        entry.SetPjSettingId(0);
    }
    return false;
}

bool TRsPortSettingsList::Save(const QString& a_IniFileFullPath, QString* a_Error) const {
    return SaveToIniFile(a_IniFileFullPath, *this, a_Error);
}

bool TRsPortSettingsList::ClearUnknownPjSettingIds(const TPjSettingsList& a_PjSettingsList) {
    return ClearEntries(*this, [&](qint32 a_Id) { return !a_PjSettingsList.IsExists(a_Id); });
}

bool TRsPortSettingsList::ClearPjSettingIds(const QList<qint32>& a_PjSettingIdList) {
    return ClearEntries(*this, [&](qint32 a_Id) { return a_PjSettingIdList.contains(a_Id); });
}

bool TRsPortSettingsList::CorrectPjSettingId(const TPjSettingsList& a_PjSettingsList,
                                             const QString& a_IniFileFullPath, QString* a_Error) {
    // Short-circuit: when nothing changed the result is true and Save is never called; otherwise
    // the result is the save's.
    return !ClearUnknownPjSettingIds(a_PjSettingsList) || Save(a_IniFileFullPath, a_Error);
}

bool TRsPortSettingsList::CorrectPjSettingId(const QList<qint32>& a_DeletePjSettingIdList,
                                             const QString& a_IniFileFullPath, QString* a_Error) {
    return !ClearPjSettingIds(a_DeletePjSettingIdList) || Save(a_IniFileFullPath, a_Error);
}
