// The setup as a user meets it: a copy of the built client named like a setup package,
// its windows clicked with xdotool since they belong to other processes, the installed
// client started from the start page, and the uninstaller run through its launcher.
#include "platform/processes.h"
#include "platform/registry.h"
#include "tests/common/lmsitefixture.h"
#include "tests/common/lmtestprocesses.h"
#include "tests/setup/lmisolatedmain.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <functional>
#include <unistd.h>

namespace {

const QString UninstallKey = uninstallKeyPrefix() + QStringLiteral("Lumo游戏盒子");

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString xdotool(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral("xdotool"), args);
    if (!p.waitForFinished(30000))
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// The visible top-level window with exactly this title, or empty.
QString findWindow(const QString &title)
{
    return xdotool({"search", "--onlyvisible", "--name", "^" + title + "$"}).section('\n', 0, 0);
}

void click(const QString &window, int x, int y)
{
    xdotool({"mousemove", "--window", window, QString::number(x), QString::number(y), "click", "1"});
}

// A window that has only just appeared may miss a click: click until the click shows.
bool clickUntil(const QString &window, int x, int y, const std::function<bool()> &done, int timeoutMs = 60000)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        click(window, x, y);
        if (QTest::qWaitFor(done, 3000))
            return true;
    }
    return false;
}

// What a window shows in a small square around a point of it.
QImage shownAround(const QString &window, int x, int y)
{
    QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->grabWindow(WId(window.toULongLong()), x - 6, y - 6, 12, 12).toImage() : QImage();
}

// Ticks a check box: a window that has just got its input back from a dialog may miss the
// first click, so it is clicked until its indicator changes.
bool tick(const QString &window, int x, int y)
{
    const QImage before = shownAround(window, x, y);
    return !before.isNull() && clickUntil(window, x, y, [&] { return shownAround(window, x, y) != before; });
}

bool validEntry(const QString &path)
{
    if (!QFileInfo::exists(path))
        return false;
    QProcess p;
    p.start(QStringLiteral("desktop-file-validate"), {path});
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

QStringList privateTempFolders()
{
    return QDir(QDir::tempPath()).entryList({"lmunins000-*"}, QDir::Dirs | QDir::Hidden);
}

} // namespace

class TestSetupProcesses final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void installStartUninstall();
    void elevationOnlyForUnwritableInstallFolder_data();
    void elevationOnlyForUnwritableInstallFolder();
    void elevatedUpdateStartsClientAsTheUser();

private:
    QProcess *start(const QString &program);
    void endClientsOf(const QString &path);

    LMSiteFixture m_site;
    QTemporaryDir m_dir;
    QString m_binary;
    QString m_data;
    QString m_menu;
    QString m_desktop;
    QString m_autostart;
    QList<QProcess *> m_started;
};

void TestSetupProcesses::initTestCase()
{
    if (!isolatedFromOtherProcesses())
        QSKIP("no PID namespace: the installer would end other runs' clients");
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        QSKIP("needs an X display (scripts/testenv.sh starts one)");
    m_binary = QStringLiteral(LM_BINARY_DIR "/lmgamebox");
    QVERIFY2(QFileInfo(m_binary).isExecutable(), "build/lmgamebox must be built first");
    QVERIFY2(m_site.start(), qPrintable(m_site.errorString()));
    // The started programs talk to the local site and show real windows.
    qputenv("LMGAMEBOX_SITE", m_site.baseUrl().toUtf8());
    qunsetenv("QT_QPA_PLATFORM");
    const QString dataHome = qEnvironmentVariable("XDG_DATA_HOME", QDir::homePath() + "/.local/share");
    const QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME", QDir::homePath() + "/.config");
    m_data = dataHome + "/lmgamebox/";
    m_menu = dataHome + "/applications/Lumo游戏盒子/";
    m_desktop = QDir::homePath() + "/Desktop/Lumo游戏盒子.desktop";
    m_autostart = configHome + "/autostart/Lumo游戏盒子.desktop";
}

void TestSetupProcesses::cleanup()
{
    for (QProcess *p : std::as_const(m_started)) {
        p->kill();
        p->waitForFinished(10000);
        delete p;
    }
    m_started.clear();
}

QProcess *TestSetupProcesses::start(const QString &program)
{
    auto *p = new QProcess;
    m_started << p;
    p->setProcessChannelMode(QProcess::ForwardedChannels);
    p->start(program, {});
    p->waitForStarted(30000);
    return p;
}

