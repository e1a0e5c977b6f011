/*
 * Checks how a run mode is picked from an executable's file name and its argument list, along with
 * the helpers for file names, the fallback start line and the uninstaller's parameter text.
 * choice_data lists file-name, argument and expected-mode rows, and choice passes each row to
 * LMRunModes::chooseRunMode. uninstallerParameters builds the parameter text for a temporary
 * folder, with or without an options file. It then splits that text the way a command line is
 * split and feeds the pieces back to chooseRunMode, so the text builder and the mode chooser are
 * checked against each other.
 */
#include "app/lmmodes.h"
#include "app/lmrunmode.h"

#include <QDir>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

// Registers LMRunMode so that it can serve as a QTest column type and be read back with QFETCH.
Q_DECLARE_METATYPE(LMRunMode)

class TestRunMode final : public QObject
{
    Q_OBJECT

private slots:
    void choice_data();
    void choice();
    void fileNameOfPath();
    void noModeLineNamesTheStart();
    void uninstallerParameters_data();
    void uninstallerParameters();
};

void TestRunMode::choice_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<LMRunMode>("mode");

    // The exact four-argument shape that yields ChildProcess. The rows below swap, replace or
    // recase single entries of it, and each of those gets None, so both order and exact spelling
    // count.
    const QStringList child{"-LMGameBox", "-LMGameBoxChildProcess", "-LMHallWnd=4194305",
                            "-ChildIPCWndName={0f8fad5b-d9cb-469f-a165-70867728950e}"};
    // These four switches give UninstallerWindow only under the uninstaller's name; under "setup"
    // the same list gives None.
    const QStringList uninstall{"-CreateShortcut=2", "-QuickTaskBar=0", "-AutoStart=0", "-UninstallPath=/opt/a b/"};

    QTest::newRow("client") << "lmgamebox" << QStringList() << LMRunMode::NormalClient;
    // Under the client's name, only an empty list, the child shape or the web triple is accepted;
    // one, two, three or five other arguments all give None.
    QTest::newRow("client 1 arg") << "lmgamebox" << QStringList{"-x"} << LMRunMode::None;
    QTest::newRow("client 2 args") << "lmgamebox" << QStringList{"-StartUpdate", "/opt/x/"} << LMRunMode::None;
    QTest::newRow("client 3 args") << "lmgamebox" << QStringList{"a", "b", "c"} << LMRunMode::None;
    QTest::newRow("client 5 args") << "lmgamebox" << (child + QStringList{"x"}) << LMRunMode::None;
    QTest::newRow("child host") << "lmgamebox" << child << LMRunMode::ChildProcess;
    QTest::newRow("child host, switches swapped")
        << "lmgamebox" << QStringList{child[1], child[0], child[2], child[3]} << LMRunMode::None;
    QTest::newRow("child host, hall switch missing")
        << "lmgamebox" << QStringList{child[0], child[1], "-LMHall=1", child[3]} << LMRunMode::None;
    QTest::newRow("child host, case differs")
        << "lmgamebox" << QStringList{"-lmgamebox", child[1], child[2], child[3]} << LMRunMode::None;
    QTest::newRow("web window") << "lmgamebox" << QStringList{"-LMGameBox", "-web", "http://127.0.0.1/g"}
                                << LMRunMode::WebWindow;
    // The same three arguments under another name fall under the three-argument rule and give
    // EarlierGenerationRemoval, so the web switch counts only under the exact client name.
    QTest::newRow("web switch on another name") << "setup" << QStringList{"-LMGameBox", "-web", "http://x/"}
                                                << LMRunMode::EarlierGenerationRemoval;
    // The client name is matched exactly: a different case or an added ".exe" no longer counts as
    // the client, and the row expects Installer.
    QTest::newRow("client name case differs") << "LMGameBox" << QStringList() << LMRunMode::Installer;
    QTest::newRow("client name with .exe") << "lmgamebox.exe" << QStringList() << LMRunMode::Installer;

    QTest::newRow("uninstaller launcher") << "lmunins000" << QStringList() << LMRunMode::UninstallerLauncher;
    QTest::newRow("uninstaller window") << "lmunins000" << uninstall << LMRunMode::UninstallerWindow;
    QTest::newRow("uninstaller 2 args") << "lmunins000" << QStringList{"-StartUpdate", "/x/"} << LMRunMode::None;
    QTest::newRow("uninstaller 3 args") << "lmunins000" << QStringList{"a", "b", "c"} << LMRunMode::None;

    QTest::newRow("installer") << "lmgamebox_setup_1.0" << QStringList() << LMRunMode::Installer;
    QTest::newRow("game package") << "lmgame_x" << QStringList() << LMRunMode::GamePackage;
    // The bare prefix is enough for a game package; nothing has to follow it.
    QTest::newRow("game prefix only") << "lmgame_" << QStringList() << LMRunMode::GamePackage;
    QTest::newRow("other 1 arg") << "setup" << QStringList{"a"} << LMRunMode::None;
    // Under a name other than the client's or the uninstaller's, any two arguments mean Update,
    // whatever they contain.
    QTest::newRow("update") << "setup" << QStringList{"-StartUpdate", "/opt/lmgamebox/"} << LMRunMode::Update;
    // The arguments are examined by the update itself, after running clients are ended.
    QTest::newRow("update, other switch") << "setup" << QStringList{"-Other", ""} << LMRunMode::Update;
    // Two arguments win over the game-package name too.
    QTest::newRow("update, game package name") << "lmgame_x" << QStringList{"-StartUpdate", "/x/"} << LMRunMode::Update;
    QTest::newRow("earlier generation") << "setup" << QStringList{"a", "b", "c"} << LMRunMode::EarlierGenerationRemoval;
    // Three empty strings still count as three arguments.
    QTest::newRow("earlier generation, empty args") << "setup" << QStringList{"", "", ""}
                                                    << LMRunMode::EarlierGenerationRemoval;
    QTest::newRow("other 4 args") << "setup" << uninstall << LMRunMode::None;

    // The crash switch on its own gives CrashReport under any file name.
    QTest::newRow("crash report, client") << "lmgamebox" << QStringList{"-LMGameBoxCrashReport"} << LMRunMode::CrashReport;
    QTest::newRow("crash report, other") << "setup" << QStringList{"-LMGameBoxCrashReport"} << LMRunMode::CrashReport;
    // With a second argument the crash switch is just one of two arguments, so the two-argument
    // rule gives Update.
    QTest::newRow("crash switch among others") << "setup" << QStringList{"-LMGameBoxCrashReport", "x"} << LMRunMode::Update;
}

