/*
 * Drives LMWebView and its LMWebPage against pages served on loopback by LocalPages. The tests
 * cover ready states and location, history and command-state signals, and beforeNavigate with its
 * topLevel flag and cancel. They also cover new-window requests that are cancelled, left alone or
 * taken by another page, and scripts reaching nested frames. The rest check failed loads, the home
 * address, script errors kept out of the log, and credentials masked in debug lines. eval and load
 * wrap asynchronous script results and page completion in timed waits. Two tests swap the Qt
 * message handler and restore the previous one afterwards.
 */
#include "browser/lmwebpage.h"
#include "browser/lmwebview.h"
#include "localpages.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QSignalSpy>
#include <QTest>
#include <QWebEngineProfile>

// The browser adapter against pages served on loopback.
class TestWebPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void loadsAndReportsLocation();
    void historyAndCommandState();
    void beforeNavigateCancels();
    void beforeNavigateSeesFrames();
    void newWindowCancelledOrTaken_data();
    void newWindowCancelledOrTaken();
    void scriptReachesFrames();
    void failedLoadCompletesWithError();
    void goHome();
    void scriptErrorsStayQuiet();
    void debugLinesMaskCredentials();

private:
    QVariant eval(LMWebPage *page, const QString &code);
    bool load(LMWebView &view, const QString &address);

    LocalPages m_pages;
    QString m_base;
};

void TestWebPage::initTestCase()
{
    QVERIFY(m_pages.isListening());
    m_base = m_pages.base();
    m_pages.setPage("/a", "<html><head><title>Page A</title></head><body><a id=l href='/b'>b</a></body></html>");
    m_pages.setPage("/b", "<html><head><title>Page B</title></head><body>b</body></html>");
    m_pages.setPage("/c", "<html><head><title>Page C</title></head><body>c</body></html>");
    // /framed loads /inner, and /inner loads /b, so one load gives three nested documents.
    m_pages.setPage("/framed", "<html><head><title>Framed</title></head><body>"
                               "<iframe name=f1 src='/inner'></iframe></body></html>");
    m_pages.setPage("/inner", "<html><body><iframe src='/b'></iframe></body></html>");
    // The page fails in three ways, each with "boom" in its text: a console error, a thrown error
    // and an undefined call in its frame.
    m_pages.setPage("/broken", "<html><head><title>Broken</title><script>console.error('boom-console');"
                               "throw new Error('boom-thrown');</script></head><body>"
                               "<iframe src='/broken-frame'></iframe></body></html>");
    m_pages.setPage("/broken-frame", "<html><body><script>undefinedFunction_boom();</script></body></html>");
    // The page logs its own address, token included, and go() opens a popup whose address carries
    // a token too.
    m_pages.setPage("/signed", "<html><head><title>Signed</title></head><body><script>"
                               "console.log('at '+location.href);function go(){window.open('/c?uid=7&token=s3cret');}"
                               "</script></body></html>");
    m_pages.setPage("/popup", "<html><head><title>Popup</title></head><body>"
                              "<script>function go(){window.open('/c','_blank');}</script></body></html>");
}

namespace {

// Collects debug-level messages only; catchDebugLine drops every other type.
QStringList g_debugLines;

void catchDebugLine(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtDebugMsg)
        g_debugLines << message;
}

} // namespace

QVariant TestWebPage::eval(LMWebPage *page, const QString &code)
{
    QVariant result;
    bool done = false;
    page->runScript(code, [&](const QVariant &value) { result = value; done = true; });
    if (!QTest::qWaitFor([&] { return done; }, 5000))
        return QStringLiteral("<timeout>");
    return result;
}

bool TestWebPage::load(LMWebView &view, const QString &address)
{
    QSignalSpy done(view.webPage(), &LMWebPage::documentComplete);
    view.navigate(address);
    return done.wait(10000) || !done.isEmpty();
}

void TestWebPage::loadsAndReportsLocation()
{
    LMWebView view(nullptr);
    // The state is Uninitialized before any load, Loading immediately after navigate, and Complete
    // once documentComplete has fired.
    QCOMPARE(view.readyState(), int(LMWebPage::ReadyUninitialized));
    QSignalSpy complete(view.webPage(), &LMWebPage::documentComplete);
    QSignalSpy committed(view.webPage(), &LMWebPage::navigateComplete);
    view.navigate(m_base + "/a");
    QCOMPARE(view.readyState(), int(LMWebPage::ReadyLoading));
    QVERIFY(complete.wait(10000));
    // documentComplete carries the address first and a success flag second.
    QCOMPARE(complete.at(0).at(0).toUrl(), QUrl(m_base + "/a"));
    QVERIFY(complete.at(0).at(1).toBool());
    QVERIFY(!committed.isEmpty());
    QCOMPARE(view.readyState(), int(LMWebPage::ReadyComplete));
    QCOMPARE(view.locationUrl(), m_base + "/a");
    // The title can arrive after the document is complete, hence the retry.
    QTRY_COMPARE(view.locationName(), QStringLiteral("Page A"));
}

