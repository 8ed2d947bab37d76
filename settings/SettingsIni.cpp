/*
 * Maps each settings object onto an in-memory TIniDocument. The ReadFromIni overloads take values
 * out, with a default for each missing key, and the WriteToIni overloads put them back. Projector
 * settings are read from PJ_01 upward until a number has no section. They are written by erasing
 * every numbered section and inserting the list's entries where the first one stood, so the order
 * of the other sections survives a save. PjSettingsKeyValues fixes the key order and value formats
 * the writer uses. Its command keys come from kPjCmdRows, the same table the reader walks, so
 * reader and writer use the same command keys.
 */
#include "settings/SettingsIni.h"

#include <QRegularExpression>

#include "model/CL_Funcs.h"
#include "settings/PjCmdTable.h"

namespace {

const QString kSection_System = QStringLiteral("System");
const QString kSection_RsPortSettings = QStringLiteral("RsPortSettings");

// Hand-edited kinds outside 0..3 are user settings; 0 and only 0 is a built-in one.
TPjSettingType GetPjSettingType_FromInt(int a_Value) {
    // The reader's default for a missing Type key is 1, which lands in default here, so a setting
    // without Type is a user setting.
    switch (a_Value) {
    case 0:
        return pjtPreset;
    case 2:
        return pjtRead;
    case 3:
        return pjtNone;
    default:
        return pjtUser;
    }
}

// Ports are counted from 1 in the file: list entry 0 is stored as RsPort_1.
QString GetRsPortKey(int a_PortNum) {
    return QStringLiteral("RsPort_%1").arg(a_PortNum);
}

} // namespace

QString GetPjSectionName(int a_Number) {
    return QStringLiteral("PJ_") + FormatPadded(a_Number, 2);
}

void ReadFromIni(const TIniDocument& a_Ini, TEnvSettings& a_EnvSettings) {
    // A missing key yields kModel_RT80A through the read default, and an unsupported value is
    // replaced by the same constant below, so the object never holds a model outside
    // SupportedModels.
    const QString model = a_Ini.ReadString(kSection_System, QStringLiteral("Model"), kModel_RT80A);
    a_EnvSettings.SetModel(TEnvSettings::SupportedModels().contains(model) ? model : kModel_RT80A);
}

void WriteToIni(const TEnvSettings& a_EnvSettings, TIniDocument& a_Ini) {
    a_Ini.WriteString(kSection_System, QStringLiteral("Model"), a_EnvSettings.Model());
}

void ReadFromIni(const TIniDocument& a_Ini, TToolOptions& a_ToolOptions) {
    // Only the exact text "1" turns the option on; "true" or "01" leave it off. The writer stores
    // 1 or 0, so its own output reads back unchanged.
    a_ToolOptions.SetVerifyAfterWrite(a_Ini.ReadString(kSection_System,
                                                       QStringLiteral("VerifyAfterWrite"),
                                                       QString()) == QStringLiteral("1"));
    // An absent key gives an empty string, the same value the writer treats as "no port
    // remembered".
    a_ToolOptions.SetLastComPort(
        a_Ini.ReadString(kSection_System, QStringLiteral("LastComPort"), QString()));
}

void WriteToIni(const TToolOptions& a_ToolOptions, TIniDocument& a_Ini) {
    a_Ini.WriteInteger(kSection_System, QStringLiteral("VerifyAfterWrite"),
                       a_ToolOptions.VerifyAfterWrite() ? 1 : 0);
    // With an empty port no key is written, and a LastComPort key already in the document is left
    // untouched.
    if (!a_ToolOptions.LastComPort().isEmpty()) {
        a_Ini.WriteString(kSection_System, QStringLiteral("LastComPort"),
                          a_ToolOptions.LastComPort());
    }
}

void ReadFromIni(const TIniDocument& a_Ini, TPjSettingsList& a_PjSettingsList) {
    // Cleared first, so a read replaces the list instead of appending to it.
    a_PjSettingsList.Clear();
    // No upper bound: the loop ends at the first number without a section. For example, PJ_01,
    // PJ_02, PJ_04 yields two settings, and PJ_04 is never read.
    for (int n = 1;; ++n) {
        const QString section = GetPjSectionName(n);
        if (!a_Ini.HasSection(section)) {
            break;
        }
        auto item = std::make_unique<TPjSettings>();
        // Defaults for missing keys: ID 0, a numbered name, Type 1 (user), 38400 baud, parity and
        // flow-control code 0, and 10 for both timings.
        item->SetPjSettingId(a_Ini.ReadInteger(section, QStringLiteral("ID"), 0));
        item->SetPjSettingName(a_Ini.ReadString(section, QStringLiteral("Name"),
                                                QStringLiteral("プロジェクター設定 %1").arg(n)));
        item->SetPjSettingType(
            GetPjSettingType_FromInt(a_Ini.ReadInteger(section, QStringLiteral("Type"), 1)));
        TMyComPortSettings& port = item->ComPortSettings();
        port.SetBaudrate(GetBaudRate_FromStr(
            a_Ini.ReadString(section, QStringLiteral("Baudrate"), QStringLiteral("38400"))));
        port.SetParity(
            GetParity_FromCmdInt(a_Ini.ReadInteger(section, QStringLiteral("Parity"), 0)));
        port.SetFlowControl(GetFlowControl_FromCmdInt(
            a_Ini.ReadInteger(section, QStringLiteral("FlowControl"), 0)));
        TCmdSettings& timing = item->CmdSettings();
        timing.SetCmdResponseCheckInterval(
            a_Ini.ReadInteger(section, QStringLiteral("CmdResponseCheckInterval"), 10));
        timing.SetCmdReceiveTimeout(
            a_Ini.ReadInteger(section, QStringLiteral("CmdReceiveTimeout"), 10));
        TCmdList& cmds = item->CmdList();
        // Each command key comes from the table; a missing key leaves that command empty.
        for (const TPjCmdRow& row : kPjCmdRows) {
            cmds.*row.Member = a_Ini.ReadString(section, row.IniKey, QString());
        }
        a_PjSettingsList.Add(std::move(item));
    }
}

