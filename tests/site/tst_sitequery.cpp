/*
 * Table-driven checks of LMSiteQuery, which is built from a raw query string, and of the
 * LMSiteInput validators. The parse rows cover percent-decoded UTF-8, empty values, keys without
 * '=', duplicate keys where the first wins, and '+' kept as is; invalid UTF-8, truncated UTF-8 and
 * a NUL byte must make the whole query invalid. The tail test checks that a key's value can run to
 * the end of the string with its ampersands kept. The input test sends each row, by its kind
 * column, to one validator.
 */
#include "site/lmsiteinput.h"
#include "site/lmsitequery.h"

#include <QtTest>

class TestSiteQuery final : public QObject
{
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
    void tail();
    void input_data();
    void input();
};

void TestSiteQuery::parse_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");

    QTest::newRow("plain") << QByteArray("username=demo&password=abc") << true << "password" << "abc";
    QTest::newRow("percent UTF-8") << QByteArray("note=%E4%B8%BB%E5%8A%9B") << true << "note" << QString::fromUtf8("主力");
    QTest::newRow("empty value") << QByteArray("note=&x=1") << true << "note" << "";
    QTest::newRow("no equals") << QByteArray("flag&x=1") << true << "flag" << "";
    QTest::newRow("first wins") << QByteArray("uid=1&uid=2") << true << "uid" << "1";
    QTest::newRow("unescaped ampersand splits") << QByteArray("note=a&b=c") << true << "note" << "a";
    QTest::newRow("equals inside value") << QByteArray("note=a=b") << true << "note" << "a=b";
    QTest::newRow("plus stays") << QByteArray("note=a+b") << true << "note" << "a+b";
    // For these three rows the query is invalid as a whole, so the expected value column is not
    // used.
    QTest::newRow("invalid UTF-8") << QByteArray("note=%FF%FE") << false << "note" << "";
    QTest::newRow("truncated UTF-8") << QByteArray("note=%E4%B8") << false << "note" << "";
    QTest::newRow("NUL byte") << QByteArray("note=a%00b") << false << "note" << "";
}

void TestSiteQuery::parse()
{
    QFETCH(QByteArray, raw);
    QFETCH(bool, valid);
    QFETCH(QString, key);
    QFETCH(QString, value);
    const LMSiteQuery q(raw);
    QCOMPARE(q.isValid(), valid);
    // Values are only compared for valid queries; an invalid query makes no promise about value().
    if (valid)
        QCOMPARE(q.value(key), value);
}

void TestSiteQuery::tail()
{
    // tail takes everything after "url=" up to the end of the string, so the embedded "&b=2"
    // stays, unlike value, which stops at the first '&' as the "unescaped ampersand splits" row
    // shows.
    const LMSiteQuery q("uid=1&token=t&url=http://127.0.0.1:1/pay/payment.html?a=1&b=2");
    QCOMPARE(q.tail(QStringLiteral("url")), QStringLiteral("http://127.0.0.1:1/pay/payment.html?a=1&b=2"));
    QCOMPARE(q.tail(QStringLiteral("missing")), QString());
    QCOMPARE(LMSiteQuery("url=x").tail(QStringLiteral("url")), QStringLiteral("x"));
    // "myurl=" must not be taken for "url=".
    QCOMPARE(LMSiteQuery("myurl=x").tail(QStringLiteral("url")), QString());
}

void TestSiteQuery::input_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("ok");

    // md5: 32 hex digits in either case pass, while four digits, or 32 characters with one
    // non-hex, fail.
    QTest::newRow("md5") << "md5" << "0123456789abcdefABCDEF0123456789" << true;
    QTest::newRow("md5 short") << "md5" << "0123" << false;
    QTest::newRow("md5 non-hex") << "md5" << "0123456789abcdefABCDEF012345678g" << false;
    // name: underscores, digits and CJK characters pass, while two characters, 21 characters or a
    // quote fail.
    QTest::newRow("name") << "name" << "demo_1" << true;
    QTest::newRow("name CJK") << "name" << QString::fromUtf8("玩家一号") << true;
    QTest::newRow("name short") << "name" << "ab" << false;
    QTest::newRow("name quote") << "name" << "de'mo" << false;
    QTest::newRow("name long") << "name" << QString(21, QLatin1Char('a')) << false;
    // id: only positive numbers of moderate size pass; 0, -1 and a 13-digit number fail.
    QTest::newRow("id") << "id" << "10001" << true;
    QTest::newRow("id zero") << "id" << "0" << false;
    QTest::newRow("id negative") << "id" << "-1" << false;
    QTest::newRow("id huge") << "id" << "1234567890123" << false;
    // text: an emoji passes, but a control character, and a newline as well, fails.
    QTest::newRow("text") << "text" << QString::fromUtf8("备注 😀") << true;
    QTest::newRow("text control") << "text" << QStringLiteral("a\x01") << false;
    QTest::newRow("text newline") << "text" << QStringLiteral("a\nb") << false;
}

void TestSiteQuery::input()
{
    QFETCH(QString, kind);
    QFETCH(QString, value);
    QFETCH(bool, ok);
    // parseId writes the parsed number here, but only its return value is checked.
    qint64 id = 0;
    // Any kind other than md5, name or id, which means "text" in the data, goes to isPlainText
    // with a limit of 50.
    if (kind == QLatin1String("md5"))
        QCOMPARE(LMSiteInput::isMd5Hex(value), ok);
    else if (kind == QLatin1String("name"))
        QCOMPARE(LMSiteInput::isUsername(value), ok);
    else if (kind == QLatin1String("id"))
        QCOMPARE(LMSiteInput::parseId(value, &id), ok);
    else
        QCOMPARE(LMSiteInput::isPlainText(value, 50), ok);
}

// No QApplication is needed, since these tests use no page, widget or event loop.
QTEST_APPLESS_MAIN(TestSiteQuery)
#include "tst_sitequery.moc"
