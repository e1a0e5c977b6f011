#include "account/lmpasswordstore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QtTest>

// Runs twice: under with-keyring.sh (a real gnome-keyring, LM_KEYRING=1) and without
// any session bus, where every call must answer "no keyring" quickly.
class TestPasswordStore final : public QObject
{
    Q_OBJECT

private:
    static bool haveKeyring() { return qEnvironmentVariableIntValue("LM_KEYRING") == 1; }

private slots:
    void initTestCase()
    {
        LMPasswordStore::setTimeout(5000);
    }

    void roundTrip_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::newRow("ascii") << "demo" << "demo123";
        QTest::newRow("chinese name") << QString::fromUtf8("玩家一号") << "secret";
        QTest::newRow("chinese password") << "demo2" << QString::fromUtf8("密码 with space");
        QTest::newRow("symbols") << "a&b=c" << "p&w=%x\"'\\";
    }
    void roundTrip()
    {
        if (!haveKeyring())
            QSKIP("needs the Secret Service (run through with-keyring.sh)");
        QFETCH(QString, user);
        QFETCH(QString, password);

        QString read;
        QCOMPARE(LMPasswordStore::readPassword(user, &read), LMPasswordStore::Status::NotFound);
        QVERIFY(read.isEmpty());

        QCOMPARE(LMPasswordStore::writePassword(user, password), LMPasswordStore::Status::Ok);
        QCOMPARE(LMPasswordStore::readPassword(user, &read), LMPasswordStore::Status::Ok);
        QCOMPARE(read, password);

        // Overwriting replaces, it does not add a second entry.
        QCOMPARE(LMPasswordStore::writePassword(user, password + "2"), LMPasswordStore::Status::Ok);
        QCOMPARE(LMPasswordStore::readPassword(user, &read), LMPasswordStore::Status::Ok);
        QCOMPARE(read, password + "2");

        QCOMPARE(LMPasswordStore::removePassword(user), LMPasswordStore::Status::Ok);
        QCOMPARE(LMPasswordStore::readPassword(user, &read), LMPasswordStore::Status::NotFound);
        // Removing what is not there is no error.
        QVERIFY(LMPasswordStore::removePassword(user) != LMPasswordStore::Status::NoKeyring);
    }

    void keyedByUser()
    {
        if (!haveKeyring())
            QSKIP("needs the Secret Service (run through with-keyring.sh)");
        QCOMPARE(LMPasswordStore::writePassword("alice", "pa"), LMPasswordStore::Status::Ok);
        QCOMPARE(LMPasswordStore::writePassword("bob", "pb"), LMPasswordStore::Status::Ok);
        QString read;
        QCOMPARE(LMPasswordStore::readPassword("alice", &read), LMPasswordStore::Status::Ok);
        QCOMPARE(read, QString("pa"));
        QCOMPARE(LMPasswordStore::removePassword("alice"), LMPasswordStore::Status::Ok);
        QCOMPARE(LMPasswordStore::readPassword("bob", &read), LMPasswordStore::Status::Ok);
        QCOMPARE(read, QString("pb"));
        QVERIFY(LMPasswordStore::isAvailable());
        LMPasswordStore::removePassword("bob");
    }

    void noKeyring()
    {
        if (haveKeyring())
            QSKIP("runs without a session bus");
        QElapsedTimer clock;
        clock.start();
        QString read = "stale";
        QCOMPARE(LMPasswordStore::readPassword("demo", &read), LMPasswordStore::Status::NoKeyring);
        QVERIFY(read.isEmpty());
        QCOMPARE(LMPasswordStore::writePassword("demo", "demo123"), LMPasswordStore::Status::NoKeyring);
        QCOMPARE(LMPasswordStore::removePassword("demo"), LMPasswordStore::Status::NoKeyring);
        QVERIFY(!LMPasswordStore::isAvailable());
        QVERIFY(!LMPasswordStore::lastError().isEmpty());
        // Without a bus the answer comes at once, not after the time-out.
        QVERIFY2(clock.elapsed() < LMPasswordStore::timeout(), qPrintable(QString::number(clock.elapsed())));
    }
};

QTEST_GUILESS_MAIN(TestPasswordStore)
#include "tst_passwordstore.moc"
