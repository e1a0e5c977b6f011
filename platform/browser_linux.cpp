/*
 * Finds the desktop's default browser and opens web addresses. defaultBrowserPath takes the first
 * http handler named in the mimeapps.list files, looks up that desktop file among the application
 * folders and takes the program from its Exec line; it falls back to xdg-open. openUrl checks the
 * address with isOpenableWebAddress and then passes the same trimmed, strictly parsed URL to
 * QDesktopServices.
 */
#include "platform/browser.h"

#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace {

// The desktop file of the http handler, in the order freedesktop desktops read
// the mimeapps.list files.
QString httpHandlerDesktopFile()
{
    QStringList lists;
    // The user's writable file comes first, so it wins over the system files; the standard
    // locations may list it again, which only costs a second read.
    lists << QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/mimeapps.list");
    for (const QString &dir : QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation))
        lists << dir + QStringLiteral("/mimeapps.list");
    for (const QString &dir : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        lists << dir + QStringLiteral("/applications/mimeapps.list");
    // Missing or unreadable files are skipped; the first file that names a handler decides.
    for (const QString &list : std::as_const(lists)) {
        QFile file(list);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            continue;
        bool inDefaults = false;
        for (const QByteArray &raw : file.readAll().split('\n')) {
            const QString line = QString::fromUtf8(raw).trimmed();
            // Each section header decides whether the keys below it belong to [Default
            // Applications]; keys in any other section are ignored.
            if (line.startsWith(QLatin1Char('[')))
                inDefaults = line == QLatin1String("[Default Applications]");
            else if (inDefaults && line.section(QLatin1Char('='), 0, 0).trimmed() == QLatin1String("x-scheme-handler/http")) {
                // The value may list several desktop files separated by ";":
                // "a.desktop;b.desktop;" gives "a.desktop". When the first entry is empty, the
                // search goes on to later lines and files.
                const QString first = line.section(QLatin1Char('='), 1).section(QLatin1Char(';'), 0, 0).trimmed();
                if (!first.isEmpty())
                    return first;
            }
        }
    }
    return QString();
}

QString execProgram(const QString &desktopFile)
{
    const QString path = QStandardPaths::locate(QStandardPaths::ApplicationsLocation, desktopFile);
    if (path.isEmpty())
        return QString();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    bool inEntry = false;
    for (const QByteArray &raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(QLatin1Char('[')))
            inEntry = line == QLatin1String("[Desktop Entry]");
        else if (inEntry && line.startsWith(QLatin1String("Exec="))) {
            // splitCommand honours quoting, so a quoted program path with spaces stays whole;
            // arguments such as %u become later parts and are dropped. "Exec=/usr/bin/browser %u"
            // gives "/usr/bin/browser". Only the first Exec line in [Desktop Entry] is used.
            const QStringList parts = QProcess::splitCommand(line.mid(5));
            return parts.value(0);
        }
    }
    return QString();
}

} // namespace

QString defaultBrowserPath()
{
    const QString desktopFile = httpHandlerDesktopFile();
    const QString program = desktopFile.isEmpty() ? QString() : execProgram(desktopFile);
    return program.isEmpty() ? QStringLiteral("xdg-open") : program;
}

bool isOpenableWebAddress(const QString &address)
{
    // StrictMode makes a malformed address invalid instead of repairing it. The host test rejects
    // forms like "http:foo", which parse with a scheme but have no host.
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    return url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"))
        && !url.host().isEmpty();
}

bool openUrl(const QString &address)
{
    if (!isOpenableWebAddress(address)) {
        // Only the first 200 characters are logged, so a long address cannot flood the log.
        qDebug().noquote() << "openUrl: refused, not an http(s) address:" << address.left(200);
        return false;
    }
    return QDesktopServices::openUrl(QUrl(address.trimmed(), QUrl::StrictMode));
}
