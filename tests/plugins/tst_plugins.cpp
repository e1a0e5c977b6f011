/*
 * Runs the plug-in installer end to end against a site fixture and local HTTP servers. Game
 * plug-in sets are queried and installed, packages are checked against separate signature files,
 * controls are registered as COM servers and installers are started, and the box's catalogue
 * request installs Flash only when it is missing. init points the URL base at the fixture, names
 * the site key file in the signing-key variable, empties the plug-in, registry and marker folders
 * and creates a fresh LMBoxPlugins, and cleanup undoes this, so each test starts with nothing
 * installed. Message boxes are answered by BoxAnswerer so that blocking calls return. A started
 * installer shows up as a marker file holding its command line.
 */
#include "core/lmpackagesignature.h"
#include "core/lmpaths.h"
#include "core/lmservice.h"
#include "core/lmurls.h"
#include "localhttpserver.h"
#include "platform/comservers.h"
#include "platform/registry.h"
#include "plugins/lmboxplugins.h"
#include "tests/common/lmsitefixture.h"
#include "tests/common/lmtestsigning.h"
#include "widgets/lmmsgbox.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>

namespace {

// Answers every message box from inside its own loop and keeps the texts it showed.
class BoxAnswerer final : public QObject
{
public:
    // Polls every 30 ms and acts only while an event loop is running on the thread, as one is
    // while a box's own exec waits. The active modal widget must be a visible LMMsgBox. Its text
    // is taken from the child label named lbinfo, or recorded as "(box)" when no such label
    // exists, and accept closes the box so that the blocking call can return.
    BoxAnswerer()
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            if (QThread::currentThread()->loopLevel() == 0)
                return;
            auto *box = qobject_cast<LMMsgBox *>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            const QLabel *info = box->findChild<QLabel *>(QStringLiteral("lbinfo"));
            texts << (info ? info->text() : QStringLiteral("(box)"));
            box->accept();
        });
        m_timer.start(30);
    }
    // Texts of every box answered, in order; tests compare it with an empty list to show that no
    // box appeared.
    QStringList texts;

private:
    QTimer m_timer;
};

// Built from XDG_DATA_HOME at each call, so it follows whatever that variable holds; init removes
// the folder holding these markers before each test.
QString markerOf(const QString &name)
{
    return qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/lmgamebox/installed/") + name;
}

// Returns an empty array when the file cannot be opened, so a missing file compares equal to empty
// content.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates the parent folders first, and succeeds only if the file opens and every byte is written.
bool writeAll(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Processes whose command line names path (a started script runs under its shell).
bool anyProcessRuns(const QString &path)
{
    // The path is encoded the way the file system stores it, because /proc/<pid>/cmdline holds raw
    // bytes with NUL between arguments; a substring match then finds the path in any argument.
    const QByteArray wanted = QFile::encodeName(path);
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // Only numeric entries of /proc are processes, so entries such as self or sys are skipped.
        if (!entry.front().isDigit())
            continue;
        // A process that ended in the meantime has no readable cmdline, reads as empty and so does
        // not match.
        if (readAll(QStringLiteral("/proc/") + entry + QStringLiteral("/cmdline")).contains(wanted))
            return true;
    }
    return false;
}

// Writing the Path value under this key is enough to make isFlashInstalled report true, as
// installedFlashIsLeftAlone shows.
const char FlashServerKey[] = "HKEY_CLASSES_ROOT\\CLSID\\{D27CDB6E-AE6D-11CF-96B8-444553540000}\\InprocServer32";

} // namespace

