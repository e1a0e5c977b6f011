// Games in the hall, end to end: the real hall of this process against a real lmsite, its
// game pages in real page-host processes of build/lmgamebox under Xvfb, driven as a user
// would (real clicks on the home pane's game cards) and through the hall's operations.
// Probe pages of a local server report their visibility, animation frames and
// localStorage through their address, which the page hosts pass on to the hall.
// With LMGAMEBOX_SHOTS set to a folder, the screen is saved there at the main steps.

#include "browser/child/childipc.h"
#include "browser/child/childwebhost.h"
#include "browser/lmiewidget.h"
#include "core/lmglobals.h"
#include "core/lmpackagesignature.h"
#include "core/lmmanager.h"
#include "core/lmurls.h"
#include "core/lmuserinfo.h"
#include "core/lmwindowmessages.h"
#include "hall/lmchildmessages.h"
#include "hall/lmgametabs.h"
#include "hall/lmgamewidget.h"
#include "hall/lmhallwidget.h"
#include "hall/lmpageview.h"
#include "hall/lmpagewatcher.h"
#include "hall/lmtray.h"
#include "platform/foreignwindow.h"
#include "platform/processlife.h"
#include "tests/browser/localpages.h"
#include "tests/common/lmsitefixture.h"
#include "tests/hall/boxcloser.h"
#include "tests/hall/clientrun.h"
#include "tests/hall/hallgamestest.h"
#include "widgets/lmtoolbutton.h"
#include "widgets/lmwidgethelpers.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QSocketNotifier>
#include <QTabBar>
#include <QTest>
#include <QThread>

#include <memory>
#include <vector>

namespace {

// A game page that reports, in its address: how often this profile has opened it
// (localStorage), the number of this report, its size, its visibility and its animation
// frames so far.
const QByteArray ProbeHtml =
    "<html><head><title>probe</title></head><body style='margin:0;background:#2060c0'>"
    "<script>var n=(+localStorage.getItem('n')||0)+1;localStorage.setItem('n',n);"
    "var frames=0;function tick(){frames++;requestAnimationFrame(tick);}requestAnimationFrame(tick);"
    "var reports=0;"
    "function report(){location.hash='n'+n+'-r'+(++reports)+'-s'+innerWidth+'x'+innerHeight+'-'+document.visibilityState+'-'+frames;}"
    "document.addEventListener('visibilitychange',report);addEventListener('resize',report);setInterval(report,500);"
    "document.title='probe '+location.search.replace(/\\D/g,'');</script></body></html>";

bool xdotool(const QStringList &arguments)
{
    return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
}

// "IsViewable" when the window and all its ancestors are mapped.
bool isViewable(LMHandle window)
{
    QProcess info;
    info.start(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window)});
    if (!info.waitForFinished(10000))
        return false;
    return info.readAllStandardOutput().contains("Map State: IsViewable");
}

void saveShot(const QString &name)
{
    const QString folder = qEnvironmentVariable("LMGAMEBOX_SHOTS");
    if (folder.isEmpty())
        return;
    // Only for the pictures; the checks before each shot waited for what it shows.
    QCoreApplication::processEvents();
    QDir().mkpath(folder);
    QGuiApplication::primaryScreen()->grabWindow(0).save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// Counts the paints a widget gets while it is watched.
class PaintCounter : public QObject
{
public:
    int paints = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }
};

QList<qint64> liveTree(qint64 pid)
{
    return LMProcessLife::processTree(pid);
}

} // namespace

class TestHallGames : public HallGamesTest
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void cardsOpenTabsWithTitles();
    void onlyTheCurrentPageIsShown();
    void tabSwitchPaintsNoHallPicture();
    void refreshReloadsThePage();
    void closingTheMiddleTabKeepsButtonsRight();
    void splitMoveAndCombine();
    void killedChildTakesOnlyItsTab();
    void crashedPageTakesOnlyItsTab();
    void localStorageSurvivesReopening();
    void fullScreenAndBack();
    void altAccountGameHasItsIconAndTitle();
    void addressWithoutGameIdOpensNothing();
    void quitLeavesNoChildProcess();

