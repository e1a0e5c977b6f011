/*
 * Tests the request helpers against a LocalHttpServer started on the loopback for each test, plus
 * LMHostileServer instances that misbehave on purpose. init points the LMUrls site base at the
 * server and resets the blocking-get time-out and wait presenter. cleanup clears the base and the
 * LMGAMEBOX_SITE variable, because these settings outlive a single test. The cases cover the
 * address table and its environment override, query encoding, and blockingGet and blockingDownload
 * under normal, slow, oversized and truncated replies. They also cover the shared cookie jar
 * across requests and threads, service-reply parsing and the new-version check.
 */
#include "core/lmcookiejar.h"
#include "core/lmservice.h"
#include "core/lmurls.h"
#include "localhttpserver.h"
#include "tests/common/lmhostileserver.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QSignalSpy>
#include <QThread>
#include <QTest>
#include <QUrl>
#include <QUrlQuery>

#include <iterator>
#include <json/writer.h>

namespace {

// One address function with its expected path below the site base. The first path segment is the
// prefix that disappears when no base is set.
struct AddressRow
{
    const char *name;
    QString (*address)();
    const char *path; // below the site base
};

// Each row becomes one data row of addressTable, tagged with its name.
const AddressRow kAddresses[] = {
    {"login captcha", LMUrls::loginCaptcha, "/account/login_box/captcha.html"},
    {"register captcha", LMUrls::registerCaptcha, "/account/register_box/captcha.html"},
    {"login", LMUrls::loginService, "/account/login_box/service.html"},
    {"register", LMUrls::registerService, "/account/register_box/service.html"},
    {"agreement", LMUrls::agreement, "/account/agreement.html"},
    {"home pane", LMUrls::boxClientIndex, "/app/box_client/index.html"},
    {"recent", LMUrls::recentGames, "/app/box_server/recent"},
    {"my games", LMUrls::myGames, "/app/box_client/mygames"},
    {"game hall", LMUrls::gameHall, "/app/box_game/hall"},
    {"gift info", LMUrls::giftGameInfo, "/app/box_game/gift_gameinfo.html"},
    {"gift", LMUrls::gift, "/app/box_game/gift"},
    {"ads", LMUrls::boxAd, "/app/box_client/boxad"},
    {"game plugin", LMUrls::gamePlugin, "/app/box_client/game_plugin"},
    {"box plugin", LMUrls::gameboxPlugin, "/app/box_client/gamebox_plugin"},
    {"account list", LMUrls::accountList, "/app/box_client/account_list"},
    {"bind", LMUrls::bindAccount, "/app/box_client/bind_account"},
    {"add game", LMUrls::addAccountGame, "/app/box_client/add_acount_game"},
    {"edit note", LMUrls::editNote, "/app/box_client/Edit_Note"},
    {"delete", LMUrls::deleteAccount, "/app/box_client/Delete_Account"},
    {"delete parent", LMUrls::deleteParentAccount, "/app/box_client/delete_parent_account"},
    {"select page", LMUrls::selectPage, "/app/box_client/select_page"},
    {"new version", LMUrls::newVersion, "/app/box_client/newversion"},
    {"redirect", LMUrls::redirect, "/app/box_redirect/index"},
    {"payment", LMUrls::payment, "/pay/payment.html"},
    {"service", LMUrls::customerService, "/www/service.html"},
    {"site home", LMUrls::siteHome, "/www/"},
    {"forum", LMUrls::forum, "/bbs/"},
    {"help", LMUrls::helpThread, "/bbs/thread-202264-1.html"},
};

} // namespace

// Requests, replies and the address table against a real HTTP server on the loopback.
class TestService : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void addressTable_data();
    void addressTable();
    void siteFromEnvironment();
    void invalidSiteFallsBack();

    void encodeQueryValue_data();
    void encodeQueryValue();
    void formatQuery_data();
    void formatQuery();
    void queryValuesArriveWhole_data();
    void queryValuesArriveWhole();
    void credentialAndRedirect();

    void emptyQuerySendsBareAddress();
    void bodyReturnedWhateverTheStatus();
    void unreachableHostGivesEmptyBody();
    void timeOutGivesEmptyBody();
    void cookieSentBackOnLaterRequest();
    void guiThreadRequestsKeepTheirConnection();
    void hostileReplyGivesEmptyBody_data();
    void hostileReplyGivesEmptyBody();
    void download_data();
    void download();
    void boundReplyAborts_data();
    void boundReplyAborts();
    void waitPresenterCoversOwner();
    void workerThreadSharesTheJar();
    void jarAccessorsAndSignals();

    void parseServiceReply_data();
    void parseServiceReply();
    void parseServiceReplySurvivesDeepNesting();

    void offeredVersion_data();
    void offeredVersion();
    void checkNewVersion_data();
    void checkNewVersion();

private:
    // Created afresh in init and deleted in cleanup, so replies and recorded requests never carry
    // over between tests.
    LocalHttpServer *m_server = nullptr;
};

void TestService::init()
{
    m_server = new LocalHttpServer(this);
    QVERIFY(m_server->start());
    LMUrls::setSiteBase(m_server->base());
    // A generous time-out for ordinary tests; the slow and hostile cases lower it themselves.
    setBlockingGetTimeout(10000);
    // Clears any presenter a previous test installed, so blockingGet waits without calling one
    // unless a test sets it.
    setBlockingWaitPresenter(nullptr);
}