class TestPlugins : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void queryReadsTheGamesPlugins_data();
    void queryReadsTheGamesPlugins();
    void signedControlInstallsAndRegisters();
    void signedInstallerRunsAtEveryOpening();
    void refusedPackageRunsNothing_data();
    void refusedPackageRunsNothing();
    void unpackFailureIsReported_data();
    void unpackFailureIsReported();
    void versionDecidesTheDownload_data();
    void versionDecidesTheDownload();
    void unregisteredControlIsRegisteredAgain();
    void unknownUseMethodRunsNothing();

    void missingFlashIsInstalled();
    void installedFlashIsLeftAlone();
    void refusedCatalogueIsShown_data();
    void refusedCatalogueIsShown();
    void refusedFlashRunsNothing();
    void catalogueWithoutFlashInstallsNothing();
    void flashDownloadKeepsTheGuiRunning();

private:
    // Asks the installer for the plug-in set of game gid through the fixture's play address.
    GamePluginSet query(const QString &gid);
    // QList::value returns a default LMPlugin when the set is empty, so an unknown game gives an
    // entry with empty fields.
    LMPlugin sitePlugin(const QString &gid);
    QString gameFile(const QString &name) const { return LMPaths::instance().gamePluginsDir() + name; }
    QString boxFile(const QString &name) const { return LMPaths::instance().boxPluginsDir() + name; }
    QString keyFile() const { return m_site.signingKeyFile(); }
    // Points the URL base at server for the current test only; cleanup clears the base again.
    void useLocalServer(LocalHttpServer &server);

    // Started once in initTestCase and shared by every test; its key file is the one init names in
    // the signing-key variable.
    LMSiteFixture m_site;
    // Created in init and deleted in cleanup, so no installer state carries over from one test to
    // the next.
    LMBoxPlugins *m_plugins = nullptr;
};

void TestPlugins::initTestCase()
{
    QVERIFY2(m_site.start(), qPrintable(m_site.errorString()));
}

void TestPlugins::init()
{
    LMUrls::setSiteBase(m_site.baseUrl());
    // The documented setting: the site's public key file.
    qputenv(LMSigningKeyVariable, QFile::encodeName(keyFile()));
    // Clears any key override set by an earlier test; tests that install the site's own packages
    // then rely on the key named by the variable above.
    setPackageSigningKey(QByteArray());
    // flashDownloadKeepsTheGuiRunning shortens this timeout to 3 s, so it is set back to 30 s here
    // and again in cleanup.
    setBlockingGetTimeout(30000);
    // The markers folder is taken as the parent of any marker path. Removing it together with both
    // plug-in folders and the registry folder leaves nothing installed, registered or marked.
    for (const QString &dir : {LMPaths::instance().gamePluginsDir(), LMPaths::instance().boxPluginsDir(),
                               registryFolder(), QFileInfo(markerOf(QStringLiteral("x"))).absolutePath()})
        QDir(dir).removeRecursively();
    m_plugins = new LMBoxPlugins;
}

void TestPlugins::cleanup()
{
    delete m_plugins;
    m_plugins = nullptr;
    // Resets the base that useLocalServer may have pointed at a server that is gone once the test
    // ends.
    LMUrls::setSiteBase(QString());
    setPackageSigningKey(QByteArray());
    setBlockingGetTimeout(30000);
}

GamePluginSet TestPlugins::query(const QString &gid)
{
    return m_plugins->queryGamePlugins(m_site.appUrl(QStringLiteral("/box_game/play?gid=") + gid));
}

LMPlugin TestPlugins::sitePlugin(const QString &gid)
{
    const GamePluginSet set = query(gid);
    return set.plugins.value(0);
}

void TestPlugins::useLocalServer(LocalHttpServer &server)
{
    QVERIFY(server.start());
    LMUrls::setSiteBase(server.base());
}

