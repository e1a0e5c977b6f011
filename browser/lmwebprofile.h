#pragma once

#include <QNetworkCookie>
#include <QObject>

class LMCookieJar;
class QWebEngineProfile;

// The one browser profile of the client's in-process views, kept on disk under the data
// folder, and kept in step with the service requests' shared cookie jar in both
// directions: a sign-in cookie set by a request is sent by the pages and the other way round.
class LMWebProfile final : public QObject
{
    Q_OBJECT

public:
    // Created on first use (on the GUI thread, after the application object); it lives
    // until the application object goes.
    static QWebEngineProfile *profile();
    static LMWebProfile *instance();

private:
    LMWebProfile(QWebEngineProfile *profile, LMCookieJar *jar);

    void fromJar(const QNetworkCookie &cookie);
    void fromJarDeleted(const QNetworkCookie &cookie);
    void fromStore(const QNetworkCookie &cookie);
    void fromStoreDeleted(const QNetworkCookie &cookie);

    QWebEngineProfile *m_profile;
    LMCookieJar *m_jar;
    bool m_applying = false;   // set while the jar is changed on the store's behalf
};
