/*
 * Exercises the desktop-integration layer on a Linux desktop: process control, a registry kept as
 * one INI file per root, folders and shortcuts, browser opening, version and memory queries,
 * plug-in class registration and font warm-up. Each slot builds its inputs in the shared scratch
 * folder m_dir or in the per-test XDG folders read from the environment. It calls one group of
 * platform functions and checks both their return values and the files they leave behind. Slots
 * that change shared state, such as mimeapps.list, user-dirs.dirs or URL handlers, undo it before
 * ending so later slots see the defaults. main selects the offscreen platform and builds a
 * QGuiApplication first, because openUrl goes through QDesktopServices.
 */
#include "platform/browser.h"
#include "platform/comservers.h"
#include "platform/folders.h"
#include "platform/fontwarmup.h"
#include "platform/privileges.h"
#include "platform/processes.h"
#include "platform/registry.h"
#include "platform/shortcuts.h"
#include "platform/sysinfo.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

// Succeeds only if the file opens for writing and every byte is written. QFile opened WriteOnly
// drops any old content, and a short write returns false.
static bool writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// A missing or unreadable file yields an empty array, so callers cannot tell it apart from an
// empty file.
static QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Receives the addresses the desktop opener would get.
class UrlCatcher final : public QObject
{
    Q_OBJECT
public:
    // Every address handed to open, in arrival order; tests only expect zero or one entry here.
    QList<QUrl> urls;
public slots:
    // The name must match the method string given to QDesktopServices::setUrlHandler, which
    // invokes this slot by name.
    void open(const QUrl &url) { urls << url; }
};

// QTest runs the slots in declaration order. Files one slot leaves in m_dir are still there for
// the slots after it.
class TestPlatform final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    // processes
    void killByExactName();
    void waitForEnd();
    void copySelf();
    void copySelfOntoFolderFails();
    void runPlainStartSplitsQuotedParameters();
    void adminTest();

    // registry
    void registryRoundTrip();
    void registryDeleteTree();
    void registryUnknownRoot();
    void registryCorruptFile();
    void uninstallEntry();

    // folders and shortcuts
    void deleteMissingFolder();
    void deleteFolderRefusesRootAndHome();
    void deleteFolderPermanently();
    void clearFolderKeepsDesktopIni();
    void createFolderPathBothSeparators();
    void specialFolders();
    void desktopEntriesAreValid_data();
    void desktopEntriesAreValid();
    void pinningNotSupported();

    // browser
    void openUrlOnlyWebAddresses_data();
    void openUrlOnlyWebAddresses();
    void defaultBrowserFromMimeapps();

    // system information and plug-in registration
    void fileVersions();
    void memory();
    void comServers();

    // fonts
    void fontWarmUpKeepsInstalledFamilies_data();
    void fontWarmUpKeepsInstalledFamilies();

private:
    // Scratch folder shared by every slot; it is removed with the test object after the last slot.
    QTemporaryDir m_dir;
};

// Runs once before any slot. A failed check here stops the whole run, so the destructive folder
// and registry tests never reach a real home folder.
void TestPlatform::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Tests never touch the real home: testenv.sh gives every test its own.
    QVERIFY(QDir::homePath().startsWith(QStringLiteral("/tmp/")));
}

// Two copies of sleep, one called name and one called name + "x", show that killProcessesByName
// matches the whole program name exactly. The upper-case call still returns true, yet it leaves
// the target running; the exact call ends only the target.
void TestPlatform::killByExactName()
{
    // An eight-character random suffix makes the name unique, so no unrelated process on the
    // machine can match it.
    const QString name = "lmkill_" + QUuid::createUuid().toString(QUuid::Id128).left(8);
    QVERIFY(QFile::copy("/bin/sleep", m_dir.filePath(name)));
    QVERIFY(QFile::copy("/bin/sleep", m_dir.filePath(name + "x")));
    QProcess target, longer;
    target.start(m_dir.filePath(name), {"30"});
    longer.start(m_dir.filePath(name + "x"), {"30"});
    QVERIFY(target.waitForStarted() && longer.waitForStarted());

    QVERIFY(killProcessesByName(name.toUpper()));   // names compare case-sensitively
    // Surviving 200 ms after the mismatched call is taken as proof that the process was not
    // killed.
    QVERIFY(!target.waitForFinished(200));
    QVERIFY(killProcessesByName(name));
    QVERIFY(target.waitForFinished(5000));
    // CrashExit shows the process was ended by a signal rather than finishing its 30-second sleep.
    QCOMPARE(target.exitStatus(), QProcess::CrashExit);
    QCOMPARE(longer.state(), QProcess::Running);    // a longer name is another program
    longer.kill();
    longer.waitForFinished();
}

