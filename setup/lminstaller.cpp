/*
 * Installs the client. install runs its steps in order on the caller's thread: it ends running
 * clients, copies the executables, then calls writeOptions and createLinks, which also writes the
 * uninstall entry. progressChanged reports 0.15 after the kill, then 0.35, 0.65 and 1.0 from
 * createLinks. The static entry methods compute shortcut paths from special folders and the
 * product name, and createLinks makes its links at those same paths.
 */
#include "setup/lminstaller.h"

#include "core/lmsystemhelpers.h"
#include "platform/folders.h"
#include "platform/processes.h"
#include "platform/registry.h"
#include "platform/shortcuts.h"
#include "platform/sysinfo.h"
#include "setup/lmsetupnames.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QThread>

using namespace LMSetupNames;

namespace {

constexpr int CopyPauseMs = 10;
constexpr int AfterKillPauseMs = 200;

QString folderEntry(LMSpecialFolder folder, const QString &linkName)
{
    // An unknown special folder gives an empty entry, which createLinks takes as no shortcut to
    // make.
    const QString base = specialFolderPath(folder);
    return base.isEmpty() ? QString() : shortcutFileName(base + linkName);
}

} // namespace

LMInstaller::LMInstaller(QObject *parent)
    : QObject(parent)
{
}

QString LMInstaller::uninstallKey()
{
    return uninstallKeyPrefix() + productName();
}

QString LMInstaller::menuFolder()
{
    const QString base = specialFolderPath(LMSpecialFolder::Programs);
    return base.isEmpty() ? QString() : base + productName() + QLatin1Char('/');
}

QString LMInstaller::menuClientEntry()
{
    return shortcutFileName(menuFolder() + clientLinkName());
}

QString LMInstaller::menuUninstallerEntry()
{
    return shortcutFileName(menuFolder() + uninstallerLinkName());
}

QString LMInstaller::desktopEntry()
{
    return folderEntry(LMSpecialFolder::Desktop, clientLinkName());
}

QString LMInstaller::autostartEntry()
{
    return folderEntry(LMSpecialFolder::Startup, clientLinkName());
}

bool LMInstaller::install(const QString &folder, const LMInstallOptions &options)
{
    // 1-2. A running client holds the files that are about to be replaced.
    killProcessesByName(clientFileName());
    // Gives the ended processes time to release their files before they are overwritten.
    QThread::msleep(AfterKillPauseMs);
    emit progressChanged(0.15f);

    // 3-4.
    if (!QFileInfo(folder).isDir())
        QDir().mkdir(folder);
    // QDir::mkdir above makes only the last level of the path. If the files cannot be placed,
    // install stops here, before any options, links or registry entries are written.
    if (!copyExecutables(folder))
        return false;

    // 5-7.
    writeOptions(folder, options);
    createLinks(folder, options);
    return true;
}

bool LMInstaller::copyExecutables(const QString &folder)
{
    const auto copyOne = [this, &folder](const QString &name) {
        // An empty source copies the running executable; both names are written from the same
        // source.
        return m_source.isEmpty() ? copySelfTo(folder, name) : copyExecutableTo(m_source, folder, name);
    };
    for (int pass = 0; pass < m_maxCopyPasses; ++pass) {
        // Both files are copied again on each pass, so a client copied before a failing
        // uninstaller is simply rewritten. With the defaults, 500 passes 10 ms apart wait at least
        // five seconds.
        if (copyOne(clientFileName()) && copyOne(uninstallerFileName()))
            return true;
        QThread::msleep(CopyPauseMs);
    }
    debugLog(QStringLiteral("install: could not copy the executables into %1").arg(folder));
    return false;
}