private:
    LMChildMessages *messages() const { return m_hall->findChild<LMChildMessages *>(); }
    // Opens a probe game and waits for its page window and first report.
    ChildWebHost *openProbe(int gid, int *index = nullptr);
    // The latest address report of a page with that text in it.
    QString lastReport(LMHandle page) const { return m_reports.value(page); }
    bool waitForReport(LMHandle page, const QString &pattern, int timeoutMs = 20000);
    // The page watcher has reported the page gone and the hall has handled that report.
    void waitUntilReported(LMHandle page);
    void clickCard(int card);
};

void TestHallGames::initTestCase()
{
    const QString failure = startHall(ProbeHtml);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

void TestHallGames::cleanupTestCase()
{
    delete m_hall;
}

void TestHallGames::init()
{
    // Signed in, shown, and the three panes loaded for this sign-in.
    std::vector<std::unique_ptr<QSignalSpy>> loads;
    for (LMIEWidget *pane : {m_hall->myGamesBrowser(), m_hall->recentBrowser(), m_hall->mainBrowser()})
        loads.emplace_back(std::make_unique<QSignalSpy>(pane->webPage(), &LMWebPage::documentComplete));
    QVERIFY(LMMessages::postMessage(g_hwndHall, LMWindowMessage::ShowHall, quintptr(&m_user)));
    for (const auto &spy : loads)
        QTRY_VERIFY_WITH_TIMEOUT(!spy->isEmpty(), 30000);
    QTRY_VERIFY(m_hall->isVisible());
    if (m_hall->isMaximized())
        m_hall->showNormal();
    m_hall->setGeometry(QRect(80, 60, 1024, 768));
    QVERIFY(QTest::qWaitForWindowExposed(m_hall, 10000));
    m_closer.texts.clear();
}

void TestHallGames::cleanup()
{
    QList<qint64> pids;
    for (ChildWebHost *record : tabs()->records())
        pids << record->processId();
    m_hall->closeAllTabs();
    QCOMPARE(bar()->count(), 1);
    for (qint64 pid : std::as_const(pids))
        QTRY_VERIFY_WITH_TIMEOUT(!LMProcessLife::isRunning(pid), 10000);
    bar()->setCurrentIndex(0);
}

ChildWebHost *TestHallGames::openProbe(int gid, int *index)
{
    // A page host must answer within 2 s of its start; on a loaded machine one may not,
    // and its tab stays empty: that tab is closed and the game opened again.
    ChildWebHost *record = nullptr;
    int n = 0;
    for (int attempt = 0; attempt < 3; ++attempt) {
        m_hall->openGame(QString(), probe(gid), 0);
        n = bar()->count() - 1;
        record = tabs()->record(n);
        if (!record || record->ipcWindow())
            break;
        const qint64 pid = record->processId();
        qWarning("probe %d: page host %lld did not answer in time", gid, pid);
        emit qobject_cast<LMToolButton *>(bar()->tabButton(n, QTabBar::RightSide))->released();
        // Gone before the next one starts: it may hold the game's profile.
        QElapsedTimer ended;
        ended.start();
        while (LMProcessLife::isRunning(pid) && ended.elapsed() < 10000)
            QTest::qWait(20);
        record = nullptr;
    }
    if (!record)
        return nullptr;
    QElapsedTimer timer;
    timer.start();
    while (!record->firstPageWindow() && timer.elapsed() < 20000)
        QTest::qWait(20);
    if (!record->firstPageWindow() || !waitForReport(record->firstPageWindow(), QStringLiteral("#n\\d+-"))) {
        qWarning("probe %d: page 0x%llx, pid %lld, report \"%s\"", gid,
                 static_cast<unsigned long long>(record->firstPageWindow()), record->processId(),
                 qPrintable(lastReport(record->firstPageWindow())));
        return nullptr;
    }
    if (index)
        *index = n;
    return record;
}

bool TestHallGames::waitForReport(LMHandle page, const QString &pattern, int timeoutMs)
{
    const QRegularExpression re(pattern);
    QElapsedTimer timer;
    timer.start();
    while (!re.match(lastReport(page)).hasMatch() && timer.elapsed() < timeoutMs)
        QTest::qWait(20);
    return re.match(lastReport(page)).hasMatch();
}

void TestHallGames::waitUntilReported(LMHandle page)
{
    auto *watcher = m_hall->findChild<LMPageWatcher *>();
    QTRY_VERIFY_WITH_TIMEOUT(!watcher->isWatching(page), 10000);
    // The report is posted, and a message would be shown from a further posted call.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::sendPostedEvents();
}

void TestHallGames::clickCard(int card)
{
    LMIEWidget *pane = m_hall->mainBrowser();
    QVariantList at;
    bool done = false;
    pane->webPage()->runScript(
        QStringLiteral("(function(i){var b=document.querySelectorAll('a.btn')[i];b.scrollIntoView({block:'center'});"
                       "var r=b.getBoundingClientRect();return [r.left+r.width/2,r.top+r.height/2];})(%1)")
            .arg(card),
        [&](const QVariant &v) {
            at = v.toList();
            done = true;
        });
    QTRY_VERIFY(done);
    QCOMPARE(at.size(), 2);
    const QPoint global = pane->mapToGlobal(QPointF(at.at(0).toDouble(), at.at(1).toDouble()).toPoint());
    QVERIFY(xdotool({QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y()),
                     QStringLiteral("click"), QStringLiteral("1")}));
}

