#include "app/lmmodes.h"

#include "app/lmnotice.h"
#include "app/lmrunmode.h"
#include "core/lmpaths.h"
#include "platform/processes.h"

#include <QApplication>
#include <QFileInfo>
#include <QSettings>

#include <cstdio>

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

// The installed uninstaller copies itself to the temporary folder and runs that copy with
// the install options, so the install folder can be deleted while the uninstaller runs.
int runUninstallerLauncher()
{
    const QString self = currentExecutablePath();
    const QString fileName = QFileInfo(self).fileName();
    const QString installFolder = QFileInfo(self).absolutePath();
    const QString tempFolder = LMPaths::instance().tempDir();
    if (!copySelfTo(tempFolder, fileName)) {
        showNotice(QStringLiteral("启动卸载程序失败"), false);
        return 0;
    }

    runElevated(tempFolder + fileName, uninstallerParameters(installFolder), true);
    return 0;
}

// The uninstaller window takes the four arguments as they came.
int runUninstallerWindow(const QStringList &args)
{
    Q_UNUSED(args);
    // The uninstaller window is created here without parent, handed args, shown with
    // showActive, and the event loop runs; until it is part of the build, say so.
    std::fprintf(stderr, "lmunins000: the uninstaller window is not part of this build\n");
    return 3;
}
