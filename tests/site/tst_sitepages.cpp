// The site's pages in a real browser engine: every game loads and runs without a script
// error (except the one that raises one on purpose), and the server-selection page hands
// the choice to window.external.CppCall in the order the box reads it.
#include "tests/common/lmpagescript.h"
#include "tests/common/lmsitefixture.h"

#include <QtTest>
#include <QApplication>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

namespace {
// Page that records what the engine reports instead of acting on it: error-level console messages
// go to errors, and each request for a new window is noted in windowsAsked and then refused.
class RecordingPage final : public QWebEnginePage
{
public:
    using QWebEnginePage::QWebEnginePage;
    // Holds error messages with their line numbers, in arrival order; a test that plans no error
    // expects this list to be empty.
    QStringList errors;
    QList<WebWindowType> windowsAsked;

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message, int line,
                                  const QString &) override
    {
        // Warnings, info and debug messages are dropped, so only error-level messages can fail a
        // test.
        if (level == ErrorMessageLevel)
            errors << QStringLiteral("%1 (line %2)").arg(message).arg(line);
    }
    QWebEnginePage *createWindow(WebWindowType type) override
    {
        windowsAsked << type;
        // Returning nullptr refuses the window; popupAndFrame only counts the request, so no
        // second page is created.
        return nullptr;
    }
};

QVariant evaluate(QWebEnginePage *page, const QString &script)
{
    return lmEvaluate(page, script);
}
}

class TestSitePages final : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void gamePage_data();
    void gamePage();
    void selectPage();
    void popupAndFrame();
    void hangOnRequest();

private:
    // Loads url, waits up to 30 s for loadFinished, and returns false if the signal does not come
    // or its ok flag is false.
    bool load(QWebEnginePage *page, const QString &url);

    LMSiteFixture m_site;
    LMSiteFixture::Credentials m_demo;
};

void TestSitePages::initTestCase()
{
    // The site must be running before any page loads, and signIn supplies the uid and token that
    // gamePage puts into its URL.
    QVERIFY2(m_site.start(), qPrintable(m_site.errorString()));
    m_demo = m_site.signIn(QStringLiteral("demo"), QStringLiteral("demo123"));
    QVERIFY(m_demo.isValid());
}

bool TestSitePages::load(QWebEnginePage *page, const QString &url)
{
    QSignalSpy loaded(page, &QWebEnginePage::loadFinished);
    page->load(QUrl(url));
    // first().first() is the ok argument of the first loadFinished emission after load was called.
    return loaded.wait(30000) && loaded.first().first().toBool();
}

// The third column is a substring that must appear among the console errors; it is empty for rows
// where no error may occur, and only the 1003 row sets it.
void TestSitePages::gamePage_data()
{
    QTest::addColumn<QString>("gid");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("expectedError");

    QTest::newRow("snake") << "1001" << QString::fromUtf8("贪吃蛇大作战 - 双线1服") << QString();
    QTest::newRow("breakout") << "1002" << QString::fromUtf8("砖块英雄 - 双线1服") << QString();
    QTest::newRow("2048") << "1003" << QString::fromUtf8("数字方块2048 - 双线1服") << QStringLiteral("lmScoreBoard");
    QTest::newRow("moles") << "1004" << QString::fromUtf8("欢乐打地鼠 - 双线1服") << QString();
}

void TestSitePages::gamePage()
{
    QFETCH(QString, gid);
    QFETCH(QString, title);
    QFETCH(QString, expectedError);
    QWebEngineProfile profile;
    RecordingPage page(&profile);
    // The sid is the gid followed by "01"; for example, gid 1001 gives sid 100101.
    QVERIFY(load(&page, m_site.appUrl("/box_game/play?gid=" + gid + "&sid=" + gid + "01&jump_to=box&uid=" + m_demo.uid
                                      + "&token=" + m_demo.token)));
    // The title is polled, not read once, for up to 10 s after the load finishes.
    QTRY_COMPARE_WITH_TIMEOUT(page.title(), title, 10000);
    QVERIFY(evaluate(&page, QStringLiteral("document.querySelector('canvas').width > 0")).toBool());
    QCOMPARE(evaluate(&page, QStringLiteral("document.querySelector('.who').textContent")).toString(),
             QString::fromUtf8("玩家：demo"));
    // The game reacts to keys: press one and let a frame or two pass.
    evaluate(&page, QStringLiteral("document.dispatchEvent(new KeyboardEvent('keydown', {key: 'ArrowLeft'}))"));
    // qWait keeps the event loop running, so any console errors from those frames reach errors
    // before the checks below.
    QTest::qWait(400);
    if (expectedError.isEmpty()) {
        // With no expected error, any error-level message fails the row, and the messages are
        // printed.
        QVERIFY2(page.errors.isEmpty(), qPrintable(page.errors.join(QLatin1Char('\n'))));
    } else {
        // A planned error may come after the wait above, so this polls up to 5 s for the first one
        // and then looks for the substring in all of them joined.
        QTRY_VERIFY_WITH_TIMEOUT(!page.errors.isEmpty(), 5000);
        QVERIFY2(page.errors.join(QLatin1Char('\n')).contains(expectedError), qPrintable(page.errors.join('\n')));
        // The game keeps running after the error.
        QVERIFY(evaluate(&page, QStringLiteral("Number(document.getElementById('score').textContent) >= 0")).toBool());
    }
}

