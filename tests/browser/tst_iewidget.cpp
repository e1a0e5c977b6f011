/*
 * Exercises LMIEWidget against two LocalPages servers: m_site is registered as the site base, and
 * m_other stands for any other origin. The tests check that the CppCall bridge fills the five
 * global strings only for pages under the site base, and that navigation and new-window events
 * reach the owner as named signals with a cancel flag. They also cover the widget's flags and
 * shared profile, and cookies moving both ways between pages and sharedCookieJar. The eval and
 * load helpers turn asynchronous script results and page loads into waits with timeouts. setArgs
 * and args read and write the globals that CppCall fills.
 */
#include "browser/lmaximpl.h"
#include "browser/lmiewidget.h"
#include "browser/lmwebprofile.h"
#include "core/lmcookiejar.h"
#include "core/lmpaths.h"
#include "core/lmurls.h"
#include "localpages.h"

#include <QApplication>
#include <QNetworkCookie>
#include <QSignalSpy>
#include <QTest>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

// The in-process widget: the CppCall bridge for the site's pages only, its events, and one
// profile whose cookies are the service requests' cookies.
class TestIEWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cppCallFillsFiveStrings_data();
    void cppCallFillsFiveStrings();
    void callBeforeChannelIsUp();
    void otherOriginHasNoBridge();
    void bridgeFollowsNavigation();
    void callFromOtherOriginRefused();
    void eventsReachOwnerWithCancel();
    void flags();
    void cookiesFromRequestsReachPages();
    void cookiesFromPagesReachRequests();
    void cookieDeletionFollows();

private:
    QVariant eval(LMIEWidget &view, const QString &code);
    bool load(LMIEWidget &view, const QString &address);
    static void setArgs(const QString &value);
    static QStringList args();

    // Two servers on different ports are two origins, even though both use 127.0.0.1.
    LocalPages m_site;
    LocalPages m_other;
};

void TestIEWidget::initTestCase()
{
    QVERIFY(m_site.isListening() && m_other.isListening());
    // This must run before any widget loads a page, because the site base decides which pages get
    // the bridge.
    LMUrls::setSiteBase(m_site.base());
    const QByteArray page = "<html><head><title>t</title></head><body>page</body></html>";
    m_site.setPage("/app/box_client/index.html", page);
    // The call runs from a head script, before the page has finished loading.
    // callBeforeChannelIsUp expects it to arrive all the same.
    m_site.setPage("/app/early.html", "<html><head><script>"
                                      "window.external.CppCall('e1','e2','e3','e4','e5');"
                                      "</script></head><body>early</body></html>");
    // The cookie comes in a response header rather than from a script.
    m_site.setPage("/app/setcookie.html", page, "Set-Cookie: fromPage=p1; Path=/\r\n");
    // The link drives BeforeNavigate2, and go() opens the hall through window.open, which drives
    // NewWindow3.
    m_site.setPage("/app/popup.html", "<html><body><a id=l href='/app/box_client/index.html'>x</a>"
                                      "<script>function go(){window.open('/app/box_game/hall?x=1');}"
                                      "</script></body></html>");
    m_other.setPage("/other.html", page);
}

QVariant TestIEWidget::eval(LMIEWidget &view, const QString &code)
{
    QVariant result;
    bool done = false;
    // The callback fires later, on the event loop, which qWaitFor keeps running until done is set
    // or five seconds pass.
    view.webPage()->runScript(code, [&](const QVariant &value) { result = value; done = true; });
    if (!QTest::qWaitFor([&] { return done; }, 5000))
        return QStringLiteral("<timeout>");
    return result;
}

bool TestIEWidget::load(LMIEWidget &view, const QString &address)
{
    QSignalSpy done(view.webPage(), &LMWebPage::documentComplete);
    view.Navigate2(address);
    // A completion recorded before wait() started still counts through the spy's contents,
    // although wait() then runs its full ten seconds.
    return done.wait(10000) || !done.isEmpty();
}

void TestIEWidget::setArgs(const QString &value)
{
    // All five globals get the same marker, so any call that touches them shows up as a change of
    // the first.
    g_strCppArg1 = g_strCppArg2 = g_strCppArg3 = g_strCppArg4 = g_strCppArg5 = value;
}

QStringList TestIEWidget::args()
{
    return {g_strCppArg1, g_strCppArg2, g_strCppArg3, g_strCppArg4, g_strCppArg5};
}

