#include "account/lmloginwidget.h"
#include "account/lmregwidget.h"
#include "core/lmglobals.h"
#include "core/lmpaths.h"
#include "core/lmservice.h"
#include "core/lmurls.h"
#include "core/lmwindowmessages.h"
#include "platform/messages.h"
#include "tests/common/lmhostileserver.h"
#include "tests/common/lmwidgetfinder.h"
#include "widgets/lmcombobox.h"
#include "widgets/lmlineedit.h"
#include "widgets/lmwidgethelpers.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include <memory>

namespace {

// Stands in for the hall: counts the sign-ins handed to it.
class HallStandIn final : public LMMessageReceiver
{
public:
    // Registration lasts exactly as long as the object, and the destructor undoes it; m_hall keeps
    // one instance alive for the whole run.
    explicit HallStandIn(LMHandle handle) : m_handle(handle) { LMMessages::registerWindow(handle, this); }
    ~HallStandIn() override { LMMessages::unregisterWindow(m_handle); }
    // Every message is reported as handled, with a zero result when one is asked for; only
    // ShowHall changes the count.
    bool winEvent(uint message, quintptr, quintptr, qintptr *result) override
    {
        if (message == LMWindowMessage::ShowHall)
            ++signIns;
        if (result)
            *result = 0;
        return true;
    }
    LMHandle handle() const { return m_handle; }
    int signIns = 0;

private:
    LMHandle m_handle;
};

// Replies written with ' for " keep the table readable.
QByteArray json(const char *text)
{
    // Only the quote character is swapped, so a body that needs a literal ' cannot be written with
    // this helper; for example {'status':200} becomes {"status":200}.
    return QByteArray(text).replace('\'', '"');
}

QByteArray deepNesting(const QByteArray &open, int depth)
{
    // The brackets are never closed: deepNesting("[", 3) gives {"status":200,"data":[[[}, so the
    // reply is both very deep and not valid JSON.
    return "{\"status\":200,\"data\":" + open.repeated(depth) + "}";
}

} // namespace

// The sign-in and registration windows against a site that answers in every wrong way a
// broken or hostile server can: the windows show the server-data error (or the reply's own
// message where the reply is sound), hand nothing to the hall, and the process lives on.
class TestHostileSignIn final : public QObject
{
    Q_OBJECT

private:
    template<typename T>
    static T *child(QWidget *window, const char *name) { return lmChild<T>(window, name); }
    // As a user types: a click into the box (which drops the hint text), then keys.
    static void type(QLineEdit *box, const QString &text)
    {
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(50, box->height() / 2));
        // Selecting all and deleting clears any earlier text, so the typed text replaces it
        // instead of being appended.
        box->selectAll();
        QTest::keyClick(box, Qt::Key_Delete);
        QTest::keyClicks(box, text);
    }

    LMHostileServer m_server;
    std::unique_ptr<HallStandIn> m_hall;

