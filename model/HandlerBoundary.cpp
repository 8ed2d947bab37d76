/*
 * The counter is atomic, so increments from different threads are not lost.
 */
#include "model/HandlerBoundary.h"

#include <atomic>

namespace {
std::atomic<int> g_DroppedExceptionCount{0};
}

int DroppedExceptionCount() noexcept {
    return g_DroppedExceptionCount.load();
}

void DoProcess_NoteDroppedException() noexcept {
    ++g_DroppedExceptionCount;
}
