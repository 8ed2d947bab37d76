#pragma once

#include <QSize>

// The virtual screen of the widget tests: the offscreen platform with one screen of a laptop's
// or desktop's size and display scale, less a 40-pixel taskbar at its bottom (40 pixels at the
// scale, as the taskbar grows with it). KVX_TEST_SCREEN chooses it, for example
// "1366x768@125"; without it the screen is 1920x1080 at 100 %.

struct TTestScreen {
    QSize Size;       // the whole screen, in the display's pixels
    int ScalePercent; // 100, 125, 150, ...
};

// The screen chosen by KVX_TEST_SCREEN, or the default one.
TTestScreen ChosenTestScreen();

// The height of a_Screen's taskbar in the display's pixels.
int TestTaskbarHeight(const TTestScreen& a_Screen);

// Sets up the offscreen platform with the chosen screen unless another platform was named, and
// the scale (on Linux for any platform). Call it before the application object exists.
void Init_TestScreen();
