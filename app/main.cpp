#include "app/lmmodes.h"
#include "app/lmrunmode.h"
#include "app/lmwebpart.h"
#include "app/lmwebpartloader.h"
#include "core/lmglobals.h"
#include "core/lmpaths.h"
#include "core/lmsharedrecords.h"
#include "platform/crashhandler.h"
#include "platform/fontwarmup.h"
#include "platform/processes.h"
#include "platform/sysinfo.h"
#include "resources/lmresources.h"

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QTextStream>

#include <cstdio>
#include <cstring>

namespace {

// Reads a compiled-in style sheet; a missing resource gives an empty text.
QString readStyleSheet(const QString &resource)
{
    QFile file(resource);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QTextStream stream(&file);
    return stream.readAll();
}

// Foreign page windows can only be embedded under X11: a Wayland session runs the client
// through XWayland.
void chooseDisplayPlatform()
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    const bool wayland = !qgetenv("WAYLAND_DISPLAY").isEmpty() || qgetenv("XDG_SESSION_TYPE") == "wayland";
    if ((platform.isEmpty() && wayland) || platform.startsWith("wayland"))
        qputenv("QT_QPA_PLATFORM", "xcb");
}

// Page hosts and popup windows are all web: their web part loads before the application
// object, as the web engine wants. The arguments are looked at as given; the modes are
// chosen again, as always, once Qt has taken its own options.
void prepareWebRoles(int argc, char *argv[])
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    const LMRunMode mode = LMRunModes::chooseRunMode(LMRunModes::executableFileName(currentExecutablePath()), args);
    if (mode != LMRunMode::ChildProcess && mode != LMRunMode::WebWindow)
        return;
    if (const LMWebPart *web = LMWebPartLoader::load(nullptr))
        web->prepare();
}

int dispatch(const QString &fileName, const QStringList &args)
{
    const LMRunMode mode = LMRunModes::chooseRunMode(fileName, args);
    // A page host or popup window that fails takes only itself down: its dump is written,
    // but the box is not offered for restart, the hall lives on.
    if (mode == LMRunMode::ChildProcess || mode == LMRunMode::WebWindow)
        installCrashHandler("lmgamebox.dmp", nullptr);
    switch (mode) {
    case LMRunMode::NormalClient: return runNormalClient();
    case LMRunMode::ChildProcess: return runChildProcess(args);
    case LMRunMode::WebWindow: return runWebWindow(args);
    case LMRunMode::UninstallerLauncher: return runUninstallerLauncher();
    case LMRunMode::UninstallerWindow: return runUninstallerWindow(args);
    case LMRunMode::Installer: return runInstallerWindow();
    case LMRunMode::EarlierGenerationRemoval: return runEarlierGenerationRemoval();
    case LMRunMode::Update: return runUpdate(args);
    case LMRunMode::CrashReport: return runCrashReport();
    case LMRunMode::GamePackage:
    case LMRunMode::None:
        break;
    }
    std::fprintf(stderr, "%s\n", qUtf8Printable(LMRunModes::expectedStartLine(fileName, args)));
    return 2;
}

} // namespace

int main(int argc, char *argv[])
{
    // 1. The crash handler. The crash-report process itself gets none, so that a report
    //    that cannot open its window neither loops nor overwrites the dump it reports.
    const bool isCrashReport = argc == 2 && std::strcmp(argv[1], LMRunModes::CrashReportSwitch) == 0;
    if (!isCrashReport)
        installCrashHandler("lmgamebox.dmp", LMRunModes::CrashReportSwitch);

    // 2-3. The application object. The web engine is not part of the client's start: the
    //      web part loads when it is needed (page hosts: now, before the application object).
    // The client's face is 微软雅黑; where it is not installed, the CJK faces stand in.
    const QStringList fontFamilies{QStringLiteral("微软雅黑"), QStringLiteral("Microsoft YaHei"),
                                   QStringLiteral("Noto Sans CJK SC")};
    LMFontWarmUp fonts(fontFamilies);
    chooseDisplayPlatform();
    prepareWebRoles(argc, argv);
    QApplication app(argc, argv);
    const LMFileVersion version = buildVersion();
    QCoreApplication::setApplicationVersion(QStringLiteral("%1.%2.%3.%4")
        .arg(version.major).arg(version.minor).arg(version.build).arg(version.revision));

    // 4. Qt 6 takes every 8-bit text and the locale as UTF-8 already.

    // 5. The application font, of the installed families only: each absent one would be
    //    looked up again through fontconfig for every new font the windows ask for.
    fonts.wait();
    QFont font;
    const QStringList installed = fonts.installedFamilies();
    font.setFamilies(installed.isEmpty() ? fontFamilies : installed);
    font.setPixelSize(13);
    font.setBold(false);
    QApplication::setFont(font);

    // 6. Style sheets, from the compiled-in resources.
    lmInitResources();
    app.setStyleSheet(readStyleSheet(QStringLiteral(":/qss/gameqss")));
    g_menuStyleSheet = readStyleSheet(QStringLiteral(":/qss/menuqss"));

    // 7. The data folder.
    LMPaths::instance().setFolderName(QStringLiteral("lmgamebox"));

    // 8. Records that travel through queued signals.
    registerSharedMetaTypes();

    // 9-10. The mode, from the executable's own file name and the argument count.
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    return dispatch(LMRunModes::executableFileName(QCoreApplication::applicationFilePath()), args);
}
