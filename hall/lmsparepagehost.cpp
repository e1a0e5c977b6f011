#include "hall/lmsparepagehost.h"

#include "browser/child/childwebhost.h"
#include "core/lmmanager.h"
#include "core/lmuserinfo.h"
#include "platform/crashhandler.h"

LMSparePageHost::LMSparePageHost(QObject *parent)
    : QObject(parent)
{
    m_idle.setSingleShot(true);
    connect(&m_idle, &QTimer::timeout, this, [this] {
        if (wanted() && !m_host)
            startSpare();
    });
}

LMSparePageHost::~LMSparePageHost()
{
    drop();
}

void LMSparePageHost::setIdleDelay(int ms)
{
    m_idleMs = ms;
    if (ms < 0)
        drop();
    schedule();
}

void LMSparePageHost::activate(LMHandle hallWindow)
{
    m_hall = hallWindow;
    m_active = true;
    m_failures = 0;
    schedule();
}

void LMSparePageHost::deactivate()
{
    m_active = false;
    m_idle.stop();
    drop();
}

void LMSparePageHost::noteActivity()
{
    if (m_idle.isActive())
        schedule();
}

void LMSparePageHost::optionChanged()
{
    if (!wanted())
        drop();
    m_failures = 0;
    schedule();
}

bool LMSparePageHost::wanted() const
{
    const LMUserInfo *user = LMManager::instance()->currentUser();
    return m_active && m_idleMs >= 0 && m_hall && user && user->nsparehost != 0;
}

void LMSparePageHost::schedule()
{
    if (!wanted() || m_host) {
        m_idle.stop();
        return;
    }
    m_idle.start(m_idleMs * qMin(MaxBackoff, 1 << qMin(m_failures, 4)));
}

void LMSparePageHost::startSpare()
{
    m_host = new ChildWebHost(this);
    m_ready = false;
    connect(m_host, &ChildWebHost::started, this, &LMSparePageHost::onStarted);
    // Ended or killed while waiting: let go, another one comes.
    connect(m_host, &ChildWebHost::processGone, this, [this] {
        ++m_failures;
        drop(true);
        schedule();
    });
    m_host->startInBackground(m_hall, StartTimeoutMs);
    if (m_host && m_host->processId() > 0)
        addCrashGameProcess(m_host->processId());
}

void LMSparePageHost::onStarted(bool ok)
{
    if (!ok) {
        qWarning("LMSparePageHost: page host %lld did not answer", m_host ? m_host->processId() : 0);
        ++m_failures;
        drop(true);
        schedule();
        return;
    }
    m_ready = true;
    m_failures = 0;
    emit spareReady(m_host->processId());
}

void LMSparePageHost::drop(bool later)
{
    if (!m_host)
        return;
    ChildWebHost *host = m_host;
    m_host = nullptr;
    m_ready = false;
    disconnect(host, nullptr, this, nullptr);
    const qint64 pid = host->processId();
    if (pid > 0)
        removeCrashGameProcess(pid);
    // From one of its own signals it goes once that signal is over.
    if (later)
        host->deleteLater();
    else
        delete host;
    emit spareDropped(pid);
}

ChildWebHost *LMSparePageHost::take(const QString &profileKey)
{
    if (!isReady() || !wanted())
        return nullptr;
    ChildWebHost *host = m_host;
    if (!host->assignProfile(profileKey)) {
        qWarning("LMSparePageHost: page host %lld does not answer; the game starts its own", host->processId());
        drop();
        schedule();
        return nullptr;
    }
    m_host = nullptr;
    m_ready = false;
    disconnect(host, nullptr, this, nullptr);
    host->setParent(nullptr);
    removeCrashGameProcess(host->processId());
    schedule();
    return host;
}
