#pragma once

#include "platform/messages.h"

#include <QHash>
#include <QObject>
#include <QTimer>

// Watches the page windows the hall has accepted: once a page's window has gone or its
// process has died, pageGone is emitted for it, once (the hall posts itself 2234).
// The page's liveness is what its page host's connection says, so a watch is a look at
// this process' own state, done on the GUI thread.
class LMPageWatcher final : public QObject
{
    Q_OBJECT

public:
    static constexpr int IntervalMs = 250;

    explicit LMPageWatcher(QObject *parent = nullptr);

    void watch(LMHandle page, qint64 processId);
    bool isWatching(LMHandle page) const { return m_pages.contains(page); }
    int count() const { return int(m_pages.size()); }

signals:
    void pageGone(LMHandle page);

private:
    void check();

    QHash<LMHandle, qint64> m_pages;
    QTimer m_timer;
};