void TestSetupProcesses::endClientsOf(const QString &path)
{
    for (const LMTestProcess &process : runningProcessesOf(path))
        QProcess::execute("kill", {"-KILL", QString::number(process.pid)});
    QTRY_VERIFY_WITH_TIMEOUT(runningProcessesOf(path).isEmpty(), 30000);
}

void TestSetupProcesses::installStartUninstall()
{
    const QString package = m_dir.filePath("LumoSetup_1.0.0.1");
    QVERIFY(QFile::copy(m_binary, package));
    QFile::setPermissions(package, QFile::permissions(package) | QFileDevice::ExeOwner);
    const QByteArray build = readFile(m_binary);
    // A file of the user's that no option names.
    const QString otherEntry = m_data.section('/', 0, -3) + "/applications/other.desktop";
    QDir().mkpath(QFileInfo(otherEntry).absolutePath());
    QVERIFY(QFile(otherEntry).open(QIODevice::WriteOnly));

    // Quick install into the data folder, then start the client from the start page.
    QProcess *setup = start(package);
    QString window;
    QTRY_VERIFY_WITH_TIMEOUT(!(window = findWindow("安装")).isEmpty(), 60000);
    QVERIFY(clickUntil(window, 219 + 122, 261 + 40 + 30, [this] { return QFileInfo::exists(m_data + "lmunins000"); }));  // "pbquickinstall"
    // The desktop shortcut is made after the uninstall entry.
    QTRY_VERIFY_WITH_TIMEOUT(registryKeyExists(UninstallKey) && QFileInfo::exists(m_desktop), 60000);
    QCOMPARE(readFile(m_data + "lmgamebox"), build);
    QCOMPARE(readFile(m_data + "lmunins000"), build);
    QVERIFY(validEntry(m_menu + "Lumo游戏盒子.desktop"));
    QVERIFY(validEntry(m_menu + "卸载 Lumo游戏盒子.desktop"));
    QVERIFY(validEntry(m_desktop));
    QVERIFY(!QFileInfo::exists(m_autostart));
    // "pbstartbox" once the start page shows; the setup ends after starting the client.
    QVERIFY(clickUntil(window, 217 + 125, 261 + 60 + 30, [setup] { return setup->state() == QProcess::NotRunning; }));
    QTRY_VERIFY_WITH_TIMEOUT(!runningProcessesOf(m_data + "lmgamebox").isEmpty(), 60000);
    endClientsOf(m_data + "lmgamebox");

    // Custom install into a chosen folder with all three options.
    const QString chosen = m_dir.filePath("my games");
    QVERIFY(QDir().mkpath(chosen));
    const QString folder = chosen + "/lmgamebox/";
    setup = start(package);
    QTRY_VERIFY_WITH_TIMEOUT(!(window = findWindow("安装")).isEmpty(), 60000);
    QString dialog;
    // "lbcustom", then "tbpath", which is not there while the quick page shows.
    QVERIFY(clickUntil(window, 540 + 50, 261 + 168 + 12, [&] {
        click(window, 530 + 54, 261 + 48 + 17);
        return QTest::qWaitFor([&] { return !(dialog = findWindow("选择安装目录")).isEmpty(); }, 3000);
    }));
    xdotool({"windowfocus", "--sync", dialog});
    xdotool({"key", "--window", dialog, "ctrl+a"});
    xdotool({"type", "--window", dialog, "--delay", "20", chosen});
    xdotool({"key", "--window", dialog, "Return"});
    QTRY_VERIFY_WITH_TIMEOUT(findWindow("选择安装目录").isEmpty(), 60000);
    QVERIFY(tick(window, 220 + 8, 261 + 122 + 12)); // "cbselfauto"
    QVERIFY(tick(window, 380 + 8, 261 + 122 + 12)); // "cbtask"
    click(window, 438 + 47, 261 + 160 + 17); // "pbinstall"
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(folder + "lmunins000.dat")
                                 && readRegistryValue(UninstallKey, "InstallLocation").toString() == folder, 60000);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(m_autostart), 60000);
    QSettings dat(folder + "lmunins000.dat", QSettings::IniFormat);
    QCOMPARE(dat.value("bCreateShortcut").toInt(), 2);
    QCOMPARE(dat.value("bQuickTaskBar").toInt(), 2);
    QCOMPARE(dat.value("bAutoStart").toInt(), 2);
    QCOMPARE(readFile(folder + "lmgamebox"), build);
    QVERIFY(validEntry(m_autostart));
    QVERIFY(readFile(m_autostart).contains(QString("Exec=\"%1lmgamebox\"").arg(folder).toUtf8()));
    QCOMPARE(readRegistryValue(UninstallKey, "UninstallString").toString(), folder + "lmunins000");
    QCOMPARE(readRegistryValue(UninstallKey, "DisplayIcon").toString(), folder + "lmgamebox");
    QCOMPARE(readRegistryValue(UninstallKey, "DisplayName").toString(), QString("Lumo游戏盒子"));
    QCOMPARE(readRegistryValue(UninstallKey, "EstimatedSize").toLongLong(), qint64(build.size() / 1024));
    QVERIFY(clickUntil(window, 684 - 31 + 14, 2 + 14, [setup] { return setup->state() == QProcess::NotRunning; }));  // "close"

    // The launcher starts its copy from a private temporary folder with the four arguments.
    QProcess launcher;
    xdotool({"mousemove", "0", "0"});
    // The copy inherits the launcher's output, which must outlive the launcher.
    launcher.setProcessChannelMode(QProcess::ForwardedChannels);
    launcher.start(folder + "lmunins000", {});
    QVERIFY(launcher.waitForFinished(60000));
    QCOMPARE(launcher.exitCode(), 0);
    const QStringList temps = privateTempFolders();
    QCOMPARE(temps.size(), 1);
    const QString copy = QDir::tempPath() + "/" + temps.first() + "/lmunins000";
    QTRY_COMPARE_WITH_TIMEOUT(runningProcessesOf(copy).size(), 1, 60000);
    QCOMPARE(runningProcessesOf(copy).first().args,
             (QByteArrayList{"-CreateShortcut=2", "-QuickTaskBar=2", "-AutoStart=2",
                             "-UninstallPath=" + QFile::encodeName(folder)}));
    QTRY_VERIFY_WITH_TIMEOUT(!(window = findWindow("卸载")).isEmpty(), 60000);
    QString done;
    QVERIFY(clickUntil(window, 196 + 66, 324 + 50 + 20, [&] { return !(done = findWindow("卸载完成")).isEmpty(); }));  // "pbbegin"

    // What the options named is gone; the quick install's files and the user's entry stay.
    QVERIFY(!QFileInfo::exists(folder));
    QVERIFY(QFileInfo::exists(chosen));
    QVERIFY(!QFileInfo::exists(m_autostart));
    QVERIFY(!QFileInfo::exists(m_desktop));
    QVERIFY(!QFileInfo::exists(m_menu));
    QVERIFY(!registryKeyExists(UninstallKey));
    QVERIFY(QFileInfo::exists(otherEntry));
    QCOMPARE(readFile(m_data + "lmgamebox"), build);

    QVERIFY(clickUntil(done, 260 + 82, 240 + 22, [&] { return runningProcessesOf(copy).isEmpty(); }));  // "pbok"
    QTRY_VERIFY_WITH_TIMEOUT(privateTempFolders().isEmpty(), 30000);
}