// waitForProcessEnd returns true once the pid has exited within the timeout, and false when the
// process is still running when the time runs out.
void TestPlatform::waitForEnd()
{
    qint64 pid = 0;
    QVERIFY(QProcess::startDetached("/bin/sleep", {"0.1"}, QString(), &pid));
    QVERIFY(waitForProcessEnd(pid, 5000));
    QProcess running;
    running.start("/bin/sleep", {"30"});
    QVERIFY(running.waitForStarted());
    QVERIFY(!waitForProcessEnd(running.processId(), 100));
    // The call reports -1, and the wait below still checks that the process then ends.
    QCOMPARE(killProcessHandle(running.processId()), -1);
    QVERIFY(running.waitForFinished(5000));
}

// copySelfTo joins the folder text and the name with no separator added. It writes this test
// binary there, makes the copy executable and overwrites any file already in place.
void TestPlatform::copySelf()
{
    const QByteArray self = readFile(QCoreApplication::applicationFilePath());
    QVERIFY(!self.isEmpty());
    // The folder text and the name are joined as they stand.
    QVERIFY(copySelfTo(m_dir.filePath("pre"), "fix"));
    QCOMPARE(readFile(m_dir.filePath("prefix")), self);
    QVERIFY(QFileInfo(m_dir.filePath("prefix")).isExecutable());

    // An existing file is replaced whole.
    QVERIFY(writeFile(m_dir.filePath("copy"), "old"));
    QVERIFY(copySelfTo(m_dir.path() + '/', "copy"));
    QCOMPARE(readFile(m_dir.filePath("copy")), self);
    // currentExecutablePath resolves links, so it equals the canonical path of the running binary.
    QCOMPARE(currentExecutablePath(), QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath());
}

// copySelfTo fails when the target is a folder or when its folder does not exist. The listing
// afterwards shows the failed attempts left nothing behind.
void TestPlatform::copySelfOntoFolderFails()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir("busy"));
    QVERIFY(!copySelfTo(dir.path() + '/', "busy"));
    QVERIFY(!copySelfTo(dir.path() + "/missing/", "x"));
    // No temporary file is left behind.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"busy"});
}

// The parameter string is split on spaces that lie outside double quotes, so each quoted path
// containing a space reaches cp as one argument.
void TestPlatform::runPlainStartSplitsQuotedParameters()
{
    const QString from = m_dir.filePath("a b.txt");
    const QString to = m_dir.filePath("c d.txt");
    QVERIFY(writeFile(from, "data"));
    bool admin = true;
    // isUserAdmin has to succeed when it is given a place for its answer.
    QVERIFY(isUserAdmin(&admin));
    // Without elevation asked for, it is a plain start.
    QVERIFY(runElevated("/bin/cp", QString("\"%1\" \"%2\"").arg(from, to), false));
    // The copy runs in a process that nobody waits for, so the checks poll until the file shows up
    // with its full content.
    QTRY_VERIFY(QFile::exists(to));
    QTRY_COMPARE(readFile(to), QByteArray("data"));
    // A program that cannot be started makes runElevated return false.
    QVERIFY(!runElevated(m_dir.filePath("no such program"), QString(), false));
}

// Being admin means running as uid 0, which the test reads from the owner of /proc/self. A null
// out-pointer makes isUserAdmin fail, and enableDebugPrivilege succeeds exactly when the process
// is admin.
void TestPlatform::adminTest()
{
    bool admin = false;
    QVERIFY(isUserAdmin(&admin));
    QCOMPARE(admin, QFileInfo("/proc/self").ownerId() == 0);
    QVERIFY(!isUserAdmin(nullptr));
    QCOMPARE(enableDebugPrivilege(), admin);
}

