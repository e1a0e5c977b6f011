/*
 * Table-driven checks of the plug-in rules that need no network or files. They cover reading the
 * game id out of a page address, parsing the service's JSON reply into plug-in entries, accepting
 * a plug-in name as a plain file name, and mapping a use-method string to what is done with the
 * package. Each _data method fills rows that its paired slot fetches by column name and passes to
 * one function, so the column names in each pair must stay identical.
 */
#include "plugins/lmpluginrules.h"

#include <QTest>

// Registers LMPluginUse with the meta-type system so that QTest can hold it in a column of
// use_data and QFETCH can read it back in use.
Q_DECLARE_METATYPE(LMPluginUse)

class TestPluginRules : public QObject
{
    Q_OBJECT

private slots:
    void gameId_data();
    void gameId();
    void reply_data();
    void reply();
    void keepsOrderAndReadsEveryKey();
    void pluginName_data();
    void pluginName();
    void use_data();
    void use();
};

// The rows fix the rule: the first "gid=" followed by at least one ASCII digit wins. It is matched
// case-sensitively anywhere in the address, even inside a longer key such as xgid, and its digit
// run is returned as text with leading zeros kept. Anything else yields "-1". For
// "?gid=&a=1&gid=9" the first match has no digit, so the search goes on and returns "9".
void TestPluginRules::gameId_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("gameId");

    QTest::newRow("plain") << "http://127.0.0.1:8765/app/box_game/play?gid=1002" << "1002";
    QTest::newRow("leading zeros kept") << "http://x/play?gid=0042&server=3" << "0042";
    QTest::newRow("only zero") << "http://x/play?gid=0" << "0";
    QTest::newRow("digits stop the id") << "http://x/play?gid=12abc" << "12";
    QTest::newRow("first match wins") << "http://x/play?gid=7&gid=8" << "7";
    QTest::newRow("inside another key") << "http://x/play?xgid=31" << "31";
    QTest::newRow("later match after an empty one") << "http://x/?gid=&a=1&gid=9" << "9";
    QTest::newRow("no gid") << "http://x/play?id=1002" << "-1";
    QTest::newRow("empty gid") << "http://x/play?gid=" << "-1";
    QTest::newRow("letters") << "http://x/play?gid=abc" << "-1";
    QTest::newRow("negative") << "http://x/play?gid=-5" << "-1";
    QTest::newRow("letter case counts") << "http://x/play?GID=5" << "-1";
    QTest::newRow("full-width digits") << QStringLiteral("http://x/play?gid=１２") << "-1";
    QTest::newRow("empty address") << "" << "-1";
}

void TestPluginRules::gameId()
{
    QFETCH(QString, address);
    QFETCH(QString, gameId);
    QCOMPARE(gameIdFromAddress(address), gameId);
}

// The result is "ok" for the number 200 as status. It is the service message for another status
// that carries one, and "error" otherwise, including a status written as text or a body that does
// not parse. Entries are dropped one at a time when they are not objects or their name is not a
// plain file name, and dropping one never fails the reply.
void TestPluginRules::reply_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("withVersion");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QStringList>("names");

    const QByteArray two = R"({"status":200,"message":"","data":[
        {"plugin_name":"a.ocx","plugin_usemethod":"regsvr32","plugin_desc":"d","plugin_url":"http://x/a.zip","version":"1.0.0.2"},
        {"plugin_name":"b","plugin_usemethod":"open","plugin_desc":"","plugin_url":"http://x/b.zip"}]})";
    QTest::newRow("two entries") << two << true << "ok" << QStringList{"a.ocx", "b"};
    QTest::newRow("refused") << QByteArray(R"({"status":404,"message":"游戏不存在"})") << true
                             << QStringLiteral("游戏不存在") << QStringList();
    QTest::newRow("refused without message") << QByteArray(R"({"status":500})") << false << "error" << QStringList();
    QTest::newRow("no JSON") << QByteArray("<html>502</html>") << false << "error" << QStringList();
    QTest::newRow("empty body") << QByteArray() << false << "error" << QStringList();
    QTest::newRow("data not an array") << QByteArray(R"({"status":200,"data":{"plugin_name":"a"}})") << false
                                       << "ok" << QStringList();
    QTest::newRow("data absent") << QByteArray(R"({"status":200})") << false << "ok" << QStringList();
    QTest::newRow("elements that are no objects") << QByteArray(R"({"status":200,"data":[1,"a",null,[],{"plugin_name":"c"}]})")
                                                  << false << "ok" << QStringList{"c"};
    QTest::newRow("names that are no plain file names")
        << QByteArray(R"({"status":200,"data":[{"plugin_name":"../../.bashrc"},{"plugin_name":"a/b"},)"
                      R"({"plugin_name":".."},{"plugin_name":""},{"plugin_name":"c\\d"},{"plugin_name":"x\u0000y"},)"
                      R"({"plugin_name":5},{"plugin_name":"ok.ocx"}]})")
        << false << "ok" << QStringList{"ok.ocx"};
    QTest::newRow("status as text") << QByteArray(R"({"status":"200","data":[{"plugin_name":"c"}]})") << false
                                    << "error" << QStringList();
    // A hundred thousand opening brackets make the body unparsable, and the row expects the plain
    // "error" result for it.
    QTest::newRow("deeply nested") << QByteArray(100000, '[') << false << "error" << QStringList();
}

