/*
 * Checks the two shared record types, LMSmallInfo and _combined_data, as plain values and as
 * signal arguments. RecordSender emits them, and RecordReceiver stores the last one and counts
 * deliveries so the QTRY macros can wait for queued calls. initTestCase must run
 * registerSharedMetaTypes first, because type-name lookups and string-based queued connections
 * depend on the registered names. The equality cases show that two _combined_data values compare
 * equal exactly when their hwndPage matches, which is what lets QList find and remove them by
 * page.
 */
#include "core/lmsharedrecords.h"

#include <QList>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QVariant>

// Declares only signals; the tests emit them directly to push a record through a connection.
class RecordSender : public QObject
{
    Q_OBJECT

signals:
    void smallInfo(const LMSmallInfo &info);
    void combined(const _combined_data &data);
};

// Keeps the last record it received, and m_count rises once per delivery so a test can wait until
// a queued call has run.
class RecordReceiver : public QObject
{
    Q_OBJECT

public slots:
    void takeSmallInfo(const LMSmallInfo &info) { m_small = info; ++m_count; }
    void takeCombined(const _combined_data &data) { m_combined = data; ++m_count; }

public:
    LMSmallInfo m_small;
    _combined_data m_combined;
    int m_count = 0;
};

// The shared records as values and through queued signals.
class TestRecords : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void defaults();
    void registeredNames();
    void smallInfoThroughQueuedSignal();
    void combinedDataThroughQueuedSignal();
    void combinedEquality_data();
    void combinedEquality();
    void listFindsByPage();
};

namespace {

// Sets every field to a non-default value, including non-ASCII text and a URL with a query, so any
// field lost on copy shows up in compareSmallInfo.
LMSmallInfo filledSmallInfo()
{
    LMSmallInfo info;
    info.level = QStringLiteral("child");
    info.username = QString::fromUtf8("小号一");
    info.note = QStringLiteral("note & more");
    info.uid = QStringLiteral("1001");
    info.gid = QStringLiteral("22");
    info.sid = QStringLiteral("333");
    info.server_name = QString::fromUtf8("双线一服");
    info.platform = QStringLiteral("4");
    info.game_name_public = QStringLiteral("Game");
    info.url = QStringLiteral("http://game.example/start?sid=333");
    info.password = QStringLiteral("pw");
    info.bind_id = QStringLiteral("55");
    info.bind_status = true;
    return info;
}

void compareSmallInfo(const LMSmallInfo &a, const LMSmallInfo &b)
{
    QCOMPARE(a.level, b.level);
    QCOMPARE(a.username, b.username);
    QCOMPARE(a.note, b.note);
    QCOMPARE(a.uid, b.uid);
    QCOMPARE(a.gid, b.gid);
    QCOMPARE(a.sid, b.sid);
    QCOMPARE(a.server_name, b.server_name);
    QCOMPARE(a.platform, b.platform);
    QCOMPARE(a.game_name_public, b.game_name_public);
    QCOMPARE(a.url, b.url);
    QCOMPARE(a.password, b.password);
    QCOMPARE(a.bind_id, b.bind_id);
    QCOMPARE(a.bind_status, b.bind_status);
}

} // namespace

// Runs once before all tests; the name lookups and the SIGNAL/SLOT queued connections below depend
// on this registration.
void TestRecords::initTestCase()
{
    registerSharedMetaTypes();
}

void TestRecords::defaults()
{
    const LMSmallInfo info;
    QVERIFY(info.level.isEmpty() && info.url.isEmpty() && info.bind_id.isEmpty());
    QCOMPARE(info.bind_status, false);
    const _combined_data data;
    QCOMPARE(data.hwndPage, LMHandle(0));
    QCOMPARE(data.hwndHost, LMHandle(0));
    QCOMPARE(data.hwndWindow, LMHandle(0));
    QCOMPARE(data.nSmall, 0);
    QVERIFY(data.strTitle.isEmpty());
    QVERIFY(data.pProcess == nullptr);
}

void TestRecords::registeredNames()
{
    QCOMPARE(QMetaType::fromName("LMSmallInfo"), QMetaType::fromType<LMSmallInfo>());
    QCOMPARE(QMetaType::fromName("_combined_data"), QMetaType::fromType<_combined_data>());
    const QVariant v = QVariant::fromValue(filledSmallInfo());
    QCOMPARE(v.typeName(), "LMSmallInfo");
    compareSmallInfo(v.value<LMSmallInfo>(), filledSmallInfo());
}

