#include "app/AppObjects.h"

#include "link/dm_IF_ForHardware.h"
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
    // 5. The command test window: reads IsDebugMode() and the settings file while it is created;
    //    registered with SetCmdTestForm and LogRouter().SetCmdTestLog.
    // 6. The projector test link, logging through DebugLog().
}

TAppObjects::~TAppObjects() {
    f_FormMain->SetLink(nullptr);
    f_IF_ForHardware.reset();
    f_FormMain.reset();
}
