#include "alt/lmaccountwidget.h"
#include "alt/lmoperatorwidget.h"
#include "alt/lmsmalladdwidget.h"
#include "alt/lmsmallmodifynotewidget.h"
#include "alt/lmsmallregredirectwidget.h"
#include "alt/lmsmallregwidget.h"
#include "alt/lmsmallhomewidget.h"
#include "alt/lmsmallselectserverwidget.h"
#include "browser/lmaximpl.h"
#include "browser/lmiewidget.h"
#include "core/lmglobals.h"
#include "core/lmmanager.h"
#include "core/lmpaths.h"
#include "core/lmurls.h"
#include "core/lmuserinfo.h"
#include "core/lmwindowmessages.h"
#include "platform/messages.h"
#include "tests/alt/lmmodalscript.h"
#include "tests/common/lmsitefixture.h"
#include "widgets/lmlineedit.h"
#include "widgets/lmmsgbox.h"
#include "widgets/lmwidgethelpers.h"

#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDialog>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QJsonArray>
#include <QLabel>
#include <QMenu>
#include <QNetworkAccessManager>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// Given to the site fixture in m_site's initializer and typed into the captcha box by
// registerAndBind; the "wrong captcha" row types 1111 instead, and the "name taken" row types this
// value to get past the captcha check.
const QString kCaptcha = QStringLiteral("4721");

// Everything the client writes to the debug and warning output.
QStringList g_debugOutput;
// Set by initTestCase to whatever qInstallMessageHandler returns; captureOutput forwards to it,
// and cleanupTestCase installs it again.
QtMessageHandler g_previousHandler = nullptr;

// Keeps only the text, with no message type or context, so output of every type lands in one flat
// list; cases search it with contains, join and filter.
void captureOutput(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    g_debugOutput.append(text);
    if (g_previousHandler)
        g_previousHandler(type, context, text);
}

// Stands in for the hall: records the alt-account records that message 1747 hands over
// (copied during the call, as the address is valid only then).
class HallStandIn final : public LMMessageReceiver
{
public:
    // The same handle is used to register and, in the destructor, to unregister, so the receiver
    // is known to LMMessages exactly as long as this object lives.
    explicit HallStandIn(LMHandle handle) : m_handle(handle) { LMMessages::registerWindow(handle, this); }
    ~HallStandIn() override { LMMessages::unregisterWindow(m_handle); }

    // Reports every message as handled with a result of 0, but records only OpenSmallGame messages
    // whose wParam is non-zero; the record behind wParam is copied into opened during the call.
    bool winEvent(uint message, quintptr wParam, quintptr lParam, qintptr *result) override
    {
        // A zero wParam records nothing, so opened and lParams always grow together and index i of
        // one matches index i of the other.
        if (message == LMWindowMessage::OpenSmallGame && wParam) {
            opened.append(*reinterpret_cast<const LMSmallInfo *>(wParam));
            lParams.append(lParam);
        }
        if (result)
            *result = 0;
        return true;
    }

    LMHandle handle() const { return m_handle; }
    // Records in arrival order; init empties both lists, so index r is the r-th start click of the
    // current case.
    QList<LMSmallInfo> opened;
    QList<quintptr> lParams;

private:
    // initTestCase also copies this handle into g_hwndHall.
    LMHandle m_handle;
};

// A step: choose a game and server on the selection page the way a user does, wait until
// the page's call has arrived, then press OK.
ModalScript::Step chooseOnPage(const QString &gid, const QString &sid)
{
    // Called on each script tick until it returns true. The first ticks find the choice missing
    // and click the game and then the server in the page; once the page's call has filled the
    // globals, the step posts the OK click and completes.
    return [gid, sid] {
        LMSmallSelectServerWidget *selector = visibleTop<LMSmallSelectServerWidget>();
        if (!selector)
            return false;
        // g_strCppArg1 holds the sid and g_strCppArg2 the gid, the order addThroughDialog's
        // cppArgs check shows. clearCppArgs in init keeps values from an earlier case from
        // matching here too soon.
        if (g_strCppArg1 == sid && g_strCppArg2 == gid) {
            later([selector] {
                TestShots::take(selector, QStringLiteral("select-page")); click(child<QPushButton>(selector, "pbok")); });
            return true;
        }
        // The browser may have no page yet; that tick does nothing, and the step is tried again 50
        // ms later.
        if (LMWebPage *page = selector->browser()->webPage()) {
            // Returns silently while the game element is missing, so a page that is still loading
            // is just clicked again on a later tick; %1 is the gid and %2 the sid.
            page->runScript(QStringLiteral("(function(){var g=document.querySelector('#games [data-gid=\"%1\"]');"
                                           "if(!g)return;g.click();"
                                           "var s=document.querySelector('#servers [data-sid=\"%2\"]');"
                                           "if(s)s.click();})()")
                                .arg(gid, sid));
        }
        return false;
    };
}

// Gives the five globals in order; in addThroughDialog they are sid, gid, platform, game name and
// server name.
QStringList cppArgs()
{
    return {g_strCppArg1, g_strCppArg2, g_strCppArg3, g_strCppArg4, g_strCppArg5};
}

// Empties all five; init calls it so each case starts with no choice, and incompleteSelection then
// fills the first with "stale" to see the page's call clear it.
void clearCppArgs()
{
    for (QString *arg : {&g_strCppArg1, &g_strCppArg2, &g_strCppArg3, &g_strCppArg4, &g_strCppArg5})
        arg->clear();
}

// Takes the addresses the desktop would open in the default browser.
class UrlCatcher final : public QObject
{
    Q_OBJECT

public:
    // Every URL passed to open, in call order.
    QList<QUrl> urls;

public slots:
    // agreementOpensInBrowser names this slot as the http handler; QDesktopServices calls it by
    // name with the URL, which needs it to be a slot of a Q_OBJECT class.
    void open(const QUrl &url) { urls.append(url); }
};

} // namespace