void TestIEWidget::cppCallFillsFiveStrings_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<QStringList>("expected");
    const QStringList empty{"", "", "", "", ""};
    // A number arrives as its text and null as an empty string. Wrong argument counts, or none at
    // all, leave all five empty rather than "old", so such a call still clears them.
    QTest::newRow("five") << "'s1','s2','s3','s4','s5'" << QStringList{"s1", "s2", "s3", "s4", "s5"};
    QTest::newRow("chinese and numbers") << "'一区',2,'a&b',null,'x'" << QStringList{"一区", "2", "a&b", "", "x"};
    QTest::newRow("four") << "'a','b','c','d'" << empty;
    QTest::newRow("six") << "'a','b','c','d','e','f'" << empty;
    QTest::newRow("none") << "" << empty;
}

void TestIEWidget::cppCallFillsFiveStrings()
{
    QFETCH(QString, call);
    QFETCH(QStringList, expected);
    LMIEWidget view(nullptr, true, false);
    QVERIFY(load(view, m_site.base() + "/app/box_client/index.html"));
    setArgs("old");
    view.webPage()->runScript(QStringLiteral("window.external.CppCall(%1)").arg(call));
    // The call is asynchronous: wait until the marker leaves the first string, then compare all
    // five.
    QTRY_VERIFY(g_strCppArg1 != "old");
    QCOMPARE(args(), expected);
}

void TestIEWidget::callBeforeChannelIsUp()
{
    LMIEWidget view(nullptr, true, false);
    setArgs("old");
    QVERIFY(load(view, m_site.base() + "/app/early.html"));
    QTRY_COMPARE(args(), (QStringList{"e1", "e2", "e3", "e4", "e5"}));
}

void TestIEWidget::otherOriginHasNoBridge()
{
    LMIEWidget view(nullptr, true, false);
    QVERIFY(load(view, m_other.base() + "/other.html"));
    // On another origin, neither window.external.CppCall nor the channel objects qt and
    // QWebChannel are defined.
    QCOMPARE(eval(view, "typeof (window.external && window.external.CppCall)").toString(), QStringLiteral("undefined"));
    QCOMPARE(eval(view, "typeof qt + typeof QWebChannel").toString(), QStringLiteral("undefinedundefined"));
}

void TestIEWidget::bridgeFollowsNavigation()
{
    LMIEWidget view(nullptr, true, false);
    QVERIFY(load(view, m_site.base() + "/app/box_client/index.html"));
    QCOMPARE(eval(view, "typeof window.external.CppCall").toString(), QStringLiteral("function"));
    QVERIFY(load(view, m_other.base() + "/other.html"));
    // The bridge is removed when the view moves to another origin, and it is set up again on the
    // way back.
    QCOMPARE(eval(view, "typeof window.external.CppCall + typeof qt").toString(), QStringLiteral("undefinedundefined"));
    // Back on the site the bridge works again.
    QVERIFY(load(view, m_site.base() + "/app/box_client/index.html"));
    setArgs("old");
    view.webPage()->runScript("window.external.CppCall('b1','b2','b3','b4','b5')");
    QTRY_COMPARE(args(), (QStringList{"b1", "b2", "b3", "b4", "b5"}));
}

void TestIEWidget::callFromOtherOriginRefused()
{
    // Whatever reaches the host object while another origin is shown changes nothing.
    LMIEWidget view(nullptr, true, false);
    QVERIFY(load(view, m_other.base() + "/other.html"));
    setArgs("old");
    // The call goes straight to the host object, bypassing page script, and must still be refused
    // while another origin is shown.
    view.createAggregate()->CppCall({"x1", "x2", "x3", "x4", "x5"});
    QCOMPARE(args(), (QStringList{"old", "old", "old", "old", "old"}));
    // A file URL is not the site. The same port under "localhost" is not the site either, so the
    // host is compared as written. Any path and query under the base is the site.
    QVERIFY(!LMIEWidget::isSiteUrl(QUrl("file:///etc/passwd")));
    QVERIFY(!LMIEWidget::isSiteUrl(QUrl(m_site.base().replace("127.0.0.1", "localhost"))));
    QVERIFY(LMIEWidget::isSiteUrl(QUrl(m_site.base() + "/anything?x=1")));
}

void TestIEWidget::eventsReachOwnerWithCancel()
{
    LMIEWidget view(nullptr, true, false);
    QVERIFY(load(view, m_site.base() + "/app/popup.html"));
    QStringList names;
    QStringList urls;
    // The event record travels as a void pointer and is cast to LMIEEvent. Setting cancel stops
    // the action, and the pointer is checked first because it may be null.
    connect(&view, &LMIEWidget::signal, this, [&](const QString &name, int, void *argv) {
        auto *event = static_cast<LMIEEvent *>(argv);
        names << name;
        urls << event->url;
        if (event->cancel)
            *event->cancel = true;
    });
    view.webPage()->runScript("go()");
    // The event names are compared as exact strings, signatures included.
    QTRY_VERIFY(names.contains("NewWindow3(IDispatch**,bool&,uint,QString,QString)"));
    QCOMPARE(urls.at(names.indexOf("NewWindow3(IDispatch**,bool&,uint,QString,QString)")),
             m_site.base() + "/app/box_game/hall?x=1");
    view.webPage()->runScript("document.getElementById('l').click()");
    QTRY_VERIFY(names.contains("BeforeNavigate2(IDispatch*,QVariant&,QVariant&,QVariant&,QVariant&,QVariant&,bool&)"));
    // After the cancelled navigation, the view gets 200 ms to prove that it stayed on the popup
    // page.
    QTest::qWait(200);
    QCOMPARE(view.locationUrl(), m_site.base() + "/app/popup.html");
}

