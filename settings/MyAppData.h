#pragma once

#include <QString>

// The one settings file of the tool, derived from the executable's path: kvxrt-setup.ini beside
// the executable when the user may create files in that folder, else in the user's configuration
// folder (%LOCALAPPDATA% on Windows). A non-empty a_IniOverride (the --ini option) wins over
// both. The application core keeps the result; every reader and writer of settings is handed it.
QString InitMyAppData(const QString& a_ExeFullPath, const QString& a_IniOverride = QString());
