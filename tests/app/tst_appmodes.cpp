// Starts copies of the built client under the file name of each mode and checks what they
// do: exit codes, files written, processes ended.
#include "platform/processes.h"
#include "platform/registry.h"
#include "tests/common/lmtestprocesses.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Name of the earlier generation's uninstall key under uninstallKeyPrefix(). The tests write
// values under it and delete the tree when they finish.
const QString EarlierKey = QStringLiteral("{5D1A7C20-3B4E-4F61-9A2C-7E0B8D4F1A63}}_is1");

// A missing file and an empty one both give an empty array, so callers cannot tell them apart.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &data, bool executable = false)
{
    QFile f(path);
    // Fails on an open error or a short write. With executable set, it also adds the owner execute
    // bit and fails if that cannot be applied.
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size())
        return false;
    f.close();
    return !executable || f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
}

// Processes running the executable at path, with the argument among theirs when one is given.
QList<qint64> processesOf(const QString &path, const QByteArray &withArgument = QByteArray())
{
    QList<qint64> found;
    for (const LMTestProcess &process : runningProcessesOf(path)) {
        // An empty withArgument keeps every process of the path. Otherwise one of its arguments
        // must equal withArgument exactly, not just contain it.
        if (withArgument.isEmpty() || process.args.contains(withArgument))
            found << process.pid;
    }
    return found;
}

bool handlesSignal(qint64 pid, int signal)
{
    // SigCgt in /proc/<pid>/status is a hex mask of caught signals in which bit n-1 stands for
    // signal n; e.g. SIGSEGV (11) tests bit 10.
    for (const QByteArray &line : readFile(QStringLiteral("/proc/%1/status").arg(pid)).split('\n')) {
        if (line.startsWith("SigCgt:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (signal - 1)) & 1;
    }
    // Also false when the process is gone or its status file cannot be read.
    return false;
}

} // namespace

class TestAppModes final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void startMatchingNoModeEnds_data();
    void startMatchingNoModeEnds();
    void updateReplacesClientAndStartsIt();
    void updateEndsClientsWhateverItsSwitch();
    void updateGivesUpAndReportsWhenCopyKeepsFailing();
    void earlierGenerationRemoved();
    void earlierGenerationFolderMustBePlausible_data();
    void earlierGenerationFolderMustBePlausible();
    void uninstallerLauncherCopiesItselfToTemp();
    void crashWritesDumpAndAsksInSeparateProcess_data();
    void crashWritesDumpAndAsksInSeparateProcess();

private:
    QString copyClient(const QString &folder, const QString &name);
    int run(const QString &program, const QStringList &args, QByteArray *errors = nullptr,
            const QString &workingFolder = QString());
    QProcess *startClient(const QString &program, const QString &workingFolder = QString());
    QByteArray runUpdateIsolated(const QString &package, const QStringList &args, bool expectClientStart);

    // True only when unshare could create a PID namespace. Each update test skips itself
    // otherwise.
    bool m_isolated = false;

    QTemporaryDir m_dir;
    QString m_binary;
    QByteArray m_binaryBytes;
    // Every executable copy made by copyClient, plus the uninstaller's temp copy. Cleanup ends
    // their processes and never clears the list, so later cleanups still look for them.
    QStringList m_copies;
    // QProcess objects owned by the test. Cleanup kills, waits for and deletes each one.
    QList<QProcess *> m_started;
};

void TestAppModes::initTestCase()
{
    // LM_BINARY_DIR is a compile-time definition naming the build folder.
    m_binary = QStringLiteral(LM_BINARY_DIR) + "/lmgamebox";
    QVERIFY2(QFile::exists(m_binary), "build/lmgamebox must be built first");
    // Kept so installed copies can be compared byte for byte with the built client.
    m_binaryBytes = readFile(m_binary);
    QVERIFY(m_dir.isValid());
    // Every started mode runs without a display, like the rest of the unit tests.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The update ends every "lmgamebox" process it can see: it runs in a PID namespace of
    // its own, so that clients of other test runs on this machine are out of its reach.
    m_isolated = QProcess::execute("unshare", {"--pid", "--fork", "--mount-proc", "--kill-child", "true"}) == 0;
}

