/*
 * Checks LMAccountReply::parse against a table: each row gives a body and the expected validity,
 * status, message, uid, token and captcha flag. The rows set the rules. A 200 reply is valid only
 * with object data that holds a uid, as text or number, and a token. A failure is valid with null
 * or absent data but not with a number. A missing or non-number status reads -1, and a missing or
 * non-text message reads "error". Empty, HTML, truncated and non-object bodies are invalid.
 */
#include "account/lmaccountreply.h"

#include <QtTest>

// Replies written with ' for " keep the tables readable.
static QByteArray json(const char *text)
{
    // Every single quote becomes a double quote, so no row can hold a literal single quote.
    return QByteArray(text).replace('\'', '"');
}

// How the sign-in and registration windows read a reply body: what counts as a reply at
// all, what they take from it, and that no body makes them crash.
class TestAccountReply final : public QObject
{
    Q_OBJECT

private slots:
    void parse_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("uid");
        QTest::addColumn<QString>("token");
        QTest::addColumn<bool>("vcode");

        // The text parse gives as the message when the body has none, or none as text.
        const QString error = QStringLiteral("error");
        QTest::newRow("success") << json("{'status':200,'message':'ok','data':{'uid':'17','token':'ab'}}")
                                 << true << 200 << "ok" << "17" << "ab" << false;
        // A numeric uid 17 comes back as the text "17".
        QTest::newRow("numeric uid") << json("{'status':200,'data':{'uid':17,'token':'ab'}}")
                                     << true << 200 << error << "17" << "ab" << false;
        // A success without uid and token would hand the hall nobody: a broken reply.
        QTest::newRow("success without uid") << json("{'status':200,'data':{}}")
                                             << false << 200 << error << "" << "" << false;
        QTest::newRow("success, uid of the wrong type") << json("{'status':200,'data':{'uid':{},'token':'ab'}}")
                                                        << false << 200 << error << "" << "" << false;
        QTest::newRow("failure, null data") << json("{'status':401,'message':'用户名或密码错误','data':null}")
                                            << true << 401 << QString::fromUtf8("用户名或密码错误") << "" << "" << false;
        QTest::newRow("failure, no data") << json("{'status':401,'message':'x'}")
                                          << true << 401 << "x" << "" << "" << false;
        // Only vcode_enable true sets the flag; false and absent both read false.
        QTest::newRow("captcha asked") << json("{'status':403,'message':'m','data':{'vcode_enable':true}}")
                                       << true << 403 << "m" << "" << "" << true;
        QTest::newRow("captcha not asked") << json("{'status':403,'message':'m','data':{'vcode_enable':false}}")
                                           << true << 403 << "m" << "" << "" << false;
        QTest::newRow("no status") << json("{'message':'m','data':{}}")
                                   << true << -1 << "m" << "" << "" << false;
        // Status "200" as text reads -1, so the row is treated as a failure: valid with a uid and
        // no token.
        QTest::newRow("status as text") << json("{'status':'200','data':{'uid':'1'}}")
                                        << true << -1 << error << "" << "" << false;
        QTest::newRow("message not text") << json("{'status':500,'message':42}")
                                          << true << 500 << error << "" << "" << false;
        // Broken replies: never a crash, always the server-data error.
        QTest::newRow("empty body") << QByteArray() << false << -1 << error << "" << "" << false;
        QTest::newRow("html") << QByteArray("<html>502</html>") << false << -1 << error << "" << "" << false;
        QTest::newRow("truncated") << json("{'status':200,'data':{'uid':") << false << -1 << error << "" << "" << false;
        QTest::newRow("array root") << QByteArray("[1,2]") << false << -1 << error << "" << "" << false;
        QTest::newRow("number root") << QByteArray("200") << false << -1 << error << "" << "" << false;
        QTest::newRow("success, data text") << json("{'status':200,'data':'error'}")
                                            << false << 200 << error << "" << "" << false;
        QTest::newRow("success, data array") << json("{'status':200,'data':[1]}")
                                             << false << 200 << error << "" << "" << false;
        QTest::newRow("success, no data") << json("{'status':200}") << false << 200 << error << "" << "" << false;
        // A failure whose data is a number is invalid; its other columns are placeholders.
        QTest::newRow("failure, data number") << json("{'status':401,'message':'m','data':5}")
                                              << false << 401 << "m" << "" << "" << false;
    }
    void parse()
    {
        QFETCH(QByteArray, body);
        const LMAccountReply reply = LMAccountReply::parse(body);
        // For invalid rows the remaining columns are not compared, so their values there are
        // placeholders only.
        QTEST(reply.valid, "valid");
        if (!reply.valid)
            return;  // the window shows only the server-data error then
        QTEST(reply.status, "status");
        QTEST(reply.message, "message");
        QTEST(reply.uid, "uid");
        QTEST(reply.token, "token");
        QTEST(reply.vcodeEnable, "vcode");
    }

    // 86 Chinese characters are 258 bytes of UTF-8: still shown whole.
    void longMessageKeptWhole()
    {
        // json() converts only the prefix, so the closing quote after the text is appended as \"
        // directly; U+9519 takes three UTF-8 bytes, which gives the 258.
        const QString text = QString(86, QChar(0x9519));
        const QByteArray body = json("{'status':500,'message':'") + text.toUtf8() + "\"}";
        const LMAccountReply reply = LMAccountReply::parse(body);
        QVERIFY(reply.valid);
        QCOMPARE(reply.message, text);
    }
};

// Runs without a GUI application, since parsing needs no widgets.
QTEST_GUILESS_MAIN(TestAccountReply)
#include "tst_accountreply.moc"
