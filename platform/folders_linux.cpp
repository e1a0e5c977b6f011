/*
 * Maps the special folders onto XDG locations and provides the folder operations. basePath chooses
 * each location, reading the desktop folder from user-dirs.dirs, and specialFolderPath creates it.
 * The deletion helpers refuse roots and the home folder by comparing canonical paths. clearFolder
 * empties a tree but keeps desktop.ini files, and the temporary-folder pair creates private
 * folders with mkdtemp and later recognises them.
 */
#include "platform/folders.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QStorageInfo>

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString homePath()
{
    return QDir::homePath();
}

QString desktopFolder()
{
    // xdg-user-dirs keeps the desktop in user-dirs.dirs as XDG_DESKTOP_DIR="$HOME/...".
    QFile dirs(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
               + QStringLiteral("/user-dirs.dirs"));
    if (dirs.open(QIODevice::ReadOnly | QIODevice::Text)) {
        for (const QByteArray &raw : dirs.readAll().split('\n')) {
            const QString line = QString::fromUtf8(raw).trimmed();
            if (!line.startsWith(QLatin1String("XDG_DESKTOP_DIR=")))
                continue;
            // For example, XDG_DESKTOP_DIR="$HOME/Desktop" becomes <home>/Desktop once the quotes
            // are stripped and $HOME is replaced.
            QString value = line.mid(int(qstrlen("XDG_DESKTOP_DIR=")));
            if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
                value = value.mid(1, value.size() - 2);
            value.replace(QLatin1String("$HOME"), homePath());
            // A relative value, or one naming the home folder itself, is skipped; the next
            // matching line or the ~/Desktop fallback is used instead.
            if (QDir::isAbsolutePath(value) && QDir::cleanPath(value) != QDir::cleanPath(homePath()))
                return value;
        }
    }
    return homePath() + QStringLiteral("/Desktop");
}

QString basePath(LMSpecialFolder folder)
{
    switch (folder) {
    case LMSpecialFolder::AppData:
        return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    case LMSpecialFolder::Programs:
        return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/applications");
    case LMSpecialFolder::Desktop:
        return desktopFolder();
    case LMSpecialFolder::Startup:
        return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart");
    case LMSpecialFolder::Cache:
        return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    }
    // Reached only for a value outside the enum.
    return QString();
}

bool isProtectedFolder(const QFileInfo &info)
{
    const QString canonical = info.canonicalFilePath();
    // An empty canonical path means the folder does not exist or cannot be resolved, and that case
    // also counts as protected.
    return canonical.isEmpty() || QDir(canonical).isRoot()
        || canonical == QFileInfo(homePath()).canonicalFilePath();
}

} // namespace

bool isRootOrHomeFolder(const QString &path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    const QString home = QFileInfo(homePath()).canonicalFilePath();
    // The last test also refuses every ancestor of home: with home at /home/a, the path /home
    // passes because "/home/a" starts with "/home/", so it is refused.
    return path.isEmpty() || !info.isDir() || canonical.isEmpty() || QDir(canonical).isRoot() || canonical == home
        || home.startsWith(canonical + QLatin1Char('/'));
}

QString specialFolderPath(LMSpecialFolder folder, const QString &subFolder)
{
    QString path = basePath(folder);
    // mkpath also succeeds when the folder already exists, so this only fails when the folder
    // cannot be created.
    if (path.isEmpty() || !QDir().mkpath(path))
        return QString();
    path += QLatin1Char('/');
    if (!subFolder.isEmpty()) {
        path += subFolder;
        if (!QDir().mkpath(path))
            return QString();
        path += QLatin1Char('/');
    }
    return path;
}