void TestSetupProcesses::elevationOnlyForUnwritableInstallFolder_data()
{
    QTest::addColumn<bool>("writable");
    QTest::newRow("system-wide install, elevation refused") << false;
    QTest::newRow("the user's own install") << true;
}

// An ordinary user (nobody) runs the uninstaller launcher of an install. pkexec is a stand-in
// that records how it was asked and refuses, as a user cancelling the password prompt does.
void TestSetupProcesses::elevationOnlyForUnwritableInstallFolder()
{
    QFETCH(bool, writable);
    if (::geteuid() != 0 || QStandardPaths::findExecutable("setpriv").isEmpty())
        QSKIP("needs root and setpriv to run the launcher as an ordinary user");
    // Outside the test's private temporary folder, which only root may enter.
    QTemporaryDir dir(QDir::rootPath() + "tmp/lmsetup-elevation-XXXXXX");
    QVERIFY(dir.isValid());
    const auto folder = [&dir](const QString &name, QFileDevice::Permissions permissions) {
        const QString path = dir.filePath(name);
        QDir().mkpath(path);
        QFile::setPermissions(path, permissions);
        return path;
    };
    const auto all = QFileDevice::Permissions(0x7777);
    const auto readable = QFileDevice::Permissions(0x7755);
    QFile::setPermissions(dir.path(), readable);
    const QString bin = folder("bin", readable);
    const QString shared = folder("tmp", all);
    const QString home = folder("home", all);
    const QString log = folder("log", all) + "/pkexec.log";
    const QString install = folder("lmgamebox", writable ? all : readable);
    QVERIFY(QFile::copy(m_binary, install + "/lmunins000"));
    QFile::setPermissions(install + "/lmunins000", readable);
    QVERIFY(QFile::copy(m_binary, install + "/lmgamebox"));
    QFile script(bin + "/pkexec");
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$LM_PKEXEC_LOG\"\nexit 126\n");
    script.close();
    QFile::setPermissions(bin + "/pkexec", readable);

    QProcess launcher;
    launcher.setProcessChannelMode(QProcess::ForwardedChannels);
    xdotool({"mousemove", "0", "0"});
    launcher.start("setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", "env",
                               "PATH=" + bin + ":/usr/bin:/bin", "HOME=" + home, "TMPDIR=" + shared,
                               "XDG_DATA_HOME=" + home, "XDG_CONFIG_HOME=" + home, "XDG_CACHE_HOME=" + home,
                               "LM_PKEXEC_LOG=" + log, install + "/lmunins000"});
    QVERIFY(launcher.waitForStarted(30000));
    if (writable) {
        // A plain start of the copy, which shows the uninstaller.
        QVERIFY(launcher.waitForFinished(60000));
        QTRY_VERIFY_WITH_TIMEOUT(!findWindow("卸载").isEmpty(), 60000);
        QVERIFY(!QFileInfo::exists(log));
        for (const QString &temp : QDir(shared).entryList({"lmunins000-*"}, QDir::Dirs))
            endClientsOf(shared + "/" + temp + "/lmunins000");
        return;
    }
    // pkexec was asked for the uninstaller copy, and the copy's folder is gone again; the
    // launcher then tells the user in a message box.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(log) && QDir(shared).entryList({"lmunins000-*"}, QDir::Dirs).isEmpty(), 120000);
    launcher.kill();
    launcher.waitForFinished(30000);
    const QStringList asked = QString::fromUtf8(readFile(log)).split('\n', Qt::SkipEmptyParts);
    QVERIFY2(asked.size() >= 6 && asked.first() == "env", qPrintable(asked.join(' ')));
    const int program = asked.indexOf(QRegularExpression(".*/lmunins000-[^/]+/lmunins000$"));
    QVERIFY2(program > 0, qPrintable(asked.join(' ')));
    QCOMPARE(asked.mid(program + 1), (QStringList{"-CreateShortcut=0", "-QuickTaskBar=0", "-AutoStart=0",
                                                  "-UninstallPath=" + install + "/"}));
    QVERIFY(QFileInfo::exists(install + "/lmgamebox"));
    QVERIFY(QFileInfo::exists(install + "/lmunins000"));
}

