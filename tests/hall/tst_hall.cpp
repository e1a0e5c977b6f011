#include "account/lmloginwidget.h"
#include "browser/lmiewidget.h"
#include "core/lmglobals.h"
#include "core/lmpackagesignature.h"
#include "core/lmmanager.h"
#include "core/lmurls.h"
#include "core/lmuserinfo.h"
#include "core/lmwindowmessages.h"
#include "hall/lmhallwidget.h"
#include "hall/lmtray.h"
#include "tests/common/lmsitefixture.h"
#include "tests/hall/boxcloser.h"
#include "tests/hall/clientrun.h"
#include "tests/hall/hallsetup.h"
#include "widgets/lmtoolbutton.h"
#include "widgets/lmwidgethelpers.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QProcess>
#include <QSignalSpy>
#include <QSocketNotifier>
#include <QTabBar>
#include <QThread>
#include <QTest>

#include <memory>
#include <vector>

namespace {

// The parent pid and state of a process from /proc; false when it is gone.
bool processInfo(qint64 pid, qint64 *parent, char *state)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 2)
        return false;
    *state = fields.at(0).isEmpty() ? '?' : fields.at(0).at(0);
    *parent = fields.at(1).toLongLong();
    return true;
}

// Every live descendant of pid.
QList<qint64> descendantsOf(qint64 pid)
{
    QHash<qint64, qint64> parents;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool number = false;
        const qint64 candidate = entry.toLongLong(&number);
        qint64 parent = 0;
        char state = 0;
        if (number && processInfo(candidate, &parent, &state) && state != 'Z')
            parents.insert(candidate, parent);
    }
    QList<qint64> found;
    QList<qint64> queue{pid};
    while (!queue.isEmpty()) {
        const qint64 current = queue.takeFirst();
        for (auto it = parents.constBegin(); it != parents.constEnd(); ++it) {
            if (it.value() == current && !found.contains(it.key())) {
                found << it.key();
                queue << it.key();
            }
        }
    }
    return found;
}

bool isAlive(qint64 pid)
{
    qint64 parent = 0;
    char state = 0;
    return processInfo(pid, &parent, &state) && state != 'Z';
}

} // namespace

class TestHall : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void signInShowsUserAndPanes();
    void showWithoutUserOnlyShows();
    void missingPhotoLeavesEmptyPicture();
    void gameHallNewWindowSwitchesMainPane();
    void toolButtonsSwitchMainPane();
    void bossKeyTwiceRestores();
    void doubleClickInTopBand_data();
    void doubleClickInTopBand();
    void closeButtonWithoutQuitOptionHides();
    void hotkeysWithoutGameSayNoGame_data();
    void hotkeysWithoutGameSayNoGame();
    void switchUserReturnsToLogin();
    void paneFailureShowsError();
    void quitEndsProcessWithoutChildren();

private:
    void signIn();
    void waitForPanes();
    LMToolButton *button(const char *name) const { return m_hall->findChild<LMToolButton *>(name); }

    LMSiteFixture m_site;
    LMSiteFixture::Credentials m_credentials;
    LMUserInfo m_user;
    LMHallWidget *m_hall = nullptr;
    LMLoginWidget *m_login = nullptr;
    std::vector<std::unique_ptr<QSignalSpy>> m_loads;
    // Texts of the message boxes answered so far (the site's replies may bring some).
    BoxCloser m_closer;
};

void TestHall::initTestCase()
{
    const QString failure = signInAtSite(m_site, m_credentials, m_user);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    m_login = new LMLoginWidget;
    g_hwndLogin = m_login->handle();
    g_tray = new LMTray;
    m_hall = new LMHallWidget;
    g_hwndHall = m_hall->handle();
    QVERIFY(g_hwndHall != 0);
    QVERIFY(!m_hall->isVisible());
    // The update check runs a nested request loop 3 s after a sign-in; the cases here
    // leave it out, so that no such loop runs into another case.
    m_hall->setUpdateCheckDelay(-1);
}

// Every case starts signed in, shown, with the panes' loads of that sign-in over.
void TestHall::init()
{
    m_user.photo.clear();
    m_user.nquit = 0;
    signIn();
    waitForPanes();
}

void TestHall::cleanupTestCase()
{
    delete m_hall;
    delete m_login;
}