// The query column is appended to the play address. answered says whether the site knows the game,
// which decides whether gameAddress echoes the address. The unknown game 9999, the zero-padded
// 0042 and a missing gid all yield no plug-ins and an empty gameAddress. gameId still holds
// whatever id was read from the address, or "-1" when there is none.
void TestPlugins::queryReadsTheGamesPlugins_data()
{
    QTest::addColumn<QString>("query");       // after the game page's address
    QTest::addColumn<QString>("gameId");
    QTest::addColumn<bool>("answered");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("control") << "?gid=1002" << "1002" << true << QStringList{"lmbrickaudio.ocx"};
    QTest::newRow("installer") << "?gid=1004&server=2" << "1004" << true << QStringList{"lmmolehelper"};
    QTest::newRow("no plug-ins") << "?gid=1001" << "1001" << true << QStringList();
    QTest::newRow("unknown game") << "?gid=9999" << "9999" << false << QStringList();
    QTest::newRow("leading zeros") << "?gid=0042" << "0042" << false << QStringList();
    QTest::newRow("no game id") << "?id=1002" << "-1" << false << QStringList();
}

void TestPlugins::queryReadsTheGamesPlugins()
{
    QFETCH(QString, query);
    QFETCH(QString, gameId);
    QFETCH(bool, answered);
    QFETCH(QStringList, names);
    const QString address = m_site.appUrl(QStringLiteral("/box_game/play")) + query;
    const GamePluginSet set = m_plugins->queryGamePlugins(address);
    QCOMPARE(set.gameId, gameId);
    QVERIFY(set.reserved.isEmpty());
    QCOMPARE(set.gameAddress, answered ? address : QString());
    QStringList got;
    for (const LMPlugin &p : set.plugins)
        got << p.plugin_name;
    QCOMPARE(got, names);
    // For game 1002 the entry is also checked key by key. Its download address must be the
    // fixture's own zip path for the control.
    if (gameId == QLatin1String("1002")) {
        QCOMPARE(set.plugins.at(0).plugin_usemethod, QStringLiteral("regsvr32"));
        QCOMPARE(set.plugins.at(0).version, QStringLiteral("1.0.0.2"));
        QCOMPARE(set.plugins.at(0).plugin_url, m_site.appUrl(QStringLiteral("/download/plugins/lmbrickaudio.ocx.zip")));
    }
}

void TestPlugins::signedControlInstallsAndRegisters()
{
    const GamePluginSet set = query(QStringLiteral("1002"));
    QCOMPARE(set.plugins.size(), 1);
    const QString local = gameFile(QStringLiteral("lmbrickaudio.ocx"));
    BoxAnswerer boxes;
    // The call returns with the control already unpacked, its zip and .version file kept next to
    // it and the server registered, as the checks right after it show.
    m_plugins->installGamePlugins(set, nullptr);
    QCOMPARE(boxes.texts, QStringList());
    QVERIFY(QFile::exists(local));
    QVERIFY(QFile::exists(local + QStringLiteral(".zip")));
    QCOMPARE(readAll(local + QStringLiteral(".version")).trimmed(), QByteArray("1.0.0.2"));
    QVERIFY(isComServerRegistered(local));

    // Current and registered: the next opening downloads nothing.
    QVERIFY(QFile::remove(local + QStringLiteral(".zip")));
    m_plugins->installGamePlugins(set, nullptr);
    QCOMPARE(boxes.texts, QStringList());
    QVERIFY(!QFile::exists(local + QStringLiteral(".zip")));
    QVERIFY(isComServerRegistered(local));
}

void TestPlugins::signedInstallerRunsAtEveryOpening()
{
    const GamePluginSet set = query(QStringLiteral("1004"));
    QCOMPARE(set.plugins.size(), 1);
    const QString local = gameFile(QStringLiteral("lmmolehelper"));
    const QString marker = markerOf(QStringLiteral("lmmolehelper"));
    BoxAnswerer boxes;
    // The installer is started without waiting for it, so the marker is polled. The marker holds
    // the installer's command line: the local file path followed by the silent-install switches.
    m_plugins->installGamePlugins(set, nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(marker), 30000);
    QCOMPARE(readAll(marker).trimmed(), (local + QStringLiteral(" /sp- /VERYSILENT /norestart")).toUtf8());
    QCOMPARE(boxes.texts, QStringList());

    // Not a control: run again at the next opening, from the file already there.
    QVERIFY(QFile::remove(marker));
    // The zip is removed so that the check below can show the second run started the unpacked file
    // without downloading it again.
    QVERIFY(QFile::remove(local + QStringLiteral(".zip")));
    m_plugins->installGamePlugins(set, nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(marker), 30000);
    QVERIFY(!QFile::exists(local + QStringLiteral(".zip")));
}

