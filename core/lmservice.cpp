/*
 * Performs the client's synchronous HTTP GETs and reads the site's JSON reply envelope.
 * blockingGet and blockingDownload both go through boundedGet. It uses the GUI thread's shared
 * manager or one made for the call, attaches the shared cookie jar, arms a time-out and size caps
 * that abort the reply, and waits through the installed presenter or in a local event loop.
 * boundReply puts the same limits on a reply that the caller drives itself. The parsing functions
 * turn a body into a judged ServiceReply without throwing, and the version helpers compare the
 * running build with the one offered.
 */
#include "core/lmservice.h"

#include "core/lmcookiejar.h"
#include "core/lmurls.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QStringDecoder>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <atomic>
#include <json/reader.h>
#include <memory>

namespace {

LMWaitPresenter &waitPresenter()
{
    // There is one presenter for the process, empty until one is installed; an empty std::function
    // tests false and is skipped.
    static LMWaitPresenter presenter;
    return presenter;
}

// Atomic because the setter and the requests may run on different threads.
std::atomic<int> s_timeoutMs{30000};

void waitForReply(QNetworkReply *reply, QObject *waitOwner)
{
    // A finished reply never emits finished again, so the event loop below would wait forever.
    if (reply->isFinished())
        return;
    const LMWaitPresenter &presenter = waitPresenter();
    // The presenter is used only on the owner's thread; on any other thread the wait falls through
    // to the local event loop.
    if (waitOwner && presenter && waitOwner->thread() == QThread::currentThread()) {
        presenter(waitOwner, reply);
        // If the presenter returns before the reply ends, the local loop still waits for it.
        if (reply->isFinished())
            return;
    }
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Checked again after connecting, so that a reply which finished meanwhile does not leave
    // exec() waiting.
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

// Depth at which the reader gives up: no reply of the site nests more than a few levels.
constexpr int kMaxJsonDepth = 256;

struct Limits
{
    // download is set only by blockingDownload and switches on the status and error checks at the
    // end of boundedGet.
    qint64 maxBytes = kMaxServiceReplyBytes;
    bool download = false;
};

struct Outcome
{
    QByteArray body;
    QString error;          // empty on success
};

// Gives a manager the process's cookie jar, which outlives every manager.
void useSharedJar(QNetworkAccessManager *manager)
{
    LMCookieJar *jar = sharedCookieJar();
    manager->setCookieJar(jar);
    // Installing the jar can make the manager its parent. Clearing that keeps the jar alive when a
    // manager made for one call is deleted.
    if (jar->parent() == manager)
        jar->setParent(nullptr);
}

// The GUI thread's requests share one manager: its connections to the site stay open from
// one request to the next, and its network thread is started once. Other threads make their
// own (a manager serves the thread it lives in); null for them.
QNetworkAccessManager *guiThreadManager()
{
    QCoreApplication *app = QCoreApplication::instance();
    // Any thread other than the application's gets null, and boundedGet then makes a manager for
    // that call.
    if (!app || QThread::currentThread() != app->thread())
        return nullptr;
    // The QPointer clears itself if the manager is deleted along with the application, and the
    // next call then makes a new one.
    static QPointer<QNetworkAccessManager> shared;
    if (!shared) {
        shared = new QNetworkAccessManager(app);
        useSharedJar(shared);
    }
    return shared;
}

// One GET with the shared jar, bounded in time and size; the body as it arrived otherwise.
Outcome boundedGet(const QString &target, QObject *waitOwner, const Limits &limits)
{
    Outcome out;
    // Declared before the reply, so the reply is destroyed first and the manager outlives it.
    std::unique_ptr<QNetworkAccessManager> own;
    QNetworkAccessManager *manager = guiThreadManager();
    if (!manager) {
        own = std::make_unique<QNetworkAccessManager>();
        manager = own.get();
        useSharedJar(manager);
    }

    std::unique_ptr<QNetworkReply> reply(manager->get(QNetworkRequest(QUrl(target, QUrl::TolerantMode))));
    QString fault;
    // Only the first reason is kept. abort makes the reply finish, which ends the wait.
    const auto stop = [&fault, &reply](const QString &why) {
        if (fault.isEmpty())
            fault = why;
        reply->abort();
    };
    QTimer timer;
    timer.setSingleShot(true);
    // The time-out is read once, so the timer and its message agree even if the setting changes
    // meanwhile.
    const int timeout = s_timeoutMs;
    QObject::connect(&timer, &QTimer::timeout, reply.get(), [&stop, timeout] {
        stop(QStringLiteral("timed out after %1 ms").arg(timeout));
    });
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, reply.get(), [&stop, &reply, &limits] {
        // The announced length is checked as soon as the headers arrive. With a cap of 1000 and a
        // Content-Length of 5000, the reply is aborted with "announced 5000 bytes, more than the
        // 1000 allowed".
        const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
        if (announced.isValid() && announced.toLongLong() > limits.maxBytes)
            stop(QStringLiteral("announced %1 bytes, more than the %2 allowed")
                     .arg(announced.toLongLong()).arg(limits.maxBytes));
    });
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, reply.get(),
                     [&stop, &limits](qint64 received, qint64) {
        // This covers bodies whose length was not announced or was understated.
        if (received > limits.maxBytes)
            stop(QStringLiteral("reply larger than %1 bytes").arg(limits.maxBytes));
    });
    if (timeout > 0)
        timer.start(timeout);

