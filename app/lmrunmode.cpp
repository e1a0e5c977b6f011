/*
 * Chooses the run mode from the executable's file name and arguments, and builds the message for
 * starts that match no mode. chooseRunMode tests the crash switch first, then sends the client
 * name and the uninstaller name to their own helpers and every other name to the package rules.
 * expectedStartLine follows the same split by name, so its text describes the rules that rejected
 * the start. All comparisons are exact and case-sensitive.
 */
#include "app/lmrunmode.h"

#include "platform/processes.h"

namespace LMRunModes {

QString clientFileName()
{
    return QLatin1String(ClientName) + QLatin1String(LMExecutableSuffix);
}

QString uninstallerFileName()
{
    return QLatin1String(UninstallerName) + QLatin1String(LMExecutableSuffix);
}

QString executableFileName(const QString &path)
{
    // With no "/", lastIndexOf gives -1 and mid(0) returns the whole path; "C:/a/lmgamebox.exe"
    // gives "lmgamebox.exe". Backslashes are not split.
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

static bool isChildProcessStart(const QStringList &args)
{
    // Only the prefixes of the last two arguments are tested; their handle and name values are not
    // checked here.
    return args.size() == 4
        && args.at(0) == QLatin1String("-LMGameBox")
        && args.at(1) == QLatin1String("-LMGameBoxChildProcess")
        && args.at(2).startsWith(QLatin1String("-LMHallWnd="))
        && args.at(3).startsWith(QLatin1String("-ChildIPCWndName="));
}

static bool isWebWindowStart(const QStringList &args)
{
    // The third argument, the URL, is not inspected.
    return args.size() == 3
        && args.at(0) == QLatin1String("-LMGameBox")
        && args.at(1) == QLatin1String("-web");
}

static LMRunMode chooseClientMode(const QStringList &args)
{
    if (args.isEmpty())
        return LMRunMode::NormalClient;
    if (isChildProcessStart(args))
        return LMRunMode::ChildProcess;
    if (isWebWindowStart(args))
        return LMRunMode::WebWindow;
    return LMRunMode::None;
}

static LMRunMode chooseUninstallerMode(const QStringList &args)
{
    if (args.isEmpty())
        return LMRunMode::UninstallerLauncher;
    // Any four arguments qualify; their names are not checked here.
    if (args.size() == 4)
        return LMRunMode::UninstallerWindow;
    return LMRunMode::None;
}

static LMRunMode choosePackageMode(const QString &fileName, const QStringList &args)
{
    switch (args.size()) {
    case 0:
        // Without arguments, the name prefix alone decides between a game package and the
        // installer.
        return fileName.startsWith(QLatin1String(GamePackagePrefix)) ? LMRunMode::GamePackage
                                                                      : LMRunMode::Installer;
    case 2:
        // Running clients are ended before the arguments are looked at; the
        // "-StartUpdate" test belongs to the update itself.
        return LMRunMode::Update;
    case 3:
        return LMRunMode::EarlierGenerationRemoval;
    default:
        return LMRunMode::None;
    }
}

// The switch is tested before any name, so it works under every file name; the client with any
// other single argument gets None.
LMRunMode chooseRunMode(const QString &fileName, const QStringList &args)
{
    // One argument matches no mode of any name, so the crash reporter can use it.
    if (args.size() == 1 && args.at(0) == QLatin1String(CrashReportSwitch))
        return LMRunMode::CrashReport;
    if (fileName == clientFileName())
        return chooseClientMode(args);
    if (fileName == uninstallerFileName())
        return chooseUninstallerMode(args);
    return choosePackageMode(fileName, args);
}

QString expectedStartLine(const QString &fileName, const QStringList &args)
{
    const QString got = QStringLiteral("%1 started with %2 argument(s)").arg(fileName).arg(args.size());
    if (fileName == clientFileName())
        return got + QStringLiteral(": expected no arguments (client), the four switches "
                                    "-LMGameBox -LMGameBoxChildProcess -LMHallWnd=<handle> "
                                    "-ChildIPCWndName=<name> (page host), or -LMGameBox -web <url>");
    if (fileName == uninstallerFileName())
        return got + QStringLiteral(": expected no arguments (uninstaller launcher) or the four "
                                    "arguments -CreateShortcut= -QuickTaskBar= -AutoStart= "
                                    "-UninstallPath= (uninstaller)");
    // This mirrors the GamePackage case of the package rules, which is reached only when the mode
    // was None, so the game package gets its own line.
    if (fileName.startsWith(QLatin1String(GamePackagePrefix)) && args.isEmpty())
        return got + QStringLiteral(": a \"%1\" package has nothing to do on its own")
                         .arg(QLatin1String(GamePackagePrefix));
    // This text is also given to other names started with an unexpected argument count, such as
    // one or four.
    return got + QStringLiteral(": expected no arguments (installer), two arguments "
                                "-StartUpdate <install folder>/ (update) or three arguments "
                                "(removal of the earlier client)");
}

} // namespace LMRunModes
