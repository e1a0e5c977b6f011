#include "account/lmpasswordstore.h"
#include "tests/common/lmstucksecretservice.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QtTest>

#include <memory>

// Runs three times: under with-keyring.sh (a real gnome-keyring, LM_KEYRING=1), without
// any session bus, where every call must answer "no keyring" quickly, and on a bus where
// the Secret Service name belongs to a process that never answers (LM_KEYRING_HANG=1).
class TestPasswordStore final : public QObject
{
    Q_OBJECT

private:
    static bool haveKeyring() { return qEnvironmentVariableIntValue("LM_KEYRING") == 1; }
    static bool hangingKeyring() { return qEnvironmentVariableIntValue("LM_KEYRING_HANG") == 1; }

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
        if (haveKeyring() || hangingKeyring())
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

    // The read that does not wait: it returns at once, the event loop runs on, and the
    // outcome arrives once.
    void readLater()
    {
        if (hangingKeyring())
            QSKIP("readLaterStuck covers a keyring that never answers");
        if (haveKeyring())
            QCOMPARE(LMPasswordStore::writePassword("later", "pw-later"), LMPasswordStore::Status::Ok);
        QObject context;
        int calls = 0;
        LMPasswordStore::Status status = LMPasswordStore::Status::Ok;
        QString read = "stale";
        LMPasswordStore::readPasswordLater("later", &context, [&](LMPasswordStore::Status s, const QString &text) {
            ++calls;
            status = s;
            read = text;
        });
        QCOMPARE(calls, 0);
        QTRY_COMPARE(calls, 1);
        QCOMPARE(status, haveKeyring() ? LMPasswordStore::Status::Ok : LMPasswordStore::Status::NoKeyring);
        QCOMPARE(read, haveKeyring() ? QString("pw-later") : QString());
        // Its time-out is gone with the answer, so no second outcome can follow.
        QTRY_VERIFY(context.findChildren<QTimer *>().isEmpty());
        QCOMPARE(calls, 1);
        if (haveKeyring())
            LMPasswordStore::removePassword("later");
    }

    // A keyring that never answers: the call returns at once, the loop keeps running, and
    // the time-out gives "no keyring"; with the context gone nothing is called at all.
    void readLaterStuck()
    {
        // Its own run: a time-out stops all further asking in the process.
        if (!hangingKeyring() || qEnvironmentVariableIntValue("LM_KEYRING_HANG_LATER") != 1)
            QSKIP("runs alone on a bus with a Secret Service that never answers");
        QProcess stuck;
        QVERIFY(startStuckSecretService(stuck));
        LMPasswordStore::setTimeout(1000);

        auto gone = std::make_unique<QObject>();
        bool goneCalled = false;
        LMPasswordStore::readPasswordLater("demo", gone.get(), [&](LMPasswordStore::Status, const QString &) { goneCalled = true; });
        gone.reset();

        QObject context;
        QElapsedTimer clock;
        clock.start();
        int calls = 0;
        LMPasswordStore::Status status = LMPasswordStore::Status::Ok;
        LMPasswordStore::readPasswordLater("demo", &context, [&](LMPasswordStore::Status s, const QString &) {
            ++calls;
            status = s;
        });
        QVERIFY2(clock.elapsed() < 500, qPrintable(QString::number(clock.elapsed())));
        bool loopRan = false;
        QTimer::singleShot(0, [&] { loopRan = true; });
        QTRY_VERIFY(loopRan);
        QCOMPARE(calls, 0);
        QTRY_COMPARE_WITH_TIMEOUT(calls, 1, 10000);
        QCOMPARE(status, LMPasswordStore::Status::NoKeyring);
        QVERIFY(!goneCalled);

        stuck.kill();
        stuck.waitForFinished();
    }

    // A service that takes the call and never answers costs one time-out, then no more.
    void stuckKeyring()
    {
        if (!hangingKeyring())
            QSKIP("runs on a bus with a Secret Service that never answers");
        QProcess stuck;
        QVERIFY(startStuckSecretService(stuck));

        LMPasswordStore::setTimeout(1000);
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(LMPasswordStore::readPassword("demo", nullptr), LMPasswordStore::Status::NoKeyring);
        const qint64 first = clock.elapsed();
        QVERIFY2(first >= 900 && first < 5000, qPrintable(QString::number(first)));
        clock.restart();
        QCOMPARE(LMPasswordStore::writePassword("demo", "x"), LMPasswordStore::Status::NoKeyring);
        QVERIFY(!LMPasswordStore::isAvailable());
        QVERIFY2(clock.elapsed() < 200, qPrintable(QString::number(clock.elapsed())));

        stuck.kill();
        stuck.waitForFinished();
    }
};

LM_TEST_MAIN_WITH_STUCK_SECRET_SERVICE(TestPasswordStore)
#include "tst_passwordstore.moc"
