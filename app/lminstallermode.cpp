#include "app/lmmodes.h"

#include "core/lmpaths.h"
#include "setup/lminstallwidget.h"

#include <QApplication>

// A setup package started without arguments: the installer window, offering the data
// folder as the install folder.
int runInstallerWindow()
{
    LMInstallWidget window(nullptr, LMPaths::instance().dataDir());
    window.showActive();
    return QApplication::exec();
}
