/*
 * Loads and saves the environment settings through the INI helpers; a failed load still sets the
 * model to kModel_RT80A, so callers always have a usable model.
 */
#include "settings/EnvSettingsFile.h"

#include "settings/SettingsIni.h"

bool LoadEnvSettings(TEnvSettings& a_EnvSettings, const QString& a_IniFileFullPath,
                     QString* a_Error) {
    if (LoadFromIniFile(a_IniFileFullPath, a_EnvSettings, a_Error)) {
        return true;
    }
    a_EnvSettings.SetModel(kModel_RT80A);
    return false;
}

bool SaveEnvSettings(const TEnvSettings& a_EnvSettings, const QString& a_IniFileFullPath,
                     QString* a_Error) {
    return SaveToIniFile(a_IniFileFullPath, a_EnvSettings, a_Error);
}
