#pragma once

#include <QString>
#include <QStringList>

// One function per run mode; each returns the process' exit code. The modes with windows
// run the event loop themselves; the others end without one.

int runNormalClient();                                  // lmnormalmode.cpp
int runChildProcess(const QStringList &args);           // lmchildmode.cpp
int runWebWindow(const QStringList &args);              // lmchildmode.cpp
int runUninstallerLauncher();                           // lmuninstallmodes.cpp
int runUninstallerWindow(const QStringList &args);      // lmuninstallmodes.cpp
int runInstallerWindow();                               // lminstallermode.cpp
int runEarlierGenerationRemoval();                      // lmearliergeneration.cpp
int runUpdate(const QStringList &args);                 // lmupdatemode.cpp
int runCrashReport();                                   // lmcrashreport.cpp

// The parameter text the uninstaller launcher hands its temporary copy: the three install
// options from installFolder's "lmunins000.dat" (0 when absent) and the folder in double
// quotes with a trailing "/".
QString uninstallerParameters(const QString &installFolder);