// Values are stored in one INI file per root under registryFolder(). Text holding quotes, a
// backslash and non-ASCII characters must come back unchanged, as must the integer.
void TestPlatform::registryRoundTrip()
{
    const QString key = "HKEY_CURRENT_USER\\Software\\Lumo\\游戏";
    QVERIFY(writeRegistryValue(key, "Text", "盒子 \"quoted\" \\ back"));
    QVERIFY(writeRegistryValue(key, "Number", 42));
    QCOMPARE(readRegistryValue(key, "Text").toString(), QString("盒子 \"quoted\" \\ back"));
    QCOMPARE(readRegistryValue(key, "Number").toInt(), 42);
    // "/" and "\" separate the same parts.
    QCOMPARE(readRegistryValue("HKEY_CURRENT_USER/Software/Lumo/游戏", "Number").toInt(), 42);
    // A value that is missing returns the default passed as the third argument.
    QCOMPARE(readRegistryValue(key, "Absent", "none").toString(), QString("none"));
    QVERIFY(registryKeyExists("HKEY_CURRENT_USER\\Software\\Lumo"));
    // Only the direct child keys are listed, each by its last path part.
    QCOMPARE(registrySubKeys("HKEY_CURRENT_USER\\Software\\Lumo"), QStringList{"游戏"});
    QVERIFY(removeRegistryValue(key, "Number"));
    // Removing a value that is already gone returns false.
    QVERIFY(!removeRegistryValue(key, "Number"));
    QVERIFY(QFile::exists(registryFolder() + "HKEY_CURRENT_USER.ini"));
    // Writes under one root land only in that root's file.
    QVERIFY(!QFile::exists(registryFolder() + "HKEY_LOCAL_MACHINE.ini")
            || !readFile(registryFolder() + "HKEY_LOCAL_MACHINE.ini").contains("Lumo"));
}

// deleteRegistryTree removes a key together with every key below it.
void TestPlatform::registryDeleteTree()
{
    const QString root = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Tree";
    QVERIFY(writeRegistryValue(root + "\\A\\B\\C", "v", 1));
    QVERIFY(writeRegistryValue(root + "\\A", "v", 2));
    // root + "Sibling" has no separator in between, so this key shares root's text prefix without
    // lying under root.
    QVERIFY(writeRegistryValue(root + "Sibling", "v", 3));
    QVERIFY(writeRegistryValue("HKEY_CURRENT_USER\\SOFTWARE\\Tree\\A", "v", 4));

    QVERIFY(deleteRegistryTree(root + "\\A"));
    QVERIFY(!registryKeyExists(root + "\\A"));
    QVERIFY(!registryKeyExists(root + "\\A\\B\\C"));
    QVERIFY(!deleteRegistryTree(root + "\\A"));   // gone: the key cannot be opened
    // Neither a key whose name merely starts alike nor the same path under another root.
    QCOMPARE(readRegistryValue(root + "Sibling", "v").toInt(), 3);
    QCOMPARE(readRegistryValue("HKEY_CURRENT_USER\\SOFTWARE\\Tree\\A", "v").toInt(), 4);
}

// A path that does not start with a known root name fails for reading, writing and deleting.
void TestPlatform::registryUnknownRoot()
{
    QVERIFY(!deleteRegistryTree("HKEY_NOWHERE\\Software"));
    QVERIFY(!writeRegistryValue("Software\\NoRoot", "v", 1));
    QVERIFY(!readRegistryValue("Software\\NoRoot", "v").isValid());
    QVERIFY(!deleteRegistryTree("HKEY_USERS"));   // a whole root is never deleted
}