private slots:
    void initTestCase()
    {
        installWidgetHooks();
        QVERIFY(m_server.isListening());
        LMUrls::setSiteBase(m_server.base());
        LMPaths::instance().setFolderName(QStringLiteral("lmgamebox"));
        // The handle is an arbitrary fixed value; storing it in g_hwndHall is what routes the
        // windows' ShowHall messages here.
        m_hall = std::make_unique<HallStandIn>(0xF0000011u);
        g_hwndHall = m_hall->handle();
        // Short enough for a test, long enough for a loaded machine to send a sound reply.
        setBlockingGetTimeout(3000);
    }

    // QtTest calls init before every test function and every data row, so each row starts from
    // zero sign-ins.
    void init() { m_hall->signIns = 0; }

    void hostileReply_data()
    {
        QTest::addColumn<int>("behaviour");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error");

        const QString serverError = QString::fromUtf8("服务器数据返回错误！");
        const auto body = int(LMHostileServer::Body);
        QTest::newRow("deep nesting, arrays") << body << deepNesting("[", 100000) << serverError;
        QTest::newRow("deep nesting, objects") << body << deepNesting("{\"a\":", 50000) << serverError;
        // Two hundred levels inside a sound 401 reply: the reply is read, so the window shows its
        // own message "m" and not the server-data error.
        QTest::newRow("deep nesting, just inside the limit")
            << body << QByteArray("{\"status\":401,\"message\":\"m\",\"data\":{\"x\":" + QByteArray(200, '[')
                                  + QByteArray(200, ']') + "}}") << "m";
        QTest::newRow("wrong types, success with text data") << body << json("{'status':200,'data':'ok'}")
                                                          << serverError;
        QTest::newRow("wrong types, fields of the wrong kind")
            << body << json("{'status':'200','message':['x'],'data':{'uid':{},'token':[1]}}") << "error";
        // A success that names no user is no sign-in.
        QTest::newRow("wrong types, uid an object on success")
            << body << json("{'status':200,'message':'m','data':{'uid':{'a':1},'token':null}}") << serverError;
        QTest::newRow("wrong types, success without token")
            << body << json("{'status':200,'data':{'uid':'10001','token':''}}") << serverError;
        QTest::newRow("truncated") << body << json("{'status':200,'data':{'uid':'1','tok") << serverError;
        QTest::newRow("not UTF-8") << body << QByteArray("{\"status\":500,\"message\":\"\xff\xfe\"}") << serverError;
        QByteArray oversized = "{\"status\":500,\"message\":\"";
        // The message alone is kMaxServiceReplyBytes long, so the whole body, with its wrapper, is
        // larger than that limit.
        oversized += QByteArray(int(kMaxServiceReplyBytes), 'x') + "\"}";
        QTest::newRow("oversized") << body << oversized << serverError;
        QTest::newRow("oversized, announced") << int(LMHostileServer::HugeAnnounced) << QByteArray("{}") << serverError;
        QTest::newRow("endless") << int(LMHostileServer::Endless) << QByteArray() << serverError;
        QTest::newRow("trickling server") << int(LMHostileServer::Trickle) << QByteArray() << serverError;
        QTest::newRow("cut off") << int(LMHostileServer::ShortBody) << json("{'status':401,'message':'m'}")
                                 << serverError;
    }

    void hostileReply()
    {
        QFETCH(int, behaviour);
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        m_server.setBehaviour(LMHostileServer::Behaviour(behaviour), body);
        // The count is taken before the click, so the wait below only succeeds once this row's own
        // request reaches the server.
        const int before = m_server.requests();

        LMLoginWidget login;
        // The window's handle is published before ShowLogin is posted to it.
        g_hwndLogin = login.handle();
        LMMessages::postMessage(login.handle(), LMWindowMessage::ShowLogin);
        QTRY_VERIFY(login.isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(&login));
        type(child<LMComboBox>(&login, "cbuser")->lineEdit(), QStringLiteral("demo"));
        type(child<LMLineEdit>(&login, "lepass"), QStringLiteral("demo123"));
        QElapsedTimer clock;
        clock.start();
        // The clock starts just before the click, so the check after the label wait measures click
        // to error.
        QTest::mouseClick(child<QPushButton>(&login, "btnlogin"), Qt::LeftButton);

        QTRY_VERIFY_WITH_TIMEOUT(m_server.requests() > before, 30000);
        // The window answers within the time-out, however the server behaves.
        QTRY_COMPARE_WITH_TIMEOUT(child<QLabel>(&login, "lberrorinfo")->text(), error, 30000);
        // Each QTRY wait has its own 30 s limit; this check bounds the time from the click
        // instead.
        QVERIFY2(clock.elapsed() < 30000, qPrintable(QString::number(clock.elapsed())));
        // isVisibleTo checks the icon relative to the window, independent of whether the window is
        // on screen.
        QVERIFY(child<QLabel>(&login, "lberroricon")->isVisibleTo(&login));
        QVERIFY(login.isVisible());
        QCOMPARE(m_hall->signIns, 0);
    }

    void hostileRegistration()
    {
        // The registration window reads its reply with the same reader.
        m_server.setBehaviour(LMHostileServer::Body, deepNesting("[", 100000));
        LMRegWidget reg;
        g_hwndReg = reg.handle();
        LMMessages::postMessage(reg.handle(), LMWindowMessage::ShowRegister);
        QTRY_VERIFY(reg.isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(&reg));
        type(child<LMLineEdit>(&reg, "leuser"), QStringLiteral("newplayer"));
        type(child<LMLineEdit>(&reg, "lepass"), QStringLiteral("secret1"));
        type(child<LMLineEdit>(&reg, "lerepass"), QStringLiteral("secret1"));
        type(child<LMLineEdit>(&reg, "leverify"), QStringLiteral("1234"));
        // The agreement box is ticked directly rather than with a click.
        child<QCheckBox>(&reg, "cbagree")->setChecked(true);
        // The count is taken after the form is filled, right before the click that should send the
        // request.
        const int before = m_server.requests();
        QTest::mouseClick(child<QPushButton>(&reg, "btnreg"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(m_server.requests() > before, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(child<QLabel>(&reg, "lberrorinfo")->text(), QString::fromUtf8("服务器数据返回错误！"),
                                  30000);
        QCOMPARE(m_hall->signIns, 0);
    }
};

// QTEST_MAIN creates a full application object, which the widget windows need.
QTEST_MAIN(TestHostileSignIn)
#include "tst_hostilesignin.moc"