// The alt-account windows against a running local site (a fresh database for every case),
// under a real display.
class TestAltWindows final : public QObject
{
    Q_OBJECT

private:
    // Runs the list window's request and waits until the window has handled the reply.
    bool listed(LMSmallHomeWidget *home)
    {
        // The spy is made before the request so that it counts the reply's finished signal; wait
        // returns false when no reply arrives within 30 s.
        QSignalSpy done(home->manager(), &QNetworkAccessManager::finished);
        home->requestList();
        return done.wait(30000);
    }
    // The unique_ptr destroys the window when the case ends, even when a failed check returns
    // early. A window that is not exposed only logs a warning, and the case carries on.
    std::unique_ptr<LMSmallHomeWidget> shownHome()
    {
        auto home = std::make_unique<LMSmallHomeWidget>();
        home->showActive();
        if (!QTest::qWaitForWindowExposed(home.get()))
            qWarning("list window not exposed");
        return home;
    }
    // A failed QVERIFY returns from this helper only; the calling case goes on but is already
    // marked failed.
    void signIn(const QString &name, const QString &password)
    {
        const LMSiteFixture::Credentials c = m_site.signIn(name, password);
        QVERIFY(c.isValid());
        // Resets every field before filling in the new user's, so nothing from the previous user
        // carries over. The manager is given the address of m_user each time, and cases that later
        // overwrite m_user.token expect the next request to be refused.
        m_user = LMUserInfo();
        m_user.uid = c.uid;
        m_user.token = c.token;
        m_user.username = name;
        LMManager::instance()->setCurrentUser(&m_user);
    }
    // The site's own list for the signed-in user.
    QJsonArray siteList() const
    {
        // Reads with the current m_user credentials and yields an empty array when "data" is
        // missing. A case that spoiled the token signs in again before calling this, as
        // removalCancelledOrRefused does.
        return m_site.getJson(m_site.appUrl("/box_client/account_list")
                              + LMUrls::credentialQuery(m_user.uid, m_user.token))
            .value(QStringLiteral("data"))
            .toArray();
    }
    // Binds xiaohao03 to demo on 数字方块2048 / 双线1服 straight on the site: demo then has three.
    void bindThird()
    {
        // Four values fill the query: uid, token, the MD5 hex of demo123 as the password, and the
        // note, which listThreeAccounts later expects as the third row's note cell.
        const QJsonObject reply = m_site.getJson(
            m_site.appUrl("/box_client/bind_account")
            + QStringLiteral("?uid=%1&token=%2&username=xiaohao03&password=%3&sid=100301&gid=1003&platform=lmgame&note=%4")
                  .arg(m_user.uid, m_user.token, LMSiteFixture::md5Hex("demo123"), QString::fromUtf8("三号")));
        // Status 200 means the bind worked; a failed QCOMPARE returns from this helper only.
        QCOMPARE(reply.value(QStringLiteral("status")).toInt(), 200);
    }
    static QString cell(LMSmallHomeWidget *home, int row, int column)
    {
        QTableWidgetItem *item = home->table()->item(row, column);
        return item ? item->text() : QStringLiteral("<none>");
    }
    // Reads the account widget's "icon" property on its icon label and returns an empty string
    // when column 0 holds no LMAccountWidget.
    static QString icon(LMSmallHomeWidget *home, int row)
    {
        auto *account = qobject_cast<LMAccountWidget *>(home->table()->cellWidget(row, 0));
        return account ? account->iconLabel()->property("icon").toString() : QString();
    }
    static QString rowName(LMSmallHomeWidget *home, int row)
    {
        auto *account = qobject_cast<LMAccountWidget *>(home->table()->cellWidget(row, 0));
        return account ? account->nameLabel()->text() : QString();
    }
    static void shot(QWidget *window, const QString &name) { TestShots::take(window, name); }
    // Runs the code under test with the script acting in its windows; true when every step ran.
    static bool run(ModalScript &script, const std::function<void()> &code)
    {
        // The script's timer runs from its construction, but steps act only while an event loop is
        // nested; code opens the modal windows whose loops give the steps their turn and returns
        // once they have closed. If code opens no loop, no step runs and this returns false.
        code();
        return script.finished();
    }

    // The fixture is given the captcha value that the registration cases type.
    LMSiteFixture m_site{kCaptcha};
    LMUserInfo m_user;
    // Made once in initTestCase and kept across cases; init clears its records rather than making
    // a new one.
    std::unique_ptr<HallStandIn> m_hall;

private slots:
    void initTestCase()
    {
        // After the test library's own handler, which it installs when the run starts.
        g_previousHandler = qInstallMessageHandler(captureOutput);
        installWidgetHooks();
        // The application style sheet, as start-up applies it (the menu button's picture).
        QFile qss(QStringLiteral(":/qss/gameqss"));
        // A failure in initTestCase stops Qt Test from running any test function.
        QVERIFY(qss.open(QIODevice::ReadOnly));
        qApp->setStyleSheet(QString::fromUtf8(qss.readAll()));
        LMPaths::instance().setFolderName(QStringLiteral("lmgamebox"));
        m_hall = std::make_unique<HallStandIn>(0xF0000747u);
        g_hwndHall = m_hall->handle();
    }

    void init()
    {
        QVERIFY2(m_site.start(true), qPrintable(m_site.errorString()));
        LMUrls::setSiteBase(m_site.baseUrl());
        signIn(QStringLiteral("demo"), QStringLiteral("demo123"));
        m_hall->opened.clear();
        m_hall->lParams.clear();
        clearCppArgs();
        // Cleared last, so a case sees only the output its own steps produce, not the sign-in's.
        g_debugOutput.clear();
    }

    void cleanupTestCase()
    {
        // From here on output goes only to the handler that was there before.
        qInstallMessageHandler(g_previousHandler);
    }

    void cleanup()
    {
        // Clears the manager's current user after each case; the next init's signIn sets it again.
        LMManager::instance()->setCurrentUser(nullptr);
    }

    void windowLayout()
    {
        // A window that is never shown or listed, so this checks only its initial state: four
        // columns of 146, 186, 146 and 146 px (624 in total), a hidden vertical header, no editing
        // and bottom page 0.
        LMSmallHomeWidget home;
        QCOMPARE(home.windowTitle(), QString::fromUtf8("我的小号"));
        QCOMPARE(home.size(), QSize(651, 454));
        QCOMPARE(home.countLabel()->text(), QString::fromUtf8("我的小号"));
        QTableWidget *table = home.table();
        QCOMPARE(table->columnCount(), 4);
        const QStringList headers{"帐号", "游戏区服", "备注名称", "操作"};
        const int widths[] = {146, 186, 146, 146};
        for (int c = 0; c < 4; ++c) {
            QCOMPARE(table->horizontalHeaderItem(c)->text(), headers.at(c));
            QCOMPARE(table->columnWidth(c), widths[c]);
        }
        // isVisibleTo is used because the window is never shown, so isVisible would be false
        // either way.
        QVERIFY(!table->verticalHeader()->isVisibleTo(&home));
        QCOMPARE(table->editTriggers(), QAbstractItemView::NoEditTriggers);
        QCOMPARE(home.bottomBar()->currentIndex(), 0);
        QCOMPARE(home.addButton()->text(), QString::fromUtf8("添加小号"));
        QCOMPARE(home.registerLink()->text(), QString::fromUtf8("没有小号? 立即注册>>"));
        QCOMPARE(child<QLabel>(&home, "lbhint")->text(), QString::fromUtf8("同时多开的小号个数与电脑配置相关"));
        QCOMPARE(child<QLabel>(&home, "lbrefusal")->text(), QString::fromUtf8("小号不能再绑定小号"));
    }

