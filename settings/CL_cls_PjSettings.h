#pragma once

#include <QList>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "model/CL_Types.h"

// Projector communication settings: one setting, the owning list kept in the settings file,
// and the holder into which a setting read back from the controller is assembled.

// Stored in the settings file as its ordinal. Only pjtPreset (0) changes behaviour.
enum class TPjSettingType : std::uint8_t { pjtPreset, pjtUser, pjtRead, pjtNone };
using enum TPjSettingType;

// Timing the controller uses with the projector, in seconds; both always lie in 1..99.
class TCmdSettings {
public:
    TCmdSettings() { Init(); }
    void Init() {
        f_CmdResponseCheckInterval = 10;
        f_CmdReceiveTimeout = 10;
    }

    qint32 CmdResponseCheckInterval() const { return f_CmdResponseCheckInterval; }
    // 1..99 is stored; any other value stores 10.
    void SetCmdResponseCheckInterval(qint32 a_Value);
    qint32 CmdReceiveTimeout() const { return f_CmdReceiveTimeout; }
    void SetCmdReceiveTimeout(qint32 a_Value);

private:
    qint32 f_CmdResponseCheckInterval = 10;
    qint32 f_CmdReceiveTimeout = 10;
};

// The five projector commands in the command byte notation; empty means not set. Their
// captions, settings-file keys and keywords are in kPjCmdRows (PjCmdTable.h).
class TCmdList {
public:
    TCmdList() { Init(); }
    void Init();
    bool operator==(const TCmdList&) const = default;

    QString PowerOn;
    QString PowerOff;
    QString PowerStatusRequest;
    QString PowerStatusNotify_Standby;
    QString PowerStatusNotify_Running;
};

class TPjSettings {
public:
    TPjSettings() = default;
    TPjSettings(const QString& a_PjSettingName, qint32 a_PjSettingId,
                TPjSettingType a_PjSettingType);
    TPjSettings(const TPjSettings&) = delete;
    TPjSettings& operator=(const TPjSettings&) = delete;

    TPjSettingType PjSettingType() const { return f_PjSettingType; }
    void SetPjSettingType(TPjSettingType a_Value) { f_PjSettingType = a_Value; }
    qint32 PjSettingId() const { return f_PjSettingId; }
    void SetPjSettingId(qint32 a_Value) { f_PjSettingId = a_Value; }
    const QString& PjSettingName() const { return f_PjSettingName; }
    void SetPjSettingName(const QString& a_Value) { f_PjSettingName = a_Value; }

    // The parts are changed in place and never replaced.
    TMyComPortSettings& ComPortSettings() { return f_ComPortSettings; }
    const TMyComPortSettings& ComPortSettings() const { return f_ComPortSettings; }
    TCmdSettings& CmdSettings() { return f_CmdSettings; }
    const TCmdSettings& CmdSettings() const { return f_CmdSettings; }
    TCmdList& CmdList() { return f_CmdList; }
    const TCmdList& CmdList() const { return f_CmdList; }

    bool IsPreset() const { return f_PjSettingType == pjtPreset; }

    // Copies every value into a_Dest through its setters; creates a_Dest when it is null.
    void Clone(std::unique_ptr<TPjSettings>& a_Dest) const;
    void Clone(TPjSettings& a_Dest) const;

    // Every field equal (for tests and change detection).
    bool SameValues(const TPjSettings& a_Other) const;

private:
    TPjSettingType f_PjSettingType = pjtUser;
    qint32 f_PjSettingId = 0;
    QString f_PjSettingName;
    TMyComPortSettings f_ComPortSettings;
    TCmdSettings f_CmdSettings;
    TCmdList f_CmdList;
};

// Ordered, owning list of settings; the order is the order of the file's sections.
// Look-ups scan from the first entry and take the first match.
class TPjSettingsList {
public:
    static constexpr int MaxCount = 16;

    TPjSettingsList() = default;
    TPjSettingsList(const TPjSettingsList&) = delete;
    TPjSettingsList& operator=(const TPjSettingsList&) = delete;
    TPjSettingsList(TPjSettingsList&&) = default;
    TPjSettingsList& operator=(TPjSettingsList&&) = default;

    int Count() const { return int(f_Items.size()); }
    bool IsEmpty() const { return f_Items.empty(); }
    TPjSettings* Items(int a_Index) const { return f_Items.at(std::size_t(a_Index)).get(); }
    TPjSettings* Add(std::unique_ptr<TPjSettings> a_Item);
    // Registers a copy of a read setting as a user setting named a_PjSettingName, with the
    // lowest free id.
    TPjSettings* AddUserCopy(const TPjSettings& a_Source, const QString& a_PjSettingName);
    void Delete(int a_Index);
    void Clear() { f_Items.clear(); }
    // Replaces the entries by copies of a_Source's, in its order.
    void CopyFrom(const TPjSettingsList& a_Source);

    TPjSettings* GetItem(qint32 a_PjSettingId) const;
    TPjSettings* GetItem(const QString& a_PjSettingName) const;
    int GetItemIndex(qint32 a_PjSettingId) const;
    // The position of the entry itself; -1 for null or an entry of another list.
    int IndexOf(const TPjSettings* a_PjSetting) const;
    qint32 GetId(const QString& a_PjSettingName) const;
    bool IsExists(const QString& a_PjSettingName) const;
    bool IsExists(qint32 a_PjSettingId) const;
    bool IsExists(const TPjSettings* a_PjSetting) const;
    qint32 GetUsedMaxId() const;
    // The lowest id in 1..16 no entry uses; 0 when all are taken.
    qint32 GetAvailablePjSettingId() const;
    // Gives every entry an id of its own. A hand-edited file may repeat an id or leave it out
    // (0). The first entry with an id keeps it, so a port assignment, whose id look-ups take to
    // that first entry, still names the entry it named; a later entry with the same id and an
    // entry without one get, in list order, the lowest id that no entry has. Run on a list loaded
    // for use; the file changes only when the list is saved.
    void AssignUniqueIds();
    // Appends a_ItemCount plain settings; the list is not cleared first.
    void Init_ByBlankItem(int a_ItemCount);

    // The numbered sections "PJ_01", "PJ_02", ... of the settings file. Both report failure with
    // the reason in a_Error; a failed Load leaves the list empty, a failed Save leaves the file
    // as it was.
    bool Load(const QString& a_IniFileFullPath, QString* a_Error = nullptr);
    bool Save(const QString& a_IniFileFullPath, QString* a_Error = nullptr) const;

private:
    std::vector<std::unique_ptr<TPjSettings>> f_Items;
};

// Scratch holder of a setting read back from the controller. RsPortNum is the port being read,
// 0 when no read is under way.
class TPjSettings_ReadTemp {
public:
    qint32 RsPortNum() const { return f_RsPortNum; }
    void SetRsPortNum(qint32 a_Value) { f_RsPortNum = a_Value; }
    TPjSettings& PjSettings() { return f_PjSettings; }
    const TPjSettings& PjSettings() const { return f_PjSettings; }

private:
    qint32 f_RsPortNum = 0;
    TPjSettings f_PjSettings;
};
