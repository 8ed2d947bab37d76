#pragma once

#include <memory>

#include "ui/main/StartOptions.h"

class TFormCmdTest_ForHardware;
class TFormMain;
class Tmod_IF_ForHardware;

// The owner of the program's long-lived objects, created in this order and living for the whole
// run: the main window, the controller link, the settings dialog, the command test window and
// the projector test link. Each gets what it needs from the others through its constructor or
// the main window's hooks; nothing reaches them through a global.
class TAppObjects {
public:
    explicit TAppObjects(const TStartOptions& a_Options);
    ~TAppObjects();
    TAppObjects(const TAppObjects&) = delete;
    TAppObjects& operator=(const TAppObjects&) = delete;

    TFormMain& FormMain() { return *f_FormMain; }
    Tmod_IF_ForHardware& IF_ForHardware() { return *f_IF_ForHardware; }
    TFormCmdTest_ForHardware& FormCmdTest_ForHardware() { return *f_FormCmdTest_ForHardware; }

private:
    // Destroyed in reverse order: the link goes before the window whose state objects it uses.
    std::unique_ptr<TFormMain> f_FormMain;
    std::unique_ptr<Tmod_IF_ForHardware> f_IF_ForHardware;
    std::unique_ptr<TFormCmdTest_ForHardware> f_FormCmdTest_ForHardware;
};