void TestWebPage::historyAndCommandState()
{
    LMWebView view(nullptr);
    LMWebPage *page = view.webPage();
    QSignalSpy state(page, &LMWebPage::commandStateChange);
    QVERIFY(load(view, m_base + "/a"));
    // The first load leaves nothing to go back to, so no command state changes.
    QVERIFY(state.isEmpty());   // nothing to go back to yet

    QVERIFY(load(view, m_base + "/b"));
    QTRY_VERIFY(!state.isEmpty());
    QCOMPARE(state.last(), (QList<QVariant>{int(LMWebPage::CommandBack), true}));

    state.clear();
    QSignalSpy complete(page, &LMWebPage::documentComplete);
    view.goBack();
    QTRY_COMPARE(view.locationUrl(), m_base + "/a");
    // After going back, forward becomes possible and back does not.
    QTRY_VERIFY(state.contains(QList<QVariant>{int(LMWebPage::CommandForward), true}));
    QVERIFY(state.contains(QList<QVariant>{int(LMWebPage::CommandBack), false}));

    view.goForward();
    QTRY_COMPARE(view.locationUrl(), m_base + "/b");
    QTRY_VERIFY(page->canGoBack());
    QVERIFY(!page->canGoForward());
}

void TestWebPage::beforeNavigateCancels()
{
    LMWebView view(nullptr);
    LMWebPage *page = view.webPage();
    QVERIFY(load(view, m_base + "/a"));
    QList<QUrl> seen;
    connect(page, &LMWebPage::beforeNavigate, this, [&](const QUrl &url, bool topLevel, bool *cancel) {
        seen << url;
        QVERIFY(topLevel);
        *cancel = url.path() == "/b";
    });
    // A link click, cancelled: the page stays where it is.
    page->runScript("document.getElementById('l').click()");
    QTRY_VERIFY(seen.contains(QUrl(m_base + "/b")));
    // A short pause lets a navigation that was wrongly let through take effect before the location
    // is checked.
    QTest::qWait(300);
    QCOMPARE(view.locationUrl(), m_base + "/a");
    // Another address goes through.
    QVERIFY(load(view, m_base + "/c"));
    QCOMPARE(view.locationUrl(), m_base + "/c");
}

void TestWebPage::beforeNavigateSeesFrames()
{
    LMWebView view(nullptr);
    QList<QPair<QString, bool>> seen;
    connect(view.webPage(), &LMWebPage::beforeNavigate, this, [&](const QUrl &url, bool topLevel, bool *) {
        seen << qMakePair(url.path(), topLevel);
    });
    QVERIFY(load(view, m_base + "/framed"));
    // Subframe navigations are reported with topLevel false, including the nested /b. The retry is
    // needed because frames load after the top document.
    QTRY_VERIFY(seen.contains(qMakePair(QStringLiteral("/b"), false)));
    QVERIFY(seen.contains(qMakePair(QStringLiteral("/framed"), true)));
    QVERIFY(seen.contains(qMakePair(QStringLiteral("/inner"), false)));
}

void TestWebPage::newWindowCancelledOrTaken_data()
{
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<bool>("take");
    QTest::newRow("cancelled") << true << false;
    QTest::newRow("left alone") << false << false;
    QTest::newRow("taken") << false << true;
}

void TestWebPage::newWindowCancelledOrTaken()
{
    QFETCH(bool, cancel);
    QFETCH(bool, take);
    LMWebView view(nullptr);
    // A separate page on the default profile. Setting request.target in the handler hands the
    // popup over to it.
    LMWebPage target(QWebEngineProfile::defaultProfile());
    QSignalSpy targetDone(&target, &LMWebPage::documentComplete);
    QVERIFY(load(view, m_base + "/popup"));
    QList<LMNewWindow> requests;
    connect(view.webPage(), &LMWebPage::newWindow, this, [&](LMNewWindow &request) {
        // The request is copied before the handler changes it, so the recorded entries hold the
        // values as they were received.
        requests << request;
        request.cancel = cancel;
        if (take)
            request.target = &target;
    });
    view.webPage()->runScript("go()");
    QTRY_COMPARE(requests.size(), 1);
    QCOMPARE(requests.at(0).url, QUrl(m_base + "/c"));
    QCOMPARE(requests.at(0).referrer, QUrl(m_base + "/popup"));
    if (take) {
        // The adopted page may finish its load before it is handed over, so the load's own
        // report is not guaranteed: check what the page holds instead.
        QTRY_COMPARE_WITH_TIMEOUT(target.url(), QUrl(m_base + "/c"), 15000);
        QTRY_COMPARE_WITH_TIMEOUT(eval(&target, "document.title").toString(), QStringLiteral("Page C"), 15000);
    } else {
        QTest::qWait(300);
        // Unless it is taken, the target page never loads anything. In every row the opener itself
        // stays on /popup.
        QVERIFY(targetDone.isEmpty());
    }
    QCOMPARE(view.locationUrl(), m_base + "/popup");
}

