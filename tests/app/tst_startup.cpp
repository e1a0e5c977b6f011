// The client's start: the login window paints before anything of the web engine runs and
// before the keyring answers; the web part (with the hall) follows once it has painted.
#include "core/lmpaths.h"
#include "core/lmuserinfo.h"
#include "platform/processlife.h"
#include "tests/common/lmstucksecretservice.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

class TestStartup final : public QObject
{
    Q_OBJECT

private:
    // LM_KEYRING_HANG=1 selects runs where a secret service that never answers has been started
    // beside the client.
    static bool onStuckKeyring() { return qEnvironmentVariableIntValue("LM_KEYRING_HANG") == 1; }

    // Kills every process in the client's tree with SIGKILL, so that helper processes the client
    // started die with it and not only the direct child.
    static void stop(QProcess &client)
    {
        const QList<qint64> tree = LMProcessLife::processTree(client.processId());
        for (qint64 pid : tree)
            ::kill(pid_t(pid), SIGKILL);
        client.waitForFinished(10000);
    }

private slots:
    void loginPaintsFirst_data()
    {
        QTest::addColumn<bool>("remembered");
        QTest::newRow("first start") << false;
        QTest::newRow("remembered password") << true;
    }
    void loginPaintsFirst()
    {
        QFETCH(bool, remembered);
        // Without a saved remembered user the client has no reason to ask the keyring, so a stuck
        // keyring would prove nothing in this row.
        if (onStuckKeyring() && !remembered)
            QSKIP("the stuck keyring matters only with a remembered password");
        QTemporaryDir home;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("LMGAMEBOX_REPORT_PAINT", "1");
        // Each XDG folder is redirected into the temporary home both for the client and for this
        // process, so that saveUserInfo below writes exactly where the client will read.
        for (const char *name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
            env.insert(name, home.filePath(name));
            qputenv(name, QFile::encodeName(home.filePath(name)));
        }
        if (remembered) {
            LMPaths::instance().setFolderName(QStringLiteral("lmgamebox"));
            LMUserInfo user;
            user.username = QStringLiteral("demo");
            user.nrempass = 2;
            QVERIFY(saveUserInfo(user));
        }

        QProcess stuck;
        if (onStuckKeyring()) {
            QVERIFY(startStuckSecretService(stuck));
        }

        QProcess client;
        client.setProcessEnvironment(env);
        client.start(QStringLiteral(LM_BINARY_DIR "/lmgamebox"), {});
        QVERIFY(client.waitForStarted());
        QByteArray out;
        // Output is collected until the first full line arrives, waiting up to a minute.
        QTRY_VERIFY_WITH_TIMEOUT((out += client.readAllStandardOutput()).contains('\n'), 60000);
        const QByteArray errors = client.readAllStandardError();
        // The first line must report the paint with both counts at zero.
        QCOMPARE(out.left(out.indexOf('\n')), QByteArray("painted webengine=0 helpers=0"));
        // The keyring had not answered when the window painted.
        if (onStuckKeyring())
            QVERIFY2(!errors.contains("no answer within"), errors.constData());

        // Then the web part comes, and with it the hall's web engine.
        QTRY_VERIFY_WITH_TIMEOUT(LMProcessLife::mapsFile(client.processId(), "lmgamebox-web"), 60000);
        // Polls mapsFile first for the web part's name and then for the web engine core library,
        // each within a minute.
        QTRY_VERIFY_WITH_TIMEOUT(LMProcessLife::mapsFile(client.processId(), "libQt6WebEngineCore"), 60000);
        QCOMPARE(client.state(), QProcess::Running);
        stop(client);
        if (onStuckKeyring()) {
            stuck.kill();
            stuck.waitForFinished();
        }
    }
};

LM_TEST_MAIN_WITH_STUCK_SECRET_SERVICE(TestStartup)
#include "tst_startup.moc"
