#pragma once

#include <QString>

class TPjSettingsList;

// Appends the five built-in settings (Sony, EPSON, RICOH, NEC, Panasonic; ids 1 to 5, kind
// pjtPreset) in that order.
void AppendPresetPjSettings(TPjSettingsList& a_PjSettingsList);

// Writes the default settings file when none exists at a_IniFileFullPath: "System" with model
// "KVX-RT80A", the five presets as PJ_01 to PJ_05 and "RsPortSettings" with no setting for
// either port, in one atomic write. An existing file is left alone and counts as success.
// False, with the reason, when the file could not be written.
bool Init_DefaultIniFile(const QString& a_IniFileFullPath, QString* a_Error = nullptr);
