// The file operations of TEnvSettings (model/cls_EnvSettings.h) live with the rest of the
// settings file code.
#include "model/cls_EnvSettings.h"
#include "settings/SettingsIni.h"

bool TEnvSettings::Load(const QString& a_IniFileFullPath, QString* a_Error) {
    if (LoadFromIniFile(a_IniFileFullPath, *this, a_Error)) {
        return true;
    }
    f_Model = kModel_RT80A;
    return false;
}

bool TEnvSettings::Save(const QString& a_IniFileFullPath, QString* a_Error) const {
    return SaveToIniFile(a_IniFileFullPath, *this, a_Error);
}