void TestHallGames::cardsOpenTabsWithTitles()
{
    // The home pane's game cards, as the user sees them.
    QStringList names;
    bool done = false;
    m_hall->mainBrowser()->webPage()->runScript(
        QStringLiteral("Array.prototype.map.call(document.querySelectorAll('.card h3'),function(h){return h.textContent;})"),
        [&](const QVariant &v) {
            names = v.toStringList();
            done = true;
        });
    QTRY_VERIFY(done);
    QVERIFY2(names.size() >= 2, qPrintable(names.join(QLatin1Char(','))));
    saveShot(QStringLiteral("01-home"));

    clickCard(0);
    QTRY_COMPARE_WITH_TIMEOUT(bar()->count(), 2, 20000);
    // Back to the home tab for the next card, as a user would.
    bar()->setCurrentIndex(0);
    QTRY_VERIFY(m_hall->mainBrowser()->isVisible());
    clickCard(1);
    QTRY_COMPARE_WITH_TIMEOUT(bar()->count(), 3, 20000);
    // Each tab gets its page's title (the game's name and server), also as tool tip.
    QTRY_VERIFY_WITH_TIMEOUT(bar()->tabText(1).startsWith(names.at(0)), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(bar()->tabText(2).startsWith(names.at(1)), 30000);
    QCOMPARE(bar()->tabToolTip(2), bar()->tabText(2));
    QCOMPARE(bar()->currentIndex(), 2);
    QCOMPARE(tabs()->record(1)->text(), QStringLiteral("1001"));
    // Two page hosts, each registered to be ended by the crash handler, each watched.
    QVERIFY(tabs()->record(1)->processId() != tabs()->record(2)->processId());
    QTRY_VERIFY_WITH_TIMEOUT(tabs()->record(2)->firstPageWindow() != 0, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(isViewable(tabs()->record(2)->firstPageWindow()), 10000);
    QVERIFY(!isViewable(tabs()->record(1)->firstPageWindow()));
    saveShot(QStringLiteral("02-two-games"));
}

void TestHallGames::onlyTheCurrentPageIsShown()
{
    ChildWebHost *first = openProbe(9201);
    QVERIFY(first);
    ChildWebHost *second = openProbe(9202);
    QVERIFY(second);
    const LMHandle a = first->firstPageWindow();
    const LMHandle b = second->firstPageWindow();
    // The second is current: the first is out of sight and its page knows it.
    QVERIFY(waitForReport(a, QStringLiteral("-hidden-")));
    QVERIFY(waitForReport(b, QStringLiteral("-visible-")));
    QTRY_VERIFY_WITH_TIMEOUT(isViewable(b), 10000);
    QVERIFY(!isViewable(a));
    // A hidden page draws no animation frames.
    const QRegularExpression frames(QStringLiteral("-(\\d+)$"));
    QVERIFY(waitForReport(a, QStringLiteral("-hidden-\\d+$")));
    const int hiddenFrames = frames.match(lastReport(a)).captured(1).toInt();
    // Over a few of its reports, the count stands still.
    const QRegularExpression serial(QStringLiteral("-r(\\d+)-"));
    const int firstReport = serial.match(lastReport(a)).captured(1).toInt();
    QTRY_VERIFY_WITH_TIMEOUT(serial.match(lastReport(a)).captured(1).toInt() >= firstReport + 3, 20000);
    QVERIFY2(frames.match(lastReport(a)).captured(1).toInt() - hiddenFrames <= 2, qPrintable(lastReport(a)));

    bar()->setCurrentIndex(1);
    QVERIFY(waitForReport(a, QStringLiteral("-visible-")));
    QVERIFY(waitForReport(b, QStringLiteral("-hidden-")));
    QTRY_VERIFY_WITH_TIMEOUT(isViewable(a), 10000);
    QVERIFY(!isViewable(b));
    saveShot(QStringLiteral("03-switched"));

    // The home tab hides every page.
    bar()->setCurrentIndex(0);
    QVERIFY(waitForReport(a, QStringLiteral("-hidden-")));
    QTRY_VERIFY(!isViewable(a));
    QVERIFY(!isViewable(b));
    QVERIFY(!m_hall->findChild<QWidget *>(QStringLiteral("gamearea"))->isVisible());
}

void TestHallGames::tabSwitchPaintsNoHallPicture()
{
    ChildWebHost *record = openProbe(9211);
    QVERIFY(record);
    // The erase fills around a switch go straight onto the window; the hall's whole picture,
    // built anew on each paint, is not made for them.
    PaintCounter counter;
    m_hall->installEventFilter(&counter);
    bar()->setCurrentIndex(0);
    bar()->setCurrentIndex(1);
    m_hall->removeEventFilter(&counter);
    QCOMPARE(counter.paints, 0);
    QVERIFY(waitForReport(record->firstPageWindow(), QStringLiteral("-visible-")));
    QTRY_VERIFY_WITH_TIMEOUT(isViewable(record->firstPageWindow()), 10000);
}

void TestHallGames::refreshReloadsThePage()
{
    ChildWebHost *record = openProbe(9301);
    QVERIFY(record);
    const int loads = m_pages.requested().filter(QStringLiteral("gid=9301")).size();
    QVERIFY(m_hall->refreshCurrentPage());
    QTRY_COMPARE_WITH_TIMEOUT(m_pages.requested().filter(QStringLiteral("gid=9301")).size(), loads + 1, 15000);
    // The hotkey takes the same path.
    m_hall->slot_hotkey_activated(7);
    QTRY_COMPARE_WITH_TIMEOUT(m_pages.requested().filter(QStringLiteral("gid=9301")).size(), loads + 2, 15000);
    QVERIFY(m_closer.texts.isEmpty());
}

void TestHallGames::closingTheMiddleTabKeepsButtonsRight()
{
    QList<ChildWebHost *> records;
    for (int gid : {9401, 9402, 9403}) {
        ChildWebHost *record = openProbe(gid);
        QVERIFY(record);
        records << record;
    }
    const qint64 middle = records.at(1)->processId();
    const qint64 last = records.at(2)->processId();
    emit qobject_cast<LMToolButton *>(bar()->tabButton(2, QTabBar::RightSide))->released();
    QCOMPARE(bar()->count(), 3);
    QTRY_VERIFY_WITH_TIMEOUT(!LMProcessLife::isRunning(middle), 10000);
    // The last tab's own button still closes the last tab (now at index 2).
    auto *button = qobject_cast<LMToolButton *>(bar()->tabButton(2, QTabBar::RightSide));
    QCOMPARE(button->index(), 2);
    emit button->released();
    QCOMPARE(bar()->count(), 2);
    QCOMPARE(tabs()->record(1), records.at(0));
    QTRY_VERIFY_WITH_TIMEOUT(!LMProcessLife::isRunning(last), 10000);
    QVERIFY(LMProcessLife::isRunning(records.at(0)->processId()));
    QVERIFY(m_closer.texts.isEmpty());
}

void TestHallGames::splitMoveAndCombine()
{
    int index = 0;
    ChildWebHost *record = openProbe(9501, &index);
    QVERIFY(record);
    const LMHandle page = record->firstPageWindow();
    const QString title = bar()->tabText(index);
    // The split hotkey (and tbsplit) move the game into a window of its own.
    m_hall->slot_hotkey_activated(4);
    QCOMPARE(bar()->count(), 1);
    QCOMPARE(m_hall->splitList().size(), 1);
    auto windows = QApplication::topLevelWidgets();
    LMGameWidget *window = nullptr;
    for (QWidget *w : windows) {
        if (auto *g = qobject_cast<LMGameWidget *>(w); g && g->isVisible())
            window = g;
    }
    QVERIFY(window);
    QCOMPARE(window->data().pProcess, record);
    QCOMPARE(window->findChild<QLabel *>(QStringLiteral("title"))->text(), title);
    QVERIFY(!window->findChild<LMToolButton *>(QStringLiteral("tbsilence"))->isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(window, 10000));
    auto bodyRect = [window] { return QRect(window->body()->mapToGlobal(QPoint(0, 0)), window->body()->size()); };
    QTRY_COMPARE_WITH_TIMEOUT(LMForeignWindow::screenGeometry(page), bodyRect(), 10000);
    QVERIFY(waitForReport(page, QStringLiteral("-visible-")));
    QTRY_VERIFY_WITH_TIMEOUT(isViewable(page), 10000);
    saveShot(QStringLiteral("04-split"));

    // The page follows the window.
    window->move(window->pos() + QPoint(120, 70));
    QTRY_COMPARE_WITH_TIMEOUT(LMForeignWindow::screenGeometry(page), bodyRect(), 10000);
    window->resize(1100, 800);
    QTRY_COMPARE_WITH_TIMEOUT(LMForeignWindow::screenGeometry(page), bodyRect(), 10000);
    // Minimised, the page is out of sight; restored, back in its place.
    window->slotLMtoolClicked(); // no sender: nothing happens
    emit window->findChild<LMToolButton *>(QStringLiteral("min"))->released();
    QVERIFY(waitForReport(page, QStringLiteral("-hidden-")));
    window->showActive();
    qintptr ignored = 0;
    window->winEvent(0x0112, 0xF120, 0, &ignored);
    QVERIFY(waitForReport(page, QStringLiteral("-visible-")));
    saveShot(QStringLiteral("05-split-moved"));

    // The boss key hides the detached window and its page with the hall, and brings both back.
    m_hall->slot_hotkey_activated(5);
    QVERIFY(!window->isVisible());
    QVERIFY(waitForReport(page, QStringLiteral("-hidden-")));
    m_hall->slot_hotkey_activated(5);
    QVERIFY(window->isVisible());
    QVERIFY(waitForReport(page, QStringLiteral("-visible-")));

    // Combined: the tab comes back at the end with its title as tool tip, same page.
    QPointer<LMGameWidget> guard(window);
    emit window->findChild<LMToolButton *>(QStringLiteral("tbcombine"))->released();
    QCOMPARE(bar()->count(), 2);
    QCOMPARE(bar()->tabText(1), title);
    QCOMPARE(bar()->tabToolTip(1), title);
    QCOMPARE(tabs()->record(1), record);
    QVERIFY(m_hall->splitList().isEmpty());
    QTRY_VERIFY(!guard);
    const QWidget *area = m_hall->findChild<QWidget *>(QStringLiteral("gamearea"));
    QTRY_COMPARE_WITH_TIMEOUT(LMForeignWindow::screenGeometry(page),
                              QRect(area->mapToGlobal(QPoint(0, 0)), area->size()), 10000);
    QVERIFY(LMProcessLife::isRunning(record->processId()));
    saveShot(QStringLiteral("06-combined"));

    // A split window closed with its own button ends its game, and the hall forgets it.
    QCOMPARE(m_hall->splitCurrentTab(false), 0);
    window = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *g = qobject_cast<LMGameWidget *>(w); g && g->isVisible())
            window = g;
    }
    QVERIFY(window);
    const qint64 pid = record->processId();
    emit window->findChild<LMToolButton *>(QStringLiteral("close"))->released();
    QVERIFY(m_hall->splitList().isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(!LMProcessLife::isRunning(pid), 10000);
    waitUntilReported(page);
    QVERIFY2(m_closer.texts.isEmpty(), qPrintable(m_closer.texts.join(QLatin1Char('|'))));

    // Ending every game (switch user, quit) ends detached ones too, without a crash message.
    ChildWebHost *again = openProbe(9502);
    QVERIFY(again);
    const LMHandle againPage = again->firstPageWindow();
    QCOMPARE(m_hall->splitCurrentTab(false), 0);
    const qint64 detached = again->processId();
    m_hall->closeAllTabs();
    QVERIFY(m_hall->splitList().isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(!LMProcessLife::isRunning(detached), 10000);
    waitUntilReported(againPage);
    QVERIFY2(m_closer.texts.isEmpty(), qPrintable(m_closer.texts.join(QLatin1Char('|'))));
}

void TestHallGames::killedChildTakesOnlyItsTab()
{
    ChildWebHost *victim = openProbe(9601);
    QVERIFY(victim);
    ChildWebHost *survivor = openProbe(9602);
    QVERIFY(survivor);
    const LMHandle survivorPage = survivor->firstPageWindow();
    const QString title = bar()->tabText(1);
    QVERIFY(LMProcessLife::killProcess(victim->processId()));
    QElapsedTimer timer;
    timer.start();
    QTRY_COMPARE_WITH_TIMEOUT(bar()->count(), 2, 5000);
    const qint64 seen = timer.elapsed();
    QVERIFY2(seen < 2000, qPrintable(QString::number(seen)));
    QTRY_VERIFY_WITH_TIMEOUT(m_closer.texts.contains(QStringLiteral("抱歉,%1崩溃了,请重启游戏!").arg(title)), 10000);
    QCOMPARE(tabs()->record(1), survivor);
    // The other game runs on and keeps reporting.
    m_reports.remove(survivorPage);
    bar()->setCurrentIndex(1);
    QVERIFY(waitForReport(survivorPage, QStringLiteral("-visible-")));
    QVERIFY(LMProcessLife::isRunning(survivor->processId()));
}

void TestHallGames::crashedPageTakesOnlyItsTab()
{
    // A page's renderer runs inside its page host: a page that crashes ends its host, and
    // the hall takes that tab away with its message while the other game runs on.
    ChildWebHost *victim = openProbe(9651);
    QVERIFY(victim);
    ChildWebHost *survivor = openProbe(9652);
    QVERIFY(survivor);
    const LMHandle survivorPage = survivor->firstPageWindow();
    const QString title = bar()->tabText(1);
    const qint64 host = victim->processId();
    QCOMPARE(LMProcessLife::processTree(host), QList<qint64>{host});
    LMMessages::sendCopyData(victim->ipcWindow(), victim->firstPageWindow(), LMChildIpc::CopyNavigate,
                             QByteArray("chrome://crash") + '\0');
    QTRY_COMPARE_WITH_TIMEOUT(bar()->count(), 2, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(m_closer.texts.contains(QStringLiteral("抱歉,%1崩溃了,请重启游戏!").arg(title)), 10000);
    QVERIFY(!LMProcessLife::isRunning(host));
    QCOMPARE(tabs()->record(1), survivor);
    m_reports.remove(survivorPage);
    bar()->setCurrentIndex(1);
    QVERIFY(waitForReport(survivorPage, QStringLiteral("-visible-")));
}

void TestHallGames::localStorageSurvivesReopening()
{
    ChildWebHost *record = openProbe(9701);
    QVERIFY(record);
    const LMHandle page = record->firstPageWindow();
    QVERIFY(waitForReport(page, QStringLiteral("#n1-")));
    const qint64 pid = record->processId();
    emit qobject_cast<LMToolButton *>(bar()->tabButton(1, QTabBar::RightSide))->released();
    QTRY_VERIFY_WITH_TIMEOUT(!LMProcessLife::isRunning(pid), 10000);
    ChildWebHost *again = openProbe(9701);
    QVERIFY(again);
    QVERIFY2(waitForReport(again->firstPageWindow(), QStringLiteral("#n2-")),
             qPrintable(lastReport(again->firstPageWindow())));
    // Another game of the same account keeps its own storage.
    ChildWebHost *other = openProbe(9702);
    QVERIFY(other);
    QVERIFY(waitForReport(other->firstPageWindow(), QStringLiteral("#n1-")));
}

void TestHallGames::fullScreenAndBack()
{
    ChildWebHost *record = openProbe(9801);
    QVERIFY(record);
    const LMHandle page = record->firstPageWindow();
    m_hall->slot_hotkey_activated(6);
    QVERIFY(m_hall->isPageFullScreen());
    QVERIFY(!m_hall->isVisible());
    const QRect screen = QGuiApplication::screenAt(QCursor::pos())->geometry();
    QTRY_COMPARE_WITH_TIMEOUT(LMForeignWindow::screenGeometry(page), screen, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(isViewable(page), 10000);
    // The page itself has the whole screen.
    QVERIFY2(waitForReport(page, QStringLiteral("-s%1x%2-visible-").arg(screen.width()).arg(screen.height())),
             qPrintable(lastReport(page)));
    saveShot(QStringLiteral("07-full-screen"));
    m_hall->slot_hotkey_activated(6);
    QVERIFY(!m_hall->isPageFullScreen());
    QTRY_VERIFY(m_hall->isVisible());
    const QWidget *area = m_hall->findChild<QWidget *>(QStringLiteral("gamearea"));
    QTRY_COMPARE_WITH_TIMEOUT(LMForeignWindow::screenGeometry(page),
                              QRect(area->mapToGlobal(QPoint(0, 0)), area->size()), 10000);
}

void TestHallGames::altAccountGameHasItsIconAndTitle()
{
    // Message 1747 from the alt-account list: game name and user name, the alt icon.
    LMSmallInfo info;
    info.username = QStringLiteral("xiaohao01");
    info.game_name_public = QStringLiteral("探针");
    info.url = probe(9901);
    LMMessages::sendMessage(g_hwndHall, LMWindowMessage::OpenSmallGame, quintptr(&info), 0);
    QCOMPARE(bar()->count(), 2);
    // Until the page reports its own title.
    QCOMPARE(bar()->tabText(1), QStringLiteral("探针-xiaohao01"));
    QVERIFY(bar()->tabButton(1, QTabBar::LeftSide));
    ChildWebHost *record = tabs()->record(1);
    QTRY_VERIFY_WITH_TIMEOUT(record->firstPageWindow() != 0, 20000);
    // The same game of the main account runs beside it with storage of its own.
    QVERIFY(waitForReport(record->firstPageWindow(), QStringLiteral("#n1-")));
    ChildWebHost *main = openProbe(9901);
    QVERIFY(main);
    QVERIFY(waitForReport(main->firstPageWindow(), QStringLiteral("#n1-")));
    // Split and combined, it keeps its icon.
    bar()->setCurrentIndex(1);
    const QString title = bar()->tabText(1);
    m_hall->slot_hotkey_activated(4);
    QCOMPARE(m_hall->splitList().value(0).nSmall, 1);
    LMGameWidget *window = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *g = qobject_cast<LMGameWidget *>(w); g && g->isVisible())
            window = g;
    }
    QVERIFY(window);
    emit window->findChild<LMToolButton *>(QStringLiteral("tbcombine"))->released();
    const int back = bar()->count() - 1;
    QCOMPARE(bar()->tabText(back), title);
    QCOMPARE(bar()->tabToolTip(back), title);
    QVERIFY(bar()->tabButton(back, QTabBar::LeftSide));
}

void TestHallGames::addressWithoutGameIdOpensNothing()
{
    m_hall->openGame(QString(), m_pages.base() + QStringLiteral("/probe?sid=3"), 0);
    QTRY_VERIFY(m_closer.texts.contains(QStringLiteral("打开游戏失败！")));
    QCOMPARE(bar()->count(), 1);
    QVERIFY(!m_pages.requested().contains(QStringLiteral("/probe?sid=3")));
}

void TestHallGames::quitLeavesNoChildProcess()
{
    // A client of its own opens two games and quits through the menu's slot.
    QProcess client;
    client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    client.start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--games-run"), m_site.baseUrl(), m_credentials.uid, m_credentials.token,
                  probe(9001), probe(9002)});
    QVERIFY(client.waitForStarted());
    QByteArray out;
    QTRY_VERIFY_WITH_TIMEOUT((out += client.readAllStandardOutput()).contains("games up"), 60000);
    const QList<qint64> tree = liveTree(client.processId());
    QVERIFY2(tree.size() > 4, qPrintable(QString::number(tree.size())));
    QElapsedTimer timer;
    timer.start();
    client.write("quit\n");
    QVERIFY(client.waitForFinished(30000));
    QCOMPARE(client.exitCode(), 0);
    auto running = [&tree] {
        QStringList left;
        for (qint64 pid : tree) {
            if (LMProcessLife::isRunning(pid))
                left << QString::number(pid);
        }
        return left;
    };
    while (!running().isEmpty() && timer.elapsed() < 5000)
        QTest::qWait(20);
    QVERIFY2(running().isEmpty(), qPrintable(running().join(QLatin1Char(' '))));
    QVERIFY2(timer.elapsed() <= 2000, qPrintable(QStringLiteral("last process ended after %1 ms").arg(timer.elapsed())));
}

// The client of quitLeavesNoChildProcess: sign in, open the games, quit when told.
static int gamesRun(const QStringList &args)
{
    ChildWebHost::setExecutable(lmgamebox());
    const QStringList games = args.mid(5);
    auto start = [games](LMHallWidget *hall) {
        for (const QString &game : games)
            hall->openGame(QString(), game, 0);
    };
    auto ready = [games](LMHallWidget *hall) {
        const QList<ChildWebHost *> records = hall->findChild<LMGameTabs *>()->records();
        if (records.size() != games.size())
            return false;
        for (ChildWebHost *record : records) {
            if (!record->firstPageWindow())
                return false;
        }
        return true;
    };
    return runClient(args, start, ready, "games up");
}

int main(int argc, char *argv[])
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    lmInitResources();
    const QStringList args = app.arguments();
    if (args.size() >= 5 && args.at(1) == QLatin1String("--games-run"))
        return gamesRun(args);
    TestHallGames test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_hallgames.moc"
