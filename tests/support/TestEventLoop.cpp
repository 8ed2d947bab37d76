/*
 * Helpers that drive Qt's event loop on the test's own thread. WaitFor polls a condition between
 * short rounds of event processing, RunUntilIdle waits for the dispatcher's aboutToBlock signal,
 * and ProcessCpuMSec reads the process's processor clock.
 */
#include "tests/support/TestEventLoop.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <ctime>
#include <memory>

void EnsureCoreApplication() {
    if (QCoreApplication::instance() != nullptr) {
        return;
    }
    // Static, because QCoreApplication keeps references to argc and argv for as long as it lives;
    // the unique_ptr keeps the application until the program exits.
    static int argc = 1;
    static char name[] = "kvx-test";
    static char* argv[] = {name, nullptr};
    static std::unique_ptr<QCoreApplication> app = std::make_unique<QCoreApplication>(argc, argv);
}

bool WaitFor(const std::function<bool()>& a_Done, int a_TimeoutMSec) {
    QElapsedTimer timer;
    timer.start();
    // Each round processes events for up to 5 ms and then sleeps 1 ms; on timeout a_Done is asked
    // once more, so a condition met in the last round still counts.
    while (!a_Done()) {
        if (timer.elapsed() >= a_TimeoutMSec) {
            return a_Done();
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

void RunEventsFor(int a_MSec) {
    // The condition never holds, so this runs for the full a_MSec.
    WaitFor([] { return false; }, a_MSec);
}

bool RunUntilIdle(int a_TimeoutMSec) {
    QEventLoop loop;
    bool idle = false;
    // Connected after the program's own idle handlers, so they have run when this one runs.
    const QMetaObject::Connection connection = QObject::connect(
        QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, &loop, [&] {
            idle = true;
            loop.quit();
        });
    // Quits the loop if it never goes idle; idle then stays false.
    QTimer::singleShot(a_TimeoutMSec, &loop, &QEventLoop::quit);
    loop.exec();
    // Disconnected so that later aboutToBlock signals do not reach the lambda's captured locals.
    QObject::disconnect(connection);
    return idle;
}

double ProcessCpuMSec() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    // 2 s and 500000 ns give 2000.5 ms.
    return double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) / 1.0e6;
}