void TestSitePages::selectPage()
{
    QWebEngineProfile profile;
    RecordingPage page(&profile);
    // Stands in for the box's bridge: records the arguments of the call.
    QWebEngineScript bridge;
    // DocumentCreation in the main world puts window.external in place before the page's own
    // scripts run, in the same world they use.
    bridge.setInjectionPoint(QWebEngineScript::DocumentCreation);
    bridge.setWorldId(QWebEngineScript::MainWorld);
    // Each call appends its arguments as one array to window.lmCalls, so a second call would show
    // up as a second entry.
    bridge.setSourceCode(QStringLiteral("window.external = {CppCall: function () { window.lmCalls = "
                                        "(window.lmCalls || []).concat([Array.prototype.slice.call(arguments)]); }};"));
    page.scripts().insert(bridge);
    QVERIFY(load(&page, m_site.appUrl("/box_client/select_page")));
    QCOMPARE(page.title(), QString::fromUtf8("游戏及区服选择"));
    evaluate(&page, QStringLiteral("document.querySelector('#games [data-gid=\"1002\"]').click();"
                                   "document.querySelector('#servers [data-sid=\"100203\"]').click();"));
    // Clicking a game and then a server must give exactly one call, with arguments in this order:
    // server id, game id, "lmgame", game name, server name.
    const QVariantList calls = evaluate(&page, QStringLiteral("window.lmCalls")).toList();
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls.first().toStringList(),
             (QStringList{QStringLiteral("100203"), QStringLiteral("1002"), QStringLiteral("lmgame"),
                          QString::fromUtf8("砖块英雄"), QString::fromUtf8("电信3服")}));
    QVERIFY2(page.errors.isEmpty(), qPrintable(page.errors.join(QLatin1Char('\n'))));
}

void TestSitePages::popupAndFrame()
{
    QWebEngineProfile profile;
    // Both pages share one profile; snake only checks that clicking the rank button asks for a
    // window, and breakout checks its iframe and guide link.
    RecordingPage snake(&profile);
    QVERIFY(load(&snake, m_site.appUrl("/box_game/play?gid=1001")));
    // A click (a user gesture) on the ranking button asks for a new window.
    evaluate(&snake, QStringLiteral("document.getElementById('rank').click()"));
    // createWindow refuses the window, so counting the requests is the only result here.
    QTRY_COMPARE_WITH_TIMEOUT(snake.windowsAsked.size(), 1, 5000);

    RecordingPage breakout(&profile);
    QVERIFY(load(&breakout, m_site.appUrl("/box_game/play?gid=1002")));
    // The script is run again on each poll, for up to 10 s, until the iframe's document reports
    // the expected title.
    QTRY_COMPARE_WITH_TIMEOUT(evaluate(&breakout, QStringLiteral(
                                  "document.getElementById('newsframe').contentDocument.title")).toString(),
                              QString::fromUtf8("游戏公告"), 10000);
    // href is read from the DOM as an absolute URL, so only its ending is compared.
    QVERIFY(evaluate(&breakout, QStringLiteral("document.getElementById('guide').href")).toString()
                .endsWith(QLatin1String("/bbs/thread-202264-1.html")));
}

void TestSitePages::hangOnRequest()
{
    QWebEngineProfile profile;
    RecordingPage page(&profile);
    // The hang=1 parameter is what makes this row's page stop responding; the same game without it
    // loads normally in gamePage.
    QVERIFY(load(&page, m_site.appUrl("/box_game/play?gid=1004&hang=1")));
    QCOMPARE(page.title(), QString::fromUtf8("欢乐打地鼠 - 双线1服"));
    // Half a second after loading (timers of a page without a view may run late) the page's
    // script never returns again.
    QTest::qWait(2500);
    bool answered = false;
    // The callback only runs if the page's script finishes evaluating "1"; answered stays false
    // while the page is stuck.
    page.runJavaScript(QStringLiteral("1"), [&answered](const QVariant &) { answered = true; });
    // 1.5 s of event processing gives a responsive page ample time to answer before the check.
    QTest::qWait(1500);
    QVERIFY(!answered);
}

int main(int argc, char *argv[])
{
    // This attribute must be set before the application object is constructed, as Qt WebEngine
    // requires.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    TestSitePages test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_sitepages.moc"