void TestIEWidget::flags()
{
    LMIEWidget plain(nullptr, true, false);
    LMIEWidget scrolling(nullptr, true, true);
    // The third constructor flag turns scroll bars on. The context menu is off in both cases.
    QCOMPARE(plain.contextMenuPolicy(), Qt::NoContextMenu);
    QVERIFY(!plain.page()->settings()->testAttribute(QWebEngineSettings::ShowScrollBars));
    QVERIFY(scrolling.page()->settings()->testAttribute(QWebEngineSettings::ShowScrollBars));
    // One on-disk profile under the data folder for every widget.
    QCOMPARE(plain.page()->profile(), scrolling.page()->profile());
    QVERIFY(!plain.page()->profile()->isOffTheRecord());
    QVERIFY(plain.page()->profile()->persistentStoragePath().startsWith(LMPaths::instance().dataDir()));
}

void TestIEWidget::cookiesFromRequestsReachPages()
{
    LMIEWidget view(nullptr, true, false);
    const QUrl site(m_site.base() + "/app/box_client/index.html");
    // The cookie is put into the jar before the page loads. The load and the read are retried
    // together, because the copy into the profile happens asynchronously.
    sharedCookieJar()->setCookiesFromUrl(QNetworkCookie::parseCookies("fromJar=j1; Path=/"), site);
    QTRY_VERIFY_WITH_TIMEOUT(load(view, site.toString())
                                 && eval(view, "document.cookie").toString().contains("fromJar=j1"),
                             10000);
}

void TestIEWidget::cookiesFromPagesReachRequests()
{
    LMIEWidget view(nullptr, true, false);
    QVERIFY(load(view, m_site.base() + "/app/setcookie.html"));
    view.webPage()->runScript("document.cookie = 'fromScript=s1; path=/'");
    const QUrl site(m_site.base() + "/app/x");
    auto jarHas = [&](const QByteArray &name, const QByteArray &value) {
        const QList<QNetworkCookie> cookies = sharedCookieJar()->cookiesForUrl(site);
        return std::any_of(cookies.begin(), cookies.end(), [&](const QNetworkCookie &c) {
            return c.name() == name && c.value() == value;
        });
    };
    // The jar must receive both the header cookie and the script cookie.
    QTRY_VERIFY(jarHas("fromPage", "p1"));
    QTRY_VERIFY(jarHas("fromScript", "s1"));
    // A page overwriting its cookie leaves the new value in the jar.
    view.webPage()->runScript("document.cookie = 'fromScript=s2; path=/'");
    QTRY_VERIFY(jarHas("fromScript", "s2"));
    // Checking again after a pause makes sure that no late copy of the old value s1 overwrites s2.
    QTest::qWait(200);
    QVERIFY(jarHas("fromScript", "s2"));
}

void TestIEWidget::cookieDeletionFollows()
{
    LMIEWidget view(nullptr, true, false);
    const QUrl site(m_site.base() + "/app/box_client/index.html");
    sharedCookieJar()->setCookiesFromUrl(QNetworkCookie::parseCookies("gone=g1; Path=/"), site);
    QTRY_VERIFY_WITH_TIMEOUT(load(view, site.toString())
                                 && eval(view, "document.cookie").toString().contains("gone=g1"),
                             10000);
    const QList<QNetworkCookie> held = sharedCookieJar()->cookiesForUrl(site);
    for (const QNetworkCookie &cookie : held) {
        if (cookie.name() == "gone")
            QVERIFY(sharedCookieJar()->deleteCookie(cookie));
    }
    QTRY_VERIFY_WITH_TIMEOUT(load(view, site.toString())
                                 && !eval(view, "document.cookie").toString().contains("gone="),
                             10000);
}

int main(int argc, char *argv[])
{
    // Runs offscreen by default, unless a platform is already set in the environment.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt WebEngine needs shared OpenGL contexts, and the attribute must be set before QApplication
    // is created.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    TestIEWidget test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_iewidget.moc"
