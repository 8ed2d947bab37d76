#pragma once

#include <QString>

class TPjSettingsList;

// Two versions of the registered settings that differ in every section, saved in turn by the
// save-interruption test and its child program kvx-fault-saver.

// Sixteen settings, every value of version a_Tag ('A' or 'B') its own, the commands 32 bytes long.
void FillSaveVersion(TPjSettingsList& a_PjSettingsList, char a_Tag);

// The default settings file followed by a_NoteSections hand-written sections the tool does not
// own ("[Note_0001]" ...), which every save carries over; they make one save take a while.
bool WriteSaveBaseFile(const QString& a_IniFileFullPath, int a_NoteSections);
