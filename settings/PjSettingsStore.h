#pragma once

#include <optional>

#include "settings/FileError.h"

class TPjSettingsList;

// Where the settings dialog takes the registered settings from at each opening and where OK
// leaves them: the settings file, or the program's memory while the file cannot be written.
class TPjSettingsStore {
public:
    virtual ~TPjSettingsStore() = default;

    // Fills a_PjSettingsList with the registered settings the program works with; an error when
    // they cannot be read (the list is then empty).
    virtual std::optional<TFileError> LoadPjSettings(TPjSettingsList& a_PjSettingsList) const = 0;
    // Keeps a_PjSettingsList as the registered settings. An error says that the file could not
    // be written: the settings are kept all the same, in memory until the program ends.
    virtual std::optional<TFileError> SavePjSettings(const TPjSettingsList& a_PjSettingsList) = 0;

protected:
    TPjSettingsStore() = default;
    TPjSettingsStore(const TPjSettingsStore&) = default;
    TPjSettingsStore& operator=(const TPjSettingsStore&) = default;
};
