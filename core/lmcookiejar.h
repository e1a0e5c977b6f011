#pragma once

#include <QList>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QRecursiveMutex>

// The one cookie jar every network access manager of the client installs, so that a
// cookie set with one request (the captcha picture) goes with the next (the sign-in).
// It keeps the jar's usual behaviour; it lives in core (not with the widgets) because the
// service requests need it without a display. Access is guarded because the plug-in
// worker thread makes requests with the same jar.
class LMCookieJar final : public QNetworkCookieJar
{
    Q_OBJECT

public:
    explicit LMCookieJar(QObject *parent = nullptr);

    // Every cookie held, and replacing them all, for keeping a browser's store in step.
    // setCookies emits no signals.
    QList<QNetworkCookie> cookies() const;
    void setCookies(const QList<QNetworkCookie> &cookies);

    QList<QNetworkCookie> cookiesForUrl(const QUrl &url) const override;
    bool setCookiesFromUrl(const QList<QNetworkCookie> &cookieList, const QUrl &url) override;
    bool insertCookie(const QNetworkCookie &cookie) override;
    bool updateCookie(const QNetworkCookie &cookie) override;
    bool deleteCookie(const QNetworkCookie &cookie) override;

signals:
    // A cookie was added or replaced / removed (possibly from another thread).
    void cookieInserted(const QNetworkCookie &cookie);
    void cookieDeleted(const QNetworkCookie &cookie);

private:
    mutable QRecursiveMutex m_mutex;
};

// The process-wide jar, created on first use and kept until the process ends.
// Managers that install it must set its parent back to none afterwards.
LMCookieJar *sharedCookieJar();