    waitForReply(reply.get(), waitOwner);
    timer.stop();
    // A recorded fault wins over any partial body that was received.
    if (!fault.isEmpty()) {
        out.error = fault;
        return out;
    }
    out.body = reply->readAll();
    // A body over the cap that no abort caught is refused here.
    if (out.body.size() > limits.maxBytes) {
        out.body.clear();
        out.error = QStringLiteral("reply larger than %1 bytes").arg(limits.maxBytes);
        return out;
    }
    // A body cut off before its announced end is not the reply.
    const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
    // With Content-Encoding set, Content-Length counts the encoded bytes while readAll returns
    // decoded data, so the truncation check is skipped. Without it, 600 bytes received of 1000
    // announced gives "received 600 of 1000 announced bytes".
    const bool encoded = !reply->rawHeader("Content-Encoding").isEmpty();
    if (announced.isValid() && !encoded && announced.toLongLong() > out.body.size()) {
        out.error = QStringLiteral("received %1 of %2 announced bytes").arg(out.body.size()).arg(announced.toLongLong());
        out.body.clear();
        return out;
    }
    // blockingGet's callers get the body whatever the HTTP status.
    if (!limits.download)
        return out;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A status of 0 means the reply carried none, and the network error decides instead. Any
    // status other than 200 is reported before the error string.
    if (status != 0 && status != 200)
        out.error = QStringLiteral("HTTP status %1").arg(status);
    else if (reply->error() != QNetworkReply::NoError)
        out.error = reply->errorString();
    if (!out.error.isEmpty())
        out.body.clear();
    return out;
}

bool isUtf8(const QByteArray &bytes)
{
    // Stateless decoding treats an incomplete sequence at the end as an error, so a truncated body
    // fails the check.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = decoder.decode(bytes);
    Q_UNUSED(decoded);
    return !decoder.hasError();
}

} // namespace

QByteArray blockingGet(const QString &address, const QString &query, QObject *waitOwner)
{
    QString target = address;
    if (!query.isEmpty())
        target += QLatin1Char('?') + query;
    const Outcome out = boundedGet(target, waitOwner, Limits{});
    if (!out.error.isEmpty())
        qWarning("Request to %s failed: %s", qUtf8Printable(address), qUtf8Printable(out.error));
    return out.body;
}

bool blockingDownload(const QString &address, QByteArray *body, QString *error, QObject *waitOwner,
                      qint64 maxBytes)
{
    Limits limits;
    limits.maxBytes = maxBytes;
    limits.download = true;
    Outcome out;
    // Only web addresses: a file: or other scheme must never stand in for a package.
    const QUrl url(address, QUrl::TolerantMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        out.error = QStringLiteral("not an http(s) address");
    else
        out = boundedGet(address, waitOwner, limits);
    if (!out.error.isEmpty())
        qWarning("Download of %s failed: %s", qUtf8Printable(address), qUtf8Printable(out.error));
    // Both outputs are written on success too, with the error then empty.
    if (error)
        *error = out.error;
    if (body)
        *body = std::move(out.body);
    return out.error.isEmpty();
}

QNetworkReply *boundReply(QNetworkReply *reply, qint64 maxBytes)
{
    if (!reply)
        return reply;
    const int timeout = s_timeoutMs;
    if (timeout > 0) {
        // The timer is a child of the reply, so it is deleted with it; it is stopped once the
        // reply finishes.
        auto *timer = new QTimer(reply);
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, reply, [reply, timeout] {
            qWarning("Request to %s timed out after %d ms", qUtf8Printable(reply->url().toString()), timeout);
            reply->abort();
        });
        QObject::connect(reply, &QNetworkReply::finished, timer, &QTimer::stop);
        timer->start(timeout);
    }
    // tooLarge only logs and aborts; the caller learns of the abort through the reply itself.
    const auto tooLarge = [reply, maxBytes] {
        qWarning("Reply of %s larger than %lld bytes", qUtf8Printable(reply->url().toString()), maxBytes);
        reply->abort();
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, maxBytes, tooLarge] {
        const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
        if (announced.isValid() && announced.toLongLong() > maxBytes)
            tooLarge();
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [maxBytes, tooLarge](qint64 received, qint64) {
        if (received > maxBytes)
            tooLarge();
    });
    return reply;
}