// Runs after every test, including failed ones. It ends processes by executable path first, then
// kills the QProcess objects, waiting up to 5 s for each.
void TestAppModes::cleanup()
{
    // Clients and installers started by the modes keep running: end them.
    for (const QString &copy : std::as_const(m_copies))
        for (qint64 pid : processesOf(copy))
            killProcessHandle(pid);
    for (QProcess *p : std::as_const(m_started)) {
        p->kill();
        p->waitForFinished(5000);
        delete p;
    }
    m_started.clear();
}

QString TestAppModes::copyClient(const QString &folder, const QString &name)
{
    QDir().mkpath(folder);
    const QString path = folder + '/' + name;
    // QFile::copy does not overwrite, so an existing file from an earlier row is removed first. On
    // failure the empty path tells the caller that the copy failed.
    QFile::remove(path);
    if (!QFile::copy(m_binary, path))
        return QString();
    // Adds the owner execute bit so the copy can be started directly.
    QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner);
    m_copies << path;
    return path;
}

int TestAppModes::run(const QString &program, const QStringList &args, QByteArray *errors,
                      const QString &workingFolder)
{
    QProcess p;
    // Without a given folder, processes run in the test's temporary folder.
    p.setWorkingDirectory(workingFolder.isEmpty() ? m_dir.path() : workingFolder);
    p.start(program, args);
    // After 60 s the program is killed. -1000 marks that timeout and -2000 a crash, both outside
    // the range of real exit codes.
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return -1000;
    }
    if (errors)
        *errors = p.readAllStandardError();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2000;
}

QProcess *TestAppModes::startClient(const QString &program, const QString &workingFolder)
{
    // Recorded before starting so cleanup kills and deletes it even if the test stops early.
    // waitForStarted's result is not checked.
    auto *p = new QProcess;
    m_started << p;
    p->setWorkingDirectory(workingFolder.isEmpty() ? m_dir.path() : workingFolder);
    p->start(program, {});
    p->waitForStarted();
    return p;
}

// Inside a fresh PID namespace: starts a client (a copy named "lmgamebox"), waits until it
// runs, runs the update package, and reports the package's exit code, how the client
// ended, and whether a client from the install folder was started.
QByteArray TestAppModes::runUpdateIsolated(const QString &package, const QStringList &args, bool expectClientStart)
{
    // The running client is a copy named "lmgamebox" in its own folder, which the update package
    // should end.
    const QString client = copyClient(m_dir.filePath("running"), "lmgamebox");
    // $1 is the client, $2 the package, $3 and $4 the two update arguments, and $5 the poll count.
    // It waits up to 200 × 0.02 s until /proc shows the client running. It then records the
    // package's exit code and the client's status (137 after SIGKILL), and polls for a process
    // whose exe is $4 followed by lmgamebox, so $4 needs its trailing separator.
    const char *script = R"SH(
client="$1"; package="$2"; folder="$4"; polls=$5
"$client" & pid=$!
n=0; while [ "$(readlink /proc/$pid/exe)" != "$client" ] && [ $n -lt 200 ]; do sleep 0.02; n=$((n+1)); done
"$package" "$3" "$4"; rc=$?
wait $pid; ended=$?
started=no; n=0
while [ $n -lt $polls ] && [ $started = no ]; do
  for p in /proc/[0-9]*; do [ "$(readlink $p/exe)" = "${folder}lmgamebox" ] && started=yes; done
  [ $started = no ] && sleep 0.05; n=$((n+1))
done
echo "rc=$rc client=$ended started=$started"
)SH";
    QProcess p;
    // "sh" fills $0 so the client lands in $1; args must hold exactly two entries to fill $3 and
    // $4.
    p.start("unshare", QStringList{"--pid", "--fork", "--mount-proc", "--kill-child", "/bin/sh", "-c", script, "sh",
                                   client, package} + args
                                   // Look for a started client for up to 5 s, or briefly when none should come.
                                   + QStringList{expectClientStart ? "100" : "6"});
    // The report text "timed out" fails every startsWith check in the callers.
    if (!p.waitForFinished(60000))
        return "timed out";
    // The summary line comes first for the startsWith checks, and stderr follows on later lines
    // for failure messages.
    return p.readAllStandardOutput().trimmed() + "\n" + p.readAllStandardError();
}