void TestPlugins::refusedPackageRunsNothing_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("olderCopy");
    QTest::newRow("unsigned") << "unsigned" << false;
    QTest::newRow("tampered") << "tampered" << false;
    QTest::newRow("signature cut short") << "short" << false;
    QTest::newRow("signature of another package") << "other package" << false;
    QTest::newRow("signed with another key") << "other key" << false;
    QTest::newRow("tampered update keeps the older copy") << "tampered" << true;
}

void TestPlugins::refusedPackageRunsNothing()
{
    QFETCH(QString, how);
    QFETCH(bool, olderCopy);
    LMPlugin plugin = sitePlugin(QStringLiteral("1004"));
    QCOMPARE(plugin.plugin_name, QStringLiteral("lmmolehelper"));
    // Fetches the genuine package and its signatures straight from the fixture so the variants
    // below can be served from a local host. The 64-byte size check matters for the short variant,
    // which serves only the first 32 bytes.
    const QByteArray archive = LMSiteFixture::get(plugin.plugin_url);
    const QByteArray signature = LMSiteFixture::get(plugin.plugin_url + QStringLiteral(".sig"));
    const QByteArray otherSignature = LMSiteFixture::get(m_site.appUrl(QStringLiteral("/download/plugins/lmbrickaudio.ocx.zip.sig")));
    QCOMPARE(signature.size(), 64);
    QVERIFY(archive.startsWith("PK"));

    LocalHttpServer host;
    QVERIFY(host.start());
    // Here the site's own package and signature stay in use, and only the installer's key changes
    // to a fresh pair's public key, so the genuine signature no longer matches.
    if (how == QLatin1String("other key")) {
        setPackageSigningKey(LMTestKeyPair().publicKey);
    } else {
        QByteArray served = archive;
        if (how == QLatin1String("tampered"))
            served[served.size() / 2] = char(served.at(served.size() / 2) ^ 0x20);
        host.setReply("/p/lmmolehelper.zip", 200, served);
        // For "unsigned" no .sig reply is set on the host at all.
        if (how == QLatin1String("short"))
            host.setReply("/p/lmmolehelper.zip.sig", 200, signature.left(32));
        else if (how == QLatin1String("other package"))
            host.setReply("/p/lmmolehelper.zip.sig", 200, otherSignature);
        else if (how != QLatin1String("unsigned"))
            host.setReply("/p/lmmolehelper.zip.sig", 200, signature);
        plugin.plugin_url = host.base() + QStringLiteral("/p/lmmolehelper.zip");
    }
    const QString local = gameFile(plugin.plugin_name);
    if (olderCopy) {
        QVERIFY(writeAll(local, "older copy"));
        QVERIFY(writeAll(local + QStringLiteral(".version"), "1.0.0.0\n"));
    }
    GamePluginSet set;
    set.gameId = QStringLiteral("1004");
    set.plugins << plugin;
    BoxAnswerer boxes;
    m_plugins->installGamePlugins(set, nullptr);
    // Exactly one box appears, naming the plug-in with the signature-refusal text. No zip remains.
    // An older copy keeps its bytes, and without one no file appears at all.
    QCOMPARE(boxes.texts.size(), 1);
    QVERIFY2(boxes.texts.at(0).contains(QStringLiteral("未通过签名校验")) && boxes.texts.at(0).contains(plugin.plugin_name),
             qPrintable(boxes.texts.at(0)));
    QVERIFY(!QFile::exists(local + QStringLiteral(".zip")));
    if (olderCopy)
        QCOMPARE(readAll(local), QByteArray("older copy"));
    else
        QVERIFY(!QFile::exists(local));
    // Neither unpacked nor started: nothing of the package ran.
    QVERIFY(!anyProcessRuns(local));
    QVERIFY(!QFile::exists(markerOf(plugin.plugin_name)));
}