void WriteToIni(const TPjSettingsList& a_PjSettingsList, TIniDocument& a_Ini) {
    // Every numbered section goes, also one behind a gap in the numbering: it would otherwise
    // come back as a setting once the gap is filled.
    static const QRegularExpression pjSection(QStringLiteral("^PJ_[0-9]+$"),
                                              QRegularExpression::CaseInsensitiveOption);
    // For example, with sections System, PJ_01, PJ_02, RsPortSettings, both PJ sections are
    // erased, position is 1, and the new sections are inserted before RsPortSettings.
    int position = a_Ini.EraseSections(
        [](const QString& a_Name) { return pjSection.match(a_Name).hasMatch(); });
    if (position < 0) {
        position = a_Ini.SectionCount();
    }
    // Sections are renumbered from 1 by list position, so a deleted entry leaves no gap. The ID
    // key, not the section number, is what port entries refer to.
    for (int i = 0; i < a_PjSettingsList.Count(); ++i) {
        const TPjSettings& item = *a_PjSettingsList.Items(i);
        const QString section = GetPjSectionName(i + 1);
        // Consecutive positions keep the sections in list order.
        a_Ini.InsertSection(position + i, section);
        for (const auto& [key, value] : PjSettingsKeyValues(item)) {
            a_Ini.WriteString(section, key, value);
        }
    }
}

std::vector<std::pair<QString, QString>> PjSettingsKeyValues(const TPjSettings& a_PjSettings) {
    const TMyComPortSettings& com = a_PjSettings.ComPortSettings();
    const TCmdSettings& timing = a_PjSettings.CmdSettings();
    const TCmdList& cmds = a_PjSettings.CmdList();
    // Enums are written as their integer codes. The eight base keys come first, then the five
    // command keys in table order.
    std::vector<std::pair<QString, QString>> keyValues{
        {QStringLiteral("ID"), QString::number(a_PjSettings.PjSettingId())},
        {QStringLiteral("Name"), a_PjSettings.PjSettingName()},
        {QStringLiteral("Type"), QString::number(int(a_PjSettings.PjSettingType()))},
        {QStringLiteral("Baudrate"), GetStr_FromBaudRate(com.Baudrate())},
        {QStringLiteral("Parity"), QString::number(GetCmdInt_FromParity(com.Parity()))},
        {QStringLiteral("FlowControl"),
         QString::number(GetCmdInt_FromFlowControl(com.FlowControl()))},
        {QStringLiteral("CmdResponseCheckInterval"),
         QString::number(timing.CmdResponseCheckInterval())},
        {QStringLiteral("CmdReceiveTimeout"), QString::number(timing.CmdReceiveTimeout())},
    };
    for (const TPjCmdRow& row : kPjCmdRows) {
        keyValues.emplace_back(row.IniKey, cmds.*row.Member);
    }
    return keyValues;
}

void ReadFromIni(const TIniDocument& a_Ini, TRsPortSettingsList& a_RsPortSettingsList) {
    // Only the keys for the list's two entries are read. A missing key gives -1, which is nonzero,
    // so ClearUnknownPjSettingIds resets it to 0 unless some setting has ID -1.
    for (int i = 0; i < a_RsPortSettingsList.Count(); ++i) {
        a_RsPortSettingsList.Items(i).SetPjSettingId(
            a_Ini.ReadInteger(kSection_RsPortSettings, GetRsPortKey(i + 1), -1));
    }
}

void WriteToIni(const TRsPortSettingsList& a_RsPortSettingsList, TIniDocument& a_Ini) {
    // The section is erased and rebuilt, so keys other than the port keys do not survive a save.
    // It goes back where it stood, or at the end.
    int position = a_Ini.EraseSection(kSection_RsPortSettings);
    if (position < 0) {
        position = a_Ini.SectionCount();
    }
    a_Ini.InsertSection(position, kSection_RsPortSettings);
    // Every entry is written, including one with id 0, so after a save both port keys are present.
    for (int i = 0; i < a_RsPortSettingsList.Count(); ++i) {
        a_Ini.WriteInteger(kSection_RsPortSettings, GetRsPortKey(i + 1),
                           a_RsPortSettingsList.Items(i).PjSettingId());
    }
}
