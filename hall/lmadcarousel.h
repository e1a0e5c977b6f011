#pragma once

#include "hall/lmadreply.h"

#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QAbstractButton;
class QNetworkReply;
class QTimer;

// The hall's rotating advertisement button: fetches the list after each sign-in, shows
// the names one after the other every 8 seconds, opens the shown one on a click, and
// fetches again when the first advertisement ends (60 s after a failure).
class LMAdCarousel final : public QObject
{
    Q_OBJECT

public:
    LMAdCarousel(QAbstractButton *button, QObject *parent = nullptr);

    // Scales every delay (1000 ms per second by default), so that a test can run a full
    // cycle quickly; and the clock that "now" comes from (seconds since 1970).
    void setTiming(int msPerSecond, std::function<qint64()> clock);

    const QList<AdItem> &items() const { return m_adList; }
    QTimer *carouselTimer() const { return m_pAdTimer; }
    // The delay of the last request scheduled from a reply, in ms (-1: none yet).
    int lastScheduledDelay() const { return m_lastDelay; }

public slots:
    // credential: the signed-in user's "?uid=..&token=..".
    void request(const QString &credential);
    void requestAgain();
    void finished(QNetworkReply *reply);
    void carousel();
    void openUrl();

signals:
    void requested();
    // A reply has been handled: the list, the button and the next request are set.
    void replied();

private:
    void scheduleRequest(qint64 ms);

    QPointer<QAbstractButton> m_button;
    QNetworkAccessManager m_pAdManager;
    QTimer *m_pAdTimer;
    QList<AdItem> m_adList;
    QString m_credential;
    int m_counter = 0;
    int m_msPerSecond = 1000;
    int m_lastDelay = -1;
    std::function<qint64()> m_clock;
};