void TestService::cleanup()
{
    delete m_server;
    m_server = nullptr;
    // The site base and the environment variable affect every later LMUrls call, so both are reset
    // here to leave the default addresses for the next test.
    LMUrls::setSiteBase(QString());
    qunsetenv("LMGAMEBOX_SITE");
}

void TestService::addressTable_data()
{
    QTest::addColumn<int>("row");
    // Each data row holds only the index into kAddresses, and addressTable looks the entry up
    // again.
    for (int i = 0; i < int(std::size(kAddresses)); ++i)
        QTest::newRow(kAddresses[i].name) << i;
}

void TestService::addressTable()
{
    QFETCH(int, row);
    const AddressRow &entry = kAddresses[row];
    // Under a site base every kind sits below its prefix.
    QCOMPARE(entry.address(), m_server->base() + QLatin1String(entry.path));

    // The site's own hosts otherwise: the same path without the prefix.
    LMUrls::setSiteBase(QString());
    // The variable is cleared as well, because an environment base would otherwise stand in for
    // the cleared site base.
    qunsetenv("LMGAMEBOX_SITE");
    const QUrl url(entry.address());
    QVERIFY(url.isValid());
    QCOMPARE(url.scheme(), QStringLiteral("http"));
    QVERIFY(url.host().endsWith(QLatin1String(".lmgamebox.com")));
    const QString path = QLatin1String(entry.path);
    // Drops the first segment. For /account/login_box/service.html the second slash is at index 8,
    // leaving /login_box/service.html; /www/ becomes / and /bbs/thread-202264-1.html becomes
    // /thread-202264-1.html.
    QCOMPARE(url.path(), path.mid(path.indexOf(QLatin1Char('/'), 1)));
}

void TestService::siteFromEnvironment()
{
    LMUrls::setSiteBase(QString());
    qputenv("LMGAMEBOX_SITE", "http://127.0.0.1:8765/");
    // The environment value ends in a slash, yet the result has a single slash before the path.
    QCOMPARE(LMUrls::loginService(), QStringLiteral("http://127.0.0.1:8765/account/login_box/service.html"));
    QCOMPARE(LMUrls::newVersion(), QStringLiteral("http://127.0.0.1:8765/app/box_client/newversion"));
    QCOMPARE(LMUrls::payment(), QStringLiteral("http://127.0.0.1:8765/pay/payment.html"));
    QCOMPARE(LMUrls::customerService(), QStringLiteral("http://127.0.0.1:8765/www/service.html"));
    QCOMPARE(LMUrls::helpThread(), QStringLiteral("http://127.0.0.1:8765/bbs/thread-202264-1.html"));
    // An explicit base wins over the environment.
    LMUrls::setSiteBase(QStringLiteral("http://localhost:1"));
    QCOMPARE(LMUrls::agreement(), QStringLiteral("http://localhost:1/account/agreement.html"));
}

void TestService::invalidSiteFallsBack()
{
    LMUrls::setSiteBase(QString());
    // The bad values, in turn: a scheme other than http, no scheme, no host, a query in the base,
    // and a script scheme. Each is rejected with a warning and the default host is used instead.
    for (const char *bad : {"ftp://127.0.0.1/", "127.0.0.1:8765", "http://", "http://h/?x=1", "javascript:alert(1)"}) {
        qputenv("LMGAMEBOX_SITE", bad);
        // ignoreMessage also fails the test if this warning is not printed for each bad value.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("LMGAMEBOX_SITE .* is not an http"));
        // The default login address keeps the path without its /account segment, as addressTable
        // expects.
        QCOMPARE(LMUrls::loginService(), QStringLiteral("http://passport.lmgamebox.com/login_box/service.html"));
    }
}

void TestService::encodeQueryValue_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("encoded");
    // Letters, digits and -_.~ stay as they are. The other characters shown, space included,
    // become %XX escapes of their UTF-8 bytes, so one Chinese character becomes three escapes.
    QTest::newRow("plain") << "abc-_.~09" << "abc-_.~09";
    QTest::newRow("ampersand") << "a&b" << "a%26b";
    QTest::newRow("equals") << "a=b" << "a%3Db";
    QTest::newRow("hash") << "a#b" << "a%23b";
    QTest::newRow("plus") << "a+b" << "a%2Bb";
    QTest::newRow("percent") << "100%" << "100%25";
    QTest::newRow("space") << "a b" << "a%20b";
    QTest::newRow("chinese") << QString::fromUtf8("张") << "%E5%BC%A0";
    QTest::newRow("slash and question") << "a/b?c" << "a%2Fb%3Fc";
    QTest::newRow("empty") << "" << "";
}

void TestService::encodeQueryValue()
{
    QFETCH(QString, value);
    QFETCH(QString, encoded);
    QCOMPARE(LMUrls::encodeQueryValue(value), encoded);
}

void TestService::formatQuery_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QString>("expected");
    QTest::newRow("two keys") << "username=%1&password=%2" << QStringList{"a&b", "c=d"}
                              << "username=a%26b&password=c%3Dd";
    // Values are substituted once and not scanned again: the value %2 is encoded to %252 and is
    // not replaced by the second value.
    QTest::newRow("value looks like a placeholder")
        << "a=%1&b=%2" << QStringList{"%2", "x"} << "a=%252&b=x";
    QTest::newRow("placeholder without value stays") << "a=%1&b=%3" << QStringList{"x"} << "a=x&b=%3";
    // %10 is read as one placeholder for the tenth value, not as %1 followed by a 0.
    QTest::newRow("two-digit placeholder")
        << "k=%10" << QStringList{"1", "2", "3", "4", "5", "6", "7", "8", "9", "ten"} << "k=ten";
    QTest::newRow("adjacent") << "%1%2" << QStringList{"a b", "c"} << "a%20bc";
    QTest::newRow("bind dialog")
        << "uid=%1&token=%2&username=%3&password=%4&sid=%5&gid=%6&platform=%7&note=%8"
        << QStringList{"1", "t", "u", "p", "5", "6", "7", "n n"}
        << "uid=1&token=t&username=u&password=p&sid=5&gid=6&platform=7&note=n%20n";
}

