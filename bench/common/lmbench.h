#pragma once

// Small helpers the benchmarks share.

#include "platform/processlife.h"

#include <QElapsedTimer>
#include <QTest>

#include <functional>

// Runs events until done() holds or timeoutMs have passed; whether it holds.
inline bool lmBenchWaitFor(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs)
        QTest::qWait(2);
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