void LMInstaller::writeOptions(const QString &folder, const LMInstallOptions &options)
{
    // The values are 0 or 2, as the check boxes gave them; sync writes the file before the method
    // returns.
    QSettings file(folder + QLatin1String(OptionsFileName), QSettings::IniFormat);
    file.setValue(QStringLiteral("bCreateShortcut"), options.bCreateShortcut);
    file.setValue(QStringLiteral("bQuickTaskBar"), options.bQuickTaskBar);
    file.setValue(QStringLiteral("bAutoStart"), options.bAutoStart);
    file.sync();
}

void LMInstaller::writeUninstallEntry(const QString &folder)
{
    const QString key = uninstallKey();
    const QString native = QDir::toNativeSeparators(folder);
    const QString client = native + clientFileName();
    // The running executable's file version, or else the build's own version.
    const LMFileVersion v = getFileVersion(currentExecutablePath()).value_or(buildVersion());
    writeRegistryValue(key, QStringLiteral("AppGuid"), QString::fromLatin1(AppGuid));
    writeRegistryValue(key, QStringLiteral("NoRepair"), 1);
    writeRegistryValue(key, QStringLiteral("NoModify"), 1);
    writeRegistryValue(key, QStringLiteral("DisplayName"), productName());
    writeRegistryValue(key, QStringLiteral("DisplayVersion"),
                       QStringLiteral("%1.%2.%3.%4").arg(v.major).arg(v.minor).arg(v.build).arg(v.revision));
    writeRegistryValue(key, QStringLiteral("DisplayIcon"), client);
    writeRegistryValue(key, QStringLiteral("UninstallString"), native + uninstallerFileName());
    writeRegistryValue(key, QStringLiteral("InstallLocation"), native);
    writeRegistryValue(key, QStringLiteral("InstallDate"), QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    // In KiB by integer division: a 3 MiB client gives 3072.
    writeRegistryValue(key, QStringLiteral("EstimatedSize"), QFileInfo(folder + clientFileName()).size() / 1024);
    writeRegistryValue(key, QStringLiteral("Publisher"), QString::fromUtf8(Publisher));
}

void LMInstaller::createLinks(const QString &folder, const LMInstallOptions &options)
{
    // 6.
    const QString client = QDir::toNativeSeparators(folder + clientFileName());
    const QString uninstaller = QDir::toNativeSeparators(folder + uninstallerFileName());
    // The entries show our own picture, kept beside the executables.
    const QString icon = folder + QLatin1String(IconFileName);
    // QFile::copy never overwrites, so the old icon has to go first. A file copied from resources
    // keeps their read-only mode, and setPermissions below lets the owner write it.
    QFile::remove(icon);
    if (!QFile::copy(QStringLiteral(":/pub/appico256"), icon))
        debugLog(QStringLiteral("install: no icon written to %1").arg(icon));
    QFile::setPermissions(icon, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                    | QFileDevice::ReadOther);

    // 7. Every installation gets its menu entries.
    if (!specialFolderPath(LMSpecialFolder::Programs, productName()).isEmpty()) {
        // Menu entries are made only when the product's sub-folder of the Programs folder
        // resolves.
        createShortcut(client, menuClientEntry(), QString(), icon);
        createShortcut(uninstaller, menuUninstallerEntry(), QString(), icon);
    }

    // 8.
    emit progressChanged(0.35f);
    // The uninstall entry is written on every installation that gets this far, whatever the
    // options.
    writeUninstallEntry(folder);

    // 9.
    if (options.bCreateShortcut == 2 && !desktopEntry().isEmpty())
        createShortcut(client, desktopEntry(), QString(), icon);
    // 10.
    emit progressChanged(0.65f);

    // 11. Desktops pin menu entries; none offers programs a way to do it for the user.
    if (options.bQuickTaskBar == 2 && pinToTaskbar(menuClientEntry()) == LMPinResult::NotSupported)
        debugLog(QStringLiteral("install: pinning to the task bar is not supported by this desktop"));

    // 12.
    if (options.bAutoStart == 2 && !autostartEntry().isEmpty())
        createShortcut(client, autostartEntry(), QString(), icon);

    // 13.
    emit progressChanged(1.0f);
}
