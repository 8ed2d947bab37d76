#include "app/AppObjects.h"

#include "link/dm_IF_ForHardware.h"
#include "settings/MyAppData.h"
#include "ui/cmdtest/form_CmdTest_ForHardware.h"
#include "ui/main/form_Main.h"

TAppObjects::TAppObjects(const TStartOptions& a_Options) {
    // 2. The main window: prepares and loads the settings file.
    f_FormMain = std::make_unique<TFormMain>(a_Options);
    // 3. The controller link, writing into the main window's state objects.
    f_IF_ForHardware = std::make_unique<Tmod_IF_ForHardware>(
        f_FormMain->HardwareStatus(), f_FormMain->CslBoxStatus(), f_FormMain->PjSettings_ReadTemp(),
        f_FormMain->DebugLog());
    f_FormMain->SetLink(f_IF_ForHardware.get());
    // 4. The settings dialog: registered with SetPjSettingsForm and, for its log,
    //    LogRouter().SetPjSettingsLog.
    // 5. The command test window: reads the debug mode and the settings file while it is
    //    created. The menu shows it modally; while it shows, the log goes to its memo.
    f_FormCmdTest_ForHardware = std::make_unique<TFormCmdTest_ForHardware>(
        *f_IF_ForHardware, f_FormMain->HardwareStatus(), f_FormMain->CslBoxStatus(),
        IniFileFullPath(), f_FormMain->IsDebugMode(), f_FormMain.get());
    f_FormMain->SetCmdTestForm([this] { f_FormCmdTest_ForHardware->ShowModal(); });
    f_FormMain->LogRouter().SetCmdTestLog(f_FormCmdTest_ForHardware.get(),
                                          f_FormCmdTest_ForHardware->LogMemo());
    // 6. The projector test link, logging through DebugLog().
}

TAppObjects::~TAppObjects() {
    f_FormMain->SetCmdTestForm(nullptr);
    f_FormCmdTest_ForHardware.reset();
    f_FormMain->SetLink(nullptr);
    f_IF_ForHardware.reset();
    f_FormMain.reset();
}