// A damaged root file reads as having no values instead of failing. The first write replaces the
// file's content, and a second write to the same key keeps the value written before it.
void TestPlatform::registryCorruptFile()
{
    QVERIFY(QDir().mkpath(registryFolder()));
    static const char damagedBytes[] = "\x00\xff[[[=\n=]\n[a\\\\b]\nx";
    // Building from the array length keeps every byte, including any after an embedded zero that a
    // C-string constructor would cut off.
    const QByteArray damaged(damagedBytes, sizeof damagedBytes - 1);
    QVERIFY(writeFile(registryFolder() + "HKEY_USERS.ini", damaged));
    QVERIFY(!readRegistryValue("HKEY_USERS\\S\\K", "v").isValid());
    QVERIFY(writeRegistryValue("HKEY_USERS\\S\\K", "v", "ok"));
    QCOMPARE(readRegistryValue("HKEY_USERS\\S\\K", "v").toString(), QString("ok"));
    QVERIFY(writeRegistryValue("HKEY_USERS\\S\\K", "w", 2));
    QCOMPARE(readRegistryValue("HKEY_USERS\\S\\K", "v").toString(), QString("ok"));
}

// readUninstallEntry clears both outputs when no entry exists. When one exists, it fills them from
// InstallLocation and UninstallString under uninstallKeyPrefix() + name.
void TestPlatform::uninstallEntry()
{
    const QString name = "{5D1A7C20-3B4E-4F61-9A2C-7E0B8D4F1A63}}_is1";
    // Both outputs start non-empty to prove that the call overwrites them.
    QString location = "x", uninstall = "y";
    readUninstallEntry(name, &location, &uninstall);
    QVERIFY(location.isEmpty() && uninstall.isEmpty());

    QCOMPARE(uninstallKeyPrefix(),
             QString("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"));
    QVERIFY(writeRegistryValue(uninstallKeyPrefix() + name, "InstallLocation", "/opt/lumonet/"));
    QVERIFY(writeRegistryValue(uninstallKeyPrefix() + name, "UninstallString", "/opt/lumonet/unins000"));
    readUninstallEntry(name, &location, &uninstall);
    QCOMPARE(location, QString("/opt/lumonet/"));
    QCOMPARE(uninstall, QString("/opt/lumonet/unins000"));
    QVERIFY(deleteRegistryTree(uninstallKeyPrefix() + name));
    readUninstallEntry(name, &location, &uninstall);
    QVERIFY(location.isEmpty());
}

// A missing folder or an empty path counts as a failure in both modes, and no part of the path
// gets created along the way.
void TestPlatform::deleteMissingFolder()
{
    const QString missing = m_dir.filePath("never/made");
    QVERIFY(!deleteFolder(missing, true));
    QVERIFY(!deleteFolder(missing, false));
    QVERIFY(!deleteFolder(QString(), true));
    QVERIFY(!QFileInfo::exists(missing));
}

// The filesystem root and the home folder are refused, with or without a trailing slash.
void TestPlatform::deleteFolderRefusesRootAndHome()
{
    QVERIFY(!deleteFolder("/", true));
    QVERIFY(!deleteFolder(QDir::homePath(), true));
    QVERIFY(!deleteFolder(QDir::homePath() + "/", true));
    QVERIFY(QFileInfo(QDir::homePath()).isDir());
}

// Permanent removal deletes the link inside the folder but not the file it points to.
void TestPlatform::deleteFolderPermanently()
{
    const QString folder = m_dir.filePath("doomed");
    QVERIFY(QDir().mkpath(folder + "/deep/er"));
    QVERIFY(writeFile(folder + "/deep/er/f", "x"));
    QVERIFY(writeFile(m_dir.filePath("outside"), "keep"));
    QVERIFY(QFile::link(m_dir.filePath("outside"), folder + "/link"));
    QVERIFY(deleteFolder(folder, true));
    QVERIFY(!QFileInfo::exists(folder));
    QCOMPARE(readFile(m_dir.filePath("outside")), QByteArray("keep"));

    // Not permanent: into the desktop's trash.
    const QString trashed = m_dir.filePath("trashed");
    QVERIFY(QDir().mkpath(trashed));
    QVERIFY(writeFile(trashed + "/f", "x"));
    // Passing false moves the folder to the trash, so it is still gone from its old place.
    QVERIFY(deleteFolder(trashed, false));
    QVERIFY(!QFileInfo::exists(trashed));
}