void TestWebPage::scriptReachesFrames()
{
    LMWebView view(nullptr);
    LMWebPage *page = view.webPage();
    // The script registered as "mark" runs in every frame's document, as the check on lmMark below
    // shows.
    page->addDocumentScript("mark", "window.lmMark = 'm';");
    QVERIFY(load(view, m_base + "/framed"));
    // The inner frame's own frame loads after the top document: wait for it.
    QTRY_COMPARE(eval(page, "frames[0].frames.length && frames[0].frames[0].document.readyState").toString(),
                 QStringLiteral("complete"));
    // Runs once in each of the three frames, so every counter ends at 1.
    page->runScriptInFrames("window.lmSeen = (window.lmSeen || 0) + 1;");
    QTRY_COMPARE(eval(page, "[window.lmSeen, frames[0].lmSeen, frames[0].frames[0].lmSeen].join()").toString(),
                 QStringLiteral("1,1,1"));
    QCOMPARE(eval(page, "[window.lmMark, frames[0].lmMark, frames[0].frames[0].lmMark].join()").toString(),
             QStringLiteral("m,m,m"));
}

void TestWebPage::failedLoadCompletesWithError()
{
    // Listening and then closing at once yields a localhost port that has no listener behind it.
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    LMWebView view(nullptr);
    QSignalSpy complete(view.webPage(), &LMWebPage::documentComplete);
    view.navigate(QStringLiteral("http://127.0.0.1:%1/").arg(port));
    QVERIFY(complete.wait(15000));
    // A failed load still completes, with success false and the state Complete.
    QVERIFY(!complete.at(0).at(1).toBool());
    QCOMPARE(view.readyState(), int(LMWebPage::ReadyComplete));
}

void TestWebPage::goHome()
{
    LMWebView view(nullptr);
    view.goHome();   // no home address: nothing happens
    QCOMPARE(view.readyState(), int(LMWebPage::ReadyUninitialized));
    view.webPage()->setHomeUrl(QUrl(m_base + "/c"));
    QSignalSpy complete(view.webPage(), &LMWebPage::documentComplete);
    view.goHome();
    QVERIFY(complete.wait(10000));
    QCOMPARE(view.locationUrl(), m_base + "/c");
}

void TestWebPage::scriptErrorsStayQuiet()
{
    // Errors of the page and its frames neither stop it nor reach the log output.
    static QStringList heard;
    static QtMessageHandler previous = nullptr;
    heard.clear();
    // The handler and its storage are static because a lambda without captures is needed to
    // convert to the QtMessageHandler function pointer. Every message is still passed on to the
    // previous handler.
    previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &text) {
        if (text.contains(QLatin1String("boom")))
            heard << text;
        previous(type, context, text);
    });
    LMWebView view(nullptr);
    QVERIFY(load(view, m_base + "/broken"));
    QTRY_COMPARE(view.locationName(), QStringLiteral("Broken"));
    QTRY_COMPARE(eval(view.webPage(), "frames.length && frames[0].document.readyState").toString(),
                 QStringLiteral("complete"));
    // A script still evaluates after the errors, so the page kept running.
    QCOMPARE(eval(view.webPage(), "1 + 1").toInt(), 2);
    qInstallMessageHandler(previous);
    QVERIFY2(heard.isEmpty(), qPrintable(heard.join(QLatin1Char('\n'))));
}

void TestWebPage::debugLinesMaskCredentials()
{
    // The browser's debug lines name the console's source (the page itself for an inline
    // script) and popups: a game's address carries the sign-in token.
    QLoggingCategory::setFilterRules(QStringLiteral("lm.browser.debug=true"));
    g_debugLines.clear();
    const QtMessageHandler previous = qInstallMessageHandler(catchDebugLine);
    {
        LMWebView view(nullptr);
        QVERIFY(load(view, m_base + "/signed?uid=7&token=s3cret"));
        view.webPage()->runScript("go()");
        // The view is destroyed inside this block, so anything it logs while shutting down is
        // caught before the previous handler is restored.
        QTRY_COMPARE(g_debugLines.filter("new window not taken").size(), 1);
    }
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());
    const QStringList console = g_debugLines.filter(QStringLiteral("console"));
    QVERIFY2(!console.isEmpty(), qPrintable(g_debugLines.join('\n')));
    QVERIFY(console.first().contains(QStringLiteral("token=***")));
    // The popup address "/c?uid=7&token=s3cret" must appear as "/c?uid=7&token=***": uid stays
    // readable and only the token is masked.
    QVERIFY(g_debugLines.filter("new window not taken").first().contains(QStringLiteral("/c?uid=7&token=***")));
    // The token's value must not appear in any captured line.
    QVERIFY2(g_debugLines.filter(QStringLiteral("s3cret")).isEmpty(), qPrintable(g_debugLines.join('\n')));
}

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    TestWebPage test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_webpage.moc"
