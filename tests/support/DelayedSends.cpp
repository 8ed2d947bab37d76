/*
 * Keeps pending sends in a deque sorted by due time on one monotonic clock started at
 * construction. Add inserts each item and Arm restarts the single-shot timer for the earliest one;
 * DoTimeout hands every item now due to the sink, then re-arms, so a sink that adds more still
 * gets ordered delivery.
 */
#include "tests/support/DelayedSends.h"

#include <algorithm>
#include <utility>

TDelayedSends::TDelayedSends(std::function<void(const QByteArray&)> a_Send)
    : f_Send(std::move(a_Send)) {
    f_Clock.start();
    f_Timer.setSingleShot(true);
    f_Timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&f_Timer, &QTimer::timeout, &f_Timer, [this] { DoTimeout(); });
}

void TDelayedSends::Add(const QByteArray& a_Bytes, int a_DelayMSec) {
    // Negative delays count as 0.
    const qint64 due = f_Clock.elapsed() + qMax(0, a_DelayMSec);
    // After everything due at the same time or earlier.
    const auto at =
        std::upper_bound(f_Items.begin(), f_Items.end(), due,
                         [](qint64 a_Due, const TItem& a_Item) { return a_Due < a_Item.DueMSec; });
    f_Items.insert(at, TItem{due, a_Bytes});
    Arm();
}

void TDelayedSends::DoTimeout() {
    // The sink may add more: one item at a time.
    while (!f_Items.empty() && f_Items.front().DueMSec <= f_Clock.elapsed()) {
        const QByteArray bytes = f_Items.front().Bytes;
        f_Items.pop_front();
        f_Send(bytes);
    }
    Arm();
}

void TDelayedSends::Arm() {
    if (f_Items.empty()) {
        f_Timer.stop();
        return;
    }
    f_Timer.start(int(qMax<qint64>(0, f_Items.front().DueMSec - f_Clock.elapsed())));
}
