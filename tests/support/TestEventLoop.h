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

// Processor time used by the whole process, in milliseconds.
double ProcessCpuMSec();
