/*
 * Drives the alt-account windows (bind and redirect, home list, note editor, registration, add)
 * against a LocalHttpServer that answers with canned replies. After each run it checks two things:
 * what the window shows or keeps, and the query string of the request it sent. initTestCase points
 * the site base at the local server and installs a current user (uid 10001, token "tok"), whose
 * credentials the request checks below expect. init clears the recorded requests so that lastQuery
 * sees only the current test. Menus and message boxes that open during a click are answered by
 * ModalScript steps, and list refreshes are awaited through the home window's network manager.
 */
#include "alt/lmoperatorwidget.h"
#include "alt/lmsmalladdwidget.h"
#include "alt/lmsmallhomewidget.h"
#include "alt/lmsmallmodifynotewidget.h"
#include "alt/lmsmallregredirectwidget.h"
#include "alt/lmsmallregwidget.h"
#include "alt/lmsmallselectserverwidget.h"
#include "browser/lmaximpl.h"
#include "core/lmmanager.h"
#include "core/lmsystemhelpers.h"
#include "core/lmurls.h"
#include "core/lmuserinfo.h"
#include "tests/alt/lmmodalscript.h"
#include "tests/core/localhttpserver.h"
#include "widgets/lmlineedit.h"
#include "widgets/lmwidgethelpers.h"

#include <QCheckBox>
#include <QNetworkAccessManager>
#include <QTableWidget>
#include <QUrlQuery>

// The alt-account windows against canned replies: the shapes the local site never sends,
// and the exact requests the windows make.
class TestSmallReplies final : public QObject
{
    Q_OBJECT

private:
    // Wraps data in the success envelope; e.g. ok("{}") gives
    // {"status":200,"message":"ok","data":{}}. The data is spliced in raw, so it can be null, a
    // string, an array or any other JSON value.
    static QByteArray ok(const QByteArray &data) { return "{\"status\":200,\"message\":\"ok\",\"data\":" + data + "}"; }
    // The query of the last request to path, decoded.
    QUrlQuery lastQuery(const QByteArray &path) const
    {
        // Scans from newest to oldest, so when a window hits the same path more than once the
        // latest request is the one checked.
        for (int i = m_server.requests().size() - 1; i >= 0; --i) {
            const QByteArray target = m_server.requests().at(i).target;
            // Requiring '?' right after path keeps a shorter path from matching a longer one.
            // mid(path.size() + 1) then drops both the path and the '?', leaving the raw query.
            if (target.startsWith(path + '?'))
                return QUrlQuery(QString::fromLatin1(target.mid(path.size() + 1)));
        }
        // When no request matched, it returns a query holding only missing=1, so every later value
        // comparison fails with an empty value instead of passing by accident.
        return QUrlQuery(QStringLiteral("missing=1"));
    }
    bool listed(LMSmallHomeWidget *home)
    {
        // The spy is attached before requestList starts the request so the finished signal cannot
        // be missed. It returns false if no reply finishes within 30 s.
        QSignalSpy done(home->manager(), &QNetworkAccessManager::finished);
        home->requestList();
        return done.wait(30000);
    }
    static QString cell(LMSmallHomeWidget *home, int row, int column)
    {
        QTableWidgetItem *item = home->table()->item(row, column);
        return item ? item->text() : QStringLiteral("<none>");
    }