void TestAppModes::startMatchingNoModeEnds_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("args");

    // Every row uses a name and argument count that match no mode; each must exit with 2 and print
    // exactly one matching line on stderr.
    QTest::newRow("client, one argument") << "lmgamebox" << QStringList{"-x"};
    QTest::newRow("client, two arguments") << "lmgamebox" << QStringList{"-StartUpdate", "/tmp/"};
    QTest::newRow("client, three arguments") << "lmgamebox" << QStringList{"a", "b", "c"};
    QTest::newRow("client, four wrong switches")
        << "lmgamebox" << QStringList{"-LMGameBoxChildProcess", "-LMGameBox", "-LMHallWnd=1", "-ChildIPCWndName=x"};
    QTest::newRow("uninstaller, two arguments") << "lmunins000" << QStringList{"a", "b"};
    QTest::newRow("package, one argument") << "setup_pkg" << QStringList{"a"};
    QTest::newRow("package, four arguments") << "setup_pkg" << QStringList{"a", "b", "c", "d"};
    QTest::newRow("game package") << "lmgame_x" << QStringList();
}

void TestAppModes::startMatchingNoModeEnds()
{
    QFETCH(QString, name);
    QFETCH(QStringList, args);
    const QString program = copyClient(m_dir.filePath("nomode"), name);
    QVERIFY(!program.isEmpty());
    QByteArray errors;
    QCOMPARE(run(program, args, &errors), 2);
    // e.g. "lmgamebox started with 2 argument(s)" for the second row; exactly one stderr line may
    // start with it.
    const QByteArray prefix = name.toUtf8() + " started with " + QByteArray::number(args.size()) + " argument(s)";
    int lines = 0;
    for (const QByteArray &line : errors.split('\n'))
        lines += line.startsWith(prefix) ? 1 : 0;
    QVERIFY2(lines == 1, errors.constData());
}

