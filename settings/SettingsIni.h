#pragma once

#include <QString>
#include <utility>
#include <vector>

#include "model/cls_EnvSettings.h"
#include "settings/CL_cls_PjSettings.h"
#include "settings/IniDocument.h"
#include "settings/ToolOptions.h"
#include "settings/cls_RsPortSettings.h"

// How each settings object maps onto the sections of the settings file. The Load and Save
// operations of the objects read the file, use these and write it back.

// Section "System", key "Model". An unknown model reads as "KVX-RT80A".
void ReadFromIni(const TIniDocument& a_Ini, TEnvSettings& a_EnvSettings);
void WriteToIni(const TEnvSettings& a_EnvSettings, TIniDocument& a_Ini);

// Section "System", key "VerifyAfterWrite" ("1" on, anything else off).
void ReadFromIni(const TIniDocument& a_Ini, TToolOptions& a_ToolOptions);
void WriteToIni(const TToolOptions& a_ToolOptions, TIniDocument& a_Ini);

// Sections "PJ_01", "PJ_02", ...: reading clears the list and stops at the first missing
// number; writing first erases every section "PJ_" + digits, then writes one section per entry
// where the first erased section stood (at the end when there was none).
void ReadFromIni(const TIniDocument& a_Ini, TPjSettingsList& a_PjSettingsList);
void WriteToIni(const TPjSettingsList& a_PjSettingsList, TIniDocument& a_Ini);

// Section "RsPortSettings", keys "RsPort_1" and "RsPort_2"; a missing key reads as -1. Writing
// replaces the whole section in its place.
void ReadFromIni(const TIniDocument& a_Ini, TRsPortSettingsList& a_RsPortSettingsList);
void WriteToIni(const TRsPortSettingsList& a_RsPortSettingsList, TIniDocument& a_Ini);

// The thirteen keys and values of a setting's section, in the order the file keeps them and with
// the file's value formats ("ID", "Name", "Type", "Baudrate", ... "Cmd_PowerStatusNotify_Running").
std::vector<std::pair<QString, QString>> PjSettingsKeyValues(const TPjSettings& a_PjSettings);

// "PJ_" + a_Number with at least two digits: PJ_01 ... PJ_16, PJ_100.
QString GetPjSectionName(int a_Number);

// Load and Save of a settings object: the whole file is read, the object's sections are taken
// from it or put into it, and a save writes the whole file back atomically.
template <typename TObject>
bool LoadFromIniFile(const QString& a_IniFileFullPath, TObject& a_Object, QString* a_Error) {
    TIniDocument ini;
    if (!ini.LoadFromFile(a_IniFileFullPath, a_Error)) {
        return false;
    }
    ReadFromIni(ini, a_Object);
    return true;
}

template <typename TObject>
bool SaveToIniFile(const QString& a_IniFileFullPath, const TObject& a_Object, QString* a_Error) {
    return UpdateIniFile(
        a_IniFileFullPath, [&a_Object](TIniDocument& a_Ini) { WriteToIni(a_Object, a_Ini); },
        a_Error);
}