// clearFolder empties a folder recursively, removing read-only files and links as well, but keeps
// Desktop.INI despite its mixed-case name.
void TestPlatform::clearFolderKeepsDesktopIni()
{
    const QString folder = m_dir.filePath("cache");
    QVERIFY(QDir().mkpath(folder + "/sub/deeper"));
    QVERIFY(writeFile(folder + "/a", "1"));
    QVERIFY(writeFile(folder + "/Desktop.INI", "keep"));
    QVERIFY(writeFile(folder + "/sub/deeper/b", "2"));
    QVERIFY(writeFile(folder + "/readonly", "3"));
    QVERIFY(QFile::setPermissions(folder + "/readonly", QFileDevice::ReadOwner));
    QVERIFY(writeFile(m_dir.filePath("target"), "outside"));
    QVERIFY(QFile::setPermissions(m_dir.filePath("target"), QFileDevice::ReadOwner));
    QVERIFY(QFile::link(m_dir.filePath("target"), folder + "/link"));

    QVERIFY(clearFolder(folder));
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"Desktop.INI"});
    // A link is removed, its target neither deleted nor changed.
    QCOMPARE(readFile(m_dir.filePath("target")), QByteArray("outside"));
    // The target's owner-write bit is still unset, so clearing did not change permissions through
    // the link.
    QCOMPARE(QFile::permissions(m_dir.filePath("target")) & QFileDevice::WriteOwner, QFileDevice::Permissions());
    // Clearing a folder that does not exist returns false.
    QVERIFY(!clearFolder(m_dir.filePath("no such folder")));
}

// Backslashes and slashes both split the path, and missing parents are created. A path that runs
// through a regular file fails.
void TestPlatform::createFolderPathBothSeparators()
{
    const QString base = m_dir.filePath("made");
    QVERIFY(createFolderPath(base + "\\Microsoft\\Internet Explorer/Quick Launch\\User Pinned"));
    QVERIFY(QFileInfo(base + "/Microsoft/Internet Explorer/Quick Launch/User Pinned").isDir());
    QVERIFY(writeFile(m_dir.filePath("afile"), "x"));
    QVERIFY(!createFolderPath(m_dir.filePath("afile/below")));
}

// Special folder paths come from the XDG variables and always end in '/'. Asking for Programs with
// a sub-folder name also creates that folder under applications.
void TestPlatform::specialFolders()
{
    const QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    const QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    QCOMPARE(specialFolderPath(LMSpecialFolder::AppData), dataHome + '/');
    QCOMPARE(specialFolderPath(LMSpecialFolder::Programs, "Lumo游戏盒子"), dataHome + "/applications/Lumo游戏盒子/");
    QVERIFY(QFileInfo(dataHome + "/applications/Lumo游戏盒子").isDir());
    QCOMPARE(specialFolderPath(LMSpecialFolder::Startup), configHome + "/autostart/");
    QCOMPARE(specialFolderPath(LMSpecialFolder::Desktop), QDir::homePath() + "/Desktop/");

    // A user-dirs.dirs entry overrides the default Desktop folder, with $HOME expanded. The file
    // is removed afterwards so later slots see the default again.
    QVERIFY(writeFile(configHome + "/user-dirs.dirs", "# xdg\nXDG_DESKTOP_DIR=\"$HOME/桌面\"\n"));
    QCOMPARE(specialFolderPath(LMSpecialFolder::Desktop), QDir::homePath() + "/桌面/");
    QFile::remove(configHome + "/user-dirs.dirs");
}