void TestService::formatQuery()
{
    QFETCH(QString, pattern);
    QFETCH(QStringList, values);
    QFETCH(QString, expected);
    QCOMPARE(LMUrls::formatQuery(pattern, values), expected);
}

void TestService::queryValuesArriveWhole_data()
{
    QTest::addColumn<QString>("username");
    QTest::addColumn<QString>("note");
    QTest::newRow("ampersand and equals") << "a&password=x" << "n=1&m=2";
    QTest::newRow("hash and plus") << "#frag" << "1+1 = 2";
    QTest::newRow("percent") << "%41%" << "%zz";
    QTest::newRow("non-ascii") << QString::fromUtf8("张三") << QString::fromUtf8("备注 ✓");
}

void TestService::queryValuesArriveWhole()
{
    QFETCH(QString, username);
    QFETCH(QString, note);
    m_server->setReply("/app/box_client/Edit_Note", 200, R"({"status":200})");
    const QString query = LMUrls::formatQuery(QStringLiteral("uid=%1&token=%2&username=%3&note=%4&bind_id=%5"),
                                              {QStringLiteral("7"), QStringLiteral("tok"), username, note,
                                               QStringLiteral("9")});
    blockingGet(LMUrls::editNote(), query);
    QCOMPARE(m_server->requests().size(), 1);
    // The server records only the request target, so a dummy scheme and host are added to let QUrl
    // parse it.
    const QUrl received(QString::fromLatin1("http://h" + m_server->requests().first().target));
    const QUrlQuery fields(received);
    // Fully decoding each item must give back the original text, which shows that &, =, #, + and %
    // inside a value neither split it nor changed it.
    const auto items = fields.queryItems(QUrl::FullyDecoded);
    // Exactly five items means no value leaked an extra key.
    QCOMPARE(items.size(), 5);
    QCOMPARE(items.at(0).first, QStringLiteral("uid"));
    QCOMPARE(items.at(2), qMakePair(QStringLiteral("username"), username));
    QCOMPARE(items.at(3), qMakePair(QStringLiteral("note"), note));
    QCOMPARE(items.at(4), qMakePair(QStringLiteral("bind_id"), QStringLiteral("9")));
}

void TestService::credentialAndRedirect()
{
    // The token is encoded like any query value, so a & in it does not start a new field.
    QCOMPARE(LMUrls::credentialQuery(QStringLiteral("12"), QStringLiteral("ab")), QStringLiteral("?uid=12&token=ab"));
    const QString credentials = LMUrls::credentialQuery(QStringLiteral("12"), QStringLiteral("a&b"));
    QCOMPARE(credentials, QStringLiteral("?uid=12&token=a%26b"));

    const QString target = QStringLiteral("http://www.example.com/pay.html?a=1&b=two words#top");
    const QString redirect = LMUrls::redirectUrl(credentials, target);
    QVERIFY(redirect.startsWith(LMUrls::redirect() + credentials + QStringLiteral("&url=")));
    const QUrlQuery fields{QUrl(redirect)};
    const auto items = fields.queryItems(QUrl::FullyDecoded);
    // The three items are uid, token and url: the & and # inside the target stay inside the url
    // value instead of adding fields or a fragment.
    QCOMPARE(items.size(), 3);
    QCOMPARE(items.at(1), qMakePair(QStringLiteral("token"), QStringLiteral("a&b")));
    QCOMPARE(items.at(2).first, QStringLiteral("url"));
    // The target arrives in its encoded form, in one piece.
    QCOMPARE(QUrl(items.at(2).second), QUrl(target));
    QCOMPARE(items.at(2).second, QString::fromLatin1(QUrl(target).toEncoded()));
}

void TestService::emptyQuerySendsBareAddress()
{
    m_server->setReply("/app/box_client/newversion", 200, "{}");
    // With an empty query no ? is appended; the second request shows that a query is joined after
    // a ?.
    QCOMPARE(blockingGet(LMUrls::newVersion(), QString()), QByteArray("{}"));
    blockingGet(LMUrls::newVersion(), QStringLiteral("a=1"));
    QCOMPARE(m_server->requests().size(), 2);
    QCOMPARE(m_server->requests().at(0).method, QByteArray("GET"));
    QCOMPARE(m_server->requests().at(0).target, QByteArray("/app/box_client/newversion"));
    QCOMPARE(m_server->requests().at(1).target, QByteArray("/app/box_client/newversion?a=1"));
}

void TestService::bodyReturnedWhateverTheStatus()
{
    m_server->setReply("/app/err", 500, R"({"status":500,"message":"down"})");
    // A 500 status does not discard the body, so the caller can read the service's own message
    // from it.
    const QByteArray body = blockingGet(m_server->base() + "/app/err", QString());
    QCOMPARE(body, QByteArray(R"({"status":500,"message":"down"})"));
    QCOMPARE(::parseServiceReply(QString::fromUtf8(body)).result, QStringLiteral("down"));
}

