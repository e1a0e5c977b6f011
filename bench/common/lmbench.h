#pragma once

// Small helpers the benchmarks share.

#include "platform/processlife.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>
#include <QTest>

#include <functional>

// Runs events until done() holds or timeoutMs have passed; whether it holds. done() is
// asked after each batch of events, not after a sleep, so a measured state is seen as soon
// as it holds.
inline bool lmBenchWaitFor(const std::function<bool()> &done, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    QTimer tick; // wakes the wait when nothing else comes
    tick.start(5);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return done();
}

// PSS of a process and everything it started, in KiB.
inline qint64 lmBenchTreePssKiB(qint64 pid)
{
    qint64 total = 0;
    for (qint64 p : LMProcessLife::processTree(pid))
        total += LMProcessLife::proportionalSetSizeKiB(p);
    return total;
}
