#include "browser/lmgameprofile.h"

#include "core/lmpaths.h"
#include "platform/processlife.h"

#include <QDir>
#include <QLockFile>
#include <QRegularExpression>
#include <QWebEngineProfile>

namespace {

// The file by which a process holds a storage folder.
QString lockPath(const QString &storage)
{
    return storage + QStringLiteral("/lock");
}

// The storage folder of a key, locked for this process; null when another process holds it.
QLockFile *lockStorage(const QString &key)
{
    if (!LMGameProfile::isValidKey(key))
        return nullptr;
    const QString path = LMGameProfile::storagePath(key);
    if (!QDir().mkpath(path))
        return nullptr;
    // Held for the life of the process; a lock of a process that died is taken over.
    auto *lock = new QLockFile(lockPath(path));
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0)) {
        delete lock;
        return nullptr;
    }
    return lock;
}

// The profile keeps the key's data in its folder, holding the lock as long as it lives.
void useStorage(QWebEngineProfile *profile, const QString &key, QLockFile *lock)
{
    const QString path = LMGameProfile::storagePath(key);
    profile->setPersistentStoragePath(path + QStringLiteral("/storage"));
    profile->setCachePath(path + QStringLiteral("/cache"));
    profile->setPersistentCookiesPolicy(QWebEngineProfile::ForcePersistentCookies);
    QObject::connect(profile, &QObject::destroyed, [lock] { delete lock; });
}

} // namespace

bool LMGameProfile::isValidKey(const QString &key)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9-]{1,64}$"));
    return re.match(key).hasMatch();
}

QString LMGameProfile::storagePath(const QString &key)
{
    return LMPaths::instance().dataDir() + QStringLiteral("games/") + key;
}

bool LMGameProfile::isInUse(const QString &key)
{
    if (!isValidKey(key))
        return false;
    QLockFile lock(lockPath(storagePath(key)));
    qint64 pid = 0;
    QString host;
    QString application;
    return lock.getLockInfo(&pid, &host, &application) && LMProcessLife::isRunning(pid);
}

QWebEngineProfile *LMGameProfile::open(const QString &key, QObject *parent)
{
    QLockFile *lock = lockStorage(key);
    if (!lock)
        return nullptr;
    auto *profile = new QWebEngineProfile(QStringLiteral("game-") + key, parent);
    useStorage(profile, key, lock);
    return profile;
}

QWebEngineProfile *LMGameProfile::openAhead(QObject *parent)
{
    // Its folders are set by adopt() only: setting any before would make the engine open
    // the profile's storage there, and the game's data would stay in that folder.
    return new QWebEngineProfile(QStringLiteral("game-ahead"), parent);
}

bool LMGameProfile::adopt(QWebEngineProfile *profile, const QString &key)
{
    QLockFile *lock = profile ? lockStorage(key) : nullptr;
    if (!lock)
        return false;
    useStorage(profile, key, lock);
    return true;
}