    void listThreeAccounts()
    {
        // Binds the third account before the window exists, so the first list already has three
        // rows.
        bindThird();
        auto home = shownHome();
        QVERIFY(listed(home.get()));
        shot(home.get(), "list-three");
        QCOMPARE(home->countLabel()->text(), QString::fromUtf8("我的小号(3)"));
        QCOMPARE(home->table()->rowCount(), 3);
        QCOMPARE(home->bottomBar()->currentIndex(), 0);
        QVERIFY(home->addButton()->isVisible());
        const QStringList names{"xiaohao01", "xiaohao02", "xiaohao03"};
        // xiaohao02 has no bound game, so its second cell is empty, while the others show
        // "game(server)".
        const QStringList games{"贪吃蛇大作战(双线1服)", "", "数字方块2048(双线1服)"};
        const QStringList notes{"主力小号", "备用小号", "三号"};
        for (int r = 0; r < 3; ++r) {
            QCOMPARE(rowName(home.get(), r), names.at(r));
            QCOMPARE(icon(home.get(), r), QStringLiteral(":/small/small"));
            QCOMPARE(cell(home.get(), r, 1), games.at(r));
            QCOMPARE(cell(home.get(), r, 2), notes.at(r));
            QCOMPARE(home->table()->rowHeight(r), 44);
            QCOMPARE(home->table()->item(r, 1)->textAlignment(), int(Qt::AlignCenter));
            LMOperatorWidget *op = home->operatorAt(r);
            QVERIFY(op);
            QCOMPARE(op->row(), r);
            QCOMPARE(op->info().username, names.at(r));
            QCOMPARE(op->enterGameButton()->text(), QString::fromUtf8("开始游戏"));
        }
        // The reply's content shows up in the captured output because a logged line contains the
        // third account's name.
        QVERIFY(g_debugOutput.join('\n').contains(QStringLiteral("xiaohao03")));  // the reply is logged
    }

    void parentListShowsPage1()
    {
        // Signed in as an alt account, the window lists its parent: one row for demo with the big
        // icon, bottom page 1 and the refusal label shown.
        signIn(QStringLiteral("xiaohao01"), QStringLiteral("demo123"));
        auto home = shownHome();
        QVERIFY(listed(home.get()));
        shot(home.get(), "list-parent");
        QCOMPARE(home->table()->rowCount(), 1);
        QCOMPARE(home->countLabel()->text(), QString::fromUtf8("我的小号(1)"));
        QVERIFY(home->parentListed());
        QCOMPARE(home->bottomBar()->currentIndex(), 1);
        QVERIFY(child<QLabel>(home.get(), "lbrefusal")->isVisible());
        QCOMPARE(rowName(home.get(), 0), QStringLiteral("demo"));
        QCOMPARE(icon(home.get(), 0), QStringLiteral(":/small/big"));

        // Removing the only row of a parent list goes back to page 0.
        QStringList offered, boxes;
        // The first step picks the removal entry from the popup the menu button opens; the second
        // confirms the box that follows and keeps its text.
        ModalScript script({pickMenu(QString::fromUtf8("删除绑定"), &offered), answerBox(&boxes)});
        QVERIFY(run(script, [&] { click(home->operatorAt(0)->menuButton()); }));
        QCOMPARE(boxes, QStringList{QString::fromUtf8("是否确定删除该绑定?")});
        // QTRY because the row goes only when the site's answer is handled, after run has
        // returned.
        QTRY_COMPARE(home->table()->rowCount(), 0);
        QCOMPARE(home->countLabel()->text(), QString::fromUtf8("我的小号(0)"));
        QCOMPARE(home->bottomBar()->currentIndex(), 0);
        QVERIFY(!home->parentListed());
        // The site's own list is empty as well, so the binding was removed on the site and not
        // only in the table.
        QVERIFY(siteList().isEmpty());
    }

