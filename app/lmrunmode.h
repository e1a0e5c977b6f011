#pragma once

#include <QString>
#include <QStringList>

// The roles of the one executable, chosen from its own file name and its argument count.
enum class LMRunMode {
    None,                      // nothing matches: say what was expected and end
    NormalClient,              // "lmgamebox", no arguments
    ChildProcess,              // "lmgamebox" with the four page-host switches
    WebWindow,                 // "lmgamebox -LMGameBox -web URL": a page that wants a real window
    UninstallerLauncher,       // "lmunins000", no arguments
    UninstallerWindow,         // "lmunins000" with four arguments
    Installer,                 // any other name, no arguments, not starting with "lmgame_"
    GamePackage,               // a "lmgame_" name without arguments: nothing to do
    EarlierGenerationRemoval,  // any other name, exactly three arguments
    Update,                    // any other name, exactly two arguments
    CrashReport,               // any name, the one hidden crash-report switch
};

namespace LMRunModes {

// Executable names without the platform's suffix (LMExecutableSuffix is appended).
inline constexpr char ClientName[] = "lmgamebox";
inline constexpr char UninstallerName[] = "lmunins000";
inline constexpr char GamePackagePrefix[] = "lmgame_";

// Started by the crash handler in a process of its own to ask the restart question.
inline constexpr char CrashReportSwitch[] = "-LMGameBoxCrashReport";

QString clientFileName();       // "lmgamebox" + suffix
QString uninstallerFileName();  // "lmunins000" + suffix

// The file name of a path: the text after its last "/".
QString executableFileName(const QString &path);

// args are the arguments after the program name. Comparisons are case-sensitive.
LMRunMode chooseRunMode(const QString &fileName, const QStringList &args);

// One line telling what a start with this file name expected, for starts matching no mode.
QString expectedStartLine(const QString &fileName, const QStringList &args);

} // namespace LMRunModes