// Names ending in .lnk are turned into desktop entries. The last row puts quotes, $, backquotes, %
// and a backslash into the target path.
void TestPlatform::desktopEntriesAreValid_data()
{
    QTest::addColumn<LMSpecialFolder>("folder");
    QTest::addColumn<QString>("linkName");
    QTest::addColumn<QString>("target");

    QTest::newRow("menu") << LMSpecialFolder::Programs << "Lumo游戏盒子.lnk" << "/opt/Lumo box/lmgamebox";
    QTest::newRow("desktop") << LMSpecialFolder::Desktop << "卸载 Lumo游戏盒子.lnk" << "/opt/lumo/lmunins000";
    QTest::newRow("autostart") << LMSpecialFolder::Startup << "Lumo游戏盒子" << "/opt/lumo/lmgamebox";
    QTest::newRow("awkward target") << LMSpecialFolder::Programs << "odd.desktop"
                                    << "/opt/a \"q\" $HOME `x` 100% back\\slash/lmgamebox";
}

// createShortcut replaces a stale file and writes a [Desktop Entry]. Its Name is the entry file's
// base name, and its Path is the target's folder with backslashes doubled. The file is made
// executable, and the validator must report no error.
void TestPlatform::desktopEntriesAreValid()
{
    QFETCH(LMSpecialFolder, folder);
    QFETCH(QString, linkName);
    QFETCH(QString, target);
    if (QStandardPaths::findExecutable("desktop-file-validate").isEmpty())
        QSKIP("desktop-file-validate is not installed (desktop-file-utils)");

    const QString link = specialFolderPath(folder) + linkName;
    // shortcutFileName maps the requested link name to the .desktop file that is actually written.
    const QString entry = shortcutFileName(link);
    QVERIFY(entry.endsWith(".desktop"));
    QVERIFY(writeFile(entry, "stale"));
    QVERIFY(createShortcut(target, link));
    const QString text = QString::fromUtf8(readFile(entry));
    QVERIFY(text.startsWith("[Desktop Entry]\n"));
    QVERIFY(text.contains("\nName=" + QFileInfo(entry).completeBaseName() + '\n'));
    QVERIFY(text.contains("\nPath=" + QString(QFileInfo(target).absolutePath()).replace("\\", "\\\\") + '\n'));
    QVERIFY(QFileInfo(entry).isExecutable());

    QProcess validate;
    validate.start("desktop-file-validate", {entry});
    QVERIFY(validate.waitForFinished(10000));
    const QByteArray output = validate.readAllStandardOutput() + validate.readAllStandardError();
    QVERIFY2(validate.exitCode() == 0 && !output.contains("error"), output.constData());
}

// Pinning to the taskbar and unpinning from it are both reported as not supported.
void TestPlatform::pinningNotSupported()
{
    QCOMPARE(pinToTaskbar("/opt/lumo/lmgamebox"), LMPinResult::NotSupported);
    QCOMPARE(unpinFromTaskbar("/opt/lumo/lmgamebox"), LMPinResult::NotSupported);
}

// Only http and https addresses that have a host are opened. Every other scheme, a bare path,
// empty text and http without a host are refused. The scheme is matched regardless of letter case.
void TestPlatform::openUrlOnlyWebAddresses_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("opened");

    QTest::newRow("http") << "http://127.0.0.1:8765/www/service.html" << true;
    QTest::newRow("https with query") << "https://example.com/pay?uid=1&token=a%20b" << true;
    QTest::newRow("scheme in capitals") << "HTTP://example.com/" << true;
    QTest::newRow("file") << "file:///etc/passwd" << false;
    QTest::newRow("local path") << "/usr/bin/xterm" << false;
    QTest::newRow("javascript") << "javascript:alert(1)" << false;
    QTest::newRow("custom scheme") << "lmgame://run?x=1" << false;
    QTest::newRow("smb") << "smb://host/share/evil.desktop" << false;
    QTest::newRow("http without host") << "http:/etc/passwd" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("data") << "data:text/html,<script>x</script>" << false;
}

