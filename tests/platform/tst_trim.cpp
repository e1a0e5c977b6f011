// The memory trim reaches the client's other processes that accept trim requests, and
// never a process of the same executable that does not (the signal would end it).
#include "platform/processes.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSocketNotifier>
#include <QtTest>

#include <cstdio>

class TestTrim : public QObject
{
    Q_OBJECT

private slots:
    void trimReachesAcceptingProcesses();
    void trimOfOwnProcessSucceeds();

private:
    static void startHelper(QProcess &process, bool accepts);
};

void TestTrim::startHelper(QProcess &process, bool accepts)
{
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--helper"), accepts ? QStringLiteral("accept") : QStringLiteral("plain")});
    QVERIFY(process.waitForStarted(10000));
    QByteArray out;
    QTRY_VERIFY_WITH_TIMEOUT((out += process.readAll()).contains("ready"), 20000);
}

void TestTrim::trimReachesAcceptingProcesses()
{
    QProcess accepting;
    QProcess plain;
    startHelper(accepting, true);
    startHelper(plain, false);
    QVERIFY(trimAllWorkingSets());
    QByteArray out;
    QTRY_VERIFY_WITH_TIMEOUT((out += accepting.readAll()).contains("memory trimmed on request"), 20000);
    // The plain helper still runs: asked to end now, it ends normally.
    QCOMPARE(plain.state(), QProcess::Running);
    plain.write("quit\n");
    QVERIFY(plain.waitForFinished(20000));
    QCOMPARE(plain.exitStatus(), QProcess::NormalExit);
    QCOMPARE(plain.exitCode(), 0);
    accepting.write("quit\n");
    QVERIFY(accepting.waitForFinished(20000));
}

void TestTrim::trimOfOwnProcessSucceeds()
{
    // Nothing else of this executable runs: only this process trims, and no error.
    QVERIFY(trimAllWorkingSets());
}

// A process of the same executable: accepts trim requests or not, reports "ready", and
// ends with a line on its input.
static int helper(bool accepts)
{
    if (accepts)
        acceptTrimRequests();
    std::printf("ready\n");
    std::fflush(stdout);
    QSocketNotifier input(0, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&input] {
        input.setEnabled(false);
        QCoreApplication::exit(0);
    });
    return QCoreApplication::exec();
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], "--helper") == 0)
        return helper(qstrcmp(argv[2], "accept") == 0);
    TestTrim test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_trim.moc"
