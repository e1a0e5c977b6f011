#include "setup/lmuninstaller.h"

#include "core/lmsystemhelpers.h"
#include "platform/folders.h"
#include "platform/processes.h"
#include "platform/registry.h"
#include "platform/shortcuts.h"
#include "setup/lminstaller.h"
#include "setup/lmsetupnames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

using namespace LMSetupNames;

namespace {

// Gives the clients that were just ended a moment before the steps that remove their entries and
// files.
constexpr int AfterKillPauseMs = 200;

// For example, with {"prog", "-CreateShortcut=1"}, position 1 gives "1", which becomes 1. A
// missing position yields an empty string and gives 0, as does any text that toInt cannot read.
int switchValue(const QStringList &arguments, int position, const QString &switchText)
{
    QString value = arguments.value(position);
    value.remove(switchText);
    return value.toInt();
}

// Skips an empty path, so a step whose entry path is empty removes nothing.
void removeEntry(const QString &file)
{
    if (!file.isEmpty())
        QFile::remove(file);
}

} // namespace

LMUninstaller::LMUninstaller(QObject *parent)
    : QObject(parent)
{
}

LMUninstallArguments LMUninstaller::parseArguments(const QStringList &arguments)
{
    LMUninstallArguments parsed;
    parsed.bCreateShortcut = switchValue(arguments, 1, QStringLiteral("-CreateShortcut="));
    parsed.bQuickTaskBar = switchValue(arguments, 2, QStringLiteral("-QuickTaskBar="));
    parsed.bAutoStart = switchValue(arguments, 3, QStringLiteral("-AutoStart="));
    // value() returns a copy, so remove() changes only that copy. The trailing "/" is kept here
    // and stripped in uninstall.
    parsed.uninstallPath = arguments.value(4).remove(QStringLiteral("-UninstallPath="));
    return parsed;
}

bool LMUninstaller::isPlausibleInstallFolder(const QString &folder)
{
    if (!QFileInfo(folder).isAbsolute() || isRootOrHomeFolder(folder))
        return false;
    // Resolves links, so the client and uninstaller are looked up in the real folder. For a folder
    // that does not exist, canonicalFilePath is empty.
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    const QFileInfo client(canonical + QLatin1Char('/') + clientFileName());
    const QFileInfo uninstaller(canonical + QLatin1Char('/') + uninstallerFileName());
    return client.isFile() && !client.isSymLink() && uninstaller.isFile() && !uninstaller.isSymLink();
}

bool LMUninstaller::uninstall(const LMUninstallArguments &arguments)
{
    QString folder = arguments.uninstallPath;
    // For example, "/opt/lumo/" becomes "/opt/lumo". A lone "/" stays as it is, so it is refused
    // as a root by the check below.
    if (folder.endsWith(QLatin1Char('/')) && folder.size() > 1)
        folder.chop(1);
    if (!isPlausibleInstallFolder(folder)) {
        debugLog(QStringLiteral("uninstall: %1 is no install folder; nothing removed").arg(folder));
        return false;
    }

    // 2-3.
    killProcessesByName(clientFileName());
    QThread::msleep(AfterKillPauseMs);
    // The fractions 0.15, 0.35, 0.51, 0.7 and 1.0 are fixed milestones between groups of steps,
    // not measured work.
    emit progressChanged(0.15f);

    // 4. The menu sub-folder goes when it is empty; the menu folder itself stays.
    const QString menuFolder = LMInstaller::menuFolder();
    if (!menuFolder.isEmpty()) {
        removeEntry(LMInstaller::menuClientEntry());
        removeEntry(LMInstaller::menuUninstallerEntry());
        // QDir::rmdir only removes an empty folder, so any other entries left in the menu folder
        // keep it in place.
        QDir().rmdir(menuFolder);
    }

    // 5-6.
    deleteRegistryTree(LMInstaller::uninstallKey());
    emit progressChanged(0.35f);

    // 7-8.
    if (arguments.bCreateShortcut != 0)
        removeEntry(LMInstaller::desktopEntry());
    emit progressChanged(0.51f);

    // 9-10. The installer pinned the menu entry where the desktop allowed it.
    if (arguments.bQuickTaskBar != 0 && unpinFromTaskbar(LMInstaller::menuClientEntry()) == LMPinResult::NotSupported)
        debugLog(QStringLiteral("uninstall: unpinning from the task bar is not supported by this desktop"));
    emit progressChanged(0.7f);

    // 11.
    if (arguments.bAutoStart != 0)
        removeEntry(LMInstaller::autostartEntry());

    // 12-13.
    if (!deleteFolder(folder, true))
        debugLog(QStringLiteral("uninstall: %1 could not be deleted whole").arg(folder));
    emit progressChanged(1.0f);
    // True means the folder was accepted and every step was attempted, not that every entry was
    // removed.
    return true;
}