// Handlers registered for every scheme in the table catch whatever openUrl passes to
// QDesktopServices, so nothing reaches a real browser. The guard removes them even when a check
// fails.
void TestPlatform::openUrlOnlyWebAddresses()
{
    QFETCH(QString, address);
    QFETCH(bool, opened);

    UrlCatcher web, other;
    const auto unset = qScopeGuard([] {
        for (const char *scheme : {"http", "https", "file", "javascript", "lmgame", "smb", "data"})
            QDesktopServices::unsetUrlHandler(scheme);
    });
    for (const char *scheme : {"http", "https"})
        QDesktopServices::setUrlHandler(scheme, &web, "open");
    for (const char *scheme : {"file", "javascript", "lmgame", "smb", "data"})
        QDesktopServices::setUrlHandler(scheme, &other, "open");

    if (!opened)
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^openUrl: refused"));
    QCOMPARE(openUrl(address), opened);
    QCOMPARE(web.urls.size(), opened ? 1 : 0);
    QVERIFY(other.urls.isEmpty());
    if (opened)
        QCOMPARE(web.urls.first(), QUrl(address));
}

// Without mimeapps.list, the default browser falls back to xdg-open. With the file in place, the
// x-scheme-handler/http line of [Default Applications] picks the first desktop file listed. Its
// main Exec program is returned with the quotes removed and %u dropped. The Exec under the action
// group and the [Added Associations] line play no part.
void TestPlatform::defaultBrowserFromMimeapps()
{
    const QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    const QString apps = qEnvironmentVariable("XDG_DATA_HOME") + "/applications";
    QFile::remove(configHome + "/mimeapps.list");
    QCOMPARE(defaultBrowserPath(), QString("xdg-open"));

    QVERIFY(QDir().mkpath(apps));
    QVERIFY(writeFile(apps + "/testbrowser.desktop",
                      "[Desktop Entry]\nType=Application\nName=T\nExec=\"/opt/test browser/run\" %u\n"
                      "[Desktop Action new]\nExec=/wrong\n"));
    QVERIFY(writeFile(configHome + "/mimeapps.list",
                      "[Added Associations]\nx-scheme-handler/http=other.desktop;\n"
                      "[Default Applications]\nx-scheme-handler/https=other.desktop\n"
                      "x-scheme-handler/http=testbrowser.desktop;other.desktop;\n"));
    QCOMPARE(defaultBrowserPath(), QString("/opt/test browser/run"));
    QFile::remove(configHome + "/mimeapps.list");
}

// A version is read from the version section of this build's executables. For other files it comes
// from a side file named file + ".version" holding exactly four dot-separated numbers.
void TestPlatform::fileVersions()
{
    // Another executable of this build is read from its version section without running it.
    const auto client = getFileVersion(QStringLiteral(LM_BINARY_DIR) + "/lmgamebox");
    if (QFile::exists(QStringLiteral(LM_BINARY_DIR) + "/lmgamebox")) {
        QVERIFY(client.has_value());
        QCOMPARE(client->major, buildVersion().major);
        QCOMPARE(client->revision, buildVersion().revision);
    }
    const auto self = getFileVersion(QCoreApplication::applicationFilePath());
    QVERIFY(self.has_value());
    QCOMPARE(QString("%1.%2.%3.%4").arg(self->major).arg(self->minor).arg(self->build).arg(self->revision),
             QString("%1.%2.%3.%4").arg(buildVersion().major).arg(buildVersion().minor)
                 .arg(buildVersion().build).arg(buildVersion().revision));

    const QString plugin = m_dir.filePath("plugin.so");
    QVERIFY(writeFile(plugin, "not elf"));
    QVERIFY(!getFileVersion(plugin).has_value());
    QVERIFY(writeFile(plugin + ".version", "3.2.1.65535\n"));
    const auto version = getFileVersion(plugin);
    QVERIFY(version.has_value());
    QCOMPARE(int(version->major), 3);
    QCOMPARE(int(version->revision), 65535);
    // Three parts, a part above 65535, non-numeric parts and empty text are all rejected.
    for (const QByteArray &bad : {QByteArray("3.2.1"), QByteArray("3.2.1.65536"), QByteArray("a.b.c.d"), QByteArray("")}) {
        QVERIFY(writeFile(plugin + ".version", bad));
        QVERIFY2(!getFileVersion(plugin).has_value(), bad.constData());
    }
    QVERIFY(!getFileVersion(m_dir.filePath("missing")).has_value());
    // A system binary with neither a version section nor a side file has no version.
    QVERIFY(!getFileVersion("/bin/sleep").has_value());
    // Both Windows checks report false on this platform.
    QVERIFY(!isWindowsXP());
    QVERIFY(!isWow64());
}

