#include "account/lmpasswordstore.h"
#include "core/lmpaths.h"
#include "tests/common/lmsitefixture.h"

#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QtTest>

// The real client, started in its normal mode against a running site: the login window
// shows itself, reads the remembered password from the keyring and signs in by itself
// 500 ms later and saves the user; a wrong remembered password keeps it on screen.
class TestClientSignIn final : public QObject
{
    Q_OBJECT

private:
    static QString run(const QString &program, const QStringList &args)
    {
        QProcess p;
        p.start(program, args);
        p.waitForFinished(10000);
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }
    static bool loginShown(qint64 pid)
    {
        return !run("xdotool", {"search", "--onlyvisible", "--pid", QString::number(pid), "--name",
                                QString::fromUtf8("^登录$")})
                    .isEmpty();
    }
    static QString savedPhoto(const QString &user)
    {
        QSettings login(LMPaths::instance().settingsDir(user) + "login.ini", QSettings::IniFormat);
        return login.value("LMUser/photo").toString();
    }
    static void rememberUser(const QString &user, int autoLogin)
    {
        QFile::remove(LMPaths::instance().settingsDir(user) + "login.ini");
        QSettings login(LMPaths::instance().settingsDir(user) + "login.ini", QSettings::IniFormat);
        login.beginGroup("LMUser");
        login.setValue("username", user);
        login.setValue("nrempass", 2);
        login.setValue("nautologin", autoLogin);
        login.endGroup();
        QSettings latest(LMPaths::instance().settingsDir() + "latest.ini", QSettings::IniFormat);
        latest.setValue("LMUser-LatestLogin/username", user);
    }

    LMSiteFixture m_site;

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIntValue("LM_KEYRING") != 1)
            QSKIP("run through with-keyring.sh");
        if (QStandardPaths::findExecutable("xdotool").isEmpty())
            QSKIP("needs xdotool");
        QVERIFY2(m_site.start(), qPrintable(m_site.errorString()));
        LMPaths::instance().setFolderName("lmgamebox");
    }

    void autoSignIn_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("signsIn");
        QTest::newRow("right password") << "demo123" << true;
        QTest::newRow("wrong password") << "not-demo123" << false;
    }
    void autoSignIn()
    {
        QFETCH(QString, stored);
        QFETCH(bool, signsIn);
        rememberUser("demo", 2);
        QCOMPARE(LMPasswordStore::writePassword("demo", stored), LMPasswordStore::Status::Ok);

        QProcess client;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("LMGAMEBOX_SITE", m_site.baseUrl());
        client.setProcessEnvironment(env);
        client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        client.start(QStringLiteral(LM_BINARY_DIR "/lmgamebox"), {});
        QVERIFY(client.waitForStarted());

        // xdotool can miss a window while other tests' windows come and go: only "found"
        // is trusted. A sign-in shows in the files: saving writes the photo key.
        // The check runs once more after the wait ends, when a quick sign-in may already
        // have hidden the window: latch the first sighting.
        bool shown = false;
        QTRY_VERIFY_WITH_TIMEOUT(shown = shown || loginShown(client.processId()), 30000);
        if (signsIn) {
            QTRY_VERIFY_WITH_TIMEOUT(savedPhoto("demo") == ":/pub/defaulthead", 30000);
        } else {
            QTest::qWait(2500);
            bool stillShown = false;
            QTRY_VERIFY(stillShown = stillShown || loginShown(client.processId()));
            QVERIFY(savedPhoto("demo").isEmpty());
        }
        QCOMPARE(client.state(), QProcess::Running);
        client.terminate();
        if (!client.waitForFinished(5000)) {
            client.kill();
            client.waitForFinished(5000);
        }
    }
};

QTEST_GUILESS_MAIN(TestClientSignIn)
#include "tst_clientsignin.moc"
