// The page host kept started ahead of the next game, end to end: the real hall of this
// process against a real lmsite, real page-host processes of build/lmgamebox under Xvfb.
// Probe pages of a local server count their opens in localStorage and report them, with
// their title, through their address.

#include "browser/child/childwebhost.h"
#include "browser/lmgameprofile.h"
#include "browser/lmiewidget.h"
#include "browser/lmwebswitches.h"
#include "core/lmglobals.h"
#include "core/lmmanager.h"
#include "core/lmpackagesignature.h"
#include "core/lmurls.h"
#include "core/lmuserinfo.h"
#include "core/lmwindowmessages.h"
#include "hall/lmchildmessages.h"
#include "hall/lmgameaddress.h"
#include "hall/lmgametabs.h"
#include "hall/lmhallwidget.h"
#include "hall/lmpagewatcher.h"
#include "hall/lmsparepagehost.h"
#include "hall/lmtray.h"
#include "platform/foreignwindow.h"
#include "platform/processlife.h"
#include "tests/browser/localpages.h"
#include "tests/common/lmscreencolour.h"
#include "tests/common/lmsitefixture.h"
#include "tests/hall/boxcloser.h"
#include "tests/hall/clientrun.h"
#include "tests/hall/hallgamestest.h"
#include "tools/lmsettingwidget.h"
#include "widgets/lmtoolbutton.h"
#include "widgets/lmwidgethelpers.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QImage>
#include <QScreen>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>

#include <memory>
#include <vector>

#include <signal.h>

namespace {

const QByteArray ProbeHtml =
    "<html><head><title>probe</title></head><body style='margin:0;background:#20a060'>"
    "<script>var n=(+localStorage.getItem('n')||0)+1;localStorage.setItem('n',n);"
    "document.title='probe '+location.search.replace(/\\D/g,'');"
    "setInterval(function(){location.hash='n'+n;},300);</script></body></html>";

// A short idle time: the tests wait for the spare's signals, not for the clock.
constexpr int SpareDelayMs = 200;

QStringList running(const QList<qint64> &pids)
{
    QStringList left;
    for (qint64 pid : pids) {
        if (LMProcessLife::isRunning(pid))
            left << QString::number(pid);
    }
    return left;
}


} // namespace

class TestHallSpare : public HallGamesTest
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void spareTakesTheNextGameAndIsReplaced();
    void gameInSpareKeepsItsStorage();
    void closedGameIsReadyInTheSpare();
    void cpuDrawnGameLoadsNoOpenGl();
    void hiddenGameIsDrawnAgainWhenShown();
    void otherGameLetsTheReadiedSpareGo();
    void optionOffStartsNoSpare();
    void endedSpareIsReplacedQuietly_data();
    void endedSpareIsReplacedQuietly();
    void switchUserEndsTheSpare();
    void quitLeavesNoProcess();

private:
    LMSparePageHost *spare() const { return m_hall->findChild<LMSparePageHost *>(); }
    // Waits for a ready spare and returns its process id (0 when none came).
    qint64 readySpare();
    // Opens a probe game; the tab's record once its page reported that many opens.
    ChildWebHost *openProbe(int gid, int opens = 1);
    void closeTab(int index);
};

void TestHallSpare::initTestCase()
{
    const QString failure = startHall(ProbeHtml);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

void TestHallSpare::cleanupTestCase()
{
    delete m_hall;
}

void TestHallSpare::init()
{
    m_user.nsparehost = 1;
    m_hall->setSpareHostDelay(SpareDelayMs);
    QSignalSpy loaded(m_hall->mainBrowser()->webPage(), &LMWebPage::documentComplete);
    QVERIFY(LMMessages::postMessage(g_hwndHall, LMWindowMessage::ShowHall, quintptr(&m_user)));
    QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty(), 30000);
    QTRY_VERIFY(m_hall->isVisible());
    m_closer.texts.clear();
}

void TestHallSpare::cleanup()
{
    QList<qint64> pids;
    for (ChildWebHost *record : tabs()->records())
        pids << record->processId();
    if (ChildWebHost *host = spare()->host())
        pids << host->processId();
    m_hall->closeAllTabs();
    QCOMPARE(bar()->count(), 1);
    QVERIFY(!spare()->host());
    QTRY_VERIFY_WITH_TIMEOUT(running(pids).isEmpty(), 10000);
    QVERIFY2(m_closer.texts.isEmpty(), qPrintable(m_closer.texts.join(QLatin1Char('|'))));
}

qint64 TestHallSpare::readySpare()
{
    QElapsedTimer timer;
    timer.start();
    // A spare may be dropped and replaced on a loaded machine; the one that is ready counts.
    while (!spare()->isReady() && timer.elapsed() < 60000) {
        QSignalSpy ready(spare(), &LMSparePageHost::spareReady);
        if (!spare()->isReady())
            ready.wait(5000);
    }
    return spare()->isReady() ? spare()->host()->processId() : 0;
}