void TestRunMode::choice()
{
    QFETCH(QString, fileName);
    QFETCH(QStringList, args);
    QFETCH(LMRunMode, mode);
    QCOMPARE(LMRunModes::chooseRunMode(fileName, args), mode);
}

void TestRunMode::fileNameOfPath()
{
    // Only the last path component is kept, spaces included, and a bare name comes back unchanged.
    QCOMPARE(LMRunModes::executableFileName("/opt/Lumo box/lmgamebox"), QString("lmgamebox"));
    QCOMPARE(LMRunModes::executableFileName("lmunins000"), QString("lmunins000"));
    QCOMPARE(LMRunModes::clientFileName(), QString("lmgamebox"));
    QCOMPARE(LMRunModes::uninstallerFileName(), QString("lmunins000"));
}

void TestRunMode::noModeLineNamesTheStart()
{
    // The fallback line must start with the file name and the argument count, and it must stay on
    // a single line.
    const QString line = LMRunModes::expectedStartLine("lmgamebox", {"a", "b"});
    QVERIFY(line.startsWith("lmgamebox started with 2 argument(s)"));
    QVERIFY(!line.contains('\n'));
    QVERIFY(LMRunModes::expectedStartLine("lmgame_x", {}).contains("lmgame_"));
}

void TestRunMode::uninstallerParameters_data()
{
    QTest::addColumn<QString>("folderName");
    QTest::addColumn<bool>("writeOptions");
    QTest::addColumn<QString>("options");

    // When the options file exists, its value 2 for bCreateShortcut and bAutoStart appears as
    // -CreateShortcut=2 and -AutoStart=2. QuickTaskBar is never written and stays 0, and with no
    // file all three switches are 0.
    QTest::newRow("options written") << "install" << true << "-CreateShortcut=2 -QuickTaskBar=0 -AutoStart=2";
    QTest::newRow("no options file") << "install" << false << "-CreateShortcut=0 -QuickTaskBar=0 -AutoStart=0";
    // Spaces and non-ASCII characters in the folder test the quoting, which must keep the path as
    // one argument.
    QTest::newRow("folder with spaces") << "Lumo 游戏 盒子" << true << "-CreateShortcut=2 -QuickTaskBar=0 -AutoStart=2";
}

void TestRunMode::uninstallerParameters()
{
    QFETCH(QString, folderName);
    QFETCH(bool, writeOptions);
    QFETCH(QString, options);

    QTemporaryDir tmp;
    const QString folder = tmp.path() + '/' + folderName;
    QVERIFY(QDir().mkpath(folder));
    if (writeOptions) {
        // The QSettings object is destroyed when this block ends, which writes the INI file to
        // disk before uninstallerParameters reads it.
        QSettings dat(folder + "/lmunins000.dat", QSettings::IniFormat);
        dat.setValue("bCreateShortcut", 2);
        dat.setValue("bAutoStart", 2);
    }
    const QString text = ::uninstallerParameters(folder);
    // The folder value begins with a double quote, so the path is quoted inside the text.
    QVERIFY(text.startsWith(options + " -UninstallPath=\""));

    // The started copy receives exactly four arguments; the folder stays one, ending with "/".
    const QStringList args = QProcess::splitCommand(text);
    QCOMPARE(args.size(), 4);
    // The folder is passed without a trailing slash and comes back with exactly one "/" appended.
    QCOMPARE(args.at(3), "-UninstallPath=" + folder + '/');
    // The parsed arguments must select the uninstaller window, which closes the loop between
    // building and choosing.
    QCOMPARE(LMRunModes::chooseRunMode("lmunins000", args), LMRunMode::UninstallerWindow);
}

QTEST_GUILESS_MAIN(TestRunMode)
#include "tst_runmode.moc"
