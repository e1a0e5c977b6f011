#pragma once

#include "platform/messages.h"

#include <QObject>
#include <QString>
#include <QTimer>

class ChildWebHost;

// One page host started ahead of the next game, so that opening a game does not wait for
// a process to start: once the hall has been idle for a while after sign-in, a host is
// started with no page and no profile; a game takes it over with its profile key, and the
// next one follows after the next idle time. Only one at a time, none while signed out or
// with the user's option off. A spare that ends or stops answering is let go quietly and
// another one started later: it never was a game, so nobody hears of it.
//
// When the hall names a likely next game (the one just closed), the ready spare takes that
// game's profile after the next idle time and makes that game's page ahead: the game then
// only has to load its address. Any other game cannot use it: the spare is let go and that game
// starts its own host. Whichever game opens, the guess is forgotten.
class LMSparePageHost final : public QObject
{
    Q_OBJECT

public:
    static constexpr int DefaultIdleMs = 4000;
    // Nobody waits for a spare: on a loaded machine it may take its time to answer.
    static constexpr int StartTimeoutMs = 15000;
    // Failing spares are tried again less and less often, up to this factor of the idle time.
    static constexpr int MaxBackoff = 16;

    explicit LMSparePageHost(QObject *parent = nullptr);
    ~LMSparePageHost() override;

    // The idle time before a spare starts; negative: never.
    void setIdleDelay(int ms);
    int idleDelay() const { return m_idleMs; }

    // A user signed in to that hall window: a spare follows after the idle time.
    void activate(LMHandle hallWindow);
    // Signed out or every game ended: the spare ends, none starts until activate.
    void deactivate();
    // The hall was busy (a game opened, a page came): the idle time starts again.
    void noteActivity();
    // The user's option changed: a spare follows after the idle time, or ends now.
    void optionChanged();
    // The profile key of the game likely to be opened next; empty: no guess.
    void setLikelyProfile(const QString &key);
    QString likelyProfile() const { return m_likely; }

    // Hands the ready spare over, now keeping its data in that profile (empty: off the
    // record); the caller owns it. Null when none is ready, it did not answer, or it was
    // made ready for another game.
    ChildWebHost *take(const QString &profileKey);

    // The spare, starting or ready (owned here); null when there is none.
    ChildWebHost *host() const { return m_host; }
    bool isReady() const { return m_host && m_ready; }
    // The ready spare holds the likely game's profile with its engine started.
    bool isPrimed() const { return isReady() && m_primed; }
    // A spare will start once the idle time is over.
    bool isScheduled() const { return m_idle.isActive(); }

signals:
    // A spare answered and waits for a game.
    void spareReady(qint64 processId);
    // A spare was let go without a game (it ended, hung, or was not wanted any more).
    void spareDropped(qint64 processId);

private:
    bool wanted() const;
    void schedule();
    void startSpare();
    void onStarted(bool ok);
    void onIdle();
    bool wantsPriming() const;
    void prime();
    // A spare that failed goes, and the next one waits longer.
    void fail(bool later);
    // The spare, no longer watched or counted here.
    ChildWebHost *detach();
    void drop(bool later = false);

    QTimer m_idle;
    ChildWebHost *m_host = nullptr;
    LMHandle m_hall = 0;
    int m_idleMs = DefaultIdleMs;
    int m_failures = 0;
    QString m_likely;
    bool m_ready = false;
    bool m_primed = false;
    bool m_active = false;
};
