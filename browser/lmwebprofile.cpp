#include "browser/lmwebprofile.h"

#include "browser/lmwebswitches.h"
#include "core/lmcookiejar.h"
#include "core/lmpaths.h"
#include "platform/browsercache.h"

#include <QCoreApplication>
#include <QDir>
#include <QUrl>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>

namespace {

LMWebProfile *s_instance = nullptr;

// The address a cookie belongs to, as the browser's store wants it.
QUrl cookieOrigin(const QNetworkCookie &cookie)
{
    QString host = cookie.domain();
    if (host.startsWith(QLatin1Char('.')))
        host.remove(0, 1);
    QUrl url;
    url.setScheme(cookie.isSecure() ? QStringLiteral("https") : QStringLiteral("http"));
    url.setHost(host);
    url.setPath(cookie.path().isEmpty() ? QStringLiteral("/") : cookie.path());
    return url;
}

bool sameCookie(const QNetworkCookie &a, const QNetworkCookie &b)
{
    return a.hasSameIdentifier(b) && a.value() == b.value() && a.expirationDate() == b.expirationDate();
}

// The jar's cookie with the same name, domain and path, if it has one.
bool findInJar(LMCookieJar *jar, const QNetworkCookie &cookie, QNetworkCookie *found)
{
    const QList<QNetworkCookie> all = jar->cookies();
    for (const QNetworkCookie &held : all) {
        if (held.hasSameIdentifier(cookie)) {
            *found = held;
            return true;
        }
    }
    return false;
}

} // namespace

QWebEngineProfile *LMWebProfile::profile()
{
    return instance()->m_profile;
}

LMWebProfile *LMWebProfile::instance()
{
    if (!s_instance) {
        LMWebSwitches::apply(LMWebSwitches::Role::Hall);
        auto *profile = new QWebEngineProfile(QStringLiteral("lmgamebox"), QCoreApplication::instance());
        const QString root = LMPaths::instance().dataDir() + QStringLiteral("webengine");
        profile->setPersistentStoragePath(root);
        profile->setCachePath(root + QStringLiteral("/cache"));
        profile->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);
        s_instance = new LMWebProfile(profile, sharedCookieJar());
        // The system clean empties this profile. Its folders stay with the engine, which
        // keeps their files open while it runs; emptying the cache and the cookie store
        // through the profile removes what they hold.
        LMBrowserStore store;
        store.clearHttpCache = [profile] {
            profile->clearHttpCache();
            return true;
        };
        store.deleteAllCookies = [profile] {
            profile->cookieStore()->deleteAllCookies();
            return true;
        };
        setBrowserStore(store);
    }
    return s_instance;
}

LMWebProfile::LMWebProfile(QWebEngineProfile *profile, LMCookieJar *jar)
    : QObject(profile)
    , m_profile(profile)
    , m_jar(jar)
{
    QWebEngineCookieStore *store = profile->cookieStore();
    connect(store, &QWebEngineCookieStore::cookieAdded, this, &LMWebProfile::fromStore);
    connect(store, &QWebEngineCookieStore::cookieRemoved, this, &LMWebProfile::fromStoreDeleted);
    // The jar may be changed from the plug-in worker thread: its signals are queued here.
    connect(jar, &LMCookieJar::cookieInserted, this, &LMWebProfile::fromJar);
    connect(jar, &LMCookieJar::cookieDeleted, this, &LMWebProfile::fromJarDeleted);
    const QList<QNetworkCookie> held = jar->cookies();
    for (const QNetworkCookie &cookie : held)
        fromJar(cookie);
    store->loadAllCookies();
}

void LMWebProfile::fromJar(const QNetworkCookie &cookie)
{
    if (m_applying)
        return;
    m_profile->cookieStore()->setCookie(cookie, cookieOrigin(cookie));
}

void LMWebProfile::fromJarDeleted(const QNetworkCookie &cookie)
{
    if (m_applying)
        return;
    m_profile->cookieStore()->deleteCookie(cookie, cookieOrigin(cookie));
}

void LMWebProfile::fromStore(const QNetworkCookie &cookie)
{
    QNetworkCookie held;
    if (findInJar(m_jar, cookie, &held) && sameCookie(held, cookie))
        return;   // the jar's own cookie coming back
    m_applying = true;
    m_jar->insertCookie(cookie);
    m_applying = false;
}

void LMWebProfile::fromStoreDeleted(const QNetworkCookie &cookie)
{
    // The store removes a cookie before storing its replacement; a jar value that differs
    // is the newer one and stays.
    QNetworkCookie held;
    if (!findInJar(m_jar, cookie, &held) || held.value() != cookie.value())
        return;
    m_applying = true;
    m_jar->deleteCookie(held);
    m_applying = false;
}
