#include "app/lmmodes.h"

#include "platform/folders.h"
#include "platform/processes.h"
#include "platform/registry.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

namespace {

const char EarlierUninstallKey[] = "{5D1A7C20-3B4E-4F61-9A2C-7E0B8D4F1A63}}_is1";
const char *const EarlierProcesses[] = {"lumonet", "lumonetgame", "lumonetweb", "lmwupdate"};
// An install folder of the earlier client holds at least one of these.
const char *const EarlierExecutables[] = {"lumonet", "lumonetgame", "lumonetweb"};
constexpr int UninstallerWaitMs = 20000;

QString withSuffix(const char *name)
{
    return QLatin1String(name) + QLatin1String(LMExecutableSuffix);
}

// The folder comes from a stored value; delete it only when it looks like the earlier
// client's install folder: an existing, non-empty folder that is neither a root nor the
// home folder nor above it, holding one of the earlier client's executables.
bool isEarlierInstallFolder(const QString &folder)
{
    if (!QFileInfo(folder).isAbsolute() || isRootOrHomeFolder(folder))
        return false;
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    if (QDir(canonical).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        return false;
    for (const char *name : EarlierExecutables) {
        if (QFileInfo(canonical + QLatin1Char('/') + withSuffix(name)).isFile())
            return true;
    }
    return false;
}

// The stored text names the uninstaller's file, possibly in double quotes.
QString uninstallerProgram(const QString &uninstallString)
{
    QString program = uninstallString.trimmed();
    if (program.size() >= 2 && program.startsWith(QLatin1Char('"')) && program.endsWith(QLatin1Char('"')))
        program = program.mid(1, program.size() - 2);
    return program;
}

void runEarlierUninstaller(const QString &uninstallString)
{
    for (const char *name : EarlierProcesses)
        killProcessesByName(withSuffix(name));
    QThread::msleep(200);
    qint64 pid = 0;
    if (QProcess::startDetached(uninstallerProgram(uninstallString), {QStringLiteral("/VERYSILENT")}, QString(), &pid))
        waitForProcessEnd(pid, UninstallerWaitMs);
}

} // namespace

// A setup package started with three arguments removes the earlier client generation,
// then starts itself again without arguments (the installer).
int runEarlierGenerationRemoval()
{
    QString installLocation;
    QString uninstallString;
    readUninstallEntry(QLatin1String(EarlierUninstallKey), &installLocation, &uninstallString);
    if (!uninstallString.isEmpty())
        runEarlierUninstaller(uninstallString);

    QProcess::startDetached(currentExecutablePath(), {});

    // The stored value ends with a separator; only that one is dropped.
    QString folder = installLocation;
    folder.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (folder.endsWith(QLatin1Char('/')) && folder.size() > 1)
        folder.chop(1);
    if (isEarlierInstallFolder(folder))
        deleteFolder(folder, true);
    else if (!folder.isEmpty())
        qDebug() << "earlier client: not deleting" << folder << "- it does not look like its install folder";
    return 0;
}