// Every failure, whether of the download, the content or the address, ends in the same single
// unpack-failure box. The file row points at a file that exists, the site's key file.
void TestPlugins::unpackFailureIsReported_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("no such entry") << "entry";
    QTest::newRow("download fails") << "404";
    QTest::newRow("error reply instead of a package") << "error reply";
    QTest::newRow("signed but truncated") << "truncated";
    QTest::newRow("signed but no archive") << "not zip";
    QTest::newRow("not an http address") << "file";
}

void TestPlugins::unpackFailureIsReported()
{
    QFETCH(QString, how);
    LMPlugin plugin = sitePlugin(QStringLiteral("1004"));
    LMPlugin control = sitePlugin(QStringLiteral("1002"));
    // Everything comes from a host of the test's own, signed with the test's own key.
    LocalHttpServer host;
    QVERIFY(host.start());
    const LMTestKeyPair keys;
    setPackageSigningKey(keys.publicKey);
    // Serves bytes at path, and their signature made with the test key at path plus .sig, then
    // returns the full address. A body served this way passes the signature check, so any failure
    // must come from downloading or unpacking.
    const auto serveSigned = [&](const QByteArray &path, const QByteArray &bytes) {
        host.setReply(path, 200, bytes);
        host.setReply(path + ".sig", 200, keys.sign(bytes));
        return host.base() + QString::fromLatin1(path);
    };
    // The control is served again under the test key, because the site's signature would not match
    // that key. It follows the failing plug-in in the set to show that one failure does not stop
    // the rest.
    control.plugin_url = serveSigned("/p/control.zip", LMSiteFixture::get(control.plugin_url));
    const QByteArray archive = LMSiteFixture::get(plugin.plugin_url);
    QVERIFY(archive.startsWith("PK"));
    if (how == QLatin1String("entry")) {
        // Renaming the plug-in makes the unpacker look for an entry of that name in a valid,
        // signed archive.
        plugin.plugin_name = QStringLiteral("lmnotinside");
        plugin.plugin_url = serveSigned("/p/x.zip", archive);
    } else if (how == QLatin1String("404")) {
        plugin.plugin_url = host.base() + QStringLiteral("/p/none.zip");
    } else if (how == QLatin1String("error reply")) {
        // What the site answers for a package it does not have: a service reply, not an archive.
        plugin.plugin_url = m_site.appUrl(QStringLiteral("/download/plugins/lmnosuch.zip"));
    } else if (how == QLatin1String("truncated")) {
        // Dropping the last 40 bytes cuts into the archive's end records. The signature is made
        // over the cut bytes, so it still verifies and only unpacking can fail.
        plugin.plugin_url = serveSigned("/p/x.zip", archive.chopped(40));
    } else if (how == QLatin1String("not zip")) {
        plugin.plugin_url = serveSigned("/p/x.zip", QByteArray("#!/bin/sh\necho not an archive\n"));
    } else {
        plugin.plugin_url = QStringLiteral("file://") + keyFile();
    }

    GamePluginSet set;
    set.gameId = QStringLiteral("1004");
    set.plugins << plugin << control;
    BoxAnswerer boxes;
    m_plugins->installGamePlugins(set, nullptr);
    // Exactly this one text is expected, so the control installed afterwards raises no box of its
    // own.
    QCOMPARE(boxes.texts, QStringList{QStringLiteral("游戏插件解压失败")});
    QVERIFY(!QFile::exists(gameFile(plugin.plugin_name)));
    QVERIFY(!QFile::exists(markerOf(plugin.plugin_name)));
    // The next plug-in of the set is still installed.
    QVERIFY(isComServerRegistered(gameFile(QStringLiteral("lmbrickaudio.ocx"))));
}