// An update that pkexec ran as root starts the new client as the user who asked.
void TestSetupProcesses::elevatedUpdateStartsClientAsTheUser()
{
    if (::geteuid() != 0 || QStandardPaths::findExecutable("setpriv").isEmpty())
        QSKIP("needs root and setpriv");
    QTemporaryDir dir(QDir::rootPath() + "tmp/lmsetup-user-XXXXXX");
    QVERIFY(dir.isValid());
    QFile::setPermissions(dir.path(), QFileDevice::Permissions(0x7755));
    const QString client = dir.filePath("lmgamebox");
    QVERIFY(QFile::copy("/bin/sleep", client));
    QFile::setPermissions(client, QFileDevice::Permissions(0x7755));
    qputenv("PKEXEC_UID", "65534");
    const bool started = startDetachedAsInvokingUser(client, {"600"});
    qunsetenv("PKEXEC_UID");
    QVERIFY(started);
    QTRY_COMPARE_WITH_TIMEOUT(runningProcessesOf(client).size(), 1, 30000);
    const qint64 pid = runningProcessesOf(client).first().pid;
    const QByteArray status = readFile(QString("/proc/%1/status").arg(pid));
    QByteArray uidLine = status.mid(status.indexOf("\nUid:") + 1);
    uidLine.truncate(uidLine.indexOf('\n'));
    QCOMPARE(uidLine.simplified(), QByteArray("Uid: 65534 65534 65534 65534"));
    endClientsOf(client);
}

LM_ISOLATED_TEST_MAIN(TestSetupProcesses)
#include "tst_setupprocesses.moc"
