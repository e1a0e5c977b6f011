/*
 * Exercises the parser for the alt-account list reply (parseSmallList) and the game label helper
 * (smallGameText) with Qt Test. Each *_data slot adds named rows, and its paired slot of the same
 * name fetches one row at a time with QFETCH and checks the LMSmallListResult. The checks pin down
 * which bodies fail and with what message, which succeed with no accounts, how each record field
 * is read or defaulted, and that twenty thousand random mutations of a good reply keep the rule
 * that a failure carries no accounts.
 */
#include "alt/lmsmallservice.h"

#include <QRandomGenerator>
#include <QtTest>

namespace {

// JSON written with single quotes, which none of the texts here contain.
QByteArray J(const char *text)
{
    // replace() edits the temporary copy in place and returns it, so {'a':1} comes back as
    // {"a":1}.
    return QByteArray(text).replace('\'', '"');
}

} // namespace

// Reading the alt-account list reply: every shape of body, never a crash.
class TestSmallList final : public QObject
{
    Q_OBJECT

private:
    // Expected message for every row whose body cannot be read as a usable list, kept in one place
    // so the rows compare against the shared constant rather than a copy of its text.
    static QString dataError() { return QString::fromUtf8(kSmallDataError); }

private slots:
    void failures_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty body") << QByteArray() << dataError();
        QTest::newRow("not json") << QByteArray("<html>502 Bad Gateway</html>") << dataError();
        QTest::newRow("truncated") << QByteArray(J("{'status':200,'data':[{'level':'child'")) << dataError();
        QTest::newRow("json array") << QByteArray(J("[{'status':200}]")) << dataError();
        QTest::newRow("json string") << QByteArray(J("'ok'")) << dataError();
        // A status other than 200 is a refusal whose message is the reply's own text, or "error"
        // when it has none; a missing status and a status given as the text '200' are both
        // refusals too.
        QTest::newRow("refused") << QByteArray(J("{'status':403,'message':'登录已过期'}"))
                                 << QString::fromUtf8("登录已过期");
        QTest::newRow("refused without message") << QByteArray(J("{'status':500}")) << QStringLiteral("error");
        QTest::newRow("no status") << QByteArray(J("{'message':'x','data':[]}")) << QStringLiteral("x");
        QTest::newRow("status as text") << QByteArray(J("{'status':'200','data':[]}")) << QStringLiteral("error");
        QTest::newRow("data object") << QByteArray(J("{'status':200,'data':{'level':'child'}}")) << dataError();
        QTest::newRow("data text") << QByteArray(J("{'status':200,'data':'error'}")) << dataError();
        QTest::newRow("data number") << QByteArray(J("{'status':200,'data':3}")) << dataError();
        QTest::newRow("element text") << QByteArray(J("{'status':200,'data':[{'username':'a'},'b']}")) << dataError();
        QTest::newRow("element null") << QByteArray(J("{'status':200,'data':[null]}")) << dataError();
        QTest::newRow("element array") << QByteArray(J("{'status':200,'data':[[1,2]]}")) << dataError();
        // A hundred thousand nested arrays must come back as a plain data error and not exhaust
        // the stack.
        QTest::newRow("too deep") << (QByteArray(100000, '[') + QByteArray(100000, ']')) << dataError();
        // The padding alone is kSmallListMaxBytes bytes, so the whole body is over the limit even
        // though it is well-formed JSON with status 200.
        QTest::newRow("too long") << (QByteArray(J("{'status':200,'data':[],'x':'"))
                                      + QByteArray(kSmallListMaxBytes, 'a') + QByteArray("\"}"))
                                  << dataError();
    }
    void failures()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        const LMSmallListResult result = parseSmallList(body);
        QVERIFY(!result.ok);
        QCOMPARE(result.message, message);
        // A failure never carries partial records.
        QVERIFY(result.accounts.isEmpty());
    }

    void emptyLists_data()
    {
        QTest::addColumn<QByteArray>("body");
        // A status of 200 with data absent, null or an empty array is a success, not a data error.
        QTest::newRow("no data") << QByteArray(J("{'status':200}"));
        QTest::newRow("null data") << QByteArray(J("{'status':200,'data':null}"));
        QTest::newRow("empty array") << QByteArray(J("{'status':200,'data':[]}"));
    }
    void emptyLists()
    {
        QFETCH(QByteArray, body);
        const LMSmallListResult result = parseSmallList(body);
        QVERIFY(result.ok);
        QVERIFY(result.accounts.isEmpty());
    }

    void fullRecord()
    {
        // The extra 'password' key is present in the reply so the test can show that it is not
        // copied into the record.
        const QByteArray body = J("{'status':200,'message':'','data':["
                                  "{'level':'child','uid':'10002','username':'xiaohao01','gid':'1001','sid':'100101',"
                                  "'platform':'lmgame','server_name':'双线1服','game_name_public':'贪吃蛇大作战',"
                                  "'note':'主力小号','bind_status':true,"
                                  "'url':'http://h/app/box_game/play?gid=1001&sid=100101&subuid=10002&jump_to=box',"
                                  "'bind_id':'7','password':'never-read'}]}");
        const LMSmallListResult result = parseSmallList(body);
        QVERIFY(result.ok);
        QCOMPARE(result.accounts.size(), 1);
        const LMSmallInfo &info = result.accounts.first();
        QCOMPARE(info.level, QStringLiteral("child"));
        QCOMPARE(info.uid, QStringLiteral("10002"));
        QCOMPARE(info.username, QStringLiteral("xiaohao01"));
        QCOMPARE(info.gid, QStringLiteral("1001"));
        QCOMPARE(info.sid, QStringLiteral("100101"));
        QCOMPARE(info.platform, QStringLiteral("lmgame"));
        QCOMPARE(info.server_name, QString::fromUtf8("双线1服"));
        QCOMPARE(info.game_name_public, QString::fromUtf8("贪吃蛇大作战"));
        QCOMPARE(info.note, QString::fromUtf8("主力小号"));
        QVERIFY(info.bind_status);
        QCOMPARE(info.url, QStringLiteral("http://h/app/box_game/play?gid=1001&sid=100101&subuid=10002&jump_to=box"));
        QCOMPARE(info.bind_id, QStringLiteral("7"));
        QVERIFY(info.password.isEmpty());  // a list never carries passwords into a row
    }

    void missingKeysReadDefaults()
    {
        const LMSmallListResult result = parseSmallList(J("{'status':200,'data':[{}]}"));
        QVERIFY(result.ok);
        QCOMPARE(result.accounts.size(), 1);
        const LMSmallInfo &info = result.accounts.first();
        const QString error = QStringLiteral("error");
        // Every text field that is absent reads as "error", while url and bind_id read as empty
        // and bind_status as false.
        for (const QString &field : {info.level, info.uid, info.username, info.gid, info.sid, info.platform,
                                     info.server_name, info.game_name_public, info.note})
            QCOMPARE(field, error);
        QVERIFY(info.url.isEmpty());
        QVERIFY(info.bind_id.isEmpty());
        QVERIFY(!info.bind_status);
    }

    void valueTypes_data()
    {
        QTest::addColumn<QByteArray>("element");
        QTest::addColumn<QString>("uid");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("bindId");
        QTest::addColumn<bool>("bindStatus");
        // Numbers become their text (10002 to "10002", 1.5 to "1.5") and the number 1 counts as a
        // true bind_status.
        QTest::newRow("numbers") << QByteArray(J("{'uid':10002,'note':1.5,'bind_id':7,'bind_status':1}"))
                                 << "10002" << "1.5" << "7" << true;
        // Null and nested values fall back to the same defaults as absent keys: "error", empty
        // bind_id, false.
        QTest::newRow("null values") << QByteArray(J("{'uid':null,'note':null,'bind_id':null,'bind_status':null}"))
                                     << "error" << "error" << "" << false;
        QTest::newRow("nested values") << QByteArray(J("{'uid':{'a':1},'note':[1],'bind_id':{},'bind_status':[]}"))
                                       << "error" << "error" << "" << false;
        // bind_status given as the text 'true' is not treated as true.
        QTest::newRow("status as text") << QByteArray(J("{'bind_status':'true'}")) << "error" << "error" << ""
                                        << false;
        // A JSON true in a text field reads as "true"; note is absent here, so it reads as
        // "error".
        QTest::newRow("booleans") << QByteArray(J("{'uid':true,'bind_status':false}")) << "true" << "error" << ""
                                  << false;
    }
    void valueTypes()
    {
        QFETCH(QByteArray, element);
        QFETCH(QString, uid);
        QFETCH(QString, note);
        QFETCH(QString, bindId);
        QFETCH(bool, bindStatus);
        // Each element is wrapped in a successful reply, so only the field conversion decides the
        // row.
        const LMSmallListResult result = parseSmallList(J("{'status':200,'data':[") + element + "]}");
        QVERIFY(result.ok);
        QCOMPARE(result.accounts.size(), 1);
        const LMSmallInfo &info = result.accounts.first();
        QCOMPARE(info.uid, uid);
        QCOMPARE(info.note, note);
        QCOMPARE(info.bind_id, bindId);
        QCOMPARE(info.bind_status, bindStatus);
    }

    // 86 Chinese characters are 258 bytes: shown whole, as 85 are.
    void longTextsKeptWhole_data()
    {
        QTest::addColumn<int>("characters");
        QTest::newRow("85") << 85;
        QTest::newRow("86") << 86;
        QTest::newRow("2000") << 2000;
    }
    void longTextsKeptWhole()
    {
        QFETCH(int, characters);
        // Each U+5C0F takes three UTF-8 bytes, so 85 characters are 255 bytes, 86 are 258 and 2000
        // are 6000; note, username and server_name must all come back unshortened.
        const QString text = QString(characters, QChar(0x5C0F));
        const QByteArray body = J("{'status':200,'data':[{'note':'") + text.toUtf8() + J("','username':'")
                                + text.toUtf8() + J("','server_name':'") + text.toUtf8() + J("'}]}");
        const LMSmallListResult result = parseSmallList(body);
        QVERIFY(result.ok);
        QCOMPARE(result.accounts.first().note, text);
        QCOMPARE(result.accounts.first().username, text);
        QCOMPARE(result.accounts.first().server_name, text);
        const QString longMessage = QString(characters, QChar(0x9519));
        // A refusal message of the same lengths must also come back whole.
        const LMSmallListResult refused =
            parseSmallList(J("{'status':401,'message':'") + longMessage.toUtf8() + J("'}"));
        QCOMPARE(refused.message, longMessage);
    }

    void keepsOrderAndLastLevel()
    {
        const LMSmallListResult result = parseSmallList(
            J("{'status':200,'data':[{'username':'a','level':'child'},{'username':'b','level':'parent'}]}"));
        QVERIFY(result.ok);
        QCOMPARE(result.accounts.size(), 2);
        QCOMPARE(result.accounts.at(0).username, QStringLiteral("a"));
        // Records stay in reply order, and each one keeps its own level, so the second record
        // reads "parent".
        QCOMPARE(result.accounts.at(1).level, QStringLiteral("parent"));
    }

    // Mutations of a good reply (cut, flipped, spliced bytes): each gives a result, never a
    // crash, and a success always has only records.
    void fuzz()
    {
        const QByteArray good = J("{'status':200,'message':'ok','data':[{'level':'child','uid':'1','username':'u',"
                                  "'gid':'1001','sid':'100101','platform':'p','server_name':'s',"
                                  "'game_name_public':'g','note':'n','bind_status':true,'url':'x','bind_id':'2'}]}");
        const QByteArray alphabet = "{}[]\":,0123456789.-+eE truefalsn\\u00";
        // A fixed seed makes every run replay the same mutated bodies, so a failing round can be
        // reproduced.
        QRandomGenerator rng(20261213);
        for (int round = 0; round < 20000; ++round) {
            QByteArray body = good;
            // Between one and six edits per round; the loop stops early once a truncation empties
            // the body.
            const int edits = 1 + rng.bounded(6);
            for (int e = 0; e < edits && !body.isEmpty(); ++e) {
                const int at = rng.bounded(body.size());
                switch (rng.bounded(4)) {
                case 0: body.truncate(at); break;
                case 1: body[at] = alphabet.at(rng.bounded(alphabet.size())); break;
                // mid() may return fewer than the asked one to three characters near the end of
                // the alphabet.
                case 2: body.insert(at, alphabet.mid(rng.bounded(alphabet.size()), 1 + rng.bounded(3))); break;
                // Any byte value, including invalid UTF-8 and control bytes.
                default: body[at] = char(rng.bounded(256)); break;
                }
            }
            const LMSmallListResult result = parseSmallList(body);
            // A success reports an empty message even though the good reply's message is 'ok'.
            if (result.ok)
                QVERIFY(result.message.isEmpty());
            else
                QVERIFY(result.accounts.isEmpty());
        }
    }

    void smallGameTextNeedsBoth_data()
    {
        QTest::addColumn<QString>("game");
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("text");
        // The label is the game name followed by the server name in ASCII parentheses.
        QTest::newRow("both") << QString::fromUtf8("砖块英雄") << QString::fromUtf8("双线2服")
                              << QString::fromUtf8("砖块英雄(双线2服)");
        // If either part is empty, the label is empty rather than a half label.
        QTest::newRow("no server") << QString::fromUtf8("砖块英雄") << "" << "";
        QTest::newRow("no game") << "" << QString::fromUtf8("双线2服") << "";
    }
    void smallGameTextNeedsBoth()
    {
        QFETCH(QString, game);
        QFETCH(QString, server);
        QFETCH(QString, text);
        // A default-constructed record, so only the two fields under test are set.
        LMSmallInfo info;
        info.game_name_public = game;
        info.server_name = server;
        QCOMPARE(smallGameText(info), text);
    }
};

// Builds a main() around a core application with no GUI; the .moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestSmallList)
#include "tst_smalllist.moc"