void TestHall::signIn()
{
    m_hall->hide();
    m_loads.clear();
    for (LMIEWidget *pane : {m_hall->myGamesBrowser(), m_hall->recentBrowser(), m_hall->mainBrowser()})
        m_loads.emplace_back(std::make_unique<QSignalSpy>(pane->webPage(), &LMWebPage::documentComplete));
    QVERIFY(LMMessages::postMessage(g_hwndHall, LMWindowMessage::ShowHall, quintptr(&m_user)));
    QTRY_VERIFY(m_hall->isVisible());
    QTRY_VERIFY(!m_hall->isMinimized());
}

// Each pane has reported the end of the load the latest sign-in started.
void TestHall::waitForPanes()
{
    for (const auto &loads : m_loads)
        QTRY_VERIFY_WITH_TIMEOUT(!loads->isEmpty(), 15000);
}

void TestHall::signInShowsUserAndPanes()
{
    // A real photo file: the picture is scaled into the 64 x 64 label.
    const QString photo = QDir::temp().filePath(QStringLiteral("photo.png"));
    QPixmap picture(128, 96);
    picture.fill(Qt::red);
    QVERIFY(picture.save(photo));
    m_user.photo = photo;
    signIn();
    QCOMPARE(m_hall->findChild<QLabel *>("lbname")->text(), QStringLiteral("demo"));
    const QPixmap shown = m_hall->findChild<QLabel *>("lbphoto")->pixmap();
    QCOMPARE(shown.size(), QSize(64, 48));
    QCOMPARE(g_tray->state(), 2);

    const QString query = LMSiteFixture::credentialQuery(m_credentials);
    QCOMPARE(m_hall->credential(), query);
    QTRY_COMPARE_WITH_TIMEOUT(m_hall->myGamesBrowser()->locationUrl(), m_site.appUrl("/box_client/mygames") + query, 15000);
    QTRY_COMPARE_WITH_TIMEOUT(m_hall->recentBrowser()->locationUrl(), m_site.appUrl("/box_server/recent") + query, 15000);
    QTRY_COMPARE_WITH_TIMEOUT(m_hall->mainBrowser()->locationUrl(), m_site.appUrl("/box_client/index.html") + query, 15000);
    // The panes show the site's pages for this user, not an error or a sign-in page.
    waitForPanes();
    QString text;
    bool done = false;
    m_hall->myGamesBrowser()->webPage()->runScript("document.body.innerText", [&](const QVariant &v) {
        text = v.toString();
        done = true;
    });
    QTRY_VERIFY(done);
    QVERIFY2(!text.contains("登录"), qPrintable(text.left(200)));
}

void TestHall::showWithoutUserOnlyShows()
{
    const QString before = m_hall->credential();
    m_hall->hide();
    QVERIFY(LMMessages::postMessage(g_hwndHall, LMWindowMessage::ShowHall, 0));
    QTRY_VERIFY(m_hall->isVisible());
    QCOMPARE(m_hall->credential(), before);
    QCOMPARE(m_hall->findChild<QLabel *>("lbname")->text(), QStringLiteral("demo"));
}

void TestHall::missingPhotoLeavesEmptyPicture()
{
    m_user.photo = QStringLiteral("/nonexistent/photo.png");
    signIn();
    QVERIFY(m_hall->findChild<QLabel *>("lbphoto")->pixmap().isNull());
}