ChildWebHost *TestHallSpare::openProbe(int gid, int opens)
{
    m_hall->openGame(QString(), probe(gid), 0);
    const int n = bar()->count() - 1;
    ChildWebHost *record = tabs()->record(n);
    if (!record)
        return nullptr;
    const QString expected = QStringLiteral("#n%1").arg(opens);
    QElapsedTimer timer;
    timer.start();
    while (!(record->firstPageWindow() && m_reports.value(record->firstPageWindow()).endsWith(expected))
           && timer.elapsed() < 30000)
        QTest::qWait(20);
    if (!record->firstPageWindow() || !m_reports.value(record->firstPageWindow()).endsWith(expected)) {
        qWarning("probe %d: page 0x%llx, report \"%s\"", gid, static_cast<unsigned long long>(record->firstPageWindow()),
                 qPrintable(m_reports.value(record->firstPageWindow())));
        return nullptr;
    }
    return record;
}

void TestHallSpare::closeTab(int index)
{
    emit qobject_cast<LMToolButton *>(bar()->tabButton(index, QTabBar::RightSide))->released();
}

void TestHallSpare::spareTakesTheNextGameAndIsReplaced()
{
    const qint64 first = readySpare();
    QVERIFY(first > 0);
    // The spare has no page: the page watcher knows nothing of it.
    QCOMPARE(m_hall->findChild<LMPageWatcher *>()->count(), 0);

    ChildWebHost *record = openProbe(9101);
    QVERIFY(record);
    QCOMPARE(record->processId(), first);
    QCOMPARE(record->text(), QStringLiteral("9101"));
    QTRY_COMPARE_WITH_TIMEOUT(bar()->tabText(1), QStringLiteral("probe 9101"), 20000);
    QVERIFY(m_hall->findChild<LMPageWatcher *>()->isWatching(record->firstPageWindow()));

    // Another spare follows for the next game, and that one takes it.
    const qint64 second = readySpare();
    QVERIFY(second > 0);
    QVERIFY(second != first);
    ChildWebHost *next = openProbe(9102);
    QVERIFY(next);
    QCOMPARE(next->processId(), second);
    QTRY_COMPARE_WITH_TIMEOUT(bar()->tabText(2), QStringLiteral("probe 9102"), 20000);
    QCOMPARE(bar()->count(), 3);

    // A game that ends in a former spare is a crash like any other.
    const QString title = bar()->tabText(1);
    QVERIFY(LMProcessLife::killProcess(first));
    QTRY_COMPARE_WITH_TIMEOUT(bar()->count(), 2, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(m_closer.texts.contains(QStringLiteral("抱歉,%1崩溃了,请重启游戏!").arg(title)), 10000);
    m_closer.texts.clear();
}

void TestHallSpare::gameInSpareKeepsItsStorage()
{
    QVERIFY(readySpare() > 0);
    ChildWebHost *record = openProbe(9111, 1);
    QVERIFY(record);
    const qint64 pid = record->processId();
    closeTab(1);
    QTRY_VERIFY_WITH_TIMEOUT(!LMProcessLife::isRunning(pid), 10000);
    // Reopened in the next spare, the game finds what it stored.
    const qint64 next = readySpare();
    QVERIFY(next > 0);
    ChildWebHost *again = openProbe(9111, 2);
    QVERIFY2(again, qPrintable(m_reports.value(tabs()->record(1)->firstPageWindow())));
    QCOMPARE(again->processId(), next);
    // Another game of the same account in a spare keeps its own.
    QVERIFY(readySpare() > 0);
    QVERIFY(openProbe(9112, 1));
}

void TestHallSpare::closedGameIsReadyInTheSpare()
{
    QVERIFY(readySpare() > 0);
    ChildWebHost *record = openProbe(9141, 1);
    QVERIFY(record);
    const QString key = record->profileKey();
    QCOMPARE(key, LMGameAddress::profileKey(m_user.username, QStringLiteral("9141")));
    closeTab(1);
    QCOMPARE(spare()->likelyProfile(), key);
    // Once the closed game's host has stored its data, the spare takes that game's profile.
    QTRY_VERIFY_WITH_TIMEOUT(spare()->isPrimed(), 30000);
    const qint64 primed = spare()->host()->processId();
    QCOMPARE(spare()->host()->profileKey(), key);
    QVERIFY(LMGameProfile::isInUse(key));

    // Reopened, the game runs there and finds what it stored.
    ChildWebHost *again = openProbe(9141, 2);
    QVERIFY2(again, qPrintable(m_reports.value(tabs()->record(1)->firstPageWindow())));
    QCOMPARE(again->processId(), primed);
    QVERIFY(spare()->likelyProfile().isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(bar()->tabText(1), QStringLiteral("probe 9141"), 20000);
    // The next spare waits for any game.
    QVERIFY(readySpare() > 0);
    QVERIFY(!spare()->isPrimed());
}

void TestHallSpare::cpuDrawnGameLoadsNoOpenGl()
{
    if (!LMWebSwitches::inheritsCpuDrawing())
        QSKIP("the hall draws through a GPU here");
    ChildWebHost *record = openProbe(9161, 1);
    QVERIFY(record);
    // The page shows its colour in the hall's game area...
    const QRect area = LMForeignWindow::screenGeometry(record->firstPageWindow());
    QVERIFY(area.isValid());
    const QColor green(0x20, 0xa0, 0x60);
    QTRY_VERIFY_WITH_TIMEOUT(lmColourShare(area.adjusted(20, 20, -20, -20), green) > 0.9, 15000);
    // ...drawn without any OpenGL driver in the page host.
    QFile maps(QStringLiteral("/proc/%1/maps").arg(record->processId()));
    QVERIFY(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    QVERIFY(mapped.contains("libQt6WebEngineCore"));
    for (const char *driver : {"libGLX_mesa", "_dri.so", "libLLVM", "libEGL_mesa"})
        QVERIFY2(!mapped.contains(driver), driver);
}

void TestHallSpare::hiddenGameIsDrawnAgainWhenShown()
{
    ChildWebHost *record = openProbe(9171, 1);
    QVERIFY(record);
    const LMHandle page = record->firstPageWindow();
    const QRect area = LMForeignWindow::screenGeometry(page).adjusted(20, 20, -20, -20);
    QVERIFY(area.isValid());
    const QColor green(0x20, 0xa0, 0x60);
    QTRY_VERIFY_WITH_TIMEOUT(lmColourShare(area, green) > 0.9, 15000);
    // The home tab hides the game (and its window lets go of its picture)...
    bar()->setCurrentIndex(0);
    QTRY_VERIFY_WITH_TIMEOUT(lmColourShare(area, green) < 0.1, 15000);
    // ...and back on its tab the game is drawn in full again.
    bar()->setCurrentIndex(1);
    QTRY_VERIFY_WITH_TIMEOUT(lmColourShare(area, green) > 0.9, 15000);
    QCOMPARE(LMForeignWindow::screenGeometry(page).adjusted(20, 20, -20, -20), area);
}

void TestHallSpare::otherGameLetsTheReadiedSpareGo()
{
    QVERIFY(readySpare() > 0);
    QVERIFY(openProbe(9151, 1));
    closeTab(1);
    QTRY_VERIFY_WITH_TIMEOUT(spare()->isPrimed(), 30000);
    const qint64 primed = spare()->host()->processId();
    QSignalSpy dropped(spare(), &LMSparePageHost::spareDropped);

    // Another game cannot use that profile: it starts its own host and the spare goes.
    ChildWebHost *other = openProbe(9152, 1);
    QVERIFY(other);
    QVERIFY(other->processId() != primed);
    QCOMPARE(dropped.size(), 1);
    QCOMPARE(dropped.first().first().toLongLong(), primed);
    QTRY_VERIFY_WITH_TIMEOUT(!LMProcessLife::isRunning(primed), 10000);
    QVERIFY(!LMGameProfile::isInUse(LMGameAddress::profileKey(m_user.username, QStringLiteral("9151"))));
    QVERIFY(spare()->likelyProfile().isEmpty());
    QVERIFY(readySpare() > 0);
    QVERIFY(!spare()->isPrimed());
    // Nobody heard of it.
    QVERIFY(m_closer.texts.isEmpty());
}

void TestHallSpare::optionOffStartsNoSpare()
{
    // Signed in with the option off: nothing starts or waits to start.
    m_hall->closeAllTabs();
    m_user.nsparehost = 0;
    QSignalSpy loaded(m_hall->mainBrowser()->webPage(), &LMWebPage::documentComplete);
    QVERIFY(LMMessages::postMessage(g_hwndHall, LMWindowMessage::ShowHall, quintptr(&m_user)));
    QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty(), 30000);
    QVERIFY(!spare()->isScheduled());
    QVERIFY(!spare()->host());
    ChildWebHost *cold = openProbe(9121);
    QVERIFY(cold);
    QVERIFY(!spare()->isScheduled());
    QVERIFY(!spare()->host());

    // The settings window's box turns it on and off again, at once.
    LMSettingWidget settings;
    g_hwndSetting = settings.handle();
    QVERIFY(LMMessages::postMessage(g_hwndSetting, LMWindowMessage::ShowSetting));
    auto *box = settings.findChild<QCheckBox *>(QStringLiteral("cbsparehost"));
    QVERIFY(box);
    QTRY_VERIFY(settings.isVisible());
    QVERIFY(!box->isChecked());
    box->click();
    QCOMPARE(m_user.nsparehost, 1);
    const qint64 pid = readySpare();
    QVERIFY(pid > 0);
    QSignalSpy dropped(spare(), &LMSparePageHost::spareDropped);
    box->click();
    QCOMPARE(m_user.nsparehost, 0);
    QTRY_COMPARE(dropped.size(), 1);
    QCOMPARE(dropped.first().first().toLongLong(), pid);
    QTRY_VERIFY_WITH_TIMEOUT(!LMProcessLife::isRunning(pid), 10000);
    QVERIFY(!spare()->isScheduled());
    settings.hide();
    g_hwndSetting = 0;
}

void TestHallSpare::endedSpareIsReplacedQuietly_data()
{
    QTest::addColumn<int>("how");
    // Killed while waiting for a game: noticed at once and replaced.
    QTest::newRow("killed") << int(SIGKILL);
    // Stopped (hung): found out when a game wants it, which then starts its own host.
    QTest::newRow("hung") << int(SIGSTOP);
}

void TestHallSpare::endedSpareIsReplacedQuietly()
{
    QFETCH(int, how);
    const qint64 pid = readySpare();
    QVERIFY(pid > 0);
    QSignalSpy dropped(spare(), &LMSparePageHost::spareDropped);
    QCOMPARE(::kill(pid_t(pid), how), 0);
    ChildWebHost *record = nullptr;
    if (how == SIGSTOP) {
        record = openProbe(9131);
        QVERIFY(record);
        QVERIFY(record->processId() != pid);
        QCOMPARE(dropped.size(), 1);
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(dropped.size(), 1, 10000);
    }
    QCOMPARE(dropped.first().first().toLongLong(), pid);
    QTRY_VERIFY_WITH_TIMEOUT(!LMProcessLife::isRunning(pid), 10000);
    const qint64 next = readySpare();
    QVERIFY(next > 0);
    QVERIFY(next != pid);
    // Nobody heard of it: no message, no tab but the game's.
    QCOMPARE(bar()->count(), record ? 2 : 1);
    QVERIFY2(m_closer.texts.isEmpty(), qPrintable(m_closer.texts.join(QLatin1Char('|'))));
}

void TestHallSpare::switchUserEndsTheSpare()
{
    const qint64 pid = readySpare();
    QVERIFY(pid > 0);
    m_hall->slotSwitchuser();
    QVERIFY(!spare()->host());
    QVERIFY(!spare()->isScheduled());
    QTRY_VERIFY_WITH_TIMEOUT(!LMProcessLife::isRunning(pid), 10000);
    // Signed out, none comes back.
    QVERIFY(!spare()->isScheduled());
    QVERIFY(!spare()->host());
}

void TestHallSpare::quitLeavesNoProcess()
{
    // A client of its own waits for its spare, opens a game in it, waits for the next
    // spare and quits through the menu's slot.
    QProcess client;
    client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    client.start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--spare-run"), m_site.baseUrl(), m_credentials.uid, m_credentials.token,
                  probe(9141)});
    QVERIFY(client.waitForStarted());
    QByteArray out;
    QTRY_VERIFY_WITH_TIMEOUT((out += client.readAllStandardOutput()).contains("spare up"), 120000);
    const QList<qint64> tree = LMProcessLife::processTree(client.processId());
    QVERIFY2(tree.size() > 4, qPrintable(QString::number(tree.size())));
    client.write("quit\n");
    QVERIFY(client.waitForFinished(30000));
    QCOMPARE(client.exitCode(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(running(tree).isEmpty(), 5000);
}

// The client of quitLeavesNoProcess.
static int spareRun(const QStringList &args)
{
    ChildWebHost::setExecutable(lmgamebox());
    const QString game = args.value(5);
    auto start = [game](LMHallWidget *hall) {
        hall->setSpareHostDelay(SpareDelayMs);
        auto *spare = hall->findChild<LMSparePageHost *>();
        // The first spare takes the game; the second one waits when the client quits.
        QObject::connect(spare, &LMSparePageHost::spareReady, hall, [hall, game] {
            if (hall->findChild<LMGameTabs *>()->count() == 1)
                hall->openGame(QString(), game, 0);
        });
    };
    auto ready = [](LMHallWidget *hall) {
        const QList<ChildWebHost *> records = hall->findChild<LMGameTabs *>()->records();
        return records.size() == 1 && records.first()->firstPageWindow()
               && hall->findChild<LMSparePageHost *>()->isReady();
    };
    return runClient(args, start, ready, "spare up");
}

int main(int argc, char *argv[])
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    lmInitResources();
    const QStringList args = app.arguments();
    if (args.size() >= 6 && args.at(1) == QLatin1String("--spare-run"))
        return spareRun(args);
    TestHallSpare test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_hallspare.moc"