    // Both live as long as the test object. m_user's address is handed to LMManager in
    // initTestCase, so it must stay alive for every test.
    LocalHttpServer m_server;
    LMUserInfo m_user;

private slots:
    void initTestCase()
    {
        installWidgetHooks();
        QVERIFY(m_server.start());
        // Points the site base at the local server so the windows' requests in these tests land on
        // m_server, where they are recorded.
        LMUrls::setSiteBase(m_server.base());
        m_user.uid = QStringLiteral("10001");
        m_user.token = QStringLiteral("tok");
        // These uid and token values are what bindingReplies and listShapes expect in each
        // request's query.
        LMManager::instance()->setCurrentUser(&m_user);
        // The selection page hands over its choice as soon as it loads.
        LocalHttpServer::Reply page;
        // The page calls CppCall with five values in order: sid, gid, platform, game name and
        // server name. addRequest later expects sid 100202, gid 1002, platform lmgame and this
        // server name in the bind request and the saved info.
        page.body = "<html><head><title>s</title><script>window.external.CppCall("
                    "'100202','1002','lmgame','砖块英雄','双线2服');</script></head><body>p</body></html>";
        // Sent after the server's own JSON type; the browser goes by the last one.
        page.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("text/html; charset=utf-8")));
        // Registered once for the whole test case, because replies set with setReply stay in place
        // after init clears the request log.
        m_server.setReply("/app/box_client/select_page", page);
    }
    void init()
    {
        // Only the request log is cleared. Replies configured by earlier tests keep answering
        // until a test replaces them.
        m_server.clearRequests();
    }

    void bindingReplies_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("bindId");
        // Without bind_id, mode 0 leaves it empty while mode 1 falls back to "-1".
        QTest::newRow("mode 0 without bind_id") << 0 << QByteArray("{\"url\":\"http://g/1\"}") << "";
        QTest::newRow("mode 1 without bind_id") << 1 << QByteArray("{\"url\":\"http://g/1\"}") << "-1";
        QTest::newRow("mode 0 with bind_id") << 0 << QByteArray("{\"url\":\"http://g/1\",\"bind_id\":\"5\"}") << "5";
        QTest::newRow("mode 1 with bind_id") << 1 << QByteArray("{\"url\":\"http://g/1\",\"bind_id\":\"6\"}") << "6";
        // A numeric bind_id (6 rather than "6") is not taken as text, so mode 1 falls back to "-1"
        // just as when the field is absent.
        QTest::newRow("mode 1, bind_id a number") << 1 << QByteArray("{\"url\":\"http://g/1\",\"bind_id\":6}") << "-1";
    }
    void bindingReplies()
    {
        QFETCH(int, mode);
        QFETCH(QByteArray, data);
        QFETCH(QString, bindId);
        // The mode picks the endpoint: 0 posts to bind_account, anything else to add_acount_game,
        // and the reply is registered under whichever path is used.
        const QByteArray path = mode == 0 ? "/app/box_client/bind_account" : "/app/box_client/add_acount_game";
        m_server.setReply(path, 200, ok(data));
        LMSmallRegRedirectWidget bind(nullptr, mode);
        LMSmallInfo info;
        // "a&b=c" would split into extra query items if sent unencoded. The note's space and
        // non-ASCII text check its UTF-8 percent-encoding.
        info.username = QStringLiteral("a&b=c");
        info.password = QStringLiteral("secret1");
        info.uid = QStringLiteral("10009");
        info.gid = QStringLiteral("1001");
        info.sid = QStringLiteral("100101");
        info.platform = QStringLiteral("lmgame");
        info.note = QString::fromUtf8("旧 备注");
        bind.setInfo(info);
        bind.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bind));
        click(child<QPushButton>(&bind, "pbadd"));
        // The result is checked straight after the click, so the request and its reply must
        // complete within that click.
        QCOMPARE(bind.result(), 1);
        QVERIFY(!bind.isVisible());
        QCOMPARE(bind.info().bind_id, bindId);
        QCOMPARE(bind.info().url, QStringLiteral("http://g/1"));

        const QUrlQuery q = lastQuery(path);
        QCOMPARE(q.queryItemValue("uid"), QStringLiteral("10001"));
        QCOMPARE(q.queryItemValue("token"), QStringLiteral("tok"));
        QCOMPARE(q.queryItemValue("username", QUrl::FullyDecoded), QStringLiteral("a&b=c"));  // one value
        QCOMPARE(q.queryItemValue("note", QUrl::FullyDecoded), QString::fromUtf8("旧 备注"));
        QCOMPARE(q.queryItemValue("gid"), QStringLiteral("1001"));
        // Mode 0 sends the MD5 hex of the password and no subuid. Mode 1 sends the alt account's
        // own uid as subuid and no password at all.
        if (mode == 0) {
            QCOMPARE(q.queryItemValue("password"), md5Hex(QStringLiteral("secret1")));
            QVERIFY(!q.hasQueryItem("subuid"));
        } else {
            QCOMPARE(q.queryItemValue("subuid"), QStringLiteral("10009"));
            QVERIFY(!q.hasQueryItem("password"));
        }
    }

    void listShapes_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("box");
        // Each row is a broken second reply. The first three (object data, a non-object element,
        // non-JSON) expect the same data-error box; a status 500 without a message expects the box
        // text "error".
        QTest::newRow("data an object") << ok("{\"level\":\"child\"}") << QString::fromUtf8("服务器数据错误");
        QTest::newRow("element a text") << ok("[{\"username\":\"x\"},\"y\"]") << QString::fromUtf8("服务器数据错误");
        QTest::newRow("not json") << QByteArray("<html>oops</html>") << QString::fromUtf8("服务器数据错误");
        QTest::newRow("refused without message") << QByteArray("{\"status\":500}") << QStringLiteral("error");
    }
    void listShapes()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, box);
        LMSmallHomeWidget home;
        home.show();
        m_server.setReply("/app/box_client/account_list", 200,
                          ok("[{\"level\":\"child\",\"username\":\"one\"},{\"level\":\"child\",\"username\":\"two\"}]"));
        // A good two-row list comes first, so the bad reply that follows has an existing table it
        // must leave untouched.
        QVERIFY(listed(&home));
        QCOMPARE(home.table()->rowCount(), 2);

        m_server.setReply("/app/box_client/account_list", 200, body);
        QStringList boxes;
        // The script answers one message box and appends its text to boxes. The comparison on the
        // next line therefore also proves exactly one box appeared.
        ModalScript script({answerBox(&boxes)});
        QVERIFY(listed(&home));
        QCOMPARE(boxes, QStringList{box});
        // Table rows, the count label and each row's operator record all keep the previous list
        // after a bad reply.
        QCOMPARE(home.table()->rowCount(), 2);
        QCOMPARE(home.countLabel()->text(), QString::fromUtf8("我的小号(2)"));
        QCOMPARE(home.operatorAt(1)->info().username, QStringLiteral("two"));
        const QUrlQuery q = lastQuery("/app/box_client/account_list");
        QCOMPARE(q.queryItemValue("uid"), QStringLiteral("10001"));
        QCOMPARE(q.queryItemValue("token"), QStringLiteral("tok"));
    }

    void longTextsShownWhole()
    {
        // A 300-character note and a 100-character name, each one character repeated, check that
        // neither the note cell nor the stored username is cut short.
        const QString note(300, QChar(0x5907));
        const QString name(100, QChar(0x540D));
        m_server.setReply("/app/box_client/account_list", 200,
                          ok("[{\"level\":\"child\",\"username\":\"" + name.toUtf8() + "\",\"note\":\""
                             + note.toUtf8() + "\",\"game_name_public\":\"g\",\"server_name\":\"s\"}]"));
        LMSmallHomeWidget home;
        home.show();
        QVERIFY(listed(&home));
        QCOMPARE(cell(&home, 0, 2), note);
        QCOMPARE(home.operatorAt(0)->info().username, name);
        // Column 1 joins game_name_public and server_name as "game(server)", here "g(s)".
        QCOMPARE(cell(&home, 0, 1), QStringLiteral("g(s)"));
    }

    void removalAddress_data()
    {
        QTest::addColumn<QString>("level");
        QTest::addColumn<QByteArray>("path");
        // A "child" level goes to Delete_Account. A "parent" level and an empty level (a row added
        // locally) both go to delete_parent_account.
        QTest::newRow("alt account") << "child" << QByteArray("/app/box_client/Delete_Account");
        QTest::newRow("parent account") << "parent" << QByteArray("/app/box_client/delete_parent_account");
        QTest::newRow("row added in this session") << "" << QByteArray("/app/box_client/delete_parent_account");
    }
    void removalAddress()
    {
        QFETCH(QString, level);
        QFETCH(QByteArray, path);
        // Both endpoints answer, so only the path recorded in the request shows which one the
        // window chose.
        m_server.setReply("/app/box_client/Delete_Account", 200, ok("{}"));
        m_server.setReply("/app/box_client/delete_parent_account", 200, ok("{}"));
        LMSmallHomeWidget home;
        home.show();
        QVERIFY(QTest::qWaitForWindowExposed(&home));
        LMSmallInfo info;
        info.level = level;
        info.username = QStringLiteral("x y");
        info.bind_id = QStringLiteral("42");
        // addRow fills row 0 without any request, so the delete is the only request this test
        // records.
        home.addRow(0, info);
        QStringList offered, boxes;
        // The first step picks the delete entry from the row's menu (offered collects the entries
        // shown), and the second accepts the confirmation box.
        ModalScript script({pickMenu(QString::fromUtf8("删除绑定"), &offered), answerBox(&boxes)});
        QVERIFY2(run(script, home.operatorAt(0)), "script did not end");
        // Polls, because the row is removed only after the delete reply comes back.
        QTRY_COMPARE(home.table()->rowCount(), 0);
        // Exactly one request: neither the menu nor the confirmation sent anything else.
        QCOMPARE(m_server.requests().size(), 1);
        const QUrlQuery q = lastQuery(path);
        QCOMPARE(q.queryItemValue("bind_id"), QStringLiteral("42"));
        QCOMPARE(q.queryItemValue("username", QUrl::FullyDecoded), QStringLiteral("x y"));
    }

    void noteRequest()
    {
        m_server.setReply("/app/box_client/Edit_Note", 200, ok("{}"));
        LMSmallHomeWidget home;
        home.show();
        QVERIFY(QTest::qWaitForWindowExposed(&home));
        LMSmallInfo info;
        info.level = QStringLiteral("child");
        info.username = QStringLiteral("xiaohao01");
        info.bind_id = QStringLiteral("7");
        info.note = QStringLiteral("old");
        home.addRow(0, info);
        QStringList offered;
        ModalScript script({
            pickMenu(QString::fromUtf8("修改备注"), &offered),
            onWindow<LMSmallModifyNoteWidget>([](LMSmallModifyNoteWidget *dialog) {
                type(child<LMLineEdit>(dialog, "lenote"), QStringLiteral("a&note=b"));
                click(child<QPushButton>(dialog, "pbok"));
            }),
        });
        QVERIFY(run(script, home.operatorAt(0)));
        // The cell shows the new note at once, while the row's stored record keeps "old" (next
        // line).
        QCOMPARE(cell(&home, 0, 2), QStringLiteral("a&note=b"));
        QCOMPARE(home.operatorAt(0)->info().note, QStringLiteral("old"));  // the record keeps its note
        const QUrlQuery q = lastQuery("/app/box_client/Edit_Note");
        QCOMPARE(q.queryItemValue("note", QUrl::FullyDecoded), QStringLiteral("a&note=b"));
        QCOMPARE(q.queryItemValue("bind_id"), QStringLiteral("7"));
        QCOMPARE(q.allQueryItemValues("note").size(), 1);
    }

    void registrationReplies_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("uid");
        // noData is the label text for success replies whose data is not an object: null, missing,
        // or a string.
        const QString noData = QString::fromUtf8("获取注册信息失败，请从添加小号页面进行添加！");
        QTest::newRow("ok") << ok("{\"uid\":\"77\",\"token\":\"t\"}") << QString() << "77";
        QTest::newRow("ok without uid") << ok("{}") << QString() << "";
        // "ok, data null", "ok without data" and "ok, data a text" each expect the noData text.
        // Only an object in data counts as success, even an empty one with no uid.
        QTest::newRow("ok, data null") << ok("null") << noData << "";
        QTest::newRow("ok without data") << QByteArray("{\"status\":200}") << noData << "";
        QTest::newRow("ok, data a text") << ok("\"77\"") << noData << "";
        // A refusal shows the server's own message. A non-JSON body shows "error".
        QTest::newRow("refused") << QByteArray("{\"status\":403,\"message\":\"no\"}") << "no" << "";
        QTest::newRow("no json") << QByteArray("bad gateway") << "error" << "";
    }
    void registrationReplies()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        QFETCH(QString, uid);
        m_server.setReply("/account/register_box/service.html", 200, body);
        LMSmallRegWidget reg;
        reg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&reg));
        type(child<LMLineEdit>(&reg, "leuser"), QStringLiteral("alt9"));
        type(child<LMLineEdit>(&reg, "lepass"), QStringLiteral("pw1"));
        type(child<LMLineEdit>(&reg, "lerepass"), QStringLiteral("pw1"));
        type(child<LMLineEdit>(&reg, "leverify"), QStringLiteral("12"));
        child<QCheckBox>(&reg, "cbxieyi")->setChecked(true);
        click(child<QPushButton>(&reg, "pbreg"));
        // Waits up to 30 s until a request was recorded and the window either accepted (result 1)
        // or filled its error label.
        QTRY_VERIFY_WITH_TIMEOUT(!m_server.requests().isEmpty() && (reg.result() == 1 || !child<QLabel>(&reg, "lberrorinfo")->text().isEmpty()), 30000);
        const QUrlQuery q = lastQuery("/account/register_box/service.html");
        // Both password fields carry the MD5 hex of the typed password, never the plain text.
        QCOMPARE(q.queryItemValue("password"), md5Hex(QStringLiteral("pw1")));
        QCOMPARE(q.queryItemValue("password1"), md5Hex(QStringLiteral("pw1")));
        QCOMPARE(q.queryItemValue("captcha"), QStringLiteral("12"));
        if (error.isEmpty()) {
            QCOMPARE(reg.result(), 1);
            QCOMPARE(reg.info().uid, uid);
            QCOMPARE(reg.info().username, QStringLiteral("alt9"));
            QCOMPARE(reg.info().password, QStringLiteral("pw1"));
        } else {
            QCOMPARE(reg.result(), 0);
            QCOMPARE(child<QLabel>(&reg, "lberrorinfo")->text(), error);
            // On any failure the info keeps neither a uid nor the password.
            QVERIFY(reg.info().uid.isEmpty() && reg.info().password.isEmpty());
        }
    }

    // The add dialog sends name, password digest and choice, never the note.
    void addRequest()
    {
        m_server.setReply("/app/box_client/bind_account", 200, ok("{\"url\":\"http://g/2\",\"bind_id\":\"9\"}"));
        LMSmallAddWidget add;
        add.show();
        QVERIFY(QTest::qWaitForWindowExposed(&add));
        // The globals are cleared so the script step below waits for the selection page to fill
        // them anew; "1002" in the second one is the gid the page passes.
        for (QString *arg : {&g_strCppArg1, &g_strCppArg2, &g_strCppArg3, &g_strCppArg4, &g_strCppArg5})
            arg->clear();
        // The step returns false until the selector is visible and the page's choice has arrived,
        // so ModalScript tries it again later.
        ModalScript script({[] {
            LMSmallSelectServerWidget *selector = visibleTop<LMSmallSelectServerWidget>();
            if (!selector || g_strCppArg2 != QLatin1String("1002"))
                return false;
            // The click is deferred with later so this step returns first and the click runs
            // afterwards.
            later([selector] { click(child<QPushButton>(selector, "pbok")); });
            return true;
        }});
        click(child<QPushButton>(&add, "pbselect"));
        // The script must have run by the time the click on pbselect returns, so the selector has
        // already closed here.
        QVERIFY(script.finished());
        type(child<LMLineEdit>(&add, "leuser"), QStringLiteral("alt&x"));
        type(child<LMLineEdit>(&add, "lepass"), QStringLiteral("pw2"));
        type(child<LMLineEdit>(&add, "lenote"), QStringLiteral("n1"));
        click(child<QPushButton>(&add, "pbadd"));
        QCOMPARE(add.result(), 1);
        const LMSmallInfo info = add.info();
        QCOMPARE(info.username, QStringLiteral("alt&x"));
        QCOMPARE(info.note, QStringLiteral("n1"));
        QCOMPARE(info.url, QStringLiteral("http://g/2"));
        QCOMPARE(info.bind_id, QStringLiteral("9"));
        QCOMPARE(info.server_name, QString::fromUtf8("双线2服"));
        // An added account stores no password, level or uid, and its bind_status is false.
        QVERIFY(info.password.isEmpty() && info.level.isEmpty() && info.uid.isEmpty() && !info.bind_status);
        const QUrlQuery q = lastQuery("/app/box_client/bind_account");
        QCOMPARE(q.queryItemValue("username", QUrl::FullyDecoded), QStringLiteral("alt&x"));
        QCOMPARE(q.queryItemValue("password"), md5Hex(QStringLiteral("pw2")));
        QCOMPARE(q.queryItemValue("sid"), QStringLiteral("100202"));
        QCOMPARE(q.queryItemValue("gid"), QStringLiteral("1002"));
        QCOMPARE(q.queryItemValue("platform"), QStringLiteral("lmgame"));
        // The note is kept in the returned info (checked above) but is never part of the request.
        QVERIFY(!q.hasQueryItem("note"));
    }

private:
    // Opens the row's menu and lets the script act; true when every step ran.
    static bool run(ModalScript &script, LMOperatorWidget *row)
    {
        // The click opens the row's menu; the script's steps act on it and the dialogs that
        // follow, and finished reports whether all of them ran.
        click(row->menuButton());
        return script.finished();
    }
};

int main(int argc, char *argv[])
{
    // Falls back to the offscreen platform when neither a display nor a platform is set, so the
    // widgets can run without a screen.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt requires this attribute to be set before the application object is constructed.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    TestSmallReplies test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_smallreplies.moc"