void TestHall::gameHallNewWindowSwitchesMainPane()
{
    QTRY_COMPARE_WITH_TIMEOUT(m_hall->myGamesBrowser()->readyState(), 4, 15000);
    const int windowsBefore = QApplication::topLevelWidgets().size();
    const QString query = m_hall->credential();
    QSignalSpy events(m_hall->myGamesBrowser(), &LMIEWidget::signal);
    // The page asks for a window of its own for the game hall.
    m_hall->myGamesBrowser()->webPage()->runScript(
        QStringLiteral("window.open('%1')").arg(m_site.appUrl("/box_game/hall?from=pane")));
    QTRY_VERIFY(!events.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(m_hall->mainBrowser()->locationUrl(), m_site.appUrl("/box_game/hall") + query, 15000);
    QVERIFY(button("tbgame")->isSelected());
    QVERIFY(!button("tbhomepage")->isSelected());
    QVERIFY(m_hall->myGamesBrowser()->parentWidget()->isHidden());
    QTest::qWait(300);
    QCOMPARE(QApplication::topLevelWidgets().size(), windowsBefore);
    QCOMPARE(m_hall->myGamesBrowser()->locationUrl(), m_site.appUrl("/box_client/mygames") + query);
}

void TestHall::toolButtonsSwitchMainPane()
{
    const QString query = m_hall->credential();
    QWidget *side = m_hall->myGamesBrowser()->parentWidget();
    emit button("tbgame")->released();
    QTRY_COMPARE_WITH_TIMEOUT(m_hall->mainBrowser()->locationUrl(), m_site.appUrl("/box_game/hall") + query, 15000);
    QVERIFY(side->isHidden());
    emit button("tbhomepage")->released();
    QTRY_COMPARE_WITH_TIMEOUT(m_hall->mainBrowser()->locationUrl(), m_site.appUrl("/box_client/index.html") + query, 15000);
    QVERIFY(!side->isHidden());
    QVERIFY(button("tbhomepage")->isSelected());
    QVERIFY(!button("tbgame")->isSelected());
}

void TestHall::bossKeyTwiceRestores()
{
    signIn();
    g_tray->show();
    QSignalSpy visible(m_hall, &LMHallWidget::signal_visible_splited);
    m_hall->slot_hotkey_activated(5);
    QVERIFY(m_hall->isBossHidden());
    QVERIFY(!m_hall->isVisible());
    QVERIFY(!g_tray->isVisible());
    m_hall->slot_hotkey_activated(5);
    QVERIFY(!m_hall->isBossHidden());
    QVERIFY(m_hall->isVisible());
    QVERIFY(g_tray->isVisible());
    QCOMPARE(visible.size(), 2);
    QCOMPARE(visible.at(0).at(0).toBool(), false);
    QCOMPARE(visible.at(1).at(0).toBool(), true);
    // The panes are untouched.
    QCOMPARE(m_hall->mainBrowser()->locationUrl(), m_site.appUrl("/box_client/index.html") + m_hall->credential());
}

void TestHall::doubleClickInTopBand_data()
{
    QTest::addColumn<int>("y");
    QTest::addColumn<bool>("toggles");
    QTest::newRow("y 0") << 0 << false;
    QTest::newRow("y 1") << 1 << true;
    QTest::newRow("y 37") << 37 << true;
    QTest::newRow("y 38") << 38 << false;
}

void TestHall::doubleClickInTopBand()
{
    QFETCH(int, y);
    QFETCH(bool, toggles);
    signIn();
    if (m_hall->isMaximized()) {
        m_hall->showNormal();
        QTRY_VERIFY(!m_hall->isMaximized());
    }
    const QPointF at(500, y);
    QMouseEvent click(QEvent::MouseButtonDblClick, at, m_hall->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(m_hall, &click);
    if (toggles) {
        QTRY_VERIFY(m_hall->isMaximized());
        QApplication::sendEvent(m_hall, &click);
        QTRY_VERIFY(!m_hall->isMaximized());
    } else {
        QTest::qWait(200);
        QVERIFY(!m_hall->isMaximized());
    }
}

void TestHall::closeButtonWithoutQuitOptionHides()
{
    m_user.nquit = 0;
    signIn();
    g_tray->show();
    emit button("close")->released();
    QVERIFY(!m_hall->isVisible());
    QVERIFY(g_tray->isVisible());
    // The tray's "打开主面板" brings it back with 2026 and no user.
    QVERIFY(LMMessages::postMessage(g_hwndHall, LMWindowMessage::ShowHall, 0));
    QTRY_VERIFY(m_hall->isVisible());
}

void TestHall::hotkeysWithoutGameSayNoGame_data()
{
    QTest::addColumn<int>("ntype");
    QTest::addColumn<int>("boxes");
    QTest::newRow("split") << 4 << 1;
    QTest::newRow("full screen") << 6 << 1;
    QTest::newRow("refresh") << 7 << 1;
    QTest::newRow("next tab") << 8 << 0;
    QTest::newRow("unused 2") << 2 << 0;
}

void TestHall::hotkeysWithoutGameSayNoGame()
{
    QFETCH(int, ntype);
    QFETCH(int, boxes);
    // Outside an application loop the box's window type runs events while it shows: an
    // answer given then comes before the box's own loop, which then never ends. So the
    // closer answers only from inside a loop. With no game open, split and refresh find
    // no page on their real path and say so.
    QCOMPARE(m_hall->findChild<QTabBar *>("gametab")->count(), 1);
    m_closer.texts.clear();
    m_hall->slot_hotkey_activated(ntype);
    QCOMPARE(m_closer.texts.contains(QStringLiteral("当前无显示的游戏窗体！")), boxes > 0);
    QCOMPARE(m_hall->findChild<QTabBar *>("gametab")->currentIndex(), 0);
    QVERIFY(m_hall->isVisible());
}

void TestHall::switchUserReturnsToLogin()
{
    signIn();
    m_login->hide();
    m_hall->slotSwitchuser();
    QVERIFY(!m_hall->isVisible());
    // The login window takes the tray and shows itself.
    QTRY_VERIFY(m_login->isVisible());
    QCOMPARE(g_tray->state(), 1);
    m_login->hide();
    QCOMPARE(m_hall->findChild<QTabBar *>("gametab")->count(), 1);
}

void TestHall::paneFailureShowsError()
{
    // Loads of the earlier sign-ins settle first, so none of them is cut off by the stop.
    waitForPanes();
    // The site goes away: a new sign-in loads nothing, and the panes show their error pages.
    m_site.stop();
    // Another token makes new addresses: nothing can come from the browser's cache.
    const QString token = m_user.token;
    m_user.token = QStringLiteral("gone");
    QSignalSpy failed(m_hall->mainBrowser()->webPage(), &LMWebPage::documentComplete);
    signIn();
    auto failedLoad = [&failed] {
        return std::any_of(failed.cbegin(), failed.cend(), [](const QList<QVariant> &args) {
            const QUrl url = args.at(0).toUrl();
            return url.path().endsWith(QLatin1String("/box_client/index.html"))
                && url.query().contains(QLatin1String("token=gone")) && !args.at(1).toBool();
        });
    };
    QTRY_VERIFY_WITH_TIMEOUT(failedLoad(), 15000);
    QCOMPARE(m_hall->mainBrowser()->readyState(), 4);
    QVERIFY(m_hall->isVisible());
    m_user.token = token;
    QVERIFY(m_site.start());
    LMUrls::setSiteBase(m_site.baseUrl());
}

void TestHall::quitEndsProcessWithoutChildren()
{
    // A separate process signs in, lets the panes load and quits through the menu's slot.
    QProcess client;
    client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    client.start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--quit-run"), m_site.baseUrl(), m_credentials.uid, m_credentials.token});
    QVERIFY(client.waitForStarted());
    const qint64 pid = client.processId();
    QByteArray out;
    QTRY_VERIFY_WITH_TIMEOUT((out += client.readAllStandardOutput()).contains("panes loaded"), 30000);
    // The browser's helper processes run below the client while its panes are up.
    const QList<qint64> helpers = descendantsOf(pid);
    QVERIFY(!helpers.isEmpty());
    client.write("quit\n");
    QVERIFY(client.waitForFinished(60000));
    QCOMPARE(client.exitStatus(), QProcess::NormalExit);
    QCOMPARE(client.exitCode(), 0);
    // None of them outlives the client (an orphan would have moved to another parent).
    for (qint64 helper : std::as_const(helpers))
        QTRY_VERIFY2_WITH_TIMEOUT(!isAlive(helper), qPrintable(QString::number(helper)), 10000);
}

// The client side of quitEndsProcessWithoutChildren: sign in, load, quit.
static int quitRun(const QStringList &args)
{
    // The test answers with a line once it has seen the browser's helper processes.
    return runClient(args, [](LMHallWidget *) {}, [](LMHallWidget *hall) {
        for (LMIEWidget *pane : {hall->myGamesBrowser(), hall->recentBrowser(), hall->mainBrowser()}) {
            if (pane->readyState() != 4 || pane->locationUrl().isEmpty())
                return false;
        }
        return true;
    }, "panes loaded");
}

int main(int argc, char *argv[])
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    lmInitResources();
    const QStringList args = app.arguments();
    if (args.size() == 5 && args.at(1) == QLatin1String("--quit-run"))
        return quitRun(args);
    TestHall test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_hall.moc"