void TestService::unreachableHostGivesEmptyBody()
{
    // A port that was just closed answers with a refusal.
    QTcpServer closed;
    // Listening on port 0 lets the system choose a free port, which is then closed so that nothing
    // answers on it.
    QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 port = closed.serverPort();
    closed.close();
    QElapsedTimer timer;
    timer.start();
    QVERIFY(blockingGet(QStringLiteral("http://127.0.0.1:%1/x").arg(port), QString()).isEmpty());
    // The refusal must be reported quickly, well before the 10000 ms time-out set in init.
    QVERIFY(timer.elapsed() < 5000);
    // A garbled address fails the same way instead of hanging.
    QVERIFY(blockingGet(QStringLiteral("::not a url"), QStringLiteral("a=1")).isEmpty());
}

void TestService::timeOutGivesEmptyBody()
{
    LocalHttpServer::Reply hang;
    // A reply marked hang never answers, so only the time-out can end the request.
    hang.hang = true;
    hang.body = "never";
    m_server->setReply("/app/slow", hang);
    setBlockingGetTimeout(300);
    QElapsedTimer timer;
    timer.start();
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("timed out after 300 ms"));
    QVERIFY(blockingGet(m_server->base() + "/app/slow", QString()).isEmpty());
    // The lower bound allows a little timer slack below the 300 ms time-out; the upper bound shows
    // no longer wait took over.
    QVERIFY(timer.elapsed() >= 250);
    QVERIFY(timer.elapsed() < 5000);
    // Reading the setting back confirms the time-out is kept as set after the failed request.
    QCOMPARE(blockingGetTimeout(), 300);
    // A later request still works.
    m_server->setReply("/app/fast", 200, "ok");
    QCOMPARE(blockingGet(m_server->base() + "/app/fast", QString()), QByteArray("ok"));
}

void TestService::hostileReplyGivesEmptyBody_data()
{
    QTest::addColumn<int>("behaviour");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("warning");

    QByteArray oversized = "{\"status\":200,\"data\":\"";
    // The data string alone is kMaxServiceReplyBytes long, so with the JSON around it the body
    // goes past the limit.
    oversized += QByteArray(int(kMaxServiceReplyBytes), 'x') + "\"}";
    QTest::newRow("oversized body") << int(LMHostileServer::Body) << oversized << "more than the 8388608 allowed";
    QTest::newRow("announced too large") << int(LMHostileServer::HugeAnnounced) << QByteArray("{}")
                                         << "announced 1073741824 bytes";
    QTest::newRow("endless body") << int(LMHostileServer::Endless) << QByteArray() << "larger than 8388608 bytes";
    QTest::newRow("trickling server") << int(LMHostileServer::Trickle) << QByteArray() << "timed out after 1500 ms";
    // The 14 matches the length of the body {"status":200}, which the server sends while
    // announcing more.
    QTest::newRow("cut off") << int(LMHostileServer::ShortBody) << QByteArray("{\"status\":200}")
                             << "received 14 of 42 announced bytes";
}

void TestService::hostileReplyGivesEmptyBody()
{
    QFETCH(int, behaviour);
    QFETCH(QByteArray, body);
    QFETCH(QString, warning);
    LMHostileServer hostile;
    QVERIFY(hostile.isListening());
    hostile.setBehaviour(LMHostileServer::Behaviour(behaviour), body);
    setBlockingGetTimeout(1500);
    // The expected warning is escaped so its text is matched literally, and the test fails if it
    // is not printed.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(warning)));
    QElapsedTimer timer;
    timer.start();
    QVERIFY(blockingGet(hostile.base() + "/account/login_box/service.html", QStringLiteral("a=1")).isEmpty());
    // Bounded by the time-out however the server behaves (a trickle never restarts it).
    QVERIFY2(timer.elapsed() < 20000, qPrintable(QString::number(timer.elapsed())));
    // Only one request reached the server, so a failed reply is not retried.
    QCOMPARE(hostile.requests(), 1);
    // A later request to a sound server still works.
    setBlockingGetTimeout(10000);
    m_server->setReply("/app/fast", 200, "ok");
    QCOMPARE(blockingGet(m_server->base() + "/app/fast", QString()), QByteArray("ok"));
}

void TestService::download_data()
{
    QTest::addColumn<int>("behaviour");
    QTest::addColumn<int>("status");
    QTest::addColumn<qint64>("maxBytes");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("error");

    // Most rows allow kMaxDownloadBytes, so only the rows that pass a smaller maxBytes test a
    // caller's own cap.
    const qint64 big = kMaxDownloadBytes;
    QTest::newRow("whole package") << int(LMHostileServer::Body) << 200 << big << true << "";
    // A package may be larger than a service reply.
    QTest::newRow("larger than a reply") << int(LMHostileServer::Body) << 200 << big << true << "";
    QTest::newRow("shorter than announced") << int(LMHostileServer::ShortBody) << 200 << big << false << "";
    QTest::newRow("over its own cap") << int(LMHostileServer::Body) << 200 << qint64(1000) << false
                                      << "more than the 1000 allowed";
    QTest::newRow("announced beyond the cap") << int(LMHostileServer::HugeAnnounced) << 200 << big << false
                                              << "announced 1073741824 bytes";
    // The cap 1 << 20 is reported as 1048576 in the reason.
    QTest::newRow("endless") << int(LMHostileServer::Endless) << 200 << qint64(1 << 20) << false
                             << "larger than 1048576 bytes";
    QTest::newRow("error status") << int(LMHostileServer::Body) << 404 << big << false << "HTTP status 404";
    QTest::newRow("trickling") << int(LMHostileServer::Trickle) << 200 << big << false << "timed out";
}

