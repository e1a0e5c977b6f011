// A fresh client and the Flash game, end to end under Xvfb: the catalogue step installs the
// site's signed Flash plug-in (a tampered package is refused), a real page host of
// build/lmgamebox then plays the game's SWF in its page window (frames change, a click and
// the space bar change the score), and a second catalogue finds the plug-in registered and
// downloads nothing.
#include "browser/child/childipc.h"
#include "browser/child/childwebhost.h"
#include "core/lmpackagesignature.h"
#include "core/lmpaths.h"
#include "core/lmservice.h"
#include "core/lmurls.h"
#include "localhttpserver.h"
#include "platform/comservers.h"
#include "platform/foreignwindow.h"
#include "platform/registry.h"
#include "plugins/lmboxplugins.h"
#include "tests/child/testhall.h"
#include "tests/common/lmboxanswerer.h"
#include "tests/common/lmsitefixture.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

using namespace LMChildIpc;

namespace {

bool xdotool(const QStringList &arguments)
{
    return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
}

void clickAt(const QPoint &global)
{
    xdotool({QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y()),
             QStringLiteral("click"), QStringLiteral("1")});
}

QImage grabScreen(const QRect &rect)
{
    return QGuiApplication::primaryScreen()->grabWindow(0, rect.x(), rect.y(), rect.width(), rect.height()).toImage();
}

// Bounding box of the pixels close to a colour; empty when there are none.
QRect colourBox(const QImage &image, QColor colour)
{
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (qAbs(c.red() - colour.red()) < 20 && qAbs(c.green() - colour.green()) < 20
                && qAbs(c.blue() - colour.blue()) < 20)
                box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

// The game's bar has a gold zone at (170, 60) of its 400 × 300 stage.
const QColor Gold(0xf1, 0xc4, 0x0f);
const QPoint GoldAtStage(170, 60);
const QPoint DrumAtStage(200, 175);
// The score line at the top of the stage; nothing else moves there.
const QRect ScoreAtStage(0, 8, 400, 40);

} // namespace

class TestFlashGame : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void tamperedPackageIsRefused();
    void freshClientPlaysTheFlashGame();

private:
    QString bundle() const { return LMPaths::instance().boxPluginsDir() + QStringLiteral("flashplayer_ruffle"); }

    LMSiteFixture m_site;
};

void TestFlashGame::initTestCase()
{
    QVERIFY2(QFile::exists(QStringLiteral(LM_BINARY_DIR "/lmgamebox")), "build/lmgamebox is needed");
    QVERIFY2(m_site.start(), qPrintable(m_site.errorString()));
    ChildWebHost::setExecutable(QStringLiteral(LM_BINARY_DIR "/lmgamebox"));
}

void TestFlashGame::init()
{
    LMUrls::setSiteBase(m_site.baseUrl());
    // The documented setting, which the page hosts inherit too.
    qputenv(LMSigningKeyVariable, QFile::encodeName(m_site.signingKeyFile()));
    setPackageSigningKey(QByteArray());
    setBlockingGetTimeout(60000);
    QDir(LMPaths::instance().boxPluginsDir()).removeRecursively();
    QDir(registryFolder()).removeRecursively();
}

void TestFlashGame::cleanup()
{
    LMUrls::setSiteBase(QString());
}

void TestFlashGame::tamperedPackageIsRefused()
{
    // The site's own package and signature, one byte changed on the way.
    const QString url = m_site.appUrl(QStringLiteral("/download/plugins/flashplayer_ruffle.zip"));
    QByteArray package = LMSiteFixture::get(url, nullptr, 60000);
    const QByteArray signature = LMSiteFixture::get(url + QStringLiteral(".sig"));
    QVERIFY(package.size() > 1000000);
    QCOMPARE(signature.size(), 64);
    package[package.size() / 2] = char(package.at(package.size() / 2) ^ 0x20);

    LocalHttpServer server;
    QVERIFY(server.start());
    server.setReply("/app/box_client/gamebox_plugin", 200,
                    R"({"status":200,"message":"","data":[{"plugin_name":"flashplayer_ruffle","plugin_usemethod":"regsvr32",)"
                    R"("plugin_desc":"","plugin_url":")" + server.base().toUtf8() + R"(/flash.zip"}]})");
    server.setReply("/flash.zip", 200, package);
    server.setReply("/flash.zip.sig", 200, signature);
    LMUrls::setSiteBase(server.base());

    LMBoxPlugins plugins;
    QSignalSpy done(&plugins, &LMBoxPlugins::flashInstallFinished);
    LMBoxAnswerer boxes;
    plugins.requestCatalogue();
    QVERIFY(done.wait(120000));
    QCOMPARE(done.at(0).at(0).toBool(), false);
    QCOMPARE(boxes.texts.size(), 1);
    QVERIFY2(boxes.texts.at(0).contains(QStringLiteral("未通过签名校验")), qPrintable(boxes.texts.at(0)));
    QVERIFY(!isFlashInstalled());
    QVERIFY(!QFile::exists(bundle()));
    QVERIFY(!QFile::exists(bundle() + QStringLiteral(".zip")));
}

