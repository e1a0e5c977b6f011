// The advertisement button: the list from a real HTTP reply, the turn of the names, when
// the list is asked for again, and what a click opens. Delays run at 10 ms a second.
#include "core/lmurls.h"
#include "hall/lmadcarousel.h"
#include "tests/core/localhttpserver.h"

#include <QDesktopServices>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

namespace {

// With setTiming(kMsPerSecond, ...) one second of the carousel's schedule lasts 10 ms, so the 8 s
// turn is 80 ms and a 60 s retry is 600 ms; the cases compare delays as seconds * kMsPerSecond.
constexpr int kMsPerSecond = 10;
// The fixed clock handed to the carousel; etimes are built from it, so kNow + 30 makes the next
// request due 30 s later, which is 300 ms here.
constexpr qint64 kNow = 1700000000;

QByteArray adReply(const QList<QPair<QString, qint64>> &ads)
{
    QByteArray items;
    for (const auto &ad : ads) {
        // The comma goes only between objects, so the array stays valid JSON for any count.
        if (!items.isEmpty())
            items += ',';
        // Name and number are inserted as they are, without JSON escaping, so names with quotes or
        // backslashes are not for this helper.
        items += QStringLiteral("{\"name\":\"%1\",\"url\":\"http://127.0.0.1:9/%1\",\"etime\":\"%2\"}")
                     .arg(ad.first)
                     .arg(ad.second)
                     .toUtf8();
    }
    return "{\"status\":200,\"message\":\"ok\",\"data\":[" + items + "]}";
}

} // namespace

// Records addresses handed to the default browser.
class UrlCatcher : public QObject
{
    Q_OBJECT

public slots:
    // Called by name: initTestCase registers the string "open" with QDesktopServices, which passes
    // each http QUrl here.
    void open(const QUrl &url) { opened << url.toString(); }

public:
    // Cleared in init, so each case sees only what it opened itself.
    QStringList opened;
};

class TestAdCarousel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void parseReply_data();
    void parseReply();
    void parseSurvivesGarbage();
    void requestDelay_data();
    void requestDelay();
    void namesTakeTurns();
    void replyKindsScheduleNextRequest_data();
    void replyKindsScheduleNextRequest();
    void nextRequestFollows();
    void clickOpensShownItem();

private:
    void startCarousel(const QByteArray &body, int status = 200);

    // Started once for the whole run; its base becomes the site base, so every carousel request
    // lands here.
    LocalHttpServer m_server;
    QToolButton *m_button = nullptr;
    LMAdCarousel *m_carousel = nullptr;
    UrlCatcher m_catcher;
};

void TestAdCarousel::initTestCase()
{
    QVERIFY(m_server.start());
    LMUrls::setSiteBase(m_server.base());
    // Any http address given to QDesktopServices::openUrl goes to m_catcher instead of a real
    // browser.
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &m_catcher, "open");
}

void TestAdCarousel::init()
{
    m_button = new QToolButton;
    // Shown first, so a hidden button at the end of a case was hidden by the carousel.
    m_button->show();
    m_carousel = new LMAdCarousel(m_button);
    m_carousel->setTiming(kMsPerSecond, [] { return kNow; });
    m_catcher.opened.clear();
    // nextRequestFollows counts requests from index 0, so the previous case's must be gone.
    m_server.clearRequests();
}

void TestAdCarousel::cleanup()
{
    // The carousel goes first, while the button it was built on still exists.
    delete m_carousel;
    delete m_button;
}

void TestAdCarousel::startCarousel(const QByteArray &body, int status)
{
    // The reply is set before the request, so the first fetch already gets it; the query is
    // appended to this path, as nextRequestFollows checks.
    m_server.setReply("/app/box_client/boxad", status, body);
    m_carousel->request(QStringLiteral("?uid=1&token=t"));
}

