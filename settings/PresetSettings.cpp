#include "settings/PresetSettings.h"

#include <QFileInfo>
#include <array>

#include "model/cls_EnvSettings.h"
#include "settings/CL_cls_PjSettings.h"
#include "settings/IniDocument.h"
#include "settings/PjCmdTable.h"
#include "settings/SettingsIni.h"
#include "settings/cls_RsPortSettings.h"

namespace {

struct TPreset {
    qint32 Id;
    const char* Name;
    TBaudRate Baudrate;
    TParityBits Parity;
    TFlowControl FlowControl;
    qint32 CmdResponseCheckInterval;
    qint32 CmdReceiveTimeout;
    // In the order of kPjCmdRows: PowerOn, PowerOff, PowerStatusRequest,
    // PowerStatusNotify_Standby, PowerStatusNotify_Running
    std::array<const char*, kPjCmdRows.size()> Cmds;
};

// EPSON, RICOH and Panasonic speak ASCII ("PWR ON" CR, "#PON" CR, STX "ADZZ;PON" ETX); Sony and
// NEC use their byte-oriented frames. The NEC check interval really is 11 s.
constexpr std::array<TPreset, 5> kPresets{{
    {1,
     "Sony",
     br38400,
     prEven,
     fcNone,
     5,
     2,
     {"A9,17,2E,00,00,00,3F,9A", "A9,17,2F,00,00,00,3F,9A", "A9,01,02,01,00,00,03,9A",
      "A9,01,02,02,00,00,03,9A", "A9,01,02,02,00,03,03,9A"}},
    {2,
     "EPSON",
     br9600,
     prNone,
     fcNone,
     5,
     2,
     {"50,57,52,20,4F,4E,0D", "50,57,52,20,4F,46,46,0D", "50,57,52,3F,0D",
      "50,57,52,3D,30,30,0D,3A", "50,57,52,3D,30,31,0D,3A"}},
    {3,
     "RICOH",
     br9600,
     prNone,
     fcNone,
     5,
     2,
     {"23,50,4F,4E,0D", "23,50,4F,46,0D", "23,53,50,53,0D", "3D,53,50,53,3A,30,0D",
      "3D,53,50,53,3A,35,0D"}},
    {4,
     "NEC",
     br38400,
     prNone,
     fcNone,
     11,
     2,
     {"02,00,00,00,00,02", "02,01,00,00,00,03", "00,85,00,00,01,01,87",
      "20,85,01,40,10,00,00,00,00,00,0F,FF,FF,00,00,FF,FF,FF,FF,FF,FF,FD",
      "20,85,01,40,10,00,00,01,00,00,04,FF,FF,00,00,00,00,00,00,00,00,F9"}},
    {5,
     "Panasonic",
     br9600,
     prNone,
     fcNone,
     5,
     2,
     {"02,41,44,5A,5A,3B,50,4F,4E,03", "02,41,44,5A,5A,3B,50,4F,46,03",
      "02,41,44,5A,5A,3B,51,50,57,03", "02,30,30,30,03", "02,30,30,31,03"}},
}};

} // namespace

void AppendPresetPjSettings(TPjSettingsList& a_PjSettingsList) {
    for (const TPreset& preset : kPresets) {
        auto item =
            std::make_unique<TPjSettings>(QString::fromLatin1(preset.Name), preset.Id, pjtPreset);
        item->ComPortSettings().SetBaudrate(preset.Baudrate);
        item->ComPortSettings().SetParity(preset.Parity);
        item->ComPortSettings().SetFlowControl(preset.FlowControl);
        item->CmdSettings().SetCmdResponseCheckInterval(preset.CmdResponseCheckInterval);
        item->CmdSettings().SetCmdReceiveTimeout(preset.CmdReceiveTimeout);
        TCmdList& cmds = item->CmdList();
        for (std::size_t i = 0; i < kPjCmdRows.size(); ++i) {
            cmds.*kPjCmdRows[i].Member = QString::fromLatin1(preset.Cmds[i]);
        }
        a_PjSettingsList.Add(std::move(item));
    }
}

bool Init_DefaultIniFile(const QString& a_IniFileFullPath, QString* a_Error) {
    const QFileInfo info(a_IniFileFullPath);
    if (!a_IniFileFullPath.isEmpty() && (info.exists() || info.isSymLink())) {
        return true;
    }
    // Built in memory and written once, so that a failed write leaves no half-made file that
    // would count as existing at the next start.
    TIniDocument ini;
    WriteToIni(TEnvSettings(), ini);
    TPjSettingsList presets;
    AppendPresetPjSettings(presets);
    WriteToIni(presets, ini);
    WriteToIni(TRsPortSettingsList(), ini);
    return ini.SaveToFile(a_IniFileFullPath, a_Error);
}
