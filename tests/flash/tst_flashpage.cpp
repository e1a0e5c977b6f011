// The Flash player in a game page, in process: the player's files come only from the
// installed bundle, the site's Flash game plays in it (frames change, a click and a key
// change the score), a SWF the player cannot play leaves the page as it is, and without
// the Flash control registered nothing is added to a page.
#include "browser/child/lmruffleinjector.h"
#include "browser/child/lmruffleschemehandler.h"
#include "platform/comservers.h"
#include "platform/registry.h"
#include "tests/common/lmpagescript.h"
#include "tests/common/lmsitefixture.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>

namespace {

const char FlashServerKey[] = "HKEY_CLASSES_ROOT\\CLSID\\{D27CDB6E-AE6D-11CF-96B8-444553540000}\\InprocServer32";

// Loads the URL and waits up to 60 s for loadFinished. It returns true only if the signal arrived
// and its ok argument was true. The spy is made before load() so that a quick finish is not
// missed.
bool load(QWebEnginePage *page, const QUrl &url)
{
    QSignalSpy loaded(page, &QWebEnginePage::loadFinished);
    page->load(url);
    return loaded.wait(60000) && loaded.first().first().toBool();
}

// The score the game shows in its title ("...（得分 N）"); -1 before the first hit.
int scoreOf(const QString &title)
{
    // For a title ending "（得分 12）", the marker is found from the end. A title without it gives -1.
    const int at = title.lastIndexOf(QStringLiteral("得分 "));
    if (at < 0)
        return -1;
    // The marker is three QChars, so at + 3 lands on the digits. In the example, mid gives "12）",
    // the bracket is stripped and 12 is returned. Text that is not a number gives 0.
    return title.mid(at + 3).remove(QStringLiteral("）")).toInt();
}

// Renders only the given widget rectangle of the view, so two grabs of the same area can be
// compared to see whether the movie's frames change.
QImage grabGame(QWebEngineView *view, const QRect &area)
{
    return view->grab(area).toImage();
}

} // namespace

// QTest runs each private slot as one test, in declaration order, with init() before each. m_site
// is the local site server, started once and shared by all of them.
class TestFlashPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void siteOffersTheGame();
    void entriesServed_data();
    void entriesServed();
    void nothingAddedWithoutTheControl();
    void brokenBundleAddsNothing();
    void playerFilesComeFromTheBundle();
    void gamePlaysInThePlayer();
    void unplayableSwfLeavesThePage();

private:
    QString bundle() const { return m_site.dataDir() + QStringLiteral("/plugins/flashplayer_ruffle"); }
    QString gameUrl() const { return m_site.appUrl(QStringLiteral("/box_game/play?gid=1005")); }

    LMSiteFixture m_site;
};

void TestFlashPage::initTestCase()
{
    QVERIFY2(m_site.start(), qPrintable(m_site.errorString()));
    QVERIFY2(QFile::exists(bundle()), "the site bundles the fetched Flash player (build/ruffle)");
}

// Removes the folder registryFolder() names, so values written by an earlier test do not carry
// over. nothingAddedWithoutTheControl asserts at its start that the control is then not installed,
// and the other tests write the Path value themselves.
void TestFlashPage::init()
{
    QDir(registryFolder()).removeRecursively();
}

void TestFlashPage::siteOffersTheGame()
{
    // Listed among the site's games, its page embeds the SWF as old game sites did.
    const LMSiteFixture::Credentials demo = m_site.signIn(QStringLiteral("demo"), QStringLiteral("demo123"));
    QVERIFY(demo.isValid());
    // The hall is fetched with the signed-in uid and token in the query. It must list game 1005
    // both by id and by name.
    const QString hall = QString::fromUtf8(LMSiteFixture::get(
        m_site.appUrl(QStringLiteral("/box_game/hall?uid=%1&token=%2").arg(demo.uid, demo.token))));
    QVERIFY(hall.contains(QStringLiteral("gid=1005")));
    QVERIFY(hall.contains(QStringLiteral("节奏小鼓手")));
    const QString page = QString::fromUtf8(LMSiteFixture::get(gameUrl()));
    // The page must carry both the embed and the object/param forms pointing at the same SWF,
    // since the later tests look for either ruffle-embed or ruffle-object.
    QVERIFY(page.contains(QStringLiteral("<embed src=\"/www/static/drummer.swf\"")));
    QVERIFY(page.contains(QStringLiteral("type=\"application/x-shockwave-flash\"")));
    QVERIFY(page.contains(QStringLiteral("<param name=\"movie\" value=\"/www/static/drummer.swf\">")));
    // A SWF 10 movie (compressed or not) of 400 × 300 at 30 frames a second.
    int status = 0;
    const QByteArray swf = LMSiteFixture::get(m_site.wwwUrl(QStringLiteral("/static/drummer.swf")), nullptr, 15000, &status);
    QCOMPARE(status, 200);
    // "FWS" is the uncompressed SWF signature and "CWS" the zlib-compressed one. Byte 3 of the
    // header is the SWF version.
    QVERIFY(swf.startsWith("FWS") || swf.startsWith("CWS"));
    QCOMPARE(int(swf.at(3)), 10);
}