void TestPlugins::versionDecidesTheDownload_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<bool>("downloaded");
    // The file on disk carries 1.0.0.1.
    QTest::newRow("empty") << "" << false;
    QTest::newRow("two parts") << "1.2" << false;
    QTest::newRow("five parts") << "9.0.0.0.1" << false;
    QTest::newRow("letters") << "a.b.c.d" << false;
    QTest::newRow("equal") << "1.0.0.1" << false;
    QTest::newRow("lower") << "1.0.0.0" << false;
    QTest::newRow("higher revision") << "1.0.0.2" << true;
    QTest::newRow("higher major") << "2.0.0.0" << true;
}

void TestPlugins::versionDecidesTheDownload()
{
    QFETCH(QString, version);
    QFETCH(bool, downloaded);
    LMPlugin plugin = sitePlugin(QStringLiteral("1004"));
    const QString local = gameFile(plugin.plugin_name);
    const QString marker = markerOf(plugin.plugin_name);
    GamePluginSet set;
    set.gameId = QStringLiteral("1004");
    set.plugins << plugin;
    BoxAnswerer boxes;
    m_plugins->installGamePlugins(set, nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(marker), 30000);
    QCOMPARE(readAll(local + QStringLiteral(".version")).trimmed(), QByteArray("1.0.0.1"));
    QVERIFY(QFile::remove(local + QStringLiteral(".zip")));
    QVERIFY(QFile::remove(marker));

    // Only the offered version changes and the address stays the site's, so whenever a download is
    // chosen it succeeds and leaves its zip.
    set.plugins[0].version = version;
    m_plugins->installGamePlugins(set, nullptr);
    QCOMPARE(QFile::exists(local + QStringLiteral(".zip")), downloaded);
    // Downloaded or not, an installer is run.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(marker), 30000);
    QCOMPARE(boxes.texts, QStringList());
}

void TestPlugins::unregisteredControlIsRegisteredAgain()
{
    const GamePluginSet set = query(QStringLiteral("1002"));
    const QString local = gameFile(QStringLiteral("lmbrickaudio.ocx"));
    BoxAnswerer boxes;
    m_plugins->installGamePlugins(set, nullptr);
    QVERIFY(isComServerRegistered(local));
    // Unregistering by hand leaves the file and its .version in place, so only the registration
    // check can make the second pass act.
    QVERIFY(registerComServer(local, false));
    QVERIFY(!isComServerRegistered(local));
    QVERIFY(QFile::remove(local + QStringLiteral(".zip")));

    // The existing file is registered again without a new download, as the missing zip confirms.
    m_plugins->installGamePlugins(set, nullptr);
    QVERIFY(isComServerRegistered(local));
    QVERIFY(!QFile::exists(local + QStringLiteral(".zip")));
    QCOMPARE(boxes.texts, QStringList());
}

void TestPlugins::unknownUseMethodRunsNothing()
{
    LMPlugin plugin = sitePlugin(QStringLiteral("1004"));
    // "download" contains neither "regsvr32" nor "open", so pluginUse gives Nothing. The package
    // is still fetched and unpacked but never started.
    plugin.plugin_usemethod = QStringLiteral("download");
    GamePluginSet set;
    set.gameId = QStringLiteral("1004");
    set.plugins << plugin;
    BoxAnswerer boxes;
    m_plugins->installGamePlugins(set, nullptr);
    const QString local = gameFile(plugin.plugin_name);
    QVERIFY(QFile::exists(local));
    QVERIFY(QFile::exists(local + QStringLiteral(".zip")));
    // A started installer would be running or have left its mark by now.
    QTRY_VERIFY_WITH_TIMEOUT(!anyProcessRuns(local), 30000);
    QVERIFY(!QFile::exists(markerOf(plugin.plugin_name)));
    QCOMPARE(boxes.texts, QStringList());
}

