/*
 * Builds two versions of a settings list that differ in every value, and a base settings file
 * padded with extra note sections. FillSaveVersion fills a list that TPjSettingsList::Save can
 * later write, while WriteSaveBaseFile writes the file those saves go over. The file gets the
 * defaults first and then a_NoteSections added sections, all in one update.
 */
#include "tests/faults/SaveVersions.h"

#include <memory>

#include "settings/CL_cls_PjSettings.h"
#include "settings/IniDocument.h"
#include "settings/PresetSettings.h"

void FillSaveVersion(TPjSettingsList& a_PjSettingsList, char a_Tag) {
    const bool a = a_Tag == 'A';
    // Emptied first, so that filling the same list twice leaves one version and not both.
    a_PjSettingsList.Clear();
    // Version A numbers the ids 1 up to MaxCount; version B numbers them from MaxCount down to 1.
    for (int i = 1; i <= TPjSettingsList::MaxCount; ++i) {
        auto item = std::make_unique<TPjSettings>(
            QStringLiteral("版%1-設定%2").arg(QLatin1Char(a_Tag)).arg(i, 2, 10, QLatin1Char('0')),
            a ? i : TPjSettingsList::MaxCount + 1 - i, pjtUser);
        item->ComPortSettings().SetBaudrate(a ? br9600 : br19200);
        item->ComPortSettings().SetParity(a ? prOdd : prEven);
        item->ComPortSettings().SetFlowControl(a ? fcHardware : fcNone);
        item->CmdSettings().SetCmdResponseCheckInterval(a ? 11 : 22);
        item->CmdSettings().SetCmdReceiveTimeout(a ? 33 : 44);
        QStringList bytes;
        // Each byte is the version's base plus (b + i) mod 16. For setting 1, byte 0 is 0x11
        // ("11") in A and 0xA1 ("A1") in B, so no command is the same in both versions.
        for (int b = 0; b < 32; ++b) {
            bytes.append(QStringLiteral("%1")
                             .arg((a ? 0x10 : 0xA0) + (b + i) % 16, 2, 16, QLatin1Char('0'))
                             .toUpper());
        }
        const QString cmd = bytes.join(u',');
        item->CmdList().PowerOn = cmd;
        item->CmdList().PowerOff = cmd;
        item->CmdList().PowerStatusRequest = cmd;
        item->CmdList().PowerStatusNotify_Standby = cmd;
        item->CmdList().PowerStatusNotify_Running = cmd;
        a_PjSettingsList.Add(std::move(item));
    }
}

bool WriteSaveBaseFile(const QString& a_IniFileFullPath, int a_NoteSections) {
    // If the default file cannot be written, the note sections are never added.
    if (!Init_DefaultIniFile(a_IniFileFullPath)) {
        return false;
    }
    return UpdateIniFile(a_IniFileFullPath, [a_NoteSections](TIniDocument& a_Ini) {
        for (int i = 1; i <= a_NoteSections; ++i) {
            // Section names are zero-padded to four digits: "Note_0001", "Note_0002", and so on.
            const QString section = QStringLiteral("Note_%1").arg(i, 4, 10, QLatin1Char('0'));
            a_Ini.WriteString(section, QStringLiteral("Room"), QStringLiteral("教室 %1").arg(i));
            a_Ini.WriteString(section, QStringLiteral("Memo"),
                              QStringLiteral("hand-written line kept by every save"));
        }
    });
}