// Only the result text and the ordered names are compared here; the other keys of an entry are
// checked in keepsOrderAndReadsEveryKey.
void TestPluginRules::reply()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, withVersion);
    QFETCH(QString, result);
    QFETCH(QStringList, names);
    const LMPluginReply reply = parsePluginReply(body, withVersion);
    QCOMPARE(reply.result, result);
    QStringList got;
    for (const LMPlugin &p : reply.plugins)
        got << p.plugin_name;
    QCOMPARE(got, names);
}

// Checks that every text key of an entry is copied to its field and that entries keep the order of
// the data array, with the second argument deciding whether version is read.
void TestPluginRules::keepsOrderAndReadsEveryKey()
{
    const QByteArray body = R"({"status":200,"data":[
        {"plugin_name":"z.ocx","plugin_usemethod":"regsvr32","plugin_desc":"控件","plugin_url":"http://x/z.zip","version":"2.0.0.1"},
        {"plugin_name":"y","plugin_usemethod":7,"plugin_url":null,"version":1.5}]})";
    const LMPluginReply game = parsePluginReply(body, true);
    QCOMPARE(game.plugins.size(), 2);
    const LMPlugin &z = game.plugins.at(0);
    QCOMPARE(z.plugin_name, QStringLiteral("z.ocx"));
    QCOMPARE(z.plugin_usemethod, QStringLiteral("regsvr32"));
    QCOMPARE(z.plugin_desc, QStringLiteral("控件"));
    QCOMPARE(z.plugin_url, QStringLiteral("http://x/z.zip"));
    QCOMPARE(z.version, QStringLiteral("2.0.0.1"));
    // Values that are no strings, and absent keys, read as empty.
    const LMPlugin &y = game.plugins.at(1);
    QCOMPARE(y.plugin_name, QStringLiteral("y"));
    QVERIFY(y.plugin_usemethod.isEmpty() && y.plugin_desc.isEmpty() && y.plugin_url.isEmpty() && y.version.isEmpty());
    // The catalogue carries no version.
    QVERIFY(parsePluginReply(body, false).plugins.at(0).version.isEmpty());
}

// Dots are refused only as the whole name, so "a..b" passes while "." and ".." fail. Any slash,
// backslash or new line fails, and so does an empty name. With these ASCII names the limit is 255:
// 255 letters pass and 256 fail, while a name in Chinese characters still passes.
void TestPluginRules::pluginName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("safe");
    QTest::newRow("control") << "lmbrickaudio.ocx" << true;
    QTest::newRow("installer") << "flashplayer_install" << true;
    QTest::newRow("chinese") << QStringLiteral("插件.ocx") << true;
    QTest::newRow("dots inside") << "a..b" << true;
    QTest::newRow("255 bytes") << QString(255, QLatin1Char('a')) << true;
    QTest::newRow("256 bytes") << QString(256, QLatin1Char('a')) << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("dot") << "." << false;
    QTest::newRow("dot dot") << ".." << false;
    QTest::newRow("slash") << "../x" << false;
    QTest::newRow("absolute") << "/etc/passwd" << false;
    QTest::newRow("backslash") << "..\\x" << false;
    QTest::newRow("new line") << "a\nb" << false;
}

void TestPluginRules::pluginName()
{
    QFETCH(QString, name);
    QFETCH(bool, safe);
    QCOMPARE(isSafePluginName(name), safe);
}

// The verb is matched as a case-sensitive substring. "regsvr32" anywhere means Register and wins
// over "open". Any other text holding "open", even "reopen", means Run, and everything else,
// including "Open" and the empty string, means Nothing.
void TestPluginRules::use_data()
{
    QTest::addColumn<QString>("usemethod");
    QTest::addColumn<LMPluginUse>("use");
    QTest::newRow("regsvr32") << "regsvr32" << LMPluginUse::Register;
    QTest::newRow("regsvr32 with switch") << "regsvr32 /s" << LMPluginUse::Register;
    QTest::newRow("both: registering first") << "open regsvr32" << LMPluginUse::Register;
    QTest::newRow("open") << "open" << LMPluginUse::Run;
    QTest::newRow("open inside") << "reopen" << LMPluginUse::Run;
    QTest::newRow("letter case counts") << "Open" << LMPluginUse::Nothing;
    QTest::newRow("other verb") << "runas" << LMPluginUse::Nothing;
    QTest::newRow("empty") << "" << LMPluginUse::Nothing;
}

void TestPluginRules::use()
{
    QFETCH(QString, usemethod);
    QFETCH(LMPluginUse, use);
    QCOMPARE(pluginUse(usemethod), use);
}

QTEST_GUILESS_MAIN(TestPluginRules)
#include "tst_pluginrules.moc"
