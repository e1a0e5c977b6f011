#include "core/lmservice.h"

#include "core/lmcookiejar.h"
#include "core/lmurls.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <atomic>
#include <exception>
#include <json/reader.h>
#include <memory>
#include <sstream>

namespace {

LMWaitPresenter &waitPresenter()
{
    static LMWaitPresenter presenter;
    return presenter;
}

std::atomic<int> s_timeoutMs{30000};
const char TooLargeProperty[] = "lmTooLarge";

void waitForReply(QNetworkReply *reply, QObject *waitOwner)
{
    if (reply->isFinished())
        return;
    const LMWaitPresenter &presenter = waitPresenter();
    if (waitOwner && presenter && waitOwner->thread() == QThread::currentThread()) {
        presenter(waitOwner, reply);
        if (reply->isFinished())
            return;
    }
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
}

} // namespace

void setBlockingWaitPresenter(LMWaitPresenter presenter)
{
    waitPresenter() = std::move(presenter);
}

void setBlockingGetTimeout(int milliseconds)
{
    s_timeoutMs = milliseconds;
}

int blockingGetTimeout()
{
    return s_timeoutMs;
}

namespace {

struct FetchResult
{
    QByteArray body;
    int httpStatus = 0;
    QString error;          // empty when the whole body arrived
};

// One GET with the shared jar, the time-out and, when maxBytes > 0, a size cap that also
// refuses a larger announced length before any of the body is read.
FetchResult fetch(const QString &target, qint64 maxBytes, QObject *waitOwner)
{
    QNetworkAccessManager manager;
    LMCookieJar *jar = sharedCookieJar();
    manager.setCookieJar(jar);
    // The jar outlives this manager.
    if (jar->parent() == &manager)
        jar->setParent(nullptr);

    FetchResult result;
    std::unique_ptr<QNetworkReply> reply(manager.get(QNetworkRequest(QUrl(target, QUrl::TolerantMode))));
    bool timedOut = false;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, reply.get(), [&timedOut, &reply] {
        timedOut = true;
        reply->abort();
    });
    if (maxBytes > 0)
        capReplySize(reply.get(), maxBytes);
    const int timeout = s_timeoutMs;
    if (timeout > 0)
        timer.start(timeout);

    waitForReply(reply.get(), waitOwner);
    timer.stop();
    result.httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (timedOut) {
        qWarning("Request to %s timed out after %d ms", qUtf8Printable(target), timeout);
        result.error = QStringLiteral("timed out after %1 ms").arg(timeout);
        return result;
    }
    if (replyExceededCap(reply.get()) || (maxBytes > 0 && reply->bytesAvailable() > maxBytes)) {
        result.error = QStringLiteral("larger than %1 bytes").arg(maxBytes);
        return result;
    }
    result.body = reply->readAll();
    if (reply->error() != QNetworkReply::NoError && result.body.isEmpty())
        result.error = reply->errorString();
    return result;
}

QString withQuery(const QString &address, const QString &query)
{
    return query.isEmpty() ? address : address + QLatin1Char('?') + query;
}

} // namespace

void capReplySize(QNetworkReply *reply, qint64 maxBytes)
{
    const auto exceed = [reply] {
        reply->setProperty(TooLargeProperty, true);
        reply->abort();
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, maxBytes, exceed] {
        const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
        if (announced.isValid() && announced.toLongLong() > maxBytes)
            exceed();
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [maxBytes, exceed](qint64 received, qint64) {
        if (received > maxBytes)
            exceed();
    });
}

bool replyExceededCap(const QNetworkReply *reply)
{
    return reply && reply->property(TooLargeProperty).toBool();
}

QByteArray blockingGet(const QString &address, const QString &query, QObject *waitOwner)
{
    return fetch(withQuery(address, query), 0, waitOwner).body;
}

QByteArray blockingDownload(const QString &address, qint64 maxBytes, QObject *waitOwner, QString *error)
{
    const QUrl url(address, QUrl::TolerantMode);
    const QString scheme = url.scheme().toLower();
    FetchResult result;
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        result.error = QStringLiteral("not an http(s) address");
    else
        result = fetch(address, maxBytes, waitOwner);
    if (result.error.isEmpty() && result.httpStatus != 200)
        result.error = QStringLiteral("HTTP status %1").arg(result.httpStatus);
    if (!result.error.isEmpty()) {
        if (error)
            *error = result.error;
        return QByteArray();
    }
    return result.body;
}

ServiceReply parseServiceReply(const QString &text)
{
    ServiceReply reply;
    reply.result = QStringLiteral("error");

    const QByteArray utf8 = text.toUtf8();
    Json::CharReaderBuilder builder;
    builder["allowComments"] = true;
    Json::Value root;
    std::string errors;
    bool parsed = false;
    try {
        const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        parsed = reader->parse(utf8.constData(), utf8.constData() + utf8.size(), &root, &errors);
    } catch (const std::exception &) {
        parsed = false; // nesting too deep and the like
    }
    if (!parsed || !root.isObject())
        return reply;

    const Json::Value &envelope = root;
    const Json::Value &status = envelope["status"];
    if (status.isInt())
        reply.status = status.asInt();
    const Json::Value &message = envelope["message"];
    const QString text8 = message.isString() ? QString::fromStdString(message.asString())
                                             : QStringLiteral("error");
    reply.result = reply.status == 200 ? QStringLiteral("ok") : text8;
    reply.data = envelope["data"];
    return reply;
}

QString comparableVersion(int major, int minor, int build, int revision)
{
    return QString::asprintf("%05d%05d%05d%05d", major, minor, build, revision);
}

QString runningVersion()
{
    return QString::asprintf("%d.%d.%d.%d", LM_VERSION_MAJOR, LM_VERSION_MINOR, LM_VERSION_BUILD,
                             LM_VERSION_REVISION);
}

bool isOfferedVersionNewer(const QString &offered, const QString &currentComparable)
{
    const QStringList parts = offered.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    int numbers[4];
    for (int i = 0; i < 4; ++i)
        numbers[i] = parts.at(i).toInt(); // 0 when not a number
    const QString offeredComparable = comparableVersion(numbers[0], numbers[1], numbers[2], numbers[3]);
    // A form that is no 64-bit number counts as 0, so a garbled version never wins.
    const qint64 offeredNumber = offeredComparable.toLongLong();
    const qint64 currentNumber = currentComparable.toLongLong();
    return offeredNumber > currentNumber;
}

bool checkNewVersion(QString &current, QString &latest, QString &downloadUrl)
{
    current = runningVersion();
    const QString currentComparable =
        comparableVersion(LM_VERSION_MAJOR, LM_VERSION_MINOR, LM_VERSION_BUILD, LM_VERSION_REVISION);

    const QByteArray body = blockingGet(LMUrls::newVersion(), QString(), nullptr);
    const ServiceReply reply = parseServiceReply(QString::fromUtf8(body));
    if (!reply.isOk())
        return false;

    const auto stringMember = [&reply](const char *key) {
        if (!reply.data.isObject())
            return QString();
        const Json::Value &value = reply.data[key];
        return value.isString() ? QString::fromStdString(value.asString()) : QString();
    };
    latest = stringMember("version");
    if (!isOfferedVersionNewer(latest, currentComparable))
        return false;
    downloadUrl = stringMember("download_url");
    return true;
}
