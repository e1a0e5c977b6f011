/*
 * Runs the hall's advertisement button. request stores the credential and fetches the list.
 * finished parses the reply, restarts the 8-second rotation, and schedules the next fetch from the
 * first item's end time. carousel steps the button text through the list, and openUrl finds the
 * clicked item by that text. The delay scale and the clock can be replaced through setTiming so a
 * test can drive the cycle.
 */
#include "hall/lmadcarousel.h"

#include "core/lmcookiejar.h"
#include "core/lmservice.h"
#include "core/lmsystemhelpers.h"
#include "core/lmurls.h"
#include "platform/browser.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

LMAdCarousel::LMAdCarousel(QAbstractButton *button, QObject *parent)
    : QObject(parent)
    , m_button(button)
    , m_pAdTimer(new QTimer(this))
    , m_clock([] { return QDateTime::currentSecsSinceEpoch(); })
{
    // The service knows the signed-in session by the shared cookies too.
    LMCookieJar *jar = sharedCookieJar();
    m_pAdManager.setCookieJar(jar);
    // setCookieJar makes the manager the jar's parent. Clearing the parent must follow it, or
    // destroying this manager would delete the jar other managers share.
    jar->setParent(nullptr);   // the jar outlives every manager
    connect(&m_pAdManager, &QNetworkAccessManager::finished, this, &LMAdCarousel::finished);
    connect(m_pAdTimer, &QTimer::timeout, this, &LMAdCarousel::carousel);
}

void LMAdCarousel::setTiming(int msPerSecond, std::function<qint64()> clock)
{
    // Later scheduled delays and the rotation interval read these values, which are applied at the
    // next reply.
    m_msPerSecond = msPerSecond;
    m_clock = std::move(clock);
}

void LMAdCarousel::request(const QString &credential)
{
    // Kept so that requestAgain can repeat the fetch without the caller.
    m_credential = credential;
    requestAgain();
}

void LMAdCarousel::requestAgain()
{
    // The old list is dropped first, so a failed fetch leaves the button hidden instead of showing
    // stale items.
    m_adList.clear();
    boundReply(m_pAdManager.get(QNetworkRequest(QUrl(LMUrls::boxAd() + m_credential))), kMaxAdReplyBytes);
    emit requested();
}

void LMAdCarousel::scheduleRequest(qint64 ms)
{
    // singleShot takes an int, so the delay is clamped to 0..INT_MAX ms and recorded for
    // lastScheduledDelay.
    m_lastDelay = int(qBound(qint64(0), ms, qint64(std::numeric_limits<int>::max())));
    QTimer::singleShot(m_lastDelay, this, &LMAdCarousel::requestAgain);
}

void LMAdCarousel::finished(QNetworkReply *reply)
{
    if (!reply)
        return;
    reply->deleteLater();
    // An oversized reply is read as an empty body, which fails to parse and leads to the 60-second
    // retry.
    const QByteArray body = reply->size() > kMaxAdReplyBytes ? QByteArray() : reply->read(kMaxAdReplyBytes);
    debugLog(QString::fromUtf8(body));
    QList<AdItem> items;
    if (parseAdReply(body, &items)) {
        m_adList = items;
        m_pAdTimer->start(8 * m_msPerSecond);
        // An empty list has no end time: ask again as after a failure rather than never.
        const qint64 d = adRequestDelay(m_adList, m_clock());
        // Example: an end time 300 s from now gives 300 × 1000 ms. One already passed gives 10 s,
        // and an empty list gives 60 s.
        scheduleRequest(d < 0 ? qint64(60) * m_msPerSecond : d * m_msPerSecond);
    } else {
        scheduleRequest(qint64(60) * m_msPerSecond);
    }
    if (m_button)
        m_button->setVisible(!m_adList.isEmpty());
    emit replied();
}

void LMAdCarousel::carousel()
{
    if (m_adList.isEmpty() || !m_button)
        return;
    // The index wraps past the end and also resets when a newer, shorter list arrives. With 3
    // items it runs 0, 1, 2, then 0 again.
    if (m_counter > m_adList.size() - 1)
        m_counter = 0;
    m_button->setText(m_adList.at(m_counter).name);
    ++m_counter;
}

void LMAdCarousel::openUrl()
{
    if (!m_button)
        return;
    const QString t = m_button->text();
    if (t.isEmpty())
        return;   // before the first turn nothing is shown, so nothing is meant
    for (const AdItem &item : std::as_const(m_adList)) {
        if (item.name == t) {
            ::openUrl(item.url);
            return;
        }
    }
}