void TestAppModes::updateReplacesClientAndStartsIt()
{
    if (!m_isolated)
        QSKIP("needs unshare with PID namespaces (root) to end clients without touching others");
    // The folder name has a space, and the trailing '/' is needed because the polling script
    // appends lmgamebox to it directly.
    const QString install = m_dir.filePath("update target") + '/';
    QVERIFY(QDir().mkpath(install));
    QVERIFY(writeFile(install + "lmgamebox", "old client"));
    QVERIFY(writeFile(install + "lmunins000", "old uninstaller"));

    const QString package = copyClient(m_dir.filePath("download"), "lmgamebox_update_1.0.0.2");
    const QByteArray report = runUpdateIsolated(package, {"-StartUpdate", install}, true);
    // Exit 0; the running client was killed (128 + SIGKILL); the new one was started.
    QVERIFY2(report.startsWith("rc=0 client=137 started=yes"), report.constData());
    // Both the client and the uninstaller are replaced by the package's own bytes, and the client
    // can be executed.
    QCOMPARE(readFile(install + "lmgamebox"), m_binaryBytes);
    QCOMPARE(readFile(install + "lmunins000"), m_binaryBytes);
    QVERIFY(QFileInfo(install + "lmgamebox").isExecutable());
    // Exactly two files, hidden ones included, so no temporary copies are left behind.
    QCOMPARE(QDir(install).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

void TestAppModes::updateEndsClientsWhateverItsSwitch()
{
    if (!m_isolated)
        QSKIP("needs unshare with PID namespaces (root) to end clients without touching others");
    const QString install = m_dir.filePath("untouched") + '/';
    QVERIFY(QDir().mkpath(install));
    QVERIFY(writeFile(install + "lmgamebox", "old client"));

    const QString package = copyClient(m_dir.filePath("download2"), "setup_pkg");
    // Without -StartUpdate the running client is still ended, but nothing is copied and no client
    // is started, so only the short poll is needed.
    const QByteArray report = runUpdateIsolated(package, {"-NotAnUpdate", install}, false);
    QVERIFY2(report.startsWith("rc=0 client=137 started=no"), report.constData());
    QCOMPARE(readFile(install + "lmgamebox"), QByteArray("old client"));
    QVERIFY(!QFile::exists(install + "lmunins000"));
}

void TestAppModes::updateGivesUpAndReportsWhenCopyKeepsFailing()
{
    if (!m_isolated)
        QSKIP("needs unshare with PID namespaces (root) to end clients without touching others");
    const QString install = m_dir.filePath("blocked") + '/';
    QVERIFY(QDir().mkpath(install + "lmunins000"));   // a folder in the way: no copy can land
    QVERIFY(writeFile(install + "lmgamebox", "old client"));
    const QString package = copyClient(m_dir.filePath("download3"), "setup_pkg");

    const QByteArray report = runUpdateIsolated(package, {"-StartUpdate", install}, false);
    // Only the exit code and the client's end are checked; whether a client was started is not
    // part of this prefix.
    QVERIFY2(report.startsWith("rc=1 client=137"), report.constData());
    QVERIFY2(report.contains("update: could not copy the client into"), report.constData());
    // The installed client is left whole; no temporary copies remain.
    QCOMPARE(readFile(install + "lmgamebox"), QByteArray("old client"));
    // Only the two original entries remain, so a failed copy leaves no temporary files next to
    // them.
    QCOMPARE(QDir(install).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             (QStringList{"lmgamebox", "lmunins000"}));
}

void TestAppModes::earlierGenerationRemoved()
{
    const QString old = m_dir.filePath("old client");
    QVERIFY(QDir().mkpath(old + "/data"));
    // A copy of sleep named lumonet, run for 30 s, plays the earlier client that the setup must
    // end (waited for below).
    QVERIFY(QFile::copy("/bin/sleep", old + "/lumonet"));
    QVERIFY(writeFile(old + "/data/settings.ini", "x"));
    const QString marker = m_dir.filePath("uninstaller ran");
    const QString uninstaller = old + "/unins 000.sh";
    // The script writes its arguments to the marker file. Its name has a space, and the
    // UninstallString value is quoted.
    QVERIFY(writeFile(uninstaller, "#!/bin/sh\necho \"$@\" > \"" + marker.toUtf8() + "\"\n", true));
    QVERIFY(writeRegistryValue(uninstallKeyPrefix() + EarlierKey, "InstallLocation", old + '/'));
    QVERIFY(writeRegistryValue(uninstallKeyPrefix() + EarlierKey, "UninstallString", '"' + uninstaller + '"'));

    QProcess earlierClient;
    earlierClient.start(old + "/lumonet", {"30"});
    QVERIFY(earlierClient.waitForStarted());

    const QString package = copyClient(m_dir.filePath("setup"), "lmgamebox_setup");
    // Three arguments, under a name starting with "lmgamebox_setup", select the setup mode.
    QCOMPARE(run(package, {"a", "b", "c"}), 0);

    QVERIFY(earlierClient.waitForFinished(5000));
    // The earlier uninstaller was run with /VERYSILENT as its only argument.
    QCOMPARE(readFile(marker).trimmed(), QByteArray("/VERYSILENT"));
    // The whole earlier install folder, data included, is removed.
    QVERIFY(!QFileInfo::exists(old));
    QVERIFY(deleteRegistryTree(uninstallKeyPrefix() + EarlierKey));
}

void TestAppModes::earlierGenerationFolderMustBePlausible_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("home folder") << "home";
    QTest::newRow("root") << "root";
    QTest::newRow("without the earlier client's files") << "foreign";
    QTest::newRow("value without trailing separator") << "unterminated";
    QTest::newRow("relative") << "relative";
}

void TestAppModes::earlierGenerationFolderMustBePlausible()
{
    QFETCH(QString, kind);
    const QString foreign = m_dir.filePath("foreign");
    QVERIFY(QDir().mkpath(foreign));
    QVERIFY(writeFile(foreign + "/precious.txt", "keep"));
    // "lumonetX" has the earlier client inside; without a separator at the end the stored
    // value names "lumonet" once its last character is dropped, which must not happen.
    QVERIFY(QDir().mkpath(m_dir.filePath("lumonetX")));
    QVERIFY(writeFile(m_dir.filePath("lumonetX/lumonet"), "x"));
    // The folder that a truncated InstallLocation would name; its lumonet file must survive in the
    // unterminated and relative rows.
    QVERIFY(QDir().mkpath(m_dir.filePath("lumonet")));
    QVERIFY(writeFile(m_dir.filePath("lumonet/lumonet"), "x"));

    QString location;
    QString survivor;
    if (kind == "home") {
        // A lumonet file in the home folder makes it look like an install; it must still be left
        // alone.
        QVERIFY(writeFile(QDir::homePath() + "/lumonet", "x"));
        location = QDir::homePath() + '/';
        survivor = QDir::homePath() + "/lumonet";
    } else if (kind == "root") {
        // "/" must never be removed; /proc still existing afterwards shows it was not.
        location = "/";
        survivor = "/proc";
    } else if (kind == "foreign") {
        location = foreign + '/';
        survivor = foreign + "/precious.txt";
    } else if (kind == "unterminated") {
        location = m_dir.filePath("lumonetX");
        survivor = m_dir.filePath("lumonet/lumonet");
    } else {
        // A relative value resolved against the working folder (m_dir, set below) would reach the
        // lumonet folder, which must survive.
        location = "lumonet/";
        survivor = m_dir.filePath("lumonet/lumonet");
    }
    QVERIFY(writeRegistryValue(uninstallKeyPrefix() + EarlierKey, "InstallLocation", location));

    const QString package = copyClient(m_dir.filePath("setup2"), "lmgamebox_setup");
    // In each row the setup still exits 0; refusing the folder does not count as failure.
    QCOMPARE(run(package, {"a", "b", "c"}, nullptr, m_dir.path()), 0);
    QVERIFY(QFileInfo::exists(survivor));
    QVERIFY(deleteRegistryTree(uninstallKeyPrefix() + EarlierKey));
}

void TestAppModes::uninstallerLauncherCopiesItselfToTemp()
{
    const QString install = m_dir.filePath("installed");
    const QString launcher = copyClient(install, "lmunins000");
    // The .dat file next to the launcher holds bCreateShortcut 2, which reappears below as
    // -CreateShortcut=2.
    QSettings dat(install + "/lmunins000.dat", QSettings::IniFormat);
    dat.setValue("bCreateShortcut", 2);
    dat.sync();
    // Whatever someone left under the copy's name in the shared temporary folder is no obstacle.
    const QString shared = QDir::tempPath() + "/lmunins000";
    QDir().mkpath(shared);
    // Folders already present are recorded so that only the one made by this run is counted.
    const QStringList before = QDir(QDir::tempPath()).entryList({"lmunins000-*"}, QDir::Dirs);

    // The launcher exits 0 right after starting its copy.
    QCOMPARE(run(launcher, {}), 0);
    QStringList made = QDir(QDir::tempPath()).entryList({"lmunins000-*"}, QDir::Dirs);
    for (const QString &name : before)
        made.removeAll(name);
    QCOMPARE(made.size(), 1);
    const QString folder = QDir::tempPath() + "/" + made.first();
    const QString copy = folder + "/lmunins000";
    // Added so cleanup ends the copy even if a check below fails first.
    m_copies << copy;
    // A fresh folder only this user may enter, holding the copy, which runs with the options.
    QCOMPARE(QFileInfo(folder).permissions() & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                                                 | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther),
             QFileDevice::Permissions());
    QCOMPARE(readFile(copy), m_binaryBytes);
    QVERIFY(QFileInfo(copy).isExecutable());
    // The copy starts asynchronously, so this polls for up to 30 s.
    QTRY_COMPARE_WITH_TIMEOUT(processesOf(copy).size(), 1, 30000);
    // The exact argument list: the .dat value, 0 for the two unset options, and the install folder
    // with a trailing '/'.
    QCOMPARE(runningProcessesOf(copy).first().args,
             (QByteArrayList{"-CreateShortcut=2", "-QuickTaskBar=0", "-AutoStart=0",
                             "-UninstallPath=" + QFile::encodeName(install) + "/"}));
    // The pre-existing shared folder is left in place; the launcher used a fresh lmunins000-*
    // folder instead.
    QVERIFY(QDir(shared).exists());
    killProcessHandle(processesOf(copy).first());
    QDir(folder).removeRecursively();
    QDir(shared).removeRecursively();
}