bool readJsonReply(const QByteArray &body, Json::Value *root) noexcept
{
    try {
        // The size cap and the UTF-8 check are applied before any parsing.
        if (body.size() > kMaxServiceReplyBytes || !isUtf8(body))
            return false;
        Json::CharReaderBuilder builder;
        // Comments in the body are accepted but dropped. The stack limit makes deep nesting throw,
        // and the catch below turns that into false.
        builder["allowComments"] = true;
        builder["collectComments"] = false;
        builder["stackLimit"] = kMaxJsonDepth;
        const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        std::string errors;
        Json::Value value;
        if (!reader->parse(body.constData(), body.constData() + body.size(), &value, &errors))
            return false;
        *root = std::move(value);
        return true;
    } catch (...) {
        return false; // nesting too deep, out of memory and the like
    }
}

LMServiceEnvelope readServiceEnvelope(const QByteArray &body) noexcept
{
    LMServiceEnvelope envelope;
    try {
        Json::Value root;
        if (!readJsonReply(body, &root) || !root.isObject())
            return envelope;
        const Json::Value &status = root["status"];
        // A status that is not an integer, such as the string "200", leaves the default unchanged.
        if (status.isInt())
            envelope.status = status.asInt();
        const Json::Value &message = root["message"];
        if (message.isString()) {
            envelope.hasMessage = true;
            envelope.message = QString::fromStdString(message.asString());
        }
        // Null when the body has no "data" member.
        envelope.data = root["data"];
        envelope.parsed = true;
    } catch (...) {
        // Reset so that a half-filled envelope is never returned.
        envelope = LMServiceEnvelope();
    }
    return envelope;
}

ServiceReply parseServiceReply(const QByteArray &body)
{
    ServiceReply reply;
    // Starts as "error", so a body that cannot be read reports failure with status -1.
    reply.result = QStringLiteral("error");
    const LMServiceEnvelope envelope = readServiceEnvelope(body);
    if (!envelope.parsed)
        return reply;
    reply.valid = true;
    reply.status = envelope.status;
    // {"status":500,"message":"busy"} gives "busy"; status 200 gives "ok" whatever the message
    // says.
    reply.result = reply.status == 200 ? QStringLiteral("ok")
                                       : envelope.hasMessage ? envelope.message : QStringLiteral("error");
    reply.data = envelope.data;
    return reply;
}

ServiceReply parseServiceReply(const QString &text)
{
    return parseServiceReply(text.toUtf8());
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
    // Strictly greater, so an offered version equal to the running one is not newer.
    return offeredNumber > currentNumber;
}

bool checkNewVersion(QString &current, QString &latest, QString &downloadUrl)
{
    current = runningVersion();
    const QString currentComparable =
        comparableVersion(LM_VERSION_MAJOR, LM_VERSION_MINOR, LM_VERSION_BUILD, LM_VERSION_REVISION);

    // No wait owner is passed, so the request waits in a local event loop.
    const QByteArray body = blockingGet(LMUrls::newVersion(), QString(), nullptr);
    const ServiceReply reply = parseServiceReply(body);
    if (!reply.isOk())
        return false;

    // A "data" that is not an object, or a member that is missing or not a string, gives an empty
    // string. An empty "version" has a single part, so it is never newer.
    const auto stringMember = [&reply](const char *key) {
        if (!reply.data.isObject())
            return QString();
        const Json::Value &value = reply.data[key];
        return value.isString() ? QString::fromStdString(value.asString()) : QString();
    };
    // latest is filled whenever the service answered with status 200, even when the offered
    // version turns out not to be newer.
    latest = stringMember("version");
    if (!isOfferedVersionNewer(latest, currentComparable))
        return false;
    // true is returned even when "download_url" is missing and the address is empty.
    downloadUrl = stringMember("download_url");
    return true;
}