void TestPlugins::missingFlashIsInstalled()
{
    QVERIFY(!isFlashInstalled());
    QSignalSpy done(m_plugins, &LMBoxPlugins::flashInstallFinished);
    BoxAnswerer boxes;
    // requestCatalogue returns at once. The catalogue reply and the Flash worker finish later, and
    // flashInstallFinished carries whether the install succeeded.
    m_plugins->requestCatalogue();
    QVERIFY(done.wait(60000));
    QCOMPARE(done.at(0).at(0).toBool(), true);
    const QString local = boxFile(QStringLiteral("flashplayer_install"));
    QVERIFY(QFile::exists(local + QStringLiteral(".zip")));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(markerOf(QStringLiteral("flashplayer_install"))), 30000);
    QCOMPARE(readAll(markerOf(QStringLiteral("flashplayer_install"))).trimmed(),
             (local + QStringLiteral(" /sp- /VERYSILENT /norestart")).toUtf8());
    QCOMPARE(boxes.texts, QStringList());
}

void TestPlugins::installedFlashIsLeftAlone()
{
    // With Flash reported as installed, the catalogue request must end without running the worker
    // or writing any file.
    QVERIFY(writeRegistryValue(QLatin1String(FlashServerKey), QStringLiteral("Path"), QStringLiteral("/opt/flash.ocx")));
    QVERIFY(isFlashInstalled());
    // The installer's own network manager is found as a child object. Its finished signal shows
    // the catalogue reply was handled, and by then no flashInstallFinished may have been emitted.
    auto *manager = m_plugins->findChild<QNetworkAccessManager *>();
    QVERIFY(manager);
    QSignalSpy replies(manager, &QNetworkAccessManager::finished);
    QSignalSpy done(m_plugins, &LMBoxPlugins::flashInstallFinished);
    m_plugins->requestCatalogue();
    QVERIFY(replies.wait(30000));
    QCOMPARE(done.size(), 0);
    QVERIFY(!QFile::exists(boxFile(QStringLiteral("flashplayer_install"))));
}

// The box text is the service message when one is given, and "error" otherwise. A body of more
// than 2 MiB of otherwise valid JSON is still refused as "error", so its size alone makes it fail.
void TestPlugins::refusedCatalogueIsShown_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("text");
    QTest::newRow("refused") << QByteArray(R"({"status":503,"message":"插件服务维护中"})") << QStringLiteral("插件服务维护中");
    QTest::newRow("no JSON") << QByteArray("<html>bad gateway</html>") << QStringLiteral("error");
    QTest::newRow("too large") << (QByteArray(R"({"status":200,"message":"","data":[)") + QByteArray(2 * 1024 * 1024, ' ')
                                   + "]}")
                               << QStringLiteral("error");
}

void TestPlugins::refusedCatalogueIsShown()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, text);
    LocalHttpServer server;
    useLocalServer(server);
    // The catalogue path below the site base; the local server answers it with the row's body.
    server.setReply("/app/box_client/gamebox_plugin", 200, body);
    auto *manager = m_plugins->findChild<QNetworkAccessManager *>();
    QSignalSpy replies(manager, &QNetworkAccessManager::finished);
    QSignalSpy done(m_plugins, &LMBoxPlugins::flashInstallFinished);
    BoxAnswerer boxes;
    m_plugins->requestCatalogue();
    QVERIFY(replies.wait(30000));
    QCOMPARE(boxes.texts, QStringList{text});
    QCOMPARE(done.size(), 0);
}