void TestFlashPage::entriesServed_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("entry");
    QTest::newRow("loader") << "lmflash://ruffle/ruffle.js" << "ruffle.js";
    QTest::newRow("chunk") << "lmflash://ruffle/core.ruffle.c80159b526e567babaf5.js" << "core.ruffle.c80159b526e567babaf5.js";
    QTest::newRow("module") << "lmflash://ruffle/72a20ef1c0b8ceb37720.wasm" << "72a20ef1c0b8ceb37720.wasm";
    QTest::newRow("other host") << "lmflash://other/ruffle.js" << "";
    QTest::newRow("other scheme") << "http://ruffle/ruffle.js" << "";
    QTest::newRow("folder") << "lmflash://ruffle/a/ruffle.js" << "";
    QTest::newRow("parent") << "lmflash://ruffle/..%2Fkeys.js" << "";
    QTest::newRow("licence") << "lmflash://ruffle/LICENSE_MIT" << "";
    QTest::newRow("source map") << "lmflash://ruffle/ruffle.js.map" << "";
    QTest::newRow("query") << "lmflash://ruffle/ruffle.js?x=1" << "";
    QTest::newRow("hidden") << "lmflash://ruffle/.ruffle.js" << "";
}

void TestFlashPage::entriesServed()
{
    QFETCH(QString, url);
    QFETCH(QString, entry);
    QCOMPARE(LMRuffleSchemeHandler::entryOf(QUrl(url)), entry);
}

void TestFlashPage::nothingAddedWithoutTheControl()
{
    // With the registry cleared by init, attach must refuse, leave no player script and install no
    // scheme handler. The page then loads with no RufflePlayer global and no ruffle-* elements.
    QVERIFY(!isFlashInstalled());
    QWebEngineProfile profile;
    QWebEnginePage page(&profile);
    QVERIFY(!LMRuffleInjector::attach(&page));
    QVERIFY(page.scripts().find(LMRuffleInjector::scriptName()).isEmpty());
    QVERIFY(!profile.urlSchemeHandler(LMRuffleSchemeHandler::schemeName()));
    QVERIFY(load(&page, QUrl(gameUrl())));
    QCOMPARE(lmEvaluate(&page, QStringLiteral("typeof window.RufflePlayer")).toString(), QStringLiteral("undefined"));
    QCOMPARE(lmEvaluate(&page, QStringLiteral("document.querySelectorAll('ruffle-embed,ruffle-object').length")).toInt(), 0);

    // A registered control whose file is gone adds nothing either.
    QVERIFY(writeRegistryValue(QLatin1String(FlashServerKey), QStringLiteral("Path"), QStringLiteral("/nonexistent/flash")));
    // Here the control counts as installed, but its Path points nowhere, so this half checks that
    // a registration alone is not enough for attach.
    QVERIFY(isFlashInstalled());
    QVERIFY(!LMRuffleInjector::attach(&page));
    QVERIFY(page.scripts().find(LMRuffleInjector::scriptName()).isEmpty());
}

// attach gets an explicit bundle path here, so the registry plays no part. The copy is only short
// if the real bundle is larger than 200000 bytes; the temporary file goes away with dir.
void TestFlashPage::brokenBundleAddsNothing()
{
    QTemporaryDir dir;
    const QString broken = dir.filePath(QStringLiteral("flashplayer_ruffle"));
    QFile file(broken);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QFile real(bundle());
    QVERIFY(real.open(QIODevice::ReadOnly));
    // Cut short: the archive's directory is gone.
    file.write(real.read(200000));
    file.close();
    QWebEngineProfile profile;
    QWebEnginePage page(&profile);
    QVERIFY(!LMRuffleInjector::attach(&page, broken));
    QVERIFY(page.scripts().find(LMRuffleInjector::scriptName()).isEmpty());
}