void TestService::download()
{
    QFETCH(int, behaviour);
    QFETCH(int, status);
    QFETCH(qint64, maxBytes);
    QFETCH(bool, ok);
    QFETCH(QString, error);
    // For the row tagged larger than a reply, the package is 4096 bytes beyond
    // kMaxServiceReplyBytes, which shows that downloads use a separate, larger cap. Every other
    // row sends 5000 bytes.
    const bool large = QByteArray(QTest::currentDataTag()) == "larger than a reply";
    const QByteArray package = large ? QByteArray(int(kMaxServiceReplyBytes) + 4096, 'z') : QByteArray(5000, 'p');
    LMHostileServer hostile;
    hostile.setBehaviour(LMHostileServer::Behaviour(behaviour), package, status);
    setBlockingGetTimeout(1500);
    if (!ok)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Download of .* failed")));
    // Pre-filled so that a failed download must clear it rather than leave stale bytes behind.
    QByteArray body = "left over";
    QString reason;
    QCOMPARE(blockingDownload(hostile.base() + "/app/download/plugins/x.zip", &body, &reason, nullptr, maxBytes), ok);
    if (ok) {
        QCOMPARE(body, package);
        QVERIFY(reason.isEmpty());
    } else {
        QVERIFY(body.isEmpty());
        QVERIFY(!reason.isEmpty());
        // The reason must contain the row's text, such as HTTP status 404 for the error-status
        // row.
        QVERIFY2(reason.contains(error), qPrintable(reason));
    }
}

void TestService::boundReplyAborts_data()
{
    QTest::addColumn<int>("behaviour");
    QTest::addColumn<QString>("warning");
    QTest::newRow("endless") << int(LMHostileServer::Endless) << "larger than 1048576 bytes";
    QTest::newRow("announced too large") << int(LMHostileServer::HugeAnnounced) << "larger than 1048576 bytes";
    QTest::newRow("trickling") << int(LMHostileServer::Trickle) << "timed out after 1500 ms";
}

void TestService::boundReplyAborts()
{
    // The asynchronous requests (captcha pictures, lists) get the same bounds.
    QFETCH(int, behaviour);
    QFETCH(QString, warning);
    LMHostileServer hostile;
    hostile.setBehaviour(LMHostileServer::Behaviour(behaviour), QByteArray("{}"));
    setBlockingGetTimeout(1500);
    QNetworkAccessManager manager;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(warning)));
    // boundReply applies the same byte cap, here 1 << 20, and the current time-out to a reply from
    // any manager.
    QNetworkReply *reply = boundReply(manager.get(QNetworkRequest(QUrl(hostile.base() + "/app/box_client/boxad"))),
                                      1 << 20);
    QSignalSpy finished(reply, &QNetworkReply::finished);
    // Waiting up to 20 s leaves room for the 1500 ms time-out in the trickling row.
    QVERIFY(finished.wait(20000));
    // An abort for size or for time shows up as a cancelled operation rather than as a network
    // error.
    QCOMPARE(reply->error(), QNetworkReply::OperationCanceledError);
    delete reply;
}

void TestService::cookieSentBackOnLaterRequest()
{
    LocalHttpServer::Reply captcha;
    captcha.body = "PNG";
    // The captcha reply sets a session cookie that the next request to the same host must send
    // back.
    captcha.headers.append(qMakePair(QByteArray("Set-Cookie"), QByteArray("PHPSESSID=s3ss10n; Path=/")));
    m_server->setReply("/account/login_box/captcha.html", captcha);
    m_server->setReply("/account/login_box/service.html", 200, R"({"status":200})");

    QPointer<LMCookieJar> jar = sharedCookieJar();
    blockingGet(LMUrls::loginCaptcha(), QStringLiteral("width=80&height=35&fs=16&t=1"));
    // The request's manager is gone; the shared jar is not.
    QVERIFY(!jar.isNull());
    QVERIFY(jar->parent() == nullptr);
    QCOMPARE(jar->cookies().size(), 1);

    blockingGet(LMUrls::loginService(), QStringLiteral("username=u&password=p"));
    QCOMPARE(m_server->requests().size(), 2);
    // The first request goes out with no cookie, and the second with only the name and value; the
    // path attribute is not sent.
    QVERIFY(!m_server->requests().at(0).headers.contains("cookie"));
    QCOMPARE(m_server->requests().at(1).headers.value("cookie"), QByteArray("PHPSESSID=s3ss10n"));
    // The jar is shared by every test, so its cookies are cleared here to keep later tests from
    // sending them.
    jar->setCookies({});
}

