#pragma once

#include <memory>

#include "ui/main/StartOptions.h"

class TAppCore;
class TFormCmdTest_ForHardware;
class TFormMain;
class TFormPjSettings;
class Tmod_IF_Pj;

// The owner of the program's long-lived objects, living for the whole run: the application core
// (the settings, the state objects and the controller link), the main window, the projector test
// link, the settings dialog and the command test window, created in this order (the settings
// dialog is handed the projector test link, so that link comes first). Each gets what it needs from
// the others through its constructor or the main window's hooks; nothing reaches them through a
// global.
class TAppObjects {
public:
    explicit TAppObjects(const TStartOptions& a_Options);
    ~TAppObjects();
    TAppObjects(const TAppObjects&) = delete;
    TAppObjects& operator=(const TAppObjects&) = delete;

    TAppCore& Core() { return *f_Core; }
    TFormMain& FormMain() { return *f_FormMain; }
    Tmod_IF_Pj& IF_Pj() { return *f_IF_Pj; }
    TFormPjSettings& FormPjSettings() { return *f_FormPjSettings; }
    TFormCmdTest_ForHardware& FormCmdTest_ForHardware() { return *f_FormCmdTest_ForHardware; }

private:
    // Destroyed in reverse order: the windows go before the core they show.
    std::unique_ptr<TAppCore> f_Core;
    std::unique_ptr<TFormMain> f_FormMain;
    std::unique_ptr<Tmod_IF_Pj> f_IF_Pj;
    std::unique_ptr<TFormPjSettings> f_FormPjSettings;
    std::unique_ptr<TFormCmdTest_ForHardware> f_FormCmdTest_ForHardware;
};
