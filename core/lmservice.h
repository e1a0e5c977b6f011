#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <json/value.h>

class QNetworkReply;
class QObject;

// The service reply envelope, judged: result is "ok" on status 200, else the service's
// message ("error" when it had none or the body was no JSON object).
struct ServiceReply
{
    QString result;
    Json::Value data;      // "data", null when absent
    int status = -1;       // "status", -1 when absent or not an integer

    bool isOk() const { return status == 200; }
};

// Shows the wait dialog modally over owner and returns once reply has finished. The
// widgets library installs it; core itself never touches widgets.
using LMWaitPresenter = std::function<void(QObject *owner, QNetworkReply *reply)>;
void setBlockingWaitPresenter(LMWaitPresenter presenter);

// Time-out of blockingGet in milliseconds (30000 by default; 0 or less: none).
void setBlockingGetTimeout(int milliseconds);
int blockingGetTimeout();

// GET address (+ "?" + query when the query is not empty) with the shared cookie jar and
// waits for the whole reply: under the wait dialog when waitOwner is given and a presenter
// is installed, else in a local event loop. Returns the body as it arrived, whatever the
// HTTP status; empty on a network failure or time-out.
QByteArray blockingGet(const QString &address, const QString &query, QObject *waitOwner = nullptr);

// GET of a whole http(s) resource (a package, a signature, a service reply) bounded by
// maxBytes (a larger announced length is refused before the body is read) and by the
// time-out of blockingGet; waits like blockingGet. Only an HTTP 200 answer counts: on
// anything else it returns empty and says why in error.
QByteArray blockingDownload(const QString &address, qint64 maxBytes, QObject *waitOwner = nullptr,
                            QString *error = nullptr);

// Aborts reply as soon as its announced length or the bytes received exceed maxBytes;
// replyExceededCap tells afterwards whether that is why it ended.
void capReplySize(QNetworkReply *reply, qint64 maxBytes);
bool replyExceededCap(const QNetworkReply *reply);

// Judges a reply body (as UTF-8 text). Never throws.
ServiceReply parseServiceReply(const QString &text);

// Asks the application service for the latest version. current is always filled with
// the running version ("1.0.0.1"); latest with the offered one when the service answered;
// downloadUrl only when the offered version is newer, which is when it returns true.
bool checkNewVersion(QString &current, QString &latest, QString &downloadUrl);

// The running build's version, "%d.%d.%d.%d".
QString runningVersion();
// The comparable form of a version: each part "%05d", run together.
QString comparableVersion(int major, int minor, int build, int revision);
// True when offered ("a.b.c.d", exactly four parts) is strictly above the comparable form.
bool isOfferedVersionNewer(const QString &offered, const QString &currentComparable);
