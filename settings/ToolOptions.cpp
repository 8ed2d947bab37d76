/*
 * Load and Save hand the options to the whole-file helpers of SettingsIni.h, which apply
 * ReadFromIni and WriteToIni.
 */
#include "settings/ToolOptions.h"

#include "settings/SettingsIni.h"

bool TToolOptions::Load(const QString& a_IniFileFullPath, QString* a_Error) {
    return LoadFromIniFile(a_IniFileFullPath, *this, a_Error);
}

bool TToolOptions::Save(const QString& a_IniFileFullPath, QString* a_Error) const {
    return SaveToIniFile(a_IniFileFullPath, *this, a_Error);
}