bool createFolderPath(const QString &path)
{
    QString text = path;
    text.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!text.endsWith(QLatin1Char('/')))
        text += QLatin1Char('/');
    // The scan starts at index 1, so a leading "/" is not taken as an empty folder name. For
    // example, "a\b" becomes "a/b/", and the loop visits "a" and then "a/b". Existing folders are
    // skipped, and mkdir creates one level at a time.
    for (int at = text.indexOf(QLatin1Char('/'), 1); at > 0; at = text.indexOf(QLatin1Char('/'), at + 1)) {
        const QString folder = text.left(at);
        if (QFileInfo(folder).isDir())
            continue;
        if (!QDir().mkdir(folder))
            return false;
    }
    return true;
}

bool deleteFolder(const QString &path, bool permanent)
{
    const QFileInfo info(path);
    // The top folder is never reached through a link, even when the link's target would pass the
    // other tests.
    if (path.isEmpty() || !info.isDir() || info.isSymLink() || isProtectedFolder(info))
        return false;
    if (!permanent)
        return QFile::moveToTrash(info.absoluteFilePath());
    return QDir(info.absoluteFilePath()).removeRecursively();
}

bool clearFolder(const QString &path)
{
    QDir dir(path);
    if (!dir.exists() || !dir.isReadable())
        return false;
    const QFileInfoList entries = dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        // Subfolders are emptied first and then removed with rmdir. rmdir fails quietly when a
        // desktop.ini or an undeletable item remains inside. No result is checked, so the function
        // still returns true.
        if (entry.isDir() && !entry.isSymLink()) {
            clearFolder(entry.absoluteFilePath());
            dir.rmdir(entry.fileName());
            continue;
        }
        if (entry.fileName().compare(QLatin1String("desktop.ini"), Qt::CaseInsensitive) == 0)
            continue;
        // A read-only file is made writable first; a link is removed, never followed.
        QFile file(entry.absoluteFilePath());
        // setPermissions on a link would change its target, so only real files are touched.
        if (!entry.isSymLink())
            file.setPermissions(file.permissions() | QFileDevice::WriteOwner);
        file.remove();
    }
    return true;
}

QString createPrivateTempFolder(const QString &prefix)
{
    // An empty prefix or one containing "/" is refused, so the folder sits directly in the
    // temporary folder under a name that isPrivateTempFolder can match.
    if (prefix.isEmpty() || prefix.contains(QLatin1Char('/')))
        return QString();
    // mkdtemp makes the folder with mode 0700 and fails rather than reuse anything there.
    QByteArray pattern = QFile::encodeName(QDir::tempPath() + QLatin1Char('/') + prefix + QStringLiteral("XXXXXX"));
    // mkdtemp replaces the six X characters in place, so pattern then holds the created path.
    if (!::mkdtemp(pattern.data()))
        return QString();
    return QFile::decodeName(pattern) + QLatin1Char('/');
}

bool isPrivateTempFolder(const QString &path, const QString &prefix)
{
    QString folder = path;
    // Trailing slashes are dropped so that fileName gives the folder's own name; "/" alone stays
    // as it is.
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    const QFileInfo info(folder);
    if (prefix.isEmpty() || !info.fileName().startsWith(prefix)
        || QDir::cleanPath(info.absolutePath()) != QDir::cleanPath(QDir::tempPath()))
        return false;
    struct stat st {};
    // lstat examines the path itself, so a link to a private folder fails the S_ISDIR test.
    if (::lstat(QFile::encodeName(folder).constData(), &st) != 0)
        return false;
    // Masking with 07777 keeps the setuid, setgid and sticky bits in the comparison, so only
    // exactly 0700 passes.
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 07777) == 0700;
}

qint64 freeSpaceBytes(const QString &path)
{
    QFileInfo info(path);
    // Walks up while the path is missing and stops at the root. For example, for /a/b/new/file
    // under a folder not made yet, the check falls back to /a/b if that folder exists.
    while (!info.exists() && !info.isRoot() && info.absolutePath() != info.absoluteFilePath())
        info = QFileInfo(info.absolutePath());
    const QStorageInfo storage(info.absoluteFilePath());
    return storage.isValid() ? storage.bytesAvailable() : -1;
}
