#pragma once

#include <QList>
#include <QString>
#include <array>

class TPjSettingsList;

// How a port without a setting is named wherever a port's setting is named.
inline const QString kNoPjSettingName = QStringLiteral("未設定");

// The registered setting chosen for one controller RS-232C port; 0 means none.
class TRsPortSettings {
public:
    qint32 PjSettingId() const { return f_PjSettingId; }
    void SetPjSettingId(qint32 a_Value) { f_PjSettingId = a_Value; }

private:
    qint32 f_PjSettingId = 0;
};

// Exactly two entries: entry 0 is "RS-232C-1", entry 1 is "RS-232C-2", whatever the model.
class TRsPortSettingsList {
public:
    static constexpr int PortCount = 2;

    TRsPortSettings& Items(int a_Index) { return f_Items.at(std::size_t(a_Index)); }
    const TRsPortSettings& Items(int a_Index) const { return f_Items.at(std::size_t(a_Index)); }
    int Count() const { return PortCount; }

    // Section "RsPortSettings"; a missing key reads as -1.
    bool Load(const QString& a_IniFileFullPath, QString* a_Error = nullptr);
    bool Save(const QString& a_IniFileFullPath, QString* a_Error = nullptr) const;

    // Sets to 0 every entry whose id names no setting of a_PjSettingsList, or whose id is in
    // a_PjSettingIdList; true when any entry changed. Nothing is saved.
    bool ClearUnknownPjSettingIds(const TPjSettingsList& a_PjSettingsList);
    bool ClearPjSettingIds(const QList<qint32>& a_PjSettingIdList);

    // Sets to 0 every entry whose id names no setting of a_PjSettingsList; when any changed,
    // saves to the tool's settings file a_IniFileFullPath. Returns false only when that save
    // failed.
    bool CorrectPjSettingId(const TPjSettingsList& a_PjSettingsList,
                            const QString& a_IniFileFullPath, QString* a_Error = nullptr);
    // Sets to 0 every entry whose id is in a_DeletePjSettingIdList; saves as above.
    bool CorrectPjSettingId(const QList<qint32>& a_DeletePjSettingIdList,
                            const QString& a_IniFileFullPath, QString* a_Error = nullptr);

private:
    std::array<TRsPortSettings, PortCount> f_Items{};
};