void TestFlashPage::playerFilesComeFromTheBundle()
{
    QVERIFY(writeRegistryValue(QLatin1String(FlashServerKey), QStringLiteral("Path"), bundle()));
    QWebEngineProfile profile;
    QWebEnginePage page(&profile);
    QVERIFY(LMRuffleInjector::attach(&page));
    // Attached again: still one player script, one handler.
    QVERIFY(LMRuffleInjector::attach(&page));
    QCOMPARE(page.scripts().find(LMRuffleInjector::scriptName()).size(), 1);
    // The handler is looked up among the profile's children, so a second attach must reuse the
    // first one rather than add another.
    QCOMPARE(profile.findChildren<LMRuffleSchemeHandler *>().size(), 1);
    // The module's name is read from the build's ruffle folder rather than written here, and the
    // first .wasm listed is the one fetched. LM_BINARY_DIR comes from the build.
    const QStringList modules = QDir(QStringLiteral(LM_BINARY_DIR "/ruffle")).entryList({QStringLiteral("*.wasm")});
    QVERIFY(!modules.isEmpty());
    const QString module = modules.first();
    // The fetches run from a page of the site rather than an empty page.
    QVERIFY(load(&page, QUrl(m_site.wwwUrl(QStringLiteral("/index.html")))));
    // Each fetch writes its outcome into a list the test reads back.
    lmEvaluate(&page, QStringLiteral(
        "window.lmFetched=[];['ruffle.js','%1','LICENSE_MIT','nothere.js'].forEach(function(n){"
        "fetch('lmflash://ruffle/'+n).then(function(r){return r.arrayBuffer().then(function(b){"
        "window.lmFetched.push(n+' '+r.status+' '+(r.headers.get('content-type')||'')+' '+b.byteLength);});},"
        "function(){window.lmFetched.push(n+' failed');});});").arg(module));
    // Waits until all four fetches have reported, whether they succeeded or failed.
    QTRY_COMPARE_WITH_TIMEOUT(lmEvaluate(&page, QStringLiteral("window.lmFetched.length")).toInt(), 4, 30000);
    QMap<QString, QString> outcome;
    // Each line is "name status type bytes" or "name failed". It is split at the first space into
    // name and the rest.
    for (const QString &line : lmEvaluate(&page, QStringLiteral("window.lmFetched")).toStringList())
        outcome.insert(line.section(QLatin1Char(' '), 0, 0), line.section(QLatin1Char(' '), 1));
    QVERIFY2(outcome.value(module).startsWith(QStringLiteral("200 application/wasm ")), qPrintable(outcome.value(module)));
    // Field 2 of "200 application/wasm N" is N, the body length. It must exceed 1,000,000 bytes,
    // so an empty or stub body fails.
    QVERIFY(outcome.value(module).section(QLatin1Char(' '), 2).toLongLong() > 1000000);
    QVERIFY2(outcome.value(QStringLiteral("ruffle.js")).startsWith(QStringLiteral("200 text/javascript ")),
             qPrintable(outcome.value(QStringLiteral("ruffle.js"))));
    // Both the licence file, which is in the bundle, and a name not in it must make fetch reject,
    // so the page sees no status at all.
    QCOMPARE(outcome.value(QStringLiteral("LICENSE_MIT")), QStringLiteral("failed"));
    QCOMPARE(outcome.value(QStringLiteral("nothere.js")), QStringLiteral("failed"));
}