void TestAppModes::crashWritesDumpAndAsksInSeparateProcess_data()
{
    QTest::addColumn<QString>("signalName");
    QTest::addColumn<int>("number");
    // Each row pairs a signal name with its Linux number, which the dump must print.
    QTest::newRow("SIGSEGV") << "SIGSEGV" << 11;
    QTest::newRow("SIGABRT") << "SIGABRT" << 6;
    QTest::newRow("SIGBUS") << "SIGBUS" << 7;
    QTest::newRow("SIGFPE") << "SIGFPE" << 8;
    QTest::newRow("SIGILL") << "SIGILL" << 4;
}

void TestAppModes::crashWritesDumpAndAsksInSeparateProcess()
{
    QFETCH(QString, signalName);
    QFETCH(int, number);
    const QString folder = m_dir.filePath("crash " + signalName);
    const QString client = copyClient(folder, "lmgamebox");
    QProcess *p = startClient(client, folder);
    const qint64 pid = p->processId();
    // Waits until the client has a handler for this signal; a signal sent earlier would take the
    // default action and write no dump.
    QTRY_VERIFY(handlesSignal(pid, number));

    // mid(3) strips "SIG", because kill -s takes the bare name; e.g. SIGSEGV becomes SEGV.
    QCOMPARE(QProcess::execute("kill", {"-s", signalName.mid(3), QString::number(pid)}), 0);
    QVERIFY(p->waitForFinished(10000));
    // CrashExit: after writing the dump, the process still ends by the signal.
    QCOMPARE(p->exitStatus(), QProcess::CrashExit);

    const QByteArray dump = readFile(folder + "/lmgamebox.dmp");
    // e.g. "signal: 11 SIGSEGV" for the first row.
    QVERIFY2(dump.contains("signal: " + QByteArray::number(number) + ' ' + signalName.toLatin1()), dump.constData());
    QVERIFY(dump.contains("\naddress: 0x"));
    QVERIFY(dump.contains("\npid: " + QByteArray::number(pid)));
    QVERIFY(dump.contains("\nbacktrace:\n"));
    // The restart question runs in a process of its own, started from the same executable.
    QTRY_VERIFY_WITH_TIMEOUT(!processesOf(client, "-LMGameBoxCrashReport").isEmpty(), 10000);
}

// No QApplication is made here; the started modes get their platform from the variable set in
// initTestCase.
QTEST_GUILESS_MAIN(TestAppModes)
#include "tst_appmodes.moc"
