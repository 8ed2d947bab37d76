#include "app/AppObjects.h"

#include <QCoreApplication>

#include "core/AppCore.h"
#include "link/dm_IF_Pj.h"
#include "settings/MyAppData.h"
#include "ui/cmdtest/form_CmdTest_ForHardware.h"
#include "ui/log/LogView.h"
#include "ui/main/form_Main.h"
#include "ui/pjsettings/form_PjSettings.h"

TAppObjects::TAppObjects(const TStartOptions& a_Options) {
    // 1. The application core: the settings file beside the executable (or the one --ini
    //    names), the settings, the state objects and the controller link writing into them.
    const QString exePath = a_Options.ExeFullPath.isEmpty()
                                ? QCoreApplication::applicationFilePath()
                                : a_Options.ExeFullPath;
    f_Core = std::make_unique<TAppCore>(InitMyAppData(exePath, a_Options.IniFile));
    f_Core->Start();
    // 2. The main window, showing the core; it reports the core's start-up problems once shown.
    f_FormMain = std::make_unique<TFormMain>(*f_Core, a_Options);
    // 3. The projector test link, logging through the core's log, and the settings
    //    dialog that uses it on the COM port chosen in the main window. The main window opens
    //    the dialog; while it shows, the log goes to its memo.
    f_IF_Pj = std::make_unique<Tmod_IF_Pj>(f_Core->DebugLog());
    TFormMain* formMain = f_FormMain.get();
    f_FormPjSettings = std::make_unique<TFormPjSettings>(
        *f_Core, *f_IF_Pj, [formMain] { return formMain->ComPortNum(); }, formMain);
    f_FormMain->SetPjSettingsForm([this](const TPjSettings* a_PjSettings_Read,
                                         int a_Type_Open_PjSetting_From,
                                         QList<qint32>& a_DeletedIdList) {
        return f_FormPjSettings->ShowModal(a_PjSettings_Read, a_Type_Open_PjSetting_From,
                                           a_DeletedIdList);
    });
    f_FormMain->LogRouter().SetPjSettingsLog(f_FormPjSettings.get(), f_FormPjSettings->memoLog);
    // 4. The command test window: reads the debug mode and the settings file while it is
    //    created. The menu shows it modally; while it shows, the log goes to its memo.
    f_FormCmdTest_ForHardware = std::make_unique<TFormCmdTest_ForHardware>(
        f_Core->Link(), f_Core->HardwareStatus(), f_Core->CslBoxStatus(), f_Core->IniFileFullPath(),
        f_FormMain->IsDebugMode(), f_FormMain.get());
    f_FormMain->SetCmdTestForm([this] { f_FormCmdTest_ForHardware->ShowModal(); });
    f_FormMain->LogRouter().SetCmdTestLog(f_FormCmdTest_ForHardware.get(),
                                          f_FormCmdTest_ForHardware->LogMemo());
    // Its log's context menu saves the run's log, as the main window's menu does.
    TFormCmdTest_ForHardware* cmdTest = f_FormCmdTest_ForHardware.get();
    cmdTest->LogMemo()->SetSaveHandler(
        [formMain, cmdTest] { formMain->DoProcess_SaveLog(cmdTest, cmdTest->LogMemo()); });
}

TAppObjects::~TAppObjects() {
    f_FormMain->SetCmdTestForm(nullptr);
    f_FormMain->SetPjSettingsForm(nullptr);
    f_FormCmdTest_ForHardware.reset();
    f_FormPjSettings.reset();
    f_IF_Pj.reset();
    f_FormMain.reset();
    f_Core.reset();
}