void TestPlugins::refusedFlashRunsNothing()
{
    // The fixture signs its packages with the site key, so a fresh pair's key refuses the Flash
    // package. The worker reports false, one signature box appears, and no file or marker is left.
    setPackageSigningKey(LMTestKeyPair().publicKey);
    QSignalSpy done(m_plugins, &LMBoxPlugins::flashInstallFinished);
    BoxAnswerer boxes;
    m_plugins->requestCatalogue();
    QVERIFY(done.wait(60000));
    QCOMPARE(done.at(0).at(0).toBool(), false);
    QCOMPARE(boxes.texts.size(), 1);
    QVERIFY2(boxes.texts.at(0).contains(QStringLiteral("未通过签名校验")), qPrintable(boxes.texts.at(0)));
    QVERIFY(!QFile::exists(boxFile(QStringLiteral("flashplayer_install"))));
    QVERIFY(!QFile::exists(boxFile(QStringLiteral("flashplayer_install.zip"))));
    QVERIFY(!QFile::exists(markerOf(QStringLiteral("flashplayer_install"))));
}

void TestPlugins::catalogueWithoutFlashInstallsNothing()
{
    LocalHttpServer server;
    useLocalServer(server);
    // The catalogue lists only a plug-in not named flashplayer_install, so no Flash address is
    // known.
    server.setReply("/app/box_client/gamebox_plugin", 200,
                    R"({"status":200,"message":"","data":[{"plugin_name":"other","plugin_usemethod":"open",)"
                    R"("plugin_url":")" + server.base().toUtf8() + R"(/other.zip"}]})");
    QSignalSpy done(m_plugins, &LMBoxPlugins::flashInstallFinished);
    BoxAnswerer boxes;
    m_plugins->requestCatalogue();
    // Flash is missing, so the worker runs; with no address its download fails quietly.
    QVERIFY(done.wait(60000));
    QCOMPARE(done.at(0).at(0).toBool(), false);
    QCOMPARE(boxes.texts, QStringList());
    QVERIFY(QDir(LMPaths::instance().boxPluginsDir()).isEmpty());
    // No request may reach the other plug-in's address, since only the Flash entry is ever
    // downloaded.
    for (const LocalHttpServer::Request &r : server.requests())
        QVERIFY2(!r.target.contains("other"), r.target.constData());
}

void TestPlugins::flashDownloadKeepsTheGuiRunning()
{
    LocalHttpServer server;
    useLocalServer(server);
    server.setReply("/app/box_client/gamebox_plugin", 200,
                    R"({"status":200,"message":"","data":[{"plugin_name":"flashplayer_install","plugin_usemethod":"open",)"
                    R"("plugin_url":")" + server.base().toUtf8() + R"(/flash.zip"}]})");
    LocalHttpServer::Reply hang;
    hang.hang = true;
    // The Flash download never answers, so only the 3 s timeout set below ends it, and the worker
    // then reports false.
    server.setReply("/flash.zip", hang);
    setBlockingGetTimeout(3000);
    QSignalSpy done(m_plugins, &LMBoxPlugins::flashInstallFinished);
    // Counts ticks of a timer on the GUI thread while the download hangs. Ticks arriving then show
    // that the worker's download leaves the event loop running.
    int ticks = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, this, [&] {
        // Ticks that arrive while the worker's download is under way.
        bool downloading = false;
        for (const LocalHttpServer::Request &r : server.requests())
            downloading = downloading || r.target == "/flash.zip";
        if (downloading && done.isEmpty())
            ++ticks;
    });
    ticker.start(20);
    m_plugins->requestCatalogue();
    QVERIFY(done.wait(60000));
    ticker.stop();
    QCOMPARE(done.at(0).at(0).toBool(), false);
    // At 20 ms per tick, the 3 s timeout leaves room for about 150 ticks, so requiring more than 5
    // only demands that the loop was not blocked for the whole download.
    QVERIFY2(ticks > 5, qPrintable(QString::number(ticks)));
    QVERIFY(!QFile::exists(boxFile(QStringLiteral("flashplayer_install"))));
}

int main(int argc, char *argv[])
{
    // A full QApplication is needed because the installer shows message boxes, which BoxAnswerer
    // finds as modal widgets.
    QApplication app(argc, argv);
    TestPlugins test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_plugins.moc"