void TestService::guiThreadRequestsKeepTheirConnection()
{
    // Keep-alive lets the server hold the connection open so the next request can reuse it.
    m_server->setKeepAlive(true);
    m_server->setReply("/app/a", 200, "first");
    m_server->setReply("/app/b", 200, "second");
    const int before = m_server->connections();
    QByteArray body;
    QVERIFY(blockingDownload(m_server->base() + QStringLiteral("/app/a"), &body));
    QCOMPARE(body, QByteArray("first"));
    QVERIFY(blockingDownload(m_server->base() + QStringLiteral("/app/b"), &body));
    QCOMPARE(body, QByteArray("second"));
    // The second request went over the first one's connection.
    QCOMPARE(m_server->connections() - before, 1);

    // A request cut short (here: too large) does not spoil the next one.
    m_server->setReply("/app/big", 200, QByteArray(4096, 'x'));
    // A cap of 100 bytes fails against the 4096-byte body.
    QVERIFY(!blockingDownload(m_server->base() + QStringLiteral("/app/big"), &body, nullptr, nullptr, 100));
    QVERIFY(blockingDownload(m_server->base() + QStringLiteral("/app/a"), &body));
    QCOMPARE(body, QByteArray("first"));
}

void TestService::waitPresenterCoversOwner()
{
    m_server->setReply("/app/x", 200, "body");
    QObject owner;
    QObject *seenOwner = nullptr;
    int calls = 0;
    // This presenter runs its own event loop until the reply finishes, as a dialog would.
    setBlockingWaitPresenter([&](QObject *o, QNetworkReply *reply) {
        ++calls;
        seenOwner = o;
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        if (!reply->isFinished())
            loop.exec();
    });
    // With an owner, the presenter is called once and receives that owner.
    QCOMPARE(blockingGet(m_server->base() + "/app/x", QString(), &owner), QByteArray("body"));
    QCOMPARE(calls, 1);
    QCOMPARE(seenOwner, &owner);
    // Without an owner no dialog is shown.
    QCOMPARE(blockingGet(m_server->base() + "/app/x", QString()), QByteArray("body"));
    QCOMPARE(calls, 1);
    // A presenter that returns early does not cut the request short.
    setBlockingWaitPresenter([&](QObject *, QNetworkReply *) { ++calls; });
    // The full body still arrives and the presenter was called once more, so blockingGet keeps
    // waiting after the presenter returns.
    QCOMPARE(blockingGet(m_server->base() + "/app/x", QString(), &owner), QByteArray("body"));
    QCOMPARE(calls, 2);
}

void TestService::workerThreadSharesTheJar()
{
    LocalHttpServer::Reply first;
    first.body = "one";
    first.headers.append(qMakePair(QByteArray("Set-Cookie"), QByteArray("w=1; Path=/")));
    m_server->setReply("/app/one", first);
    m_server->setReply("/app/two", 200, "two");
    LMCookieJar *jar = sharedCookieJar();
    // The jar lives on the main thread before the worker runs, and this is checked again
    // afterwards.
    QCOMPARE(jar->thread(), QThread::currentThread());

    // The server answers on this thread while the worker waits in its own loop.
    QByteArray bodies;
    // The worker passes no owner, so no presenter is involved; both requests run one after the
    // other on that thread.
    std::unique_ptr<QThread> worker(QThread::create([&bodies, this] {
        bodies += blockingGet(m_server->base() + "/app/one", QString(), nullptr);
        bodies += blockingGet(m_server->base() + "/app/two", QString(), nullptr);
    }));
    worker->start();
    // Polling with QTRY_VERIFY instead of blocking in worker->wait() keeps this thread's event
    // loop running, so the server can answer.
    QTRY_VERIFY(worker->isFinished());
    QCOMPARE(bodies, QByteArray("onetwo"));
    QCOMPARE(m_server->requests().size(), 2);
    // The second request carries the cookie set by the first, so the worker used the same jar.
    QCOMPARE(m_server->requests().at(1).headers.value("cookie"), QByteArray("w=1"));
    QCOMPARE(jar->thread(), QThread::currentThread());
    QVERIFY(jar->parent() == nullptr);
    jar->setCookies({});
}

void TestService::jarAccessorsAndSignals()
{
    LMCookieJar *jar = sharedCookieJar();
    QCOMPARE(sharedCookieJar(), jar);
    // Cleared before the spies are attached, so the counts start from this test's own cookies.
    jar->setCookies({});
    QSignalSpy inserted(jar, &LMCookieJar::cookieInserted);
    QSignalSpy deleted(jar, &LMCookieJar::cookieDeleted);

    LocalHttpServer::Reply setting;
    setting.headers.append(qMakePair(QByteArray("Set-Cookie"), QByteArray("a=1; Path=/")));
    m_server->setReply("/app/set", setting);
    blockingGet(m_server->base() + "/app/set", QString());
    QCOMPARE(inserted.count(), 1);
    // The signal argument is the inserted QNetworkCookie, whose value is the 1 from a=1.
    QCOMPARE(inserted.first().first().value<QNetworkCookie>().value(), QByteArray("1"));

    // Expiring it removes it.
    LocalHttpServer::Reply expiring;
    expiring.headers.append(
        qMakePair(QByteArray("Set-Cookie"), QByteArray("a=; Path=/; Expires=Thu, 01 Jan 1970 00:00:00 GMT")));
    m_server->setReply("/app/expire", expiring);
    blockingGet(m_server->base() + "/app/expire", QString());
    // An expiry date in the past removes the stored cookie and emits cookieDeleted once.
    QCOMPARE(deleted.count(), 1);
    QVERIFY(jar->cookies().isEmpty());

    // Replacing every cookie (as a browser store sync does) is silent and takes effect.
    QNetworkCookie cookie("sync", "yes");
    // The domain matches the loopback server's host, so the cookie is sent with the next request.
    cookie.setDomain(QStringLiteral("127.0.0.1"));
    cookie.setPath(QStringLiteral("/"));
    jar->setCookies({cookie});
    // setCookies emits no cookieInserted, so the count is still the 1 from the earlier insertion.
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(jar->cookies().size(), 1);
    m_server->setReply("/app/plain", 200, "x");
    blockingGet(m_server->base() + "/app/plain", QString());
    QCOMPARE(m_server->requests().last().headers.value("cookie"), QByteArray("sync=yes"));
    jar->setCookies({});
}

