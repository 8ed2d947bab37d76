#pragma once

#include <QString>

#include "model/cls_EnvSettings.h"

// Section "System" of the settings file: the target controller model. Load falls back to
// "KVX-RT80A" for an unknown model without writing it back, and also when the file cannot be
// read (false, with the reason).
bool LoadEnvSettings(TEnvSettings& a_EnvSettings, const QString& a_IniFileFullPath,
                     QString* a_Error = nullptr);
bool SaveEnvSettings(const TEnvSettings& a_EnvSettings, const QString& a_IniFileFullPath,
                     QString* a_Error = nullptr);
