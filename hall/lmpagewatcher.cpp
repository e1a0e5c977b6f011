/*
 * Polls every 250 ms while any page is watched. A page is dropped and reported when its window no
 * longer exists, or when it has a nonzero process id whose process is not running. Watching an
 * already watched page only replaces its process id.
 */
#include "hall/lmpagewatcher.h"

#include "platform/processlife.h"

LMPageWatcher::LMPageWatcher(QObject *parent)
    : QObject(parent)
{
    m_timer.setInterval(IntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &LMPageWatcher::check);
}

void LMPageWatcher::watch(LMHandle page, qint64 processId)
{
    if (!page)
        return;
    m_pages.insert(page, processId);
    if (!m_timer.isActive())
        m_timer.start();
}

void LMPageWatcher::check()
{
    // Pages are collected first, because removing from the hash while iterating it would break the
    // loop. They are emitted after removal, so slots already see isWatching return false.
    QList<LMHandle> gone;
    for (auto it = m_pages.constBegin(); it != m_pages.constEnd(); ++it) {
        // A process id of 0 means only the window's existence is checked.
        const bool alive = LMMessages::isWindow(it.key()) && (!it.value() || LMProcessLife::isRunning(it.value()));
        if (!alive)
            gone.append(it.key());
    }
    for (LMHandle page : gone) {
        m_pages.remove(page);
        emit pageGone(page);
    }
    // The timer stops when nothing is left to watch, and watch starts it again.
    if (m_pages.isEmpty())
        m_timer.stop();
}
