/*
 * Wraps each operation of the base cookie jar in one recursive mutex, so the GUI thread and a
 * worker thread can share the jar, and announces successful insertions and deletions by signal.
 * sharedCookieJar makes the single jar that every network manager installs.
 */
#include "core/lmcookiejar.h"

#include <QCoreApplication>
#include <QMutexLocker>

LMCookieJar::LMCookieJar(QObject *parent)
    : QNetworkCookieJar(parent)
{
}

QList<QNetworkCookie> LMCookieJar::cookies() const
{
    QMutexLocker lock(&m_mutex);
    return allCookies();
}

void LMCookieJar::setCookies(const QList<QNetworkCookie> &cookies)
{
    QMutexLocker lock(&m_mutex);
    setAllCookies(cookies);
}

QList<QNetworkCookie> LMCookieJar::cookiesForUrl(const QUrl &url) const
{
    QMutexLocker lock(&m_mutex);
    return QNetworkCookieJar::cookiesForUrl(url);
}

bool LMCookieJar::setCookiesFromUrl(const QList<QNetworkCookie> &cookieList, const QUrl &url)
{
    QMutexLocker lock(&m_mutex);
    return QNetworkCookieJar::setCookiesFromUrl(cookieList, url);
}

bool LMCookieJar::insertCookie(const QNetworkCookie &cookie)
{
    // The result is kept outside the locked block so that the signal below is emitted with the
    // mutex already released.
    bool inserted;
    {
        QMutexLocker lock(&m_mutex);
        inserted = QNetworkCookieJar::insertCookie(cookie);
    }
    if (inserted)
        emit cookieInserted(cookie);
    return inserted;
}

bool LMCookieJar::updateCookie(const QNetworkCookie &cookie)
{
    QMutexLocker lock(&m_mutex);
    return QNetworkCookieJar::updateCookie(cookie);
}

bool LMCookieJar::deleteCookie(const QNetworkCookie &cookie)
{
    bool deleted;
    {
        QMutexLocker lock(&m_mutex);
        deleted = QNetworkCookieJar::deleteCookie(cookie);
    }
    if (deleted)
        emit cookieDeleted(cookie);
    return deleted;
}

// Function-local static initialisation runs once even when several threads call first at the same
// time, so only one jar is ever made.
LMCookieJar *sharedCookieJar()
{
    // Never deleted: managers come and go, the cookies stay for the whole process.
    static LMCookieJar *jar = [] {
        // A new object belongs to the thread that creates it; the move ties the jar to the
        // application's thread instead of to a worker thread.
        auto *created = new LMCookieJar;
        // It belongs to the GUI thread even when a worker thread asks first.
        if (QCoreApplication *app = QCoreApplication::instance())
            created->moveToThread(app->thread());
        return created;
    }();
    return jar;
}