// memoryStatus reports total and available bytes and a load percent between 0 and 100.
// trimAllWorkingSets only has to report success.
void TestPlatform::memory()
{
    const auto status = memoryStatus();
    QVERIFY(status.has_value());
    QVERIFY(status->totalBytes > 0);
    QVERIFY(status->availableBytes <= status->totalBytes);
    QVERIFY(status->loadPercent >= 0 && status->loadPercent <= 100);
    QVERIFY(trimAllWorkingSets());
}

// A server's class id is read from a side file named server + ".clsid". Registration fails without
// that file or with an invalid id. The id comes back in upper case. Registration is tied to the
// file path, and registering with false undoes it.
void TestPlatform::comServers()
{
    const QString server = m_dir.filePath("game.ocx");
    QVERIFY(writeFile(server, "control"));
    QVERIFY(!registerComServer(server, true));       // no class id beside it
    QVERIFY(!isComServerRegistered(server));
    QVERIFY(writeFile(server + ".clsid", "{not-a-class}"));
    QVERIFY(!registerComServer(server, true));

    QVERIFY(writeFile(server + ".clsid", "{d27cdb6e-ae6d-11cf-96b8-444553540000}\n"));
    QString clsid;
    QVERIFY(comServerClsid(server, &clsid));
    QCOMPARE(clsid, QString("{D27CDB6E-AE6D-11CF-96B8-444553540000}"));
    // isFlashInstalled follows whether a server with this class id is registered: false before
    // registering, true after, and false again after unregistering.
    QVERIFY(!isFlashInstalled());
    QVERIFY(registerComServer(server, true));
    QVERIFY(isComServerRegistered(server));
    QVERIFY(isFlashInstalled());

    // Another file with the same class is not the registered one.
    const QString copy = m_dir.filePath("copy.ocx");
    QVERIFY(QFile::copy(server, copy) && QFile::copy(server + ".clsid", copy + ".clsid"));
    QVERIFY(!isComServerRegistered(copy));

    QVERIFY(registerComServer(server, false));
    QVERIFY(!isComServerRegistered(server));
    QVERIFY(!isFlashInstalled());
}

// installedFamilies drops wanted names that have no installed face, generic aliases included, and
// keeps the remaining names in the order given.
void TestPlatform::fontWarmUpKeepsInstalledFamilies_data()
{
    // scripts/deps.sh installs the Noto CJK faces; the SC and JP families share their files.
    QTest::addColumn<QStringList>("wanted");
    QTest::addColumn<QStringList>("installed");
    const QString sc = QStringLiteral("Noto Sans CJK SC");
    const QString jp = QStringLiteral("Noto Sans CJK JP");
    const QString absent = QStringLiteral("No Such Family 7f3a");
    QTest::newRow("absent ones dropped") << QStringList{absent, sc} << QStringList{sc};
    // An alias always finds a stand-in; it is not an installed family.
    QTest::newRow("alias is not installed") << QStringList{QStringLiteral("sans-serif"), sc} << QStringList{sc};
    QTest::newRow("order kept") << QStringList{jp, absent, sc} << QStringList{jp, sc};
    QTest::newRow("none installed") << QStringList{absent} << QStringList{};
    QTest::newRow("nothing wanted") << QStringList{} << QStringList{};
}

// wait is called a second time to check that it returns again and leaves the result unchanged.
void TestPlatform::fontWarmUpKeepsInstalledFamilies()
{
    QFETCH(QStringList, wanted);
    QFETCH(QStringList, installed);
    LMFontWarmUp fonts(wanted);
    fonts.wait();
    QCOMPARE(fonts.installedFamilies(), installed);
    fonts.wait();
    QCOMPARE(fonts.installedFamilies(), installed);
}

// QTest::qExec receives the command line, so its options can still select single tests.
int main(int argc, char *argv[])
{
    // QDesktopServices needs a GUI application; no display is needed for it.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    TestPlatform test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_platform.moc"