void TestAdCarousel::parseReply_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("etimes");
    // The rows show the reader's rules: missing fields read as empty, numbers come back as text, a
    // non-object element still counts as an empty item, data that is not a list gives true with no
    // items, and a status other than 200 or unreadable JSON gives false.
    QTest::newRow("two items")
        << QByteArray("{\"status\":200,\"data\":[{\"name\":\"a\",\"url\":\"http://x/a\",\"etime\":\"12\"},{\"name\":\"b\"}]}")
        << true << QStringList{"a", "b"} << QStringList{"12", ""};
    QTest::newRow("numbers as numbers")
        << QByteArray("{\"status\":200,\"data\":[{\"name\":5,\"etime\":1700000000}]}")
        << true << QStringList{"5"} << QStringList{"1700000000"};
    QTest::newRow("empty list") << QByteArray("{\"status\":200,\"data\":[]}") << true << QStringList() << QStringList();
    QTest::newRow("data not a list") << QByteArray("{\"status\":200,\"data\":\"x\"}") << true << QStringList() << QStringList();
    QTest::newRow("element not an object")
        << QByteArray("{\"status\":200,\"data\":[3,{\"name\":\"b\"}]}") << true << QStringList{"", "b"} << QStringList{"", ""};
    QTest::newRow("service error") << QByteArray("{\"status\":500,\"message\":\"x\",\"data\":[{\"name\":\"a\"}]}")
                                   << false << QStringList() << QStringList();
    QTest::newRow("no json") << QByteArray("<html>") << false << QStringList() << QStringList();
    QTest::newRow("empty body") << QByteArray() << false << QStringList() << QStringList();
    QTest::newRow("truncated") << QByteArray("{\"status\":200,\"data\":[{\"name\":\"a\"") << false << QStringList()
                               << QStringList();
}

void TestAdCarousel::parseReply()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, ok);
    QFETCH(QStringList, names);
    QFETCH(QStringList, etimes);
    QList<AdItem> items;
    QCOMPARE(parseAdReply(body, &items), ok);
    QStringList gotNames;
    QStringList gotEtimes;
    for (const AdItem &item : items) {
        gotNames << item.name;
        gotEtimes << item.etime;
    }
    QCOMPARE(gotNames, names);
    QCOMPARE(gotEtimes, etimes);
}

// Random and mangled bodies never crash the reader and never give items with a false result.
void TestAdCarousel::parseSurvivesGarbage()
{
    const QByteArray good = adReply({{QStringLiteral("甲"), kNow + 30}, {QStringLiteral("乙"), kNow}});
    // A fixed seed makes each run damage the bodies the same way; the rounds split evenly over
    // three kinds of damage.
    QRandomGenerator random(20261213);
    for (int round = 0; round < 3000; ++round) {
        QByteArray body = good;
        switch (round % 3) {
        case 0:
            // bounded(size + 1) allows any length from 0 up to the full body.
            body.truncate(int(random.bounded(body.size() + 1)));
            break;
        case 1:
            for (int i = 0; i < 4; ++i)
                body[int(random.bounded(body.size()))] = char(random.bounded(256));
            break;
        default:
            body.resize(int(random.bounded(64)));
            for (char &c : body)
                c = char(random.bounded(256));
            break;
        }
        QList<AdItem> items;
        // Only a false result is checked; a true result may carry any items.
        if (!parseAdReply(body, &items))
            QVERIFY(items.isEmpty());
    }
}

void TestAdCarousel::requestDelay_data()
{
    QTest::addColumn<QStringList>("etimes");
    QTest::addColumn<qint64>("delay");
    // Only the first item's etime counts: 1700000030 - kNow is 30, and the second item's "1" is
    // ignored.
    QTest::newRow("first ends later") << QStringList{"1700000030", "1"} << qint64(30);
    // An etime already past gives 10 s rather than a negative delay; "soon" reads as 0, which is
    // also past.
    QTest::newRow("first ended: 10 s") << QStringList{"1699999990", "1700000500"} << qint64(10);
    QTest::newRow("ends now") << QStringList{"1700000000"} << qint64(0);
    QTest::newRow("not a number counts as 0") << QStringList{"soon"} << qint64(10);
    // -1 marks that an empty list gives no delay from etimes.
    QTest::newRow("empty list") << QStringList() << qint64(-1);
}

void TestAdCarousel::requestDelay()
{
    QFETCH(QStringList, etimes);
    QFETCH(qint64, delay);
    QList<AdItem> items;
    for (const QString &e : etimes)
        items.append(AdItem{QStringLiteral("n"), QString(), e});
    QCOMPARE(adRequestDelay(items, kNow), delay);
}

