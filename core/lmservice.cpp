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

QByteArray blockingGet(const QString &address, const QString &query, QObject *waitOwner)
{
    QString target = address;
    if (!query.isEmpty())
        target += QLatin1Char('?') + query;

    QNetworkAccessManager manager;
    LMCookieJar *jar = sharedCookieJar();
    manager.setCookieJar(jar);
    // The jar outlives this manager.
    if (jar->parent() == &manager)
        jar->setParent(nullptr);

    std::unique_ptr<QNetworkReply> reply(manager.get(QNetworkRequest(QUrl(target, QUrl::TolerantMode))));
    bool timedOut = false;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, reply.get(), [&timedOut, &reply] {
        timedOut = true;
        reply->abort();
    });
    const int timeout = s_timeoutMs;
    if (timeout > 0)
        timer.start(timeout);

    waitForReply(reply.get(), waitOwner);
    timer.stop();
    if (timedOut) {
        qWarning("Request to %s timed out after %d ms", qUtf8Printable(address), timeout);
        return QByteArray();
    }
    return reply->readAll();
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

    reply.valid = true;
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
