#pragma once

#include <functional>

// Event-loop helpers for tests that run Qt timers, serial ports and socket notifiers on the
// test's own thread.

// Creates the program's QCoreApplication on first use (tests without a main of their own).
void EnsureCoreApplication();

// Processes events until a_Done() holds or a_TimeoutMSec have passed; the result of a_Done().
bool WaitFor(const std::function<bool()>& a_Done, int a_TimeoutMSec);

// Processes events for a_MSec.
void RunEventsFor(int a_MSec);

// Runs an event loop until it goes idle (is about to wait for events: the program's idle
// handlers have run then), or a_TimeoutMSec have passed; whether it went idle. On a busy machine,
// or under Wine, a short loop may never wait at all.
bool RunUntilIdle(int a_TimeoutMSec = 5000);

// How long a test waits for a window to be shown (exposed) or activated. A window normally
// shows within a second; under Wine on a loaded machine it may take over 5 s, Qt's default.
constexpr int kWindowShownMSec = 30000;

// Processor time used by the whole process, in milliseconds.
double ProcessCpuMSec();
