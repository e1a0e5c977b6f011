#include "hall/lmsparepagehost.h"

#include "browser/child/childwebhost.h"
#include "browser/lmgameprofile.h"
#include "core/lmmanager.h"
#include "core/lmuserinfo.h"
#include "platform/crashhandler.h"

#include <utility>

LMSparePageHost::LMSparePageHost(QObject *parent)
    : QObject(parent)
{
    m_idle.setSingleShot(true);
    connect(&m_idle, &QTimer::timeout, this, &LMSparePageHost::onIdle);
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
    // Profile keys belong to the account that signed in.
    m_likely.clear();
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

void LMSparePageHost::setLikelyProfile(const QString &key)
{
    if (key == m_likely)
        return;
    m_likely = key;
    if (m_primed)
        drop();
    schedule();
}

bool LMSparePageHost::wanted() const
{
    const LMUserInfo *user = LMManager::instance()->currentUser();
    return m_active && m_idleMs >= 0 && m_hall && user && user->nsparehost != 0;
}

void LMSparePageHost::schedule()
{
    if (!wanted() || (m_host && !wantsPriming())) {
        m_idle.stop();
        return;
    }
    m_idle.start(m_idleMs * qMin(MaxBackoff, 1 << qMin(m_failures, 4)));
}

void LMSparePageHost::onIdle()
{
    if (!wanted())
        return;
    if (!m_host)
        startSpare();
    else if (m_ready && wantsPriming())
        prime();
}

bool LMSparePageHost::wantsPriming() const
{
    return !m_likely.isEmpty() && !m_primed;
}

void LMSparePageHost::prime()
{
    // The game's last host may still be storing its data, or the game is open again.
    if (LMGameProfile::isInUse(m_likely)) {
        schedule();
        return;
    }
    if (!m_host->assignProfile(m_likely) || !m_host->warmUp()) {
        // It holds some profile now, or none it could use: another spare follows.
        qWarning("LMSparePageHost: page host %lld could not take a profile ahead", m_host->processId());
        fail(false);
        return;
    }
    m_primed = true;
}

void LMSparePageHost::startSpare()
{
    m_host = new ChildWebHost(this);
    m_ready = false;
    connect(m_host, &ChildWebHost::started, this, &LMSparePageHost::onStarted);
    // Ended or killed while waiting: let go, another one comes.
    connect(m_host, &ChildWebHost::processGone, this, [this] { fail(true); });
    m_host->startInBackground(m_hall, StartTimeoutMs);
    if (m_host && m_host->processId() > 0)
        addCrashGameProcess(m_host->processId());
}

void LMSparePageHost::onStarted(bool ok)
{
    if (!ok) {
        qWarning("LMSparePageHost: page host %lld did not answer", m_host ? m_host->processId() : 0);
        fail(true);
        return;
    }
    m_ready = true;
    m_failures = 0;
    emit spareReady(m_host->processId());
    schedule();
}

void LMSparePageHost::fail(bool later)
{
    ++m_failures;
    drop(later);
    schedule();
}

ChildWebHost *LMSparePageHost::detach()
{
    ChildWebHost *host = std::exchange(m_host, nullptr);
    m_ready = false;
    m_primed = false;
    disconnect(host, nullptr, this, nullptr);
    if (host->processId() > 0)
        removeCrashGameProcess(host->processId());
    return host;
}

void LMSparePageHost::drop(bool later)
{
    if (!m_host)
        return;
    ChildWebHost *host = detach();
    const qint64 pid = host->processId();
    // From one of its own signals it goes once that signal is over.
    if (later)
        host->deleteLater();
    else
        delete host;
    emit spareDropped(pid);
}

ChildWebHost *LMSparePageHost::take(const QString &profileKey)
{
    // Whichever game opens now, the guess has had its turn.
    m_likely.clear();
    if (!isReady() || !wanted()) {
        schedule();
        return nullptr;
    }
    // Readied for another game, or not answering: the game starts its own host.
    const bool usable = m_primed ? m_host->profileKey() == profileKey : m_host->assignProfile(profileKey);
    if (!usable) {
        if (!m_primed)
            qWarning("LMSparePageHost: page host %lld did not take the game (no answer, or its storage is held "
                     "elsewhere); the game starts its own",
                     m_host->processId());
        drop();
        schedule();
        return nullptr;
    }
    ChildWebHost *host = detach();
    host->setParent(nullptr);
    schedule();
    return host;
}