void TestService::parseServiceReply_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("result");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("data"); // compact JSON of data, "null" when null

    const QString chinese85 = QString(85, QChar(0x4E2D));
    const QString chinese86 = QString(86, QChar(0x4E2D));
    // Anything that is not a JSON object gives result error, status -1 and null data.
    QTest::newRow("not json") << "<html>502</html>" << "error" << -1 << "null";
    QTest::newRow("empty") << "" << "error" << -1 << "null";
    // With status 200 the result is ok whatever the message says.
    QTest::newRow("ok without message") << R"({"status":200})" << "ok" << 200 << "null";
    QTest::newRow("ok ignores message") << R"({"status":200,"message":"fine","data":{"a":1}})"
                                        << "ok" << 200 << R"({"a":1})";
    QTest::newRow("500 without message") << R"({"status":500})" << "error" << 500 << "null";
    QTest::newRow("failure message") << R"({"status":403,"message":"密码错误"})"
                                     << QString::fromUtf8("密码错误") << 403 << "null";
    // A missing status counts as a failure, yet the message and data are still taken from the
    // reply.
    QTest::newRow("no status is a failure") << R"({"message":"nope","data":[1]})" << "nope" << -1 << "[1]";
    // Status is accepted only as a JSON number with an integral value that fits an int. Text, a
    // bool, 200.5 and 99999999999999 all give -1, while 200.0 counts as 200.
    QTest::newRow("status as text") << R"({"status":"200","message":"m"})" << "m" << -1 << "null";
    QTest::newRow("status as bool") << R"({"status":true})" << "error" << -1 << "null";
    QTest::newRow("status as fraction") << R"({"status":200.5})" << "error" << -1 << "null";
    QTest::newRow("status as whole float") << R"({"status":200.0})" << "ok" << 200 << "null";
    QTest::newRow("status too large") << R"({"status":99999999999999})" << "error" << -1 << "null";
    // A failure message that is not a string falls back to error, while the status is kept.
    QTest::newRow("message as number") << R"({"status":500,"message":123})" << "error" << 500 << "null";
    QTest::newRow("message as object") << R"({"status":500,"message":{"a":"b"}})" << "error" << 500 << "null";
    QTest::newRow("null data") << R"({"status":200,"data":null})" << "ok" << 200 << "null";
    // Comments inside the JSON are accepted.
    QTest::newRow("comments allowed") << "// reply\n{\"status\": 200 /* fine */, \"data\": \"x\"}"
                                      << "ok" << 200 << "\"x\"";
    QTest::newRow("array root") << "[1,2]" << "error" << -1 << "null";
    QTest::newRow("number root") << "200" << "error" << -1 << "null";
    QTest::newRow("truncated") << R"({"status":200,"data":{"a":)" << "error" << -1 << "null";
    // Each of these characters takes three UTF-8 bytes, so 85 of them make 255 bytes and 86 make
    // 258, one on either side of the 256-byte mark.
    QTest::newRow("85 chinese characters")
        << QStringLiteral("{\"status\":500,\"message\":\"%1\"}").arg(chinese85) << chinese85 << 500 << "null";
    // A message of 256 bytes or more is shown whole, never as a blank text.
    QTest::newRow("86 chinese characters")
        << QStringLiteral("{\"status\":500,\"message\":\"%1\"}").arg(chinese86) << chinese86 << 500 << "null";
    QTest::newRow("long ascii message")
        << QStringLiteral("{\"status\":500,\"message\":\"%1\"}").arg(QString(1000, QLatin1Char('x')))
        << QString(1000, QLatin1Char('x')) << 500 << "null";
}

void TestService::parseServiceReply()
{
    QFETCH(QString, body);
    QFETCH(QString, result);
    QFETCH(int, status);
    QFETCH(QString, data);

    // Through a real reply, as the callers get it.
    m_server->setReply("/app/reply", 200, body.toUtf8());
    // Sent through the server first so the text is parsed exactly as received, and the bytes must
    // come back unchanged.
    const QByteArray received = blockingGet(m_server->base() + "/app/reply", QString());
    QCOMPARE(received, body.toUtf8());

    const ServiceReply reply = ::parseServiceReply(QString::fromUtf8(received));
    QCOMPARE(reply.result, result);
    QCOMPARE(reply.status, status);
    QCOMPARE(reply.isOk(), status == 200);
    // An empty indentation gives compact JSON such as {"a":1}, matching the data column; null data
    // is written as null.
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    QCOMPARE(QString::fromStdString(Json::writeString(writer, reply.data)), data);
}

void TestService::parseServiceReplySurvivesDeepNesting()
{
    // 100000 nested arrays, alone and as the data of an otherwise valid reply; both must come back
    // as error.
    const QString deep = QString(100000, QLatin1Char('[')) + QString(100000, QLatin1Char(']'));
    QCOMPARE(::parseServiceReply(deep).result, QStringLiteral("error"));
    const QString deepData = QStringLiteral("{\"status\":200,\"data\":") + deep + QLatin1Char('}');
    QCOMPARE(::parseServiceReply(deepData).result, QStringLiteral("error"));
}

