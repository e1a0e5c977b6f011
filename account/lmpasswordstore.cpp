#include "account/lmpasswordstore.h"

#include <QEventLoop>
#include <QTimer>
#include <QtDebug>

#include <qt6keychain/keychain.h>

#include <memory>
#include <utility>

namespace {

int s_timeoutMs = 3000;
bool s_timedOut = false;  // once the keyring failed to answer in time, stop asking
QString s_lastError;
bool s_warned = false;    // a missing keyring is reported once, not on every call

struct JobOutcome
{
    bool finished = false;
    QKeychain::Error error = QKeychain::NoError;
    QString errorString;
    QString text;
};

// Runs the job in a local event loop until it finishes or the time-out passes. A job
// that times out is left running; it deletes itself whenever it does finish.
JobOutcome runJob(QKeychain::Job *job)
{
    JobOutcome outcome;
    job->setAutoDelete(true);
    job->setInsecureFallback(false);

    QEventLoop loop;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&outcome, &loop](QKeychain::Job *done) {
        outcome.finished = true;
        outcome.error = done->error();
        outcome.errorString = done->errorString();
        if (auto *read = qobject_cast<QKeychain::ReadPasswordJob *>(done))
            outcome.text = read->textData();
        loop.quit();
    });
    QTimer::singleShot(s_timeoutMs, &loop, &QEventLoop::quit);
    job->start();
    if (!outcome.finished)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    return outcome;
}

LMPasswordStore::Status judge(const JobOutcome &outcome, const char *what)
{
    if (!outcome.finished) {
        s_timedOut = true;
        s_lastError = QStringLiteral("the keyring did not answer in time");
        qWarning("keyring %s: no answer within %d ms, keyring not used any more", what, s_timeoutMs);
        return LMPasswordStore::Status::NoKeyring;
    }
    switch (outcome.error) {
    case QKeychain::NoError:
        return LMPasswordStore::Status::Ok;
    case QKeychain::EntryNotFound:
        return LMPasswordStore::Status::NotFound;
    default:
        s_lastError = outcome.errorString;
        if (!s_warned) {
            s_warned = true;
            qWarning("keyring %s failed: %s", what, qUtf8Printable(outcome.errorString));
        }
        return LMPasswordStore::Status::NoKeyring;
    }
}

} // namespace

LMPasswordStore::Status LMPasswordStore::readPassword(const QString &user, QString *password)
{
    if (s_timedOut)
        return Status::NoKeyring;
    auto *job = new QKeychain::ReadPasswordJob(serviceName());
    job->setKey(user);
    const JobOutcome outcome = runJob(job);
    const Status status = judge(outcome, "read");
    if (password)
        *password = status == Status::Ok ? outcome.text : QString();
    return status;
}

void LMPasswordStore::readPasswordLater(const QString &user, QObject *context,
                                        std::function<void(Status, const QString &)> done)
{
    if (s_timedOut) {
        QTimer::singleShot(0, context, [done] { done(Status::NoKeyring, QString()); });
        return;
    }
    auto *job = new QKeychain::ReadPasswordJob(serviceName());
    job->setKey(user);
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    // Whichever comes first, the answer or the time-out, is the outcome; the other is ignored.
    auto answered = std::make_shared<bool>(false);
    auto *timer = new QTimer(context);
    timer->setSingleShot(true);
    QObject::connect(job, &QKeychain::Job::finished, timer, [timer, done, answered](QKeychain::Job *finished) {
        if (std::exchange(*answered, true))
            return;
        JobOutcome outcome;
        outcome.finished = true;
        outcome.error = finished->error();
        outcome.errorString = finished->errorString();
        outcome.text = static_cast<QKeychain::ReadPasswordJob *>(finished)->textData();
        timer->stop();
        timer->deleteLater();
        const Status status = judge(outcome, "read");
        done(status, status == Status::Ok ? outcome.text : QString());
    });
    QObject::connect(timer, &QTimer::timeout, timer, [timer, done, answered] {
        if (std::exchange(*answered, true))
            return;
        timer->deleteLater();
        done(judge(JobOutcome(), "read"), QString());
    });
    timer->start(s_timeoutMs);
    job->start();
}

LMPasswordStore::Status LMPasswordStore::writePassword(const QString &user, const QString &password)
{
    if (s_timedOut)
        return Status::NoKeyring;
    auto *job = new QKeychain::WritePasswordJob(serviceName());
    job->setKey(user);
    job->setTextData(password);
    const Status status = judge(runJob(job), "write");
    // A write never legitimately ends with "not found".
    return status == Status::NotFound ? Status::NoKeyring : status;
}

LMPasswordStore::Status LMPasswordStore::removePassword(const QString &user)
{
    if (s_timedOut)
        return Status::NoKeyring;
    auto *job = new QKeychain::DeletePasswordJob(serviceName());
    job->setKey(user);
    return judge(runJob(job), "remove");
}

bool LMPasswordStore::isAvailable()
{
    return readPassword(QStringLiteral("lmgamebox-keyring-probe"), nullptr) != Status::NoKeyring;
}

QString LMPasswordStore::lastError()
{
    return s_lastError;
}

int LMPasswordStore::timeout()
{
    return s_timeoutMs;
}

void LMPasswordStore::setTimeout(int milliseconds)
{
    s_timeoutMs = milliseconds;
}

QString LMPasswordStore::serviceName()
{
    return QStringLiteral("lmgamebox");
}
