#pragma once

#include <QElapsedTimer>
#include <QTest>
#include <QVariant>
#include <QWebEnginePage>

// Runs script in the page's main world and waits (events running) for its value; an
// invalid value when none came within 30 s.
inline QVariant lmEvaluate(QWebEnginePage *page, const QString &script)
{
    QVariant result;
    bool done = false;
    page->runJavaScript(script, [&](const QVariant &v) {
        result = v;
        done = true;
    });
    QElapsedTimer timer;
    timer.start();
    while (!done && timer.elapsed() < 30000)
        QTest::qWait(10);
    return result;
}
