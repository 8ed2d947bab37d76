#pragma once

#include <QString>

// The one settings file of the tool. Every reader and writer of settings uses IniFileFullPath().
const QString& IniFileFullPath();

// Derives the settings file from the executable's path: kvxrt-setup.ini beside the executable
// when the user may create files in that folder, else in the user's configuration folder
// (%LOCALAPPDATA% on Windows). A non-empty
// a_IniOverride (the --ini option) wins over both.
void InitMyAppData(const QString& a_ExeFullPath, const QString& a_IniOverride = QString());