void TestService::offeredVersion_data()
{
    QTest::addColumn<QString>("offered");
    QTest::addColumn<QString>("running");
    QTest::addColumn<bool>("newer");
    const QString v1009 = comparableVersion(1, 0, 0, 9);
    // Parts are compared as numbers, not as text, so 10 beats 9 in the last part.
    QTest::newRow("1.0.0.10 over 1.0.0.9") << "1.0.0.10" << v1009 << true;
    // An offered version needs exactly four parts; otherwise it is never newer.
    QTest::newRow("three parts never") << "1.0.10" << v1009 << false;
    QTest::newRow("five parts never") << "1.0.0.10.1" << v1009 << false;
    QTest::newRow("equal never") << "1.0.0.9" << v1009 << false;
    QTest::newRow("older") << "1.0.0.8" << v1009 << false;
    QTest::newRow("major wins") << "2.0.0.0" << v1009 << true;
    // Earlier parts decide first: minor 1 beats minor 0 even against 9999 in both later parts.
    QTest::newRow("minor over revision") << "1.1.0.0" << comparableVersion(1, 0, 9999, 9999) << true;
    // 1..0.10 reads as 1, 0, 0, 10, which beats 1, 0, 0, 9. In 1.0.0.x the letters read as 0, so
    // that version is older.
    QTest::newRow("empty part counts 0") << "1..0.10" << v1009 << true;
    QTest::newRow("letters count 0") << "1.0.0.x" << v1009 << false;
    QTest::newRow("empty") << "" << v1009 << false;
}

void TestService::offeredVersion()
{
    QFETCH(QString, offered);
    QFETCH(QString, running);
    QFETCH(bool, newer);
    QCOMPARE(isOfferedVersionNewer(offered, running), newer);
}

void TestService::checkNewVersion_data()
{
    QTest::addColumn<int>("httpStatus");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("offered");
    QTest::addColumn<QString>("latest");
    QTest::addColumn<QString>("downloadUrl");

    const auto reply = [](const char *version) {
        return QByteArray(R"({"status":200,"message":"","data":{"version":")") + version
            + R"(","download_url":"http://dl.example/lmgamebox.zip"}})";
    };
    // The running build is LM_VERSION_* (1.0.0.1 when this was written).
    const QString running = QString::asprintf("%d.%d.%d.%d", LM_VERSION_MAJOR, LM_VERSION_MINOR,
                                              LM_VERSION_BUILD, LM_VERSION_REVISION);
    // Ten more than the running revision, so this row is newer by its last part.
    const QString next = QString::asprintf("%d.%d.%d.%d", LM_VERSION_MAJOR, LM_VERSION_MINOR,
                                           LM_VERSION_BUILD, LM_VERSION_REVISION + 10);
    const QString url = QStringLiteral("http://dl.example/lmgamebox.zip");
    QTest::newRow("newer") << 200 << reply(next.toLatin1()) << true << next << url;
    // For the same and older rows the version is still reported in latest, but no download address
    // is given.
    QTest::newRow("same") << 200 << reply(running.toLatin1()) << false << running << "";
    QTest::newRow("older") << 200 << reply("0.9.9.9") << false << "0.9.9.9" << "";
    QTest::newRow("three parts") << 200 << reply("99.0.0") << false << "99.0.0" << "";
    // A service failure, an HTTP error page, missing data or a version that is not a string all
    // leave latest empty and return false.
    QTest::newRow("service failure") << 200
                                     << QByteArray(R"({"status":500,"data":{"version":"99.0.0.0"}})")
                                     << false << "" << "";
    QTest::newRow("http error page") << 503 << QByteArray("<html>busy</html>") << false << "" << "";
    QTest::newRow("no data") << 200 << QByteArray(R"({"status":200})") << false << "" << "";
    QTest::newRow("data not an object") << 200 << QByteArray(R"({"status":200,"data":[1,2]})") << false << ""
                                        << "";
    QTest::newRow("version not a string")
        << 200 << QByteArray(R"({"status":200,"data":{"version":2,"download_url":"x"}})") << false << "" << "";
    // A newer version without download_url still counts as offered, with an empty address.
    QTest::newRow("newer without address") << 200 << QByteArray(R"({"status":200,"data":{"version":"99.0.0.0"}})")
                                           << true << "99.0.0.0" << "";
}

void TestService::checkNewVersion()
{
    QFETCH(int, httpStatus);
    QFETCH(QByteArray, body);
    QFETCH(bool, offered);
    QFETCH(QString, latest);
    QFETCH(QString, downloadUrl);

    m_server->setReply("/app/box_client/newversion", httpStatus, body);
    QString current, gotLatest, gotUrl;
    // current is filled with the running version in every row, even when the check fails.
    QCOMPARE(::checkNewVersion(current, gotLatest, gotUrl), offered);
    QCOMPARE(current, QString::asprintf("%d.%d.%d.%d", LM_VERSION_MAJOR, LM_VERSION_MINOR, LM_VERSION_BUILD,
                                        LM_VERSION_REVISION));
    QCOMPARE(current, runningVersion());
    QCOMPARE(gotLatest, latest);
    QCOMPARE(gotUrl, downloadUrl);
    // Each check sends one request to the bare new-version address, without a query.
    QCOMPARE(m_server->requests().size(), 1);
    QCOMPARE(m_server->requests().first().target, QByteArray("/app/box_client/newversion"));
}

QTEST_GUILESS_MAIN(TestService)
#include "tst_service.moc"