void TestFlashPage::gamePlaysInThePlayer()
{
    QVERIFY(writeRegistryValue(QLatin1String(FlashServerKey), QStringLiteral("Path"), bundle()));
    QWebEngineProfile profile;
    QWebEngineView view;
    // The page is owned by the view and uses the local profile. The player is attached before
    // anything loads.
    view.setPage(new QWebEnginePage(&profile, &view));
    QVERIFY(LMRuffleInjector::attach(view.page()));
    view.resize(800, 500);
    view.show();
    // The window must be shown and exposed, since grabbing pixels and synthetic input need a real
    // window.
    QVERIFY(QTest::qWaitForWindowExposed(&view, 30000));
    QVERIFY(load(view.page(), QUrl(gameUrl())));
    QCOMPARE(view.page()->title(), QStringLiteral("节奏小鼓手 - 双线1服"));
    // The player takes over the embedded game and loads it.
    QTRY_VERIFY_WITH_TIMEOUT(lmEvaluate(view.page(), QStringLiteral(
        "(function(){var p=document.querySelector('ruffle-object,ruffle-embed');"
        "return !!(p&&p.metadata&&p.metadata.width===400);})()")).toBool(), 60000);
    const QVariantList box = lmEvaluate(view.page(), QStringLiteral(
        "(function(){var r=document.querySelector('ruffle-object,ruffle-embed').getBoundingClientRect();"
        "return [r.left,r.top,r.width,r.height];})()")).toList();
    QCOMPARE(box.size(), 4);
    const QRect game(box.at(0).toInt(), box.at(1).toInt(), box.at(2).toInt(), box.at(3).toInt());
    // Coordinates are truncated to ints. The area must be at least 300 × 200, so the click offset
    // below stays inside it.
    QVERIFY(game.width() >= 300 && game.height() >= 200);

    // Frames change: the marker sweeps over the bar.
    const QImage first = grabGame(&view, game);
    QTRY_VERIFY_WITH_TIMEOUT(grabGame(&view, game) != first, 30000);

    // A click on the drum scores; the page shows it in its title and its score box.
    QWidget *input = view.focusProxy() ? view.focusProxy() : &view;
    // Clicks 25 pixels below the centre. For a box at (10, 20) of 400 × 300, QRect::center() is
    // (209, 169), so the click lands at (209, 194).
    QTest::mouseClick(input, Qt::LeftButton, Qt::NoModifier, game.center() + QPoint(0, 25));
    QTRY_VERIFY_WITH_TIMEOUT(scoreOf(view.page()->title()) > 0, 30000);
    const int clicked = scoreOf(view.page()->title());
    // The score in the title and the one in the #score element must agree.
    QCOMPARE(lmEvaluate(view.page(), QStringLiteral("document.getElementById('score').textContent")).toString(),
             QString::number(clicked));
    // The space bar hits the drum too.
    QTest::keyClick(input, Qt::Key_Space);
    // Space must raise the score above the value the click produced.
    QTRY_VERIFY_WITH_TIMEOUT(scoreOf(view.page()->title()) > clicked, 30000);
}

void TestFlashPage::unplayableSwfLeavesThePage()
{
    QVERIFY(writeRegistryValue(QLatin1String(FlashServerKey), QStringLiteral("Path"), bundle()));
    QWebEngineProfile profile;
    QWebEnginePage page(&profile);
    // Counts render process terminations; if the player crashed the renderer, this spy would catch
    // it.
    QSignalSpy ended(&page, &QWebEnginePage::renderProcessTerminated);
    QVERIFY(LMRuffleInjector::attach(&page));
    // A "SWF" that is a style sheet, and one that is not there at all.
    page.setHtml(QStringLiteral(
        "<html><head><title>broken</title></head><body><p id=t>still here</p>"
        "<embed src='/www/static/site.css' type='application/x-shockwave-flash' width=200 height=100>"
        "<object data='/www/static/none.swf' type='application/x-shockwave-flash' width=200 height=100></object>"
        "<script>setTimeout(function(){document.title='page ran';},500);</script></body></html>"),
        QUrl(m_site.wwwUrl(QStringLiteral("/"))));
    // The script sets the title 500 ms in, which shows page scripts kept running with the player
    // attached.
    QTRY_COMPARE_WITH_TIMEOUT(page.title(), QStringLiteral("page ran"), 60000);
    // Both elements are still taken over by player elements, even though neither can play.
    QTRY_COMPARE_WITH_TIMEOUT(lmEvaluate(&page, QStringLiteral(
        "document.querySelectorAll('ruffle-embed,ruffle-object').length")).toInt(), 2, 30000);
    QCOMPARE(lmEvaluate(&page, QStringLiteral("document.getElementById('t').textContent")).toString(),
             QStringLiteral("still here"));
    QCOMPARE(ended.size(), 0);
}

int main(int argc, char *argv[])
{
    // As the page host does: the player's scheme is known before the application exists.
    LMRuffleSchemeHandler::registerScheme();
    // Qt WebEngine needs this attribute set before the application object is created.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    TestFlashPage test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_flashpage.moc"
