#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QTimer>
#include <deque>
#include <functional>

// Bytes a test's far end sends after a delay, handed to a_Send in the order of their times
// (bytes due at the same moment in the order they were given). One timer serves them all: a
// timer each would not keep that order where several are due at once, as on Windows, where the
// timers that have expired come in no set order.
class TDelayedSends {
public:
    explicit TDelayedSends(std::function<void(const QByteArray&)> a_Send);

    // a_Bytes go to the sink a_DelayMSec from now.
    void Add(const QByteArray& a_Bytes, int a_DelayMSec);

private:
    struct TItem {
        qint64 DueMSec = 0;
        QByteArray Bytes;
    };
    void DoTimeout();
    void Arm();

    std::function<void(const QByteArray&)> f_Send;
    std::deque<TItem> f_Items;
    QElapsedTimer f_Clock;
    QTimer f_Timer;
};
