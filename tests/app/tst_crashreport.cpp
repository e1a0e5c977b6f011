// The restart question after a crash, answered on a real display: OK starts the client
// again from the same file, cancel ends without a restart.
#include "platform/processes.h"
#include "tests/common/lmtestprocesses.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Processes running the executable at path with exactly these arguments.
QList<qint64> processesOf(const QString &path, const QByteArrayList &args)
{
    QList<qint64> found;
    for (const LMTestProcess &process : runningProcessesOf(path)) {
        if (process.args == args)
            found << process.pid;
    }
    return found;
}

QString run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

} // namespace

class TestCrashReport final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void answer_data();
    void answer();

private:
    QTemporaryDir m_dir;
    QString m_client;
};

void TestCrashReport::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        QSKIP("needs a display (run under xvfb-run)");
    if (QStandardPaths::findExecutable("xdotool").isEmpty())
        QSKIP("needs xdotool");
    m_client = m_dir.filePath("lmgamebox");
    QVERIFY(QFile::copy(QStringLiteral(LM_BINARY_DIR) + "/lmgamebox", m_client));
    QVERIFY(QFile::setPermissions(m_client, QFile::permissions(m_client) | QFileDevice::ExeOwner));
}

void TestCrashReport::cleanup()
{
    for (qint64 pid : processesOf(m_client, {}))
        killProcessHandle(pid);
    for (qint64 pid : processesOf(m_client, {"-LMGameBoxCrashReport"}))
        killProcessHandle(pid);
}

void TestCrashReport::answer_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("restarts");
    QTest::newRow("OK") << "Return" << true;
    QTest::newRow("cancel") << "Escape" << false;
}

void TestCrashReport::answer()
{
    QFETCH(QString, key);
    QFETCH(bool, restarts);

    QProcess report;
    report.start(m_client, {"-LMGameBoxCrashReport"});
    QVERIFY(report.waitForStarted());
    const QString window = run("xdotool", {"search", "--sync", "--onlyvisible", "--pid",
                                           QString::number(report.processId())}).section('\n', 0, 0);
    QVERIFY(!window.isEmpty());
    // Sent to the box's window itself, so that other windows on the display cannot take it.
    run("xdotool", {"key", "--window", window, key});

    QVERIFY(report.waitForFinished(10000));
    QCOMPARE(report.exitCode(), 0);
    if (restarts)
        QTRY_COMPARE_WITH_TIMEOUT(processesOf(m_client, {}).size(), 1, 10000);
    else {
        QTest::qWait(500);
        QVERIFY(processesOf(m_client, {}).isEmpty());
    }
}

QTEST_GUILESS_MAIN(TestCrashReport)
#include "tst_crashreport.moc"