    void listFailuresKeepRows_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("message");
        // "gone" stops the site and expects one box with the fixed data-error text; "token" sends
        // a token the site refuses and expects some other non-empty text.
        QTest::newRow("site gone") << "gone" << QString::fromUtf8("服务器数据错误");
        QTest::newRow("token refused") << "token" << QString();
    }
    void listFailuresKeepRows()
    {
        QFETCH(QString, failure);
        QFETCH(QString, message);
        auto home = shownHome();
        QVERIFY(listed(home.get()));
        QCOMPARE(home->table()->rowCount(), 2);

        // Stopping the site makes the request fail; otherwise the token is replaced with a fixed
        // value that demo's sign-in did not return.
        if (failure == QLatin1String("gone"))
            m_site.stop();
        else
            m_user.token = QStringLiteral("0123456789abcdef0123456789abcdef");
        QStringList boxes;
        // Only an error box is expected, so the script has one step: answer it and keep its text.
        ModalScript script({answerBox(&boxes)});
        QSignalSpy done(home->manager(), &QNetworkAccessManager::finished);
        home->requestList();
        QVERIFY(done.wait(30000));
        // The box has been answered by the time the spy has seen the reply's signal and wait has
        // returned.
        QVERIFY(script.finished());
        QCOMPARE(boxes.size(), 1);
        if (message.isEmpty())
            QVERIFY(!boxes.first().isEmpty() && boxes.first() != QString::fromUtf8("服务器数据错误"));
        else
            QCOMPARE(boxes.first(), message);
        // A failed list leaves the earlier two rows, their count and their content unchanged.
        QCOMPARE(home->table()->rowCount(), 2);
        QCOMPARE(home->countLabel()->text(), QString::fromUtf8("我的小号(2)"));
        QCOMPARE(rowName(home.get(), 0), QStringLiteral("xiaohao01"));
    }

    // The second column needs both names; the menu offers a binding only while gid or sid is missing.
    void rowCellsAndMenu_data()
    {
        QTest::addColumn<QString>("gid");
        QTest::addColumn<QString>("sid");
        QTest::addColumn<QString>("game");
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("bindOffered");
        // In the data rows, the second cell shows "game(server)" only when both names are set,
        // whatever gid holds. The bind entry is offered only when gid or sid is empty, giving
        // three entries instead of two.
        const QString snake = QString::fromUtf8("贪吃蛇大作战");
        const QString server = QString::fromUtf8("双线1服");
        QTest::newRow("bound") << "1001" << "100101" << snake << server << QString::fromUtf8("贪吃蛇大作战(双线1服)")
                               << false;
        QTest::newRow("bound, no game name") << "1001" << "100101" << "" << server << "" << false;
        QTest::newRow("bound, no server name") << "1001" << "100101" << snake << "" << "" << false;
        QTest::newRow("no gid") << "" << "100101" << snake << server << QString::fromUtf8("贪吃蛇大作战(双线1服)")
                                << true;
        QTest::newRow("no sid") << "1001" << "" << "" << "" << "" << true;
    }
    void rowCellsAndMenu()
    {
        QFETCH(QString, gid);
        QFETCH(QString, sid);
        QFETCH(QString, game);
        QFETCH(QString, server);
        QFETCH(QString, shown);
        QFETCH(bool, bindOffered);
        auto home = shownHome();
        LMSmallInfo info;
        info.level = QStringLiteral("child");
        info.username = QStringLiteral("xiaohao01");
        info.note = QString(300, QChar(0x5907));  // 900 bytes: shown whole
        info.gid = gid;
        info.sid = sid;
        info.game_name_public = game;
        info.server_name = server;
        // Adds the row straight from this record with no request, so the cells and menu depend
        // only on these fields.
        home->addRow(0, info);
        QCOMPARE(cell(home.get(), 0, 1), shown);
        QCOMPARE(cell(home.get(), 0, 2), info.note);
        QCOMPARE(icon(home.get(), 0), QStringLiteral(":/small/small"));
        QStringList offered;
        // An empty entry matches only an action whose text is empty; when none matches, the posted
        // action closes the menu, so this collects the offered texts and picks nothing.
        ModalScript script({pickMenu(QString(), &offered)});
        QVERIFY(run(script, [&] { click(home->operatorAt(0)->menuButton()); }));
        QCOMPARE(offered.contains(QString::fromUtf8("绑定游戏")), bindOffered);
        QCOMPARE(offered.size(), bindOffered ? 3 : 2);
    }

    // A request made while one is under way replaces it: only the newest reply fills the table.
    void newerRequestReplacesOlder()
    {
        // No list is run first, so the table starts empty and only the newer reply can fill it.
        auto home = shownHome();
        QStringList boxes;
        ModalScript script({answerBox(&boxes)});
        QSignalSpy done(home->manager(), &QNetworkAccessManager::finished);
        // Two requests back to back: the first is still under way when the second is made.
        home->requestList();
        home->requestList();
        // Both requests give a finished signal, yet the table holds 2 rows, not 4.
        QTRY_COMPARE_WITH_TIMEOUT(done.size(), 2, 30000);
        QCOMPARE(home->table()->rowCount(), 2);
        QCOMPARE(home->countLabel()->text(), QString::fromUtf8("我的小号(2)"));
        // The script would have answered any box the replaced request raised; an empty list shows
        // none appeared.
        QVERIFY(boxes.isEmpty());
    }

    // Each row's start button hands its own record to the hall, by a sent 1747.
    void startGameSends1747PerRow()
    {
        // With three rows, row 1 (xiaohao02, no game) sits between two bound rows.
        bindThird();
        auto home = shownHome();
        QVERIFY(listed(home.get()));
        for (int r = 0; r < 3; ++r)
            click(home->operatorAt(r)->enterGameButton());
        QCOMPARE(m_hall->opened.size(), 3);  // sent, not posted: there already
        const QStringList names{"xiaohao01", "xiaohao02", "xiaohao03"};
        for (int r = 0; r < 3; ++r) {
            const LMSmallInfo &info = m_hall->opened.at(r);
            QCOMPARE(info.username, names.at(r));
            // Every message carries 0 as lParam.
            QCOMPARE(m_hall->lParams.at(r), quintptr(0));
            QCOMPARE(info.bind_id, home->operatorAt(r)->info().bind_id);
            QCOMPARE(info.url, home->operatorAt(r)->info().url);
        }
        QCOMPARE(m_hall->opened.at(0).game_name_public + "-" + m_hall->opened.at(0).username,
                 QString::fromUtf8("贪吃蛇大作战-xiaohao01"));
        QVERIFY(m_hall->opened.at(0).url.contains(QStringLiteral("gid=1001&sid=100101&subuid=")));
        // Row 1 has no game, and the message still goes out, with an empty url.
        QVERIFY(m_hall->opened.at(1).url.isEmpty());  // no game bound: the hall opens nothing
        QVERIFY(m_hall->opened.at(2).url.contains(QStringLiteral("gid=1003&sid=100301&subuid=")));
        // Different accounts of a game carry different sub-accounts in their addresses.
        QVERIFY(m_hall->opened.at(0).url.section("subuid=", 1) != m_hall->opened.at(2).url.section("subuid=", 1));
    }

    void addThroughDialog()
    {
        auto home = shownHome();
        QVERIFY(listed(home.get()));
        QString gameText;
        QStringList errors;
        // Step one fills in the add dialog and opens the selection page; step two chooses on the
        // page; step three meets the add dialog again, reads the chosen game and the error label,
        // and presses add.
        ModalScript script({
            onWindow<LMSmallAddWidget>([&](LMSmallAddWidget *add) {
                shot(add, "add-dialog");
                type(child<LMLineEdit>(add, "leuser"), QStringLiteral("xiaohao03"));
                type(child<LMLineEdit>(add, "lepass"), QStringLiteral("demo123"));
                type(child<LMLineEdit>(add, "lenote"), QString::fromUtf8("砖块号"));
                click(child<QPushButton>(add, "pbselect"));
            }),
            chooseOnPage(QStringLiteral("1002"), QStringLiteral("100202")),
            onWindow<LMSmallAddWidget>([&](LMSmallAddWidget *add) {
                gameText = child<LMLineEdit>(add, "legame")->text();
                errors << child<QLabel>(add, "lberrorinfo")->text();
                click(child<QPushButton>(add, "pbadd"));
            }),
        });
        QVERIFY(run(script, [&] { click(home->addButton()); }));
        // The add dialog shows game and server joined by two spaces, while the table cell below
        // puts the server in parentheses.
        QCOMPARE(gameText, QString::fromUtf8("砖块英雄  双线2服"));
        // The error label is still empty before add is pressed.
        QCOMPARE(errors, QStringList{QString()});
        // The page's call order: sid, gid, platform, game name, server name.
        QCOMPARE(cppArgs(), (QStringList{"100202", "1002", "lmgame", "砖块英雄", "双线2服"}));

        QCOMPARE(home->table()->rowCount(), 3);
        QCOMPARE(home->countLabel()->text(), QString::fromUtf8("我的小号(3)"));
        QCOMPARE(rowName(home.get(), 2), QStringLiteral("xiaohao03"));
        QCOMPARE(icon(home.get(), 2), QStringLiteral(":/small/big"));  // no level until the next list
        QCOMPARE(cell(home.get(), 2, 1), QString::fromUtf8("砖块英雄(双线2服)"));
        QCOMPARE(cell(home.get(), 2, 2), QString::fromUtf8("砖块号"));
        const LMSmallInfo info = home->operatorAt(2)->info();
        // The added row has no level, uid or password, but it does have the bind_id and URL that
        // the add returned.
        QVERIFY(info.level.isEmpty() && info.uid.isEmpty() && info.password.isEmpty());
        QVERIFY(!info.bind_id.isEmpty());
        QVERIFY(info.url.contains(QStringLiteral("gid=1002&sid=100202")));
        shot(home.get(), "list-after-add");

        // The site bound it; the note went nowhere yet.
        const QJsonArray list = siteList();
        QCOMPARE(list.size(), 3);
        const QJsonObject added = list.at(2).toObject();
        QCOMPARE(added.value("username").toString(), QStringLiteral("xiaohao03"));
        QCOMPARE(added.value("gid").toString(), QStringLiteral("1002"));
        QCOMPARE(added.value("bind_id").toString(), info.bind_id);
        QVERIFY(added.value("note").toString().isEmpty());

        // A later dialog that only presses OK on the selection page takes the same choice.
        LMSmallRegRedirectWidget again(nullptr, 1);
        again.show();
        QVERIFY(QTest::qWaitForWindowExposed(&again));
        // Only presses OK on the page without clicking any game, so any choice the dialog then
        // holds came from before.
        ModalScript reuse({onWindow<LMSmallSelectServerWidget>(
            [](LMSmallSelectServerWidget *s) { click(child<QPushButton>(s, "pbok")); })});
        QVERIFY(run(reuse, [&] { click(child<QPushButton>(&again, "pbselect")); }));
        QCOMPARE(again.info().gid, QStringLiteral("1002"));
        QCOMPARE(again.info().server_name, QString::fromUtf8("双线2服"));
    }

    void addValidation_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("choose");
        QTest::addColumn<QString>("error");
        // In the data rows, the name error comes first, even with no game chosen; typing the box's
        // hint text counts as no name; the "no game" error shows only after name and password are
        // given; the wrong password needs a chosen game.
        QTest::newRow("nothing") << "" << "" << false << QString::fromUtf8("请输入待绑定的小号账号");
        QTest::newRow("name hint typed") << QString::fromUtf8("请输入小号帐号") << "demo123" << true
                                         << QString::fromUtf8("请输入待绑定的小号账号");
        QTest::newRow("no password") << "xiaohao03" << "" << true << QString::fromUtf8("请输入待绑定的小号密码");
        QTest::newRow("no game") << "xiaohao03" << "demo123" << false
                                 << QString::fromUtf8("请选择该小号需要绑定的游戏及区服");
        QTest::newRow("wrong password") << "xiaohao03" << "nope" << true << QString::fromUtf8("小号帐号或密码错误");
    }
    void addValidation()
    {
        QFETCH(QString, name);
        QFETCH(QString, password);
        QFETCH(bool, choose);
        QFETCH(QString, error);
        // Shown without a modal loop, so the test types into it directly; only the selection page,
        // opened from it, needs a script.
        LMSmallAddWidget add;
        add.show();
        QVERIFY(QTest::qWaitForWindowExposed(&add));
        if (choose) {
            ModalScript script({chooseOnPage(QStringLiteral("1001"), QStringLiteral("100103"))});
            QVERIFY(run(script, [&] { click(child<QPushButton>(&add, "pbselect")); }));
        }
        if (!name.isEmpty())
            type(child<LMLineEdit>(&add, "leuser"), name);
        if (!password.isEmpty())
            type(child<LMLineEdit>(&add, "lepass"), password);
        click(child<QPushButton>(&add, "pbadd"));
        QCOMPARE(child<QLabel>(&add, "lberrorinfo")->text(), error);
        QVERIFY(add.isVisible());
        // 0 is QDialog::Rejected, and together with isVisible this shows the dialog was neither
        // accepted nor closed.
        QCOMPARE(add.result(), 0);
        if (error == QString::fromUtf8("请输入待绑定的小号账号"))
            shot(&add, "add-error");
    }

    // The page calling with four arguments empties the choice: OK then says nothing was chosen.
    void incompleteSelection()
    {
        LMSmallAddWidget add;
        add.show();
        QVERIFY(QTest::qWaitForWindowExposed(&add));
        // A value the page's four-argument call must clear; the step below waits for it to become
        // empty.
        g_strCppArg1 = QStringLiteral("stale");
        QStringList boxes;
        ModalScript script({
            [] {
                LMSmallSelectServerWidget *selector = visibleTop<LMSmallSelectServerWidget>();
                if (!selector)
                    return false;
                // Once the page's call has emptied the first argument, OK is posted; until then
                // the call is run again on every tick.
                if (g_strCppArg1.isEmpty()) {
                    later([selector] { click(child<QPushButton>(selector, "pbok")); });
                    return true;
                }
                // The getElementById check keeps the call from running before the page's games
                // list exists.
                if (LMWebPage *page = selector->browser()->webPage())
                    page->runScript(QStringLiteral("document.getElementById('games') && "
                                                   "window.external.CppCall('100101','1001','lmgame','贪吃蛇大作战')"));
                return false;
            },
            answerBox(&boxes),
        });
        QVERIFY(run(script, [&] { click(child<QPushButton>(&add, "pbselect")); }));
        // The box says the choice is incomplete, and the game box keeps its hint text and stays
        // read-only.
        QCOMPARE(boxes, QStringList{QString::fromUtf8("该小号尚未选择\n绑定的游戏或者区服")});
        QCOMPARE(child<LMLineEdit>(&add, "legame")->text(), QString::fromUtf8("选择游戏及区服"));
        QVERIFY(child<LMLineEdit>(&add, "legame")->isReadOnly());
        type(child<LMLineEdit>(&add, "leuser"), QStringLiteral("xiaohao03"));
        type(child<LMLineEdit>(&add, "lepass"), QStringLiteral("demo123"));
        click(child<QPushButton>(&add, "pbadd"));
        QCOMPARE(child<QLabel>(&add, "lberrorinfo")->text(), QString::fromUtf8("请选择该小号需要绑定的游戏及区服"));
    }

    // Removing the middle row renumbers the row below; its note change then lands in its own cell.
    void removeMiddleThenChangeNoteBelow()
    {
        bindThird();
        auto home = shownHome();
        QVERIFY(listed(home.get()));
        // Keeps the third binding's id so that, after the removal, the site's entry can be matched
        // to the renumbered row.
        const QString thirdBindId = home->operatorAt(2)->info().bind_id;

        QStringList offered, boxes;
        ModalScript removal({pickMenu(QString::fromUtf8("删除绑定"), &offered), answerBox(&boxes)});
        // Removes row 1 (xiaohao02); xiaohao03 moves up from row 2 to row 1.
        QVERIFY(run(removal, [&] { click(home->operatorAt(1)->menuButton()); }));
        QTRY_COMPARE(home->table()->rowCount(), 2);
        QCOMPARE(offered, (QStringList{"修改备注", "绑定游戏", "删除绑定"}));  // xiaohao02 has no game
        QCOMPARE(home->countLabel()->text(), QString::fromUtf8("我的小号(2)"));
        QCOMPARE(rowName(home.get(), 1), QStringLiteral("xiaohao03"));
        // The operators' row numbers follow the removal, so a menu on row 1 acts on xiaohao03.
        QCOMPARE(home->operatorAt(0)->row(), 0);
        QCOMPARE(home->operatorAt(1)->row(), 1);

        QString shownUser, shownGame;
        ModalScript change({
            pickMenu(QString::fromUtf8("修改备注"), &offered),
            onWindow<LMSmallModifyNoteWidget>([&](LMSmallModifyNoteWidget *dialog) {
                shot(dialog, "note-dialog");
                shownUser = child<QLabel>(dialog, "lbuser")->text();
                shownGame = child<QLabel>(dialog, "lbgame")->text();
                type(child<LMLineEdit>(dialog, "lenote"), QString::fromUtf8("新备注"));
                click(child<QPushButton>(dialog, "pbok"));
            }),
        });
        // The note change runs from the renumbered row 1 and must land in row 1's cell, with row 0
        // unchanged.
        QVERIFY(run(change, [&] { click(home->operatorAt(1)->menuButton()); }));
        QCOMPARE(offered, (QStringList{"修改备注", "删除绑定"}));  // bound: no "绑定游戏"
        QCOMPARE(shownUser, QStringLiteral("xiaohao03"));
        QCOMPARE(shownGame, QString::fromUtf8("数字方块2048(双线1服)"));
        QCOMPARE(cell(home.get(), 1, 2), QString::fromUtf8("新备注"));
        QCOMPARE(cell(home.get(), 0, 2), QString::fromUtf8("主力小号"));
        // QStringList::contains matches a whole element, so one logged line must equal the note
        // exactly.
        QVERIFY(g_debugOutput.contains(QString::fromUtf8("新备注")));
        shot(home.get(), "list-after-note");

        const QJsonArray list = siteList();
        QCOMPARE(list.size(), 2);
        // On the site the note went to the third binding's id, and the first entry kept its note.
        QCOMPARE(list.at(1).toObject().value("bind_id").toString(), thirdBindId);
        QCOMPARE(list.at(1).toObject().value("note").toString(), QString::fromUtf8("新备注"));
        QCOMPARE(list.at(0).toObject().value("note").toString(), QString::fromUtf8("主力小号"));
    }

    void noteChangeFailures_data()
    {
        QTest::addColumn<bool>("empty");
        // "empty note" presses OK with nothing typed; "refused by the site" types a note but sends
        // a spoiled token.
        QTest::newRow("empty note") << true;
        QTest::newRow("refused by the site") << false;
    }
    void noteChangeFailures()
    {
        QFETCH(bool, empty);
        auto home = shownHome();
        QVERIFY(listed(home.get()));
        if (!empty)
            m_user.token = QStringLiteral("0123456789abcdef0123456789abcdef");
        QStringList offered, boxes;
        // Picks the note entry, acts in the note dialog, then answers the one box that follows.
        QList<ModalScript::Step> steps{
            pickMenu(QString::fromUtf8("修改备注"), &offered),
            onWindow<LMSmallModifyNoteWidget>([&](LMSmallModifyNoteWidget *dialog) {
                if (!empty)
                    type(child<LMLineEdit>(dialog, "lenote"), QString::fromUtf8("不会保存"));
                click(child<QPushButton>(dialog, "pbok"));
            }),
            answerBox(&boxes),
        };
        // An empty note keeps the dialog open after the box; leave it by its cancel button.
        if (empty)
            steps.append(onWindow<LMSmallModifyNoteWidget>(
                [](LMSmallModifyNoteWidget *dialog) { click(child<QPushButton>(dialog, "pbcancel")); }));
        // The script runs its own copy of the step list, so the appended cancel step is included.
        ModalScript script(steps);
        QVERIFY(run(script, [&] { click(home->operatorAt(0)->menuButton()); }));
        QCOMPARE(boxes.size(), 1);
        if (empty)
            QCOMPARE(boxes.first(), QString::fromUtf8("小号备注不能为空"));
        else
            QVERIFY(!boxes.first().isEmpty() && boxes.first() != QLatin1String("error"));
        // In both cases the note dialog has closed, and neither the cell nor the row's record
        // shows a change.
        QVERIFY(!visibleTop<LMSmallModifyNoteWidget>());
        QCOMPARE(cell(home.get(), 0, 2), QString::fromUtf8("主力小号"));
        QCOMPARE(home->operatorAt(0)->info().note, QString::fromUtf8("主力小号"));
    }

    void removalCancelledOrRefused_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::newRow("cancelled") << false;
        QTest::newRow("refused by the site") << true;
    }
    void removalCancelledOrRefused()
    {
        QFETCH(bool, confirm);
        auto home = shownHome();
        QVERIFY(listed(home.get()));
        if (confirm)
            m_user.token = QStringLiteral("0123456789abcdef0123456789abcdef");
        QStringList offered, boxes;
        // When cancelling, the confirmation box gets Cancel; when confirming with a spoiled token,
        // it gets OK, and a second box with the site's refusal follows.
        QList<ModalScript::Step> steps{pickMenu(QString::fromUtf8("删除绑定"), &offered), answerBox(&boxes, confirm)};
        if (confirm)
            steps.append(answerBox(&boxes));
        ModalScript script(steps);
        QVERIFY(run(script, [&] { click(home->operatorAt(0)->menuButton()); }));
        QCOMPARE(boxes.size(), confirm ? 2 : 1);
        QCOMPARE(home->table()->rowCount(), 2);
        QCOMPARE(rowName(home.get(), 0), QStringLiteral("xiaohao01"));
        // Signs in again to get a token the site accepts, since siteList reads m_user.token.
        m_user.token = m_site.signIn("demo", "demo123").token;
        QCOMPARE(siteList().size(), 2);
    }

    void registerAndBind()
    {
        auto home = shownHome();
        QVERIFY(listed(home.get()));
        // A password distinct enough that the scans below can look for it in logs and files.
        const QString password = QStringLiteral("Pw7kq9zX");
        QString captchaUrl;
        QSize captchaSize;
        // The steps fill in and send the registration form, then act in the binding dialog that
        // follows: note, selection page, add.
        ModalScript script({
            onWindow<LMSmallRegWidget>([&](LMSmallRegWidget *reg) {
                auto *verify = child<LMLineEdit>(reg, "leverify");
                captchaUrl = verify->captchaUrl();
                type(child<LMLineEdit>(reg, "leuser"), QStringLiteral("newalt01"));
                type(child<LMLineEdit>(reg, "lepass"), password);
                type(child<LMLineEdit>(reg, "lerepass"), password);
                type(verify, kCaptcha);
                // The agreement box is ticked directly, with no click.
                child<QCheckBox>(reg, "cbxieyi")->setChecked(true);
            }),
            [&] {
                // The captcha picture has arrived before the form is sent.
                LMSmallRegWidget *reg = visibleTop<LMSmallRegWidget>();
                // The form is sent only once the captcha picture has arrived; until then the step
                // returns false and is tried again each tick.
                if (!reg || child<LMLineEdit>(reg, "leverify")->captcha().isNull())
                    return false;
                captchaSize = child<LMLineEdit>(reg, "leverify")->captcha().size();
                shot(reg, "register-dialog");
                later([reg] { click(child<QPushButton>(reg, "pbreg")); });
                return true;
            },
            onWindow<LMSmallRegRedirectWidget>([](LMSmallRegRedirectWidget *bind) {
                shot(bind, "bind-dialog");
                type(child<LMLineEdit>(bind, "lenote"), QString::fromUtf8("新注册"));
                click(child<QPushButton>(bind, "pbselect"));
            }),
            chooseOnPage(QStringLiteral("1004"), QStringLiteral("100401")),
            onWindow<LMSmallRegRedirectWidget>([](LMSmallRegRedirectWidget *bind) {
                click(child<QPushButton>(bind, "pbadd"));
            }),
        });
        QVERIFY(run(script, [&] { click(home->registerLink()); }));
        // The requested size, 80 by 31, is the size the picture arrives with.
        QVERIFY(captchaUrl.contains(QStringLiteral("/register_box/captcha.html?width=80&height=31&fs=16&t=")));
        QCOMPARE(captchaSize, QSize(80, 31));

        QCOMPARE(home->table()->rowCount(), 3);
        QCOMPARE(home->countLabel()->text(), QString::fromUtf8("我的小号(2)"));  // unchanged on this path
        QCOMPARE(rowName(home.get(), 2), QStringLiteral("newalt01"));
        QCOMPARE(cell(home.get(), 2, 1), QString::fromUtf8("欢乐打地鼠(双线1服)"));
        QCOMPARE(cell(home.get(), 2, 2), QString::fromUtf8("新注册"));
        const LMSmallInfo info = home->operatorAt(2)->info();
        QCOMPARE(info.password, password);  // in memory, until the next list
        QVERIFY(!info.uid.isEmpty());
        QVERIFY(info.url.contains(QStringLiteral("gid=1004&sid=100401&subuid=") + info.uid));
        shot(home.get(), "list-after-register");

        const QJsonArray list = siteList();
        QCOMPARE(list.size(), 3);
        QCOMPARE(list.at(2).toObject().value("username").toString(), QStringLiteral("newalt01"));
        QCOMPARE(list.at(2).toObject().value("note").toString(), QString::fromUtf8("新注册"));
        QCOMPARE(list.at(2).toObject().value("uid").toString(), info.uid);

        // The password reached neither a file nor the debug output.
        for (const QString &line : std::as_const(g_debugOutput))
            QVERIFY2(!line.contains(password), qPrintable(line));
        // Searches every regular and hidden file under the home directory; symlinks are neither
        // listed nor followed.
        QDirIterator files(QDir::homePath(), QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            // Skips files over 64 × 1024 × 1024 = 67,108,864 bytes and files that will not open.
            if (file.size() > 64 * 1024 * 1024 || !file.open(QIODevice::ReadOnly))
                continue;
            QVERIFY2(!file.readAll().contains(password.toUtf8()), qPrintable(file.fileName()));
        }

        // The next list replaces the row, and with it the password.
        QVERIFY(listed(home.get()));
        // A fresh list counts three and rebuilds the row from the site, so the password held in
        // memory is gone.
        QCOMPARE(home->countLabel()->text(), QString::fromUtf8("我的小号(3)"));
        QVERIFY(home->operatorAt(2)->info().password.isEmpty());
    }

    void registrationChecks_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("repeat");
        QTest::addColumn<QString>("captcha");
        QTest::addColumn<bool>("agree");
        QTest::addColumn<QString>("error");
        // The rows show the order of checks: name (the hint text counts as none), password,
        // repeat, captcha, mismatch, agreement, then the site's captcha and name checks.
        QTest::newRow("nothing") << "" << "" << "" << "" << true << QString::fromUtf8("请输入用户名");
        QTest::newRow("user hint typed") << QString::fromUtf8("小号帐号") << "a1" << "a1" << "1" << true
                                         << QString::fromUtf8("请输入用户名");
        QTest::newRow("no password") << "altx1" << "" << "a1" << "1" << true << QString::fromUtf8("请输入密码");
        QTest::newRow("no repeat") << "altx1" << "a1" << "" << "1" << true << QString::fromUtf8("请输入确认密码");
        QTest::newRow("no captcha") << "altx1" << "a1" << "a1" << "" << true << QString::fromUtf8("请输入验证码");
        // A mismatch is reported before the missing agreement.
        QTest::newRow("differ before agreement") << "altx1" << "a1" << "a2" << "1" << false
                                                 << QString::fromUtf8("两次输入密码不一致");
        QTest::newRow("not agreed") << "altx1" << "a1" << "a1" << "1" << false
                                    << QString::fromUtf8("您尚未同意用户协议");
        QTest::newRow("wrong captcha") << "altx1" << "a1" << "a1" << "1111" << true
                                       << QString::fromUtf8("验证码错误，请点击图片刷新");
        // The right captcha gets the form past the captcha check, so the site's taken-name error
        // shows.
        QTest::newRow("name taken") << "xiaohao03" << "a1" << "a1" << kCaptcha << true
                                    << QString::fromUtf8("该用户名已被注册");
    }
    void registrationChecks()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, repeat);
        QFETCH(QString, captcha);
        QFETCH(bool, agree);
        QFETCH(QString, error);
        LMSmallRegWidget reg;
        reg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&reg));
        QCOMPARE(reg.windowTitle(), QString::fromUtf8("注册小号"));
        // The dialog's fixed size and the width of the captcha box are checked before anything is
        // typed.
        QCOMPARE(reg.size(), QSize(469, 380));
        // The captcha row lines up with the password boxes.
        QCOMPARE(child<LMLineEdit>(&reg, "leverify")->width(), child<LMLineEdit>(&reg, "lepass")->width());
        // The case waits for the captcha picture so that sending the form does not race its
        // loading.
        QTRY_VERIFY_WITH_TIMEOUT(!child<LMLineEdit>(&reg, "leverify")->captcha().isNull(), 20000);
        // Each object name is paired with its value; empty values are skipped, so the box stays as
        // shown.
        const QPair<QString, QString> boxes[] = {{"leuser", user}, {"lepass", password}, {"lerepass", repeat},
                                                 {"leverify", captcha}};
        for (const auto &box : boxes) {
            if (!box.second.isEmpty())
                type(child<LMLineEdit>(&reg, box.first.toLatin1().constData()), box.second);
        }
        child<QCheckBox>(&reg, "cbxieyi")->setChecked(agree);
        click(child<QPushButton>(&reg, "pbreg"));
        // QTRY with 30 s, because errors found by the site arrive only with its reply.
        QTRY_COMPARE_WITH_TIMEOUT(child<QLabel>(&reg, "lberrorinfo")->text(), error, 30000);
        QVERIFY(reg.isVisible());
        // A failed check leaves the dialog open and not accepted.
        QCOMPARE(reg.result(), 0);
    }

    void registrationCaptchaReloads()
    {
        LMSmallRegWidget reg;
        reg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&reg));
        auto *verify = child<LMLineEdit>(&reg, "leverify");
        // The first picture arrives at 80 by 31.
        QTRY_VERIFY_WITH_TIMEOUT(!verify->captcha().isNull(), 20000);
        QCOMPARE(verify->captcha().size(), QSize(80, 31));
        QSignalSpy requested(verify, &LMLineEdit::captchaRequested);
        // Clicks 40 px left of the box's right edge, where this case expects the picture, and
        // checks that exactly one new captcha is requested.
        QTest::mouseClick(verify, Qt::LeftButton, {}, QPoint(verify->width() - 40, verify->height() / 2));
        QCOMPARE(requested.size(), 1);
        // The new request asks for height 35, and the picture that arrives is 80 by 35.
        QVERIFY(requested.first().first().toString().contains(QStringLiteral("height=35")));
        QTRY_COMPARE_WITH_TIMEOUT(verify->captcha().size(), QSize(80, 35), 20000);
    }

    void agreementOpensInBrowser()
    {
        UrlCatcher catcher;
        // Routes http URLs to catcher.open instead of the desktop's browser for the length of the
        // click.
        QDesktopServices::setUrlHandler(QStringLiteral("http"), &catcher, "open");
        LMSmallRegWidget reg;
        reg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&reg));
        click(child<QLabel>(&reg, "lbxieyi"));
        // Removed straight after the click, so later cases open URLs normally.
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        QCOMPARE(catcher.urls, QList<QUrl>{QUrl(m_site.accountUrl("/agreement.html"))});
        QVERIFY(reg.isVisible());
        // Clicking the agreement link opens one URL, keeps the dialog open and leaves the
        // agreement box unticked.
        QVERIFY(!child<QCheckBox>(&reg, "cbxieyi")->isChecked());
    }

    // A row without a game gets one in a mode-1 binding dialog; the row's cells follow.
    void bindGameToRow()
    {
        auto home = shownHome();
        QVERIFY(listed(home.get()));
        // Row 1 is xiaohao02, which the site lists with no game.
        QCOMPARE(cell(home.get(), 1, 1), QString());
        QStringList offered;
        // Picks the bind entry, opens the selection page from the binding dialog, chooses 1003 on
        // 100302, then presses add.
        ModalScript script({
            pickMenu(QString::fromUtf8("绑定游戏"), &offered),
            onWindow<LMSmallRegRedirectWidget>([](LMSmallRegRedirectWidget *bind) {
                click(child<QPushButton>(bind, "pbselect"));
            }),
            chooseOnPage(QStringLiteral("1003"), QStringLiteral("100302")),
            onWindow<LMSmallRegRedirectWidget>([](LMSmallRegRedirectWidget *bind) {
                click(child<QPushButton>(bind, "pbadd"));
            }),
        });
        QVERIFY(run(script, [&] { click(home->operatorAt(1)->menuButton()); }));
        QCOMPARE(offered, (QStringList{"修改备注", "绑定游戏", "删除绑定"}));
        QCOMPARE(cell(home.get(), 1, 1), QString::fromUtf8("数字方块2048(双线2服)"));
        QCOMPARE(cell(home.get(), 1, 2), QString::fromUtf8("备用小号"));  // note left at its hint: kept
        const LMSmallInfo info = home->operatorAt(1)->info();
        QCOMPARE(info.gid, QStringLiteral("1003"));
        QVERIFY(info.url.contains(QStringLiteral("gid=1003&sid=100302")));
        // A bind_id of "-1" does not count as bound here.
        QVERIFY(!info.bind_id.isEmpty() && info.bind_id != QLatin1String("-1"));
        // The query is logged without the token.
        const QString logged = g_debugOutput.filter(QStringLiteral("subuid=")).join('\n');
        // The logged lines containing "subuid=" carry the username but never the token.
        QVERIFY(logged.contains(QStringLiteral("username=xiaohao02")));
        QVERIFY(!logged.contains(m_user.token));
        // The start button now hands the bound game to the hall.
        click(home->operatorAt(1)->enterGameButton());
        // The start button now sends the newly bound game's URL.
        QCOMPARE(m_hall->opened.size(), 1);
        QCOMPARE(m_hall->opened.first().url, info.url);
    }

    void bindRefusedKeepsDialog()
    {
        LMSmallRegRedirectWidget bind(nullptr, 1);
        LMSmallInfo info;
        info.username = QStringLiteral("xiaohao02");
        // A uid the site's accounts do not include, so the bind is refused with a box.
        info.uid = QStringLiteral("99999");
        info.note = QString::fromUtf8("旧备注");
        bind.setInfo(info);
        bind.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bind));
        QStringList boxes;
        ModalScript script({answerBox(&boxes)});
        // The only modal window is the error box; the dialog itself was shown without a loop.
        QVERIFY(run(script, [&] { click(child<QPushButton>(&bind, "pbadd")); }));
        QCOMPARE(boxes, QStringList{QString::fromUtf8("小号信息错误")});
        QVERIFY(bind.isVisible());
        QCOMPARE(bind.result(), 0);
        QCOMPARE(bind.info().note, QString::fromUtf8("旧备注"));  // left at its hint: the old note goes
        // Exactly one logged line has this uid, and it carries the note encoded as a query value
        // but not the token.
        const QStringList logged = g_debugOutput.filter(QStringLiteral("subuid=99999"));
        QCOMPARE(logged.size(), 1);
        QVERIFY(logged.first().contains(QStringLiteral("note=") + LMUrls::encodeQueryValue(QString::fromUtf8("旧备注"))));
        QVERIFY(!logged.first().contains(m_user.token));
    }
};

int main(int argc, char *argv[])
{
    // With no display and no platform chosen, the offscreen platform is used.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // This attribute takes effect only when set before the QApplication is constructed.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    TestAltWindows test;
    // argc and argv go to qExec, so test-function names and other Qt Test options given on the
    // command line apply.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_altwindows.moc"
