#include "app/lmmodes.h"

#include "app/lmnotice.h"
#include "app/lmrunmode.h"
#include "core/lmpaths.h"
#include "platform/folders.h"
#include "platform/processes.h"
#include "setup/lmsetupnames.h"
#include "setup/lmuninstallwidget.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>


QString uninstallerParameters(const QString &installFolder)
{
    const QSettings options(installFolder + QLatin1Char('/') + QLatin1String(LMRunModes::UninstallerName)
                                + QStringLiteral(".dat"),
                            QSettings::IniFormat);
    const QStringList params{
        QStringLiteral("-CreateShortcut=%1").arg(options.value(QStringLiteral("bCreateShortcut"), 0).toInt()),
        QStringLiteral("-QuickTaskBar=%1").arg(options.value(QStringLiteral("bQuickTaskBar"), 0).toInt()),
        QStringLiteral("-AutoStart=%1").arg(options.value(QStringLiteral("bAutoStart"), 0).toInt()),
        QStringLiteral("-UninstallPath=\"%1/\"").arg(installFolder),
    };
    return params.join(QLatin1Char(' '));
}

// The installed uninstaller copies itself to a temporary folder and runs that copy with
// the install options, so the install folder can be deleted while the uninstaller runs.
// The folder is made fresh for this run and only this user may enter it, so no file left
// in the shared temporary folder by someone else can stand in for the copy.
int runUninstallerLauncher()
{
    const QString self = currentExecutablePath();
    const QString fileName = QFileInfo(self).fileName();
    const QString installFolder = QFileInfo(self).absolutePath();
    const QString tempFolder = createPrivateTempFolder(QLatin1String(LMSetupNames::UninstallerTempPrefix));
    if (tempFolder.isEmpty() || !copySelfTo(tempFolder, fileName)) {
        if (!tempFolder.isEmpty())
            QDir(tempFolder).removeRecursively();
        showNotice(QStringLiteral("启动卸载程序失败"), false);
        return 0;
    }

    // Elevation is asked for when the install folder, which the copy deletes, needs it.
    bool refused = false;
    const bool started = runElevated(tempFolder + fileName, uninstallerParameters(installFolder), true,
                                     installFolder, &refused);
    if (!started)
        QDir(tempFolder).removeRecursively();
    if (refused)
        showNotice(QStringLiteral("未获得管理员权限，卸载程序没有运行，未删除任何文件"), false);
    return 0;
}

// The uninstaller window takes the four arguments as they came. A copy running from the
// private folder its launcher made removes that folder when it ends.
int runUninstallerWindow(const QStringList &args)
{
    int code = 0;
    {
        LMUninstallWidget window;
        window.takeArguments(QStringList{QCoreApplication::applicationFilePath()} + args);
        window.showActive();
        code = QApplication::exec();
    }
    const QString ownFolder = QFileInfo(currentExecutablePath()).absolutePath();
    if (isPrivateTempFolder(ownFolder, QLatin1String(LMSetupNames::UninstallerTempPrefix)))
        QDir(ownFolder).removeRecursively();
    return code;
}
