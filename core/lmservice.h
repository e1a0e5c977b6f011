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
    bool valid = false;    // the body was a JSON object

    bool isOk() const { return status == 200; }
};

// Upper bounds on what a request takes in: a service reply, and a downloaded package.
constexpr qint64 kMaxServiceReplyBytes = 8 * 1024 * 1024;
constexpr qint64 kMaxDownloadBytes = 512 * 1024 * 1024;

// The envelope as read from the bytes of a reply, before any caller judges it: the one JSON
// reader behind every reply parser. parsed is false for a body that is too large, not UTF-8,
// not JSON, nested too deeply or no object; the fields keep their "absent" values then.
struct LMServiceEnvelope
{
    bool parsed = false;
    int status = -1;          // -1 when absent or not an integer
    bool hasMessage = false;  // "message" present and a string
    QString message;
    Json::Value data;         // null when absent
};
LMServiceEnvelope readServiceEnvelope(const QByteArray &body) noexcept;
// Parses any JSON reply under the same bounds (size, UTF-8, depth); false on any fault.
bool readJsonReply(const QByteArray &body, Json::Value *root) noexcept;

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
// HTTP status; empty on a network failure, on the time-out (counted from the start, so a
// server that trickles bytes cannot stretch it), when the reply would pass
// kMaxServiceReplyBytes or when it ended before the length it announced.
QByteArray blockingGet(const QString &address, const QString &query, QObject *waitOwner = nullptr);

// GET of a package: like blockingGet, but the reply must be HTTP 200, at most maxBytes, and
// exactly as long as the length the server announced. Returns false with a one-line reason
// (and an empty body) otherwise.
bool blockingDownload(const QString &address, QByteArray *body, QString *error = nullptr,
                      QObject *waitOwner = nullptr, qint64 maxBytes = kMaxDownloadBytes);

// Bounds an asynchronous reply the same way: aborted once it passes maxBytes or when the
// time-out of blockingGet has run out since this call. The reply then finishes with
// OperationCanceledError. Returns the reply.
QNetworkReply *boundReply(QNetworkReply *reply, qint64 maxBytes = kMaxServiceReplyBytes);

// Judges a reply body (as UTF-8 text). Never throws.
ServiceReply parseServiceReply(const QString &text);
// The same from the bytes as they arrived; a body that is no valid UTF-8 is "error".
ServiceReply parseServiceReply(const QByteArray &body);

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
