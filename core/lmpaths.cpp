/*
 * Builds the client's folder paths below the XDG data home (falling back to ~/.local/share) and
 * the configured folder name, creating the folders when asked. userFolderName turns any user name
 * into one safe path component, so that a user's folder stays directly inside "settings". The
 * singleton holds only the folder name, and each call recomputes its path.
 */
#include "core/lmpaths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QUrl>

namespace {

// A file name may hold at most this many bytes on the file systems we run on.
constexpr int kMaxNameBytes = 255;

QString dataHome()
{
    QString home = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // writableLocation returns an empty string when no location can be determined.
    if (home.isEmpty())
        home = QDir::homePath() + QStringLiteral("/.local/share");
    return home;
}

QString withSlash(const QString &path)
{
    // absolutePath keeps the result absolute even when the data home is relative. The trailing
    // slash lets callers append file names directly.
    return QDir(path).absolutePath() + QLatin1Char('/');
}

bool isPlainComponent(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    if (name.contains(QLatin1Char('/')) || name.contains(QChar(0)))
        return false;
    // Mapped names start with "%": an ordinary name must never look like one.
    if (name.startsWith(QLatin1Char('%')))
        return false;
    // The settings folder's own files must not be shadowed by a user folder.
    static const QStringList ownFiles = {QStringLiteral("latest.ini"), QStringLiteral("login.ini"),
                                         QStringLiteral("hotkey.ini")};
    if (ownFiles.contains(name))
        return false;
    // The length limit is counted in bytes of the file-name encoding, not in characters.
    return QFile::encodeName(name).size() <= kMaxNameBytes;
}

} // namespace

LMPaths::LMPaths()
    : m_folderName(QStringLiteral("lmgamebox"))
{
}

LMPaths &LMPaths::instance()
{
    static LMPaths paths;
    return paths;
}

void LMPaths::setFolderName(const QString &name)
{
    // The folder name goes through the same mapping, so an unusual name becomes a "%…" form.
    m_folderName = userFolderName(name);
}

QString LMPaths::userFolderName(const QString &userName)
{
    if (isPlainComponent(userName))
        return userName;
    const QByteArray utf8 = userName.toUtf8();
    // toPercentEncoding leaves only unreserved ASCII, so "/" becomes "%2F" and the result is plain
    // Latin-1. For example, "a/b" becomes "%a%2Fb" and ".." becomes "%..".
    const QString encoded = QLatin1Char('%') + QString::fromLatin1(QUrl::toPercentEncoding(QString::fromUtf8(utf8)));
    // Every character is ASCII here, so the character count equals the byte count.
    if (encoded.size() <= kMaxNameBytes)
        return encoded;
    // "#" is always percent-encoded, so no encoded name starts with "%#" and hashed names cannot
    // collide with encoded ones. A hashed name is 66 characters long.
    return QStringLiteral("%#")
        + QString::fromLatin1(QCryptographicHash::hash(utf8, QCryptographicHash::Sha256).toHex());
}

QString LMPaths::dataDir() const
{
    const QString path = dataHome() + QLatin1Char('/') + m_folderName;
    QDir dir(path);
    if (!dir.exists())
        dir.mkpath(QStringLiteral("."));
    return withSlash(path);
}

QString LMPaths::subDir(const QString &relative, bool create) const
{
    // With create false, the data folder itself is not made either.
    const QString data = create ? dataDir() : withSlash(dataHome() + QLatin1Char('/') + m_folderName);
    const QString path = data + relative;
    if (create) {
        QDir dir(path);
        if (!dir.exists())
            dir.mkpath(QStringLiteral("."));
    }
    return withSlash(path);
}

QString LMPaths::settingsDir(const QString &userName, bool create) const
{
    if (userName.isEmpty())
        return subDir(QStringLiteral("settings"), create);
    return subDir(QStringLiteral("settings/") + userFolderName(userName), create);
}

QString LMPaths::updateDir() const
{
    return subDir(QStringLiteral("update"));
}

QString LMPaths::gamePluginsDir() const
{
    return subDir(QStringLiteral("gameplugins"));
}

QString LMPaths::boxPluginsDir() const
{
    return subDir(QStringLiteral("boxplugins"));
}

QString LMPaths::tempDir() const
{
    // A slash is appended so that this path matches the form of the other folders.
    return QDir::tempPath() + QLatin1Char('/');
}
