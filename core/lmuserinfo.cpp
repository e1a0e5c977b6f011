/*
 * Persists per-user sign-in options in that user's "login.ini" and the last signed-in name in a
 * shared "latest.ini", both as INI files through QSettings. loadUserInfo reads "latest.ini" first,
 * because the name found there picks which "login.ini" to open. All keys live in one group per
 * file, and every write is flushed and checked through written().
 */
#include "core/lmuserinfo.h"

#include "core/lmpaths.h"

#include <QFileInfo>
#include <QSettings>

namespace {

const QString kUserGroup = QStringLiteral("LMUser");
const QString kLatestGroup = QStringLiteral("LMUser-LatestLogin");

// create is passed on to settingsDir; the readers and updaters pass false so that reading does not
// make folders.
QString loginIniPath(const QString &username, bool create = true)
{
    return LMPaths::instance().settingsDir(username, create) + QStringLiteral("login.ini");
}

QString latestIniPath()
{
    return LMPaths::instance().settingsDir() + QStringLiteral("latest.ini");
}

// sync flushes the pending values to disk now, so status reports whether this write succeeded and
// not just the in-memory change.
bool written(QSettings &settings)
{
    settings.sync();
    return settings.status() == QSettings::NoError;
}

} // namespace

bool saveUserInfo(const LMUserInfo &info)
{
    QSettings login(loginIniPath(info.username), QSettings::IniFormat);
    login.beginGroup(kUserGroup);
    login.setValue(QStringLiteral("username"), info.username);
    login.setValue(QStringLiteral("photo"), info.photo);
    login.setValue(QStringLiteral("nrempass"), info.nrempass);
    login.setValue(QStringLiteral("nautologin"), info.nautologin);
    login.setValue(QStringLiteral("nautostart"), info.nautostart);
    login.setValue(QStringLiteral("nquit"), info.nquit);
    login.setValue(QStringLiteral("nsparehost"), info.nsparehost);
    login.endGroup();
    // The first file's result is kept and "latest.ini" is still written, so one failing file does
    // not stop the other.
    const bool loginOk = written(login);

    QSettings latest(latestIniPath(), QSettings::IniFormat);
    latest.beginGroup(kLatestGroup);
    latest.setValue(QStringLiteral("username"), info.username);
    latest.endGroup();
    const bool latestOk = written(latest);
    return loginOk && latestOk;
}

bool loadUserInfo(LMUserInfo &info)
{
    {
        QSettings latest(latestIniPath(), QSettings::IniFormat);
        latest.beginGroup(kLatestGroup);
        info.username = latest.value(QStringLiteral("username")).toString();
        latest.endGroup();
    }
    QSettings login(loginIniPath(info.username), QSettings::IniFormat);
    login.beginGroup(kUserGroup);
    // Still reads a cleartext "password" key when an older file has one. saveUserInfo never writes
    // this key.
    info.password = login.value(QStringLiteral("password")).toString();
    info.photo = login.value(QStringLiteral("photo")).toString();
    // A missing key reads as 0 for these options.
    info.nrempass = login.value(QStringLiteral("nrempass")).toInt();
    info.nautologin = login.value(QStringLiteral("nautologin")).toInt();
    info.nautostart = login.value(QStringLiteral("nautostart")).toInt();
    info.nquit = login.value(QStringLiteral("nquit")).toInt();
    // On unless the user turned it off; a value that is no number counts as off.
    info.nsparehost = login.value(QStringLiteral("nsparehost"), 1).toInt();
    login.endGroup();
    // Returns true even when neither file exists, with empty strings and default options in the
    // record.
    return true;
}

bool updateUserInfoKey(const LMUserInfo &info, const QString &key, int value)
{
    // Only a file that exists can hold the key: do not make folders for a user never saved.
    const QString path = loginIniPath(info.username, false);
    if (!QFileInfo::exists(path))
        return false;
    QSettings login(path, QSettings::IniFormat);
    login.beginGroup(kUserGroup);
    // contains looks inside the "LMUser" group, so key is a bare option name such as "nautostart".
    const bool present = login.contains(key);
    if (present)
        login.setValue(key, value);
    login.endGroup();
    // When the key is absent nothing is changed, and the short-circuit skips the flush.
    return present && written(login);
}

bool takeLegacyPassword(const QString &username, QString &password)
{
    const QString path = loginIniPath(username, false);
    if (!QFileInfo::exists(path))
        return false;
    QSettings login(path, QSettings::IniFormat);
    login.beginGroup(kUserGroup);
    const bool present = login.contains(QStringLiteral("password"));
    if (present) {
        // password is assigned only here, so a caller's value survives when there is no key.
        password = login.value(QStringLiteral("password")).toString();
        login.remove(QStringLiteral("password"));
    }
    login.endGroup();
    // The caller moves the password into the keyring even when the file stays read-only.
    if (present && !written(login))
        qWarning("Could not remove the stored password from %s", qUtf8Printable(path));
    return present;
}