void TestAdCarousel::namesTakeTurns()
{
    QStringList shown;
    // The texts as the list arrives (nothing before the first turn) and after each turn.
    connect(m_carousel, &LMAdCarousel::replied, this, [&] { shown << m_button->text(); });
    connect(m_carousel->carouselTimer(), &QTimer::timeout, this, [&] { shown << m_button->text(); });
    // 甲 ends an hour later, so the next request is 36 s away in test time and cannot interrupt the
    // 80 ms turns.
    startCarousel(adReply({{QStringLiteral("甲"), kNow + 3600}, {QStringLiteral("乙"), 0}, {QStringLiteral("丙"), 0}}));
    QTRY_COMPARE_WITH_TIMEOUT(m_carousel->items().size(), 3, 10000);
    QVERIFY(m_button->isVisible());
    QCOMPARE(m_carousel->carouselTimer()->interval(), 8 * kMsPerSecond);
    QTRY_VERIFY_WITH_TIMEOUT(shown.size() >= 5, 10000);
    // The first text, taken at the reply, is empty; after 丙 the turns wrap back to 甲.
    QCOMPARE(shown.mid(0, 5), (QStringList{"", "甲", "乙", "丙", "甲"}));
}

void TestAdCarousel::replyKindsScheduleNextRequest_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("seconds");
    QTest::addColumn<bool>("visible");
    QTest::addColumn<bool>("turning");   // an "ok" reply (re)starts the turns
    // 30 comes from the etime, 10 from a first item already ended, and 60 is the retry after an
    // empty list or any failure; an empty list still starts the turns but hides the button.
    QTest::newRow("first ends in 30 s") << adReply({{"a", kNow + 30}}) << 200 << 30 << true << true;
    QTest::newRow("first ended") << adReply({{"a", kNow - 100}, {"b", kNow + 900}}) << 200 << 10 << true << true;
    QTest::newRow("empty list: retry like a failure") << adReply({}) << 200 << 60 << false << true;
    QTest::newRow("service error") << QByteArray("{\"status\":403,\"message\":\"请先登录\"}") << 200 << 60 << false
                                   << false;
    QTest::newRow("http error") << QByteArray("oops") << 500 << 60 << false << false;
    QTest::newRow("broken body") << QByteArray("{\"status\":200,\"data\":[") << 200 << 60 << false << false;
}

void TestAdCarousel::replyKindsScheduleNextRequest()
{
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(int, seconds);
    QFETCH(bool, visible);
    QFETCH(bool, turning);
    startCarousel(body, status);
    // The wait ends only once the delay is at least 0, that is once this reply has scheduled the
    // next request.
    QTRY_VERIFY_WITH_TIMEOUT(m_carousel->lastScheduledDelay() >= 0, 10000);
    QCOMPARE(m_carousel->lastScheduledDelay(), seconds * kMsPerSecond);
    QCOMPARE(m_button->isVisible(), visible);
    QCOMPARE(m_carousel->carouselTimer()->isActive(), turning);
}

void TestAdCarousel::nextRequestFollows()
{
    // The item ends 2 s later, which is 20 ms here, so the next request follows almost at once.
    startCarousel(adReply({{"a", kNow + 2}}));
    QSignalSpy again(m_carousel, &LMAdCarousel::requested);
    QVERIFY(again.wait(10000));
    QTRY_VERIFY_WITH_TIMEOUT(m_server.requests().size() >= 2, 10000);
    // The second request repeats the first one's query.
    const QByteArray target = m_server.requests().at(1).target;
    QCOMPARE(target, QByteArray("/app/box_client/boxad?uid=1&token=t"));
}

void TestAdCarousel::clickOpensShownItem()
{
    // Before the first turn the button is empty: a click then opens nothing.
    int openedBeforeTurn = -1;
    connect(m_carousel, &LMAdCarousel::replied, this, [&] {
        // At the reply no turn has run and the button has no text yet, so nothing matches and
        // nothing opens.
        m_carousel->openUrl();
        openedBeforeTurn = int(m_catcher.opened.size());
    });
    startCarousel(adReply({{"a", kNow + 3600}, {"b", 0}}));
    QTRY_COMPARE_WITH_TIMEOUT(openedBeforeTurn, 0, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(m_button->text(), QStringLiteral("a"), 10000);
    // Stopping the turns keeps the text at "a" while openUrl looks up the item by that text.
    m_carousel->carouselTimer()->stop();
    m_carousel->openUrl();
    QCOMPARE(m_catcher.opened, QStringList{QStringLiteral("http://127.0.0.1:9/a")});
    // A name no longer in the list opens nothing.
    m_button->setText(QStringLiteral("gone"));
    m_carousel->openUrl();
    QCOMPARE(m_catcher.opened.size(), 1);
}

QTEST_MAIN(TestAdCarousel)
#include "tst_adcarousel.moc"