void TestRecords::smallInfoThroughQueuedSignal()
{
    // Across threads, as between a worker and the hall.
    RecordSender sender;
    RecordReceiver receiver;
    QThread thread;
    receiver.moveToThread(&thread);
    thread.start();
    connect(&sender, &RecordSender::smallInfo, &receiver, &RecordReceiver::takeSmallInfo, Qt::QueuedConnection);
    LMSmallInfo info = filledSmallInfo();
    emit sender.smallInfo(info);
    // Changing the local copy after emitting must not reach the receiver, because the queued call
    // carries its own copy taken at emit time.
    info.note = QStringLiteral("changed after sending");
    QTRY_COMPARE(receiver.m_count, 1);
    // The thread is stopped before m_small is read here, so this read does not race the receiver's
    // thread.
    thread.quit();
    thread.wait();
    compareSmallInfo(receiver.m_small, filledSmallInfo());

    // And by name through a string-based queued connection.
    RecordReceiver local;
    // No thread is involved here; the queued call runs when QTRY_COMPARE spins this thread's event
    // loop.
    connect(&sender, SIGNAL(smallInfo(LMSmallInfo)), &local, SLOT(takeSmallInfo(LMSmallInfo)), Qt::QueuedConnection);
    emit sender.smallInfo(filledSmallInfo());
    QTRY_COMPARE(local.m_count, 1);
    compareSmallInfo(local.m_small, filledSmallInfo());
}

void TestRecords::combinedDataThroughQueuedSignal()
{
    RecordSender sender;
    RecordReceiver receiver;
    connect(&sender, SIGNAL(combined(_combined_data)), &receiver, SLOT(takeCombined(_combined_data)),
            Qt::QueuedConnection);
    _combined_data data;
    data.hwndPage = 0x1234;
    data.hwndHost = 0x5678;
    data.hwndWindow = 0x9abc;
    data.nSmall = 1;
    data.strTitle = QString::fromUtf8("游戏标签");
    // An arbitrary address that is only compared and never used, to show that the pointer value is
    // carried through as is.
    data.pProcess = reinterpret_cast<ChildWebHost *>(quintptr(0x1000));
    emit sender.combined(data);
    QTRY_COMPARE(receiver.m_count, 1);
    QCOMPARE(receiver.m_combined.hwndPage, data.hwndPage);
    QCOMPARE(receiver.m_combined.hwndHost, data.hwndHost);
    QCOMPARE(receiver.m_combined.hwndWindow, data.hwndWindow);
    QCOMPARE(receiver.m_combined.nSmall, 1);
    QCOMPARE(receiver.m_combined.strTitle, data.strTitle);
    QCOMPARE(receiver.m_combined.pProcess, data.pProcess);
}

void TestRecords::combinedEquality_data()
{
    QTest::addColumn<quintptr>("pageA");
    QTest::addColumn<QString>("titleA");
    QTest::addColumn<quintptr>("pageB");
    QTest::addColumn<QString>("titleB");
    QTest::addColumn<bool>("equal");
    // The rows show that only hwndPage decides equality: the titles may differ and the values are
    // still equal.
    QTest::newRow("same page, other title") << quintptr(7) << "a" << quintptr(7) << "b" << true;
    QTest::newRow("other page, same title") << quintptr(7) << "a" << quintptr(8) << "a" << false;
    QTest::newRow("both empty") << quintptr(0) << "" << quintptr(0) << "" << true;
}

void TestRecords::combinedEquality()
{
    QFETCH(quintptr, pageA);
    QFETCH(QString, titleA);
    QFETCH(quintptr, pageB);
    QFETCH(QString, titleB);
    QFETCH(bool, equal);
    _combined_data a;
    a.hwndPage = pageA;
    a.strTitle = titleA;
    // The hosts differ in every row, so a row that expects equality also shows that hwndHost is
    // ignored.
    a.hwndHost = 1;
    _combined_data b;
    b.hwndPage = pageB;
    b.strTitle = titleB;
    b.hwndHost = 2;
    QCOMPARE(a == b, equal);
    QCOMPARE(a != b, !equal);
}

void TestRecords::listFindsByPage()
{
    QList<_combined_data> detached;
    for (int i = 1; i <= 3; ++i) {
        _combined_data d;
        d.hwndPage = LMHandle(i * 100);
        d.strTitle = QString::number(i);
        detached.append(d);
    }
    _combined_data probe;
    probe.hwndPage = 200;
    // The probe carries only page 200, yet it matches the second element because equality looks at
    // hwndPage alone. After it is removed the list holds pages 100 and 300, so index 1 holds title
    // 3.
    QCOMPARE(detached.indexOf(probe), 1);
    QCOMPARE(detached.removeAll(probe), 1);
    QCOMPARE(detached.size(), 2);
    QCOMPARE(detached.at(1).strTitle, QStringLiteral("3"));
}

QTEST_GUILESS_MAIN(TestRecords)
#include "tst_records.moc"
