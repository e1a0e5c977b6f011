#include "account/lmpasswordstore.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QtDebug>

#include <qt6keychain/keychain.h>

#include <functional>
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

using JobMaker = std::function<QKeychain::Job *()>;

// An answer on its way back to the thread that asked (the application's thread). Only that
// thread touches it; whoever comes first, the answer or the time-out, marks it done.
struct Pending
{
    bool done = false;
    JobOutcome outcome;
    QPointer<QEventLoop> loop;
    std::function<void(const JobOutcome &)> then;
};

// The keyring's client library keeps its queue of jobs in the thread that first used it and
// can block inside a call; every job runs on this one thread, so the application's thread
// never waits on the keyring longer than the time-out.
QObject *keyringContext()
{
    static QObject *context = [] {
        auto *thread = new QThread;
        thread->setObjectName(QStringLiteral("keyring"));
        thread->start();
        qAddPostRoutine([] {
            QThread *running = keyringContext()->thread();
            running->quit();
            running->wait(1000);
        });
        auto *object = new QObject;
        object->moveToThread(thread);
        return object;
    }();
    return context;
}

void startJob(const JobMaker &make, const std::shared_ptr<Pending> &pending)
{
    QMetaObject::invokeMethod(keyringContext(), [make, pending] {
        QKeychain::Job *job = make();
        job->setAutoDelete(true);
        job->setInsecureFallback(false);
        QObject::connect(job, &QKeychain::Job::finished, [pending](QKeychain::Job *done) {
            JobOutcome outcome;
            outcome.finished = true;
            outcome.error = done->error();
            outcome.errorString = done->errorString();
            if (auto *read = qobject_cast<QKeychain::ReadPasswordJob *>(done))
                outcome.text = read->textData();
            QMetaObject::invokeMethod(qApp, [pending, outcome] {
                if (std::exchange(pending->done, true))
                    return;
                pending->outcome = outcome;
                if (pending->loop)
                    pending->loop->quit();
                if (pending->then)
                    pending->then(outcome);
            }, Qt::QueuedConnection);
        });
        job->start();
    }, Qt::QueuedConnection);
}

// Waits in a local event loop until the job finishes or the time-out passes. A job that
// times out is left running; its late answer is dropped.
JobOutcome runJob(const JobMaker &make)
{
    auto pending = std::make_shared<Pending>();
    QEventLoop loop;
    pending->loop = &loop;
    QTimer::singleShot(s_timeoutMs, &loop, &QEventLoop::quit);
    startJob(make, pending);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    pending->done = true;
    return pending->outcome;
}

QKeychain::Job *readJob(const QString &user)
{
    auto *job = new QKeychain::ReadPasswordJob(LMPasswordStore::serviceName());
    job->setKey(user);
    return job;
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
    const JobOutcome outcome = runJob([user] { return readJob(user); });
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
    auto pending = std::make_shared<Pending>();
    auto *timer = new QTimer(context);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, done, pending] {
        timer->deleteLater();
        if (std::exchange(pending->done, true))
            return;
        done(judge(JobOutcome(), "read"), QString());
    });
    const QPointer<QTimer> guard(timer);
    pending->then = [guard, done](const JobOutcome &outcome) {
        if (!guard)
            return;  // the context is gone
        guard->stop();
        guard->deleteLater();
        const Status status = judge(outcome, "read");
        done(status, status == Status::Ok ? outcome.text : QString());
    };
    timer->start(s_timeoutMs);
    startJob([user] { return readJob(user); }, pending);
}

LMPasswordStore::Status LMPasswordStore::writePassword(const QString &user, const QString &password)
{
    if (s_timedOut)
        return Status::NoKeyring;
    const Status status = judge(runJob([user, password] {
        auto *job = new QKeychain::WritePasswordJob(serviceName());
        job->setKey(user);
        job->setTextData(password);
        return job;
    }), "write");
    // A write never legitimately ends with "not found".
    return status == Status::NotFound ? Status::NoKeyring : status;
}

LMPasswordStore::Status LMPasswordStore::removePassword(const QString &user)
{
    if (s_timedOut)
        return Status::NoKeyring;
    return judge(runJob([user] {
        auto *job = new QKeychain::DeletePasswordJob(serviceName());
        job->setKey(user);
        return job;
    }), "remove");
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