void TestFlashGame::freshClientPlaysTheFlashGame()
{
    // The catalogue step of a client without the Flash plug-in installs it.
    QVERIFY(!isFlashInstalled());
    {
        LMBoxPlugins plugins;
        QSignalSpy done(&plugins, &LMBoxPlugins::flashInstallFinished);
        LMBoxAnswerer boxes;
        plugins.requestCatalogue();
        QVERIFY(done.wait(180000));
        QCOMPARE(done.at(0).at(0).toBool(), true);
        QCOMPARE(boxes.texts, QStringList());
    }
    QVERIFY(isFlashInstalled());
    QCOMPARE(flashControlPath(), QFileInfo(bundle()).absoluteFilePath());

    // The game in a page host's window, embedded in a stand-in hall.
    TestHall hall;
    hall.setGeometry(60, 60, 760, 520);
    auto *area = new QWidget(&hall);
    area->setGeometry(10, 10, 740, 500);
    hall.show();
    QVERIFY(QTest::qWaitForWindowExposed(&hall, 30000));
    hall.registerHall();
    ChildWebHost host;
    QCOMPARE(host.start(hall.handle()), 0);
    QCOMPARE(host.openPage(m_site.appUrl(QStringLiteral("/box_game/play?gid=1005")).toUtf8()), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!hall.createdPages().isEmpty(), 60000);
    const LMHandle page = hall.createdPages().first();
    host.addEntry(page);
    LMForeignWindow embedded(page, area);
    QVERIFY(embedded.isValid());
    QTRY_VERIFY_WITH_TIMEOUT(hall.texts(CopyTitle).contains(QStringLiteral("节奏小鼓手 - 双线1服")), 60000);

    // The player draws the game: its gold zone shows, and frames change.
    const QRect screenArea(area->mapToGlobal(QPoint(0, 0)), area->size());
    QRect gold;
    QTRY_VERIFY_WITH_TIMEOUT(!(gold = colourBox(grabScreen(screenArea), Gold)).isEmpty()
                                 && gold.width() >= 40 && gold.height() >= 16, 120000);
    const QPoint stage = screenArea.topLeft() + gold.topLeft() - GoldAtStage;
    const QRect stageRect(stage, QSize(400, 300));
    const QImage first = grabScreen(stageRect);
    QTRY_VERIFY_WITH_TIMEOUT(grabScreen(stageRect) != first, 30000);

    // A click on the drum scores, and so does the space bar: the score line above the bar
    // changes only then.
    const QRect scoreLine(stage + ScoreAtStage.topLeft(), ScoreAtStage.size());
    const QImage noScore = grabScreen(scoreLine);
    clickAt(stage + DrumAtStage);
    QTRY_VERIFY_WITH_TIMEOUT(grabScreen(scoreLine) != noScore, 30000);
    QImage clicked;
    QTRY_VERIFY_WITH_TIMEOUT((clicked = grabScreen(scoreLine)) == grabScreen(scoreLine), 30000);
    xdotool({QStringLiteral("key"), QStringLiteral("space")});
    QTRY_VERIFY_WITH_TIMEOUT(grabScreen(scoreLine) != clicked, 30000);
    QVERIFY(host.isConnected());

    // A second start: the plug-in is registered, nothing is downloaded again.
    const QDateTime installed = QFileInfo(bundle() + QStringLiteral(".zip")).lastModified();
    LMBoxPlugins again;
    auto *manager = again.findChild<QNetworkAccessManager *>();
    QVERIFY(manager);
    QSignalSpy replies(manager, &QNetworkAccessManager::finished);
    QSignalSpy done(&again, &LMBoxPlugins::flashInstallFinished);
    again.requestCatalogue();
    QVERIFY(replies.wait(60000));
    QCOMPARE(done.size(), 0);
    QCOMPARE(QFileInfo(bundle() + QStringLiteral(".zip")).lastModified(), installed);
    QVERIFY(isFlashInstalled());
}

QTEST_MAIN(TestFlashGame)
#include "tst_flashgame.moc"
