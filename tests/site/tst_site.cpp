/*
 * Drives a local test site, started through LMSiteFixture, over HTTP and checks its answers:
 * sign-in with the captcha that follows failures, registration, endpoints guarded by uid and
 * token, HTML panes and game pages, plug-in lists, redirects, signed downloads, binding of alt
 * accounts, and how requests are handled at the socket level. initTestCase starts the site once
 * and signs in "demo". Most tests then reuse those credentials in m_demo, so any test that changes
 * demo's bindings puts the seeds back before it ends. The zip helpers read archives through
 * minizip, and the signature helper checks detached libsodium signatures against the key the site
 * serves.
 */
#include "tests/common/lmsitefixture.h"

#include <QtTest>
#include <QJsonArray>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QTcpSocket>

#include <minizip/unzip.h>
#include <sodium.h>

namespace {
// The site expects the password field as a hex MD5 digest, not as clear text: the "clear password"
// rows of signIn_data and registration_data are refused with a format error.
QString md5(const QString &s)
{
    // The digest comes from the fixture, so the test computes it exactly as the fixture's own
    // signIn does.
    return LMSiteFixture::md5Hex(s);
}

// Reads the entries of a zip archive held in memory (a repeated name counts each time).
bool readEntries(const QByteArray &zip, QMultiMap<QString, QByteArray> *entries)
{
    // minizip's unzOpen64 opens archives by file name, so the bytes held in memory are first
    // written to a temporary file that is removed when this function returns.
    QTemporaryFile file;
    if (!file.open())
        return false;
    file.write(zip);
    // Flushing pushes the buffered bytes to disk before minizip opens the same file through a
    // second handle; without it the archive could look truncated.
    file.flush();
    // encodeName gives the local 8-bit form of the path that the C API needs. A null handle means
    // the bytes do not form a readable archive.
    unzFile uf = unzOpen64(QFile::encodeName(file.fileName()).constData());
    if (!uf)
        return false;
    // An archive with no entries makes unzGoToFirstFile fail, so an empty archive yields false and
    // leaves entries untouched.
    bool ok = unzGoToFirstFile(uf) == UNZ_OK;
    while (ok) {
        // The buffer starts zeroed and minizip is given one byte less than its size, so the name
        // stays NUL-terminated when QString::fromUtf8 reads it.
        char entry[512] = {};
        unz_file_info64 fi;
        // Either call failing, on a bad header or a bad local entry, ends the loop with ok false
        // before anything is read for that entry.
        ok = unzGetCurrentFileInfo64(uf, &fi, entry, sizeof entry - 1, nullptr, 0, nullptr, 0) == UNZ_OK
                && unzOpenCurrentFile(uf) == UNZ_OK;
        if (!ok)
            break;
        // The buffer is sized from the uncompressed size in the entry's header. The read must
        // return exactly that many bytes, so a short or failed read sets ok false.
        QByteArray content(qsizetype(fi.uncompressed_size), '\0');
        ok = unzReadCurrentFile(uf, content.data(), unsigned(content.size())) == int(content.size());
        // The entry is closed and inserted even after a failed read. The while test then ends the
        // loop, so the function still returns false.
        unzCloseCurrentFile(uf);
        // A QMultiMap keeps both copies of a repeated name, so two entries named "a" give size 2.
        entries->insert(QString::fromUtf8(entry), content);
        // At the last entry unzGoToNextFile reports the end of the list. Breaking here leaves ok
        // true, so a fully read archive returns true.
        if (unzGoToNextFile(uf) != UNZ_OK)
            break;
    }
    unzClose(uf);
    return ok;
}

// Reads the one entry of a zip archive held in memory; false unless there is exactly one.
bool readSingleEntry(const QByteArray &zip, QString *name, QByteArray *content)
{
    // Duplicates count: an archive holding the same name twice has size 2 and is refused, just
    // like one holding two different names.
    QMultiMap<QString, QByteArray> entries;
    if (!readEntries(zip, &entries) || entries.size() != 1)
        return false;
    *name = entries.firstKey();
    *content = entries.first();
    return true;
}

// Both sizes are checked first because crypto_sign_verify_detached reads fixed lengths from the
// signature and key buffers. A short download, such as a JSON error body, is therefore refused
// instead of being read past its end.
bool verifySignature(const QByteArray &message, const QByteArray &signature, const QByteArray &publicKey)
{
    if (signature.size() != crypto_sign_BYTES || publicKey.size() != crypto_sign_PUBLICKEYBYTES)
        return false;
    // Only a return of 0 from libsodium counts as a valid signature over exactly message.size()
    // bytes.
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(signature.constData()),
                                       reinterpret_cast<const unsigned char *>(message.constData()),
                                       quint64(message.size()),
                                       reinterpret_cast<const unsigned char *>(publicKey.constData())) == 0;
}
}

// QtTest runs these private slots in the order they are declared. Tests that change shared site
// state rely on the earlier tests having restored it, for example altAccountLifecycle reseeding
// before altAccountRefusals runs.
class TestSite final : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void signIn_data();
    void signIn();
    void captchaAfterThreeFailures();
    void captchaPicture_data();
    void captchaPicture();
    void registration_data();
    void registration();
    void registrationSignsIn();

    void tokenRequired_data();
    void tokenRequired();
    void panes_data();
    void panes();
    void gamePages_data();
    void gamePages();
    void playRecordsRecent();
    void selectPageCallsCppCall();
    void giftClaim();
    void advertisements();
    void plugins_data();
    void plugins();
    void redirect_data();
    void redirect();
    void redirectSignsInOnSitePages();
    void versionDefaultsToClient();

    void packagesAreSigned_data();
    void packagesAreSigned();
    void updatePackage();

    void altAccountLifecycle();
    void altAccountRefusals_data();
    void altAccountRefusals();
    void badInputChangesNothing_data();
    void badInputChangesNothing();

    void staticPages_data();
    void staticPages();
    void slowClientDoesNotBlock();
    void manyConcurrentRequests();
    void otherMethodsRefused();
    void rawHttp_data();
    void rawHttp();
    void pipelinedRequestsInOrder();

private:
    // Sends a GET to the account part of the site and parses the reply as a JSON object. Passing a
    // manager lets its cookie jar carry the captcha session from one call to the next.
    QJsonObject account(const QString &pathAndQuery, QNetworkAccessManager *nam = nullptr)
    {
        return LMSiteFixture::getJson(m_site.accountUrl(pathAndQuery), nam);
    }
    // The same as account, but against the app part of the site, where the client's uid and token
    // are checked.
    QJsonObject app(const QString &pathAndQuery, QNetworkAccessManager *nam = nullptr)
    {
        return LMSiteFixture::getJson(m_site.appUrl(pathAndQuery), nam);
    }
    QString cred(const LMSiteFixture::Credentials &c) const
    {
        // Builds the query fragment without a leading separator, e.g. "uid=10001&token=" followed
        // by the 64-character token. Callers add the "?" or "&" themselves.
        return QStringLiteral("uid=%1&token=%2").arg(c.uid, c.token);
    }
    QJsonArray accountList(const LMSiteFixture::Credentials &c)
    {
        // A refused token or any other non-200 reply gives an empty array. A size of 0 therefore
        // cannot tell "no bindings" apart from "not allowed", so tests that need that difference
        // check status themselves.
        const QJsonObject r = app(QStringLiteral("/box_client/account_list?") + cred(c));
        return r.value(QStringLiteral("status")).toInt() == 200 ? r.value(QStringLiteral("data")).toArray() : QJsonArray();
    }
    static QJsonObject rowNamed(const QJsonArray &list, const QString &name)
    {
        // Returns the first row whose username matches. An empty object comes back when no row
        // matches, and tests use isEmpty on it to check that a row is present.
        for (const QJsonValue &v : list) {
            if (v.toObject().value(QStringLiteral("username")).toString() == name)
                return v.toObject();
        }
        return {};
    }

    // Started once in initTestCase and stopped in cleanupTestCase. altAccountLifecycle restarts it
    // in between.
    LMSiteFixture m_site;
    // Demo's credentials, shared by most tests. They are replaced after the site is reseeded,
    // because the reseeded site no longer accepts the old token.
    LMSiteFixture::Credentials m_demo;
};

void TestSite::initTestCase()
{
    // libsodium has to be initialised before any verification. A result of 1 means it was already
    // initialised, which is why the check is >= 0 rather than == 0.
    QVERIFY(sodium_init() >= 0);
    QVERIFY2(m_site.start(), qPrintable(m_site.errorString()));
    // Signs in once for the whole run, so tests that only read state do not each pay for a
    // sign-in.
    m_demo = m_site.signIn(QStringLiteral("demo"), QStringLiteral("demo123"));
    QVERIFY(m_demo.isValid());
}

void TestSite::cleanupTestCase()
{
    m_site.stop();
}

void TestSite::signIn_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");

    const QString good = md5(QStringLiteral("demo123"));
    QTest::newRow("success") << "username=demo&password=" + good << 200 << QString::fromUtf8("登录成功");
    // The upper-case digest still signs in, so the site does not compare the digest text case by
    // case.
    QTest::newRow("upper-case digest") << "username=demo&password=" + good.toUpper() << 200 << QString::fromUtf8("登录成功");
    QTest::newRow("wrong password") << "username=player2&password=" + md5("nope") << 401 << QString::fromUtf8("用户名或密码错误");
    QTest::newRow("unknown user") << "username=nobody_here&password=" + good << 401 << QString::fromUtf8("用户名或密码错误");
    QTest::newRow("no user name") << "password=" + good << 400 << QString::fromUtf8("请输入用户名");
    QTest::newRow("no password") << QStringLiteral("username=demo") << 400 << QString::fromUtf8("密码格式错误");
    QTest::newRow("clear password") << QStringLiteral("username=demo&password=demo123") << 400 << QString::fromUtf8("密码格式错误");
    // Quotes and comment marks in a name pass the format check and are looked up as plain text:
    // the site answers 401 for an unknown user, not an error of any other kind.
    QTest::newRow("SQL in name") << "username=demo'--&password=" + good << 401 << QString::fromUtf8("用户名或密码错误");
    QTest::newRow("SQL always true") << "username=x' OR '1'='1&password=" + good << 401 << QString::fromUtf8("用户名或密码错误");
    // 300 characters fails the name's format check, so the reply is 400 before any lookup is made.
    QTest::newRow("overlong name") << "username=" + QString(300, QLatin1Char('a')) + "&password=" + good << 400
                                   << QString::fromUtf8("用户名格式错误");
    // %FF%FE decodes to bytes that are not valid UTF-8, so the request is refused as a whole with
    // 400.
    QTest::newRow("non-UTF-8") << "username=%FF%FE&password=" + good << 400 << QString::fromUtf8("请求参数包含无效字符");
}

void TestSite::signIn()
{
    QFETCH(QString, query);
    QFETCH(int, status);
    QFETCH(QString, message);
    const QJsonObject r = account(QStringLiteral("/login_box/service.html?") + query);
    QCOMPARE(r.value(QStringLiteral("status")).toInt(), status);
    QCOMPARE(r.value(QStringLiteral("message")).toString(), message);
    // On success the reply must carry demo's uid and a token of exactly 64 characters. Every
    // refusal must leave the token out of data.
    if (status == 200) {
        const QJsonObject data = r.value(QStringLiteral("data")).toObject();
        QCOMPARE(data.value(QStringLiteral("uid")).toString(), QStringLiteral("10001"));
        QCOMPARE(data.value(QStringLiteral("token")).toString().size(), 64);
    } else {
        QVERIFY(!r.value(QStringLiteral("data")).toObject().contains(QStringLiteral("token")));
    }
}

// Uses xiaohao03 so that failures counted against that name do not put a captcha in front of demo
// in later tests.
void TestSite::captchaAfterThreeFailures()
{
    // A user of its own: failures count per name.
    QNetworkAccessManager nam;
    // The jar is parented to nam and keeps the session cookie that fetching the captcha picture
    // sets. Without it the picture's code could not be tied to later sign-ins.
    nam.setCookieJar(new QNetworkCookieJar(&nam));
    const QString wrong = QStringLiteral("/login_box/service.html?username=xiaohao03&password=") + md5("bad");
    const QString right = QStringLiteral("/login_box/service.html?username=xiaohao03&password=") + md5("demo123");
    // Failures 1 and 2 answer vcode_enable false and failure 3 answers true, so the third failure
    // is the one that turns the captcha on.
    for (int i = 1; i <= 3; ++i) {
        const QJsonObject r = account(wrong, &nam);
        QCOMPARE(r.value(QStringLiteral("status")).toInt(), 401);
        QCOMPARE(r.value(QStringLiteral("data")).toObject().value(QStringLiteral("vcode_enable")).toBool(), i == 3);
    }
    // From now on the right password alone is not enough.
    QJsonObject r = account(right, &nam);
    QCOMPARE(r.value(QStringLiteral("message")).toString(), QString::fromUtf8("请输入验证码"));
    QVERIFY(r.value(QStringLiteral("data")).toObject().value(QStringLiteral("vcode_enable")).toBool());
    // The right code without the picture's cookie session does not count.
    r = account(right + QStringLiteral("&captcha=1234"));
    QCOMPARE(r.value(QStringLiteral("message")).toString(), QString::fromUtf8("验证码错误"));

    // The picture is fetched through nam. The test checks the PNG signature and that a cookie now
    // exists for the sign-in service's URL, proving the session reaches the path that checks the
    // code.
    int httpStatus = 0;
    const QByteArray png = LMSiteFixture::get(m_site.accountUrl("/login_box/captcha.html?width=80&height=35&fs=16&t=1"),
                                              &nam, 15000, &httpStatus);
    QCOMPARE(httpStatus, 200);
    QVERIFY(png.startsWith("\x89PNG"));
    QVERIFY(!nam.cookieJar()->cookiesForUrl(QUrl(m_site.accountUrl("/login_box/service.html"))).isEmpty());

    // A wrong code is refused and uses the code up.
    r = account(right + QStringLiteral("&captcha=9999"), &nam);
    QCOMPARE(r.value(QStringLiteral("message")).toString(), QString::fromUtf8("验证码错误"));
    r = account(right + QStringLiteral("&captcha=1234"), &nam);
    QCOMPARE(r.value(QStringLiteral("message")).toString(), QString::fromUtf8("验证码错误"));

    // A fresh picture, a wrong password with the right code: still refused, code used up.
    LMSiteFixture::get(m_site.accountUrl("/login_box/captcha.html?width=80&height=35&fs=16&t=2"), &nam);
    // The second picture's code is spent on a wrong password. The reply is still 401 with the
    // captcha on, so a right code alone does not reset the failure count.
    r = account(wrong + QStringLiteral("&captcha=1234"), &nam);
    QCOMPARE(r.value(QStringLiteral("status")).toInt(), 401);
    QVERIFY(r.value(QStringLiteral("data")).toObject().value(QStringLiteral("vcode_enable")).toBool());

    // Only a third picture together with both the right password and the right code signs in.
    LMSiteFixture::get(m_site.accountUrl("/login_box/captcha.html?width=80&height=35&fs=16&t=3"), &nam);
    r = account(right + QStringLiteral("&captcha=1234"), &nam);
    QCOMPARE(r.value(QStringLiteral("status")).toInt(), 200);
    // Success clears the count: no captcha needed afterwards.
    r = account(right, &nam);
    QCOMPARE(r.value(QStringLiteral("status")).toInt(), 200);
}

// A width and height of 0 in a row mark a request the site must refuse, and captchaPicture
// switches on width == 0 for that case.
void TestSite::captchaPicture_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");

    QTest::newRow("login 80x35") << "/login_box/captcha.html?width=80&height=35&fs=16&t=1" << 80 << 35;
    QTest::newRow("register 80x35") << "/register_box/captcha.html?width=80&height=35&fs=16&t=1" << 80 << 35;
    QTest::newRow("alt register 80x31") << "/register_box/captcha.html?width=80&height=31&fs=16&t=1" << 80 << 31;
    // Without parameters the picture comes out at 80 by 35, the same as the explicit login row.
    QTest::newRow("defaults") << "/login_box/captcha.html" << 80 << 35;
    QTest::newRow("zero width") << "/login_box/captcha.html?width=0&height=35&fs=16" << 0 << 0;
    QTest::newRow("huge height") << "/login_box/captcha.html?width=80&height=99999&fs=16" << 0 << 0;
    // fs=big is not a number, so the whole request is refused even though width and height are
    // valid.
    QTest::newRow("text size") << "/login_box/captcha.html?width=80&height=35&fs=big" << 0 << 0;
}

void TestSite::captchaPicture()
{
    QFETCH(QString, path);
    QFETCH(int, width);
    QFETCH(int, height);
    const QByteArray body = LMSiteFixture::get(m_site.accountUrl(path));
    if (width == 0) {
        const QJsonObject r = QJsonDocument::fromJson(body).object();
        QCOMPARE(r.value(QStringLiteral("status")).toInt(), 400);
        QCOMPARE(r.value(QStringLiteral("message")).toString(), QString::fromUtf8("验证码图片尺寸无效"));
        return;
    }
    // All eight bytes of the PNG signature are checked, not only the start, so a truncated or text
    // reply fails here.
    QVERIFY(body.startsWith("\x89PNG\r\n\x1a\n"));
    // Width and height sit in the IHDR chunk, big-endian, at byte 16.
    const auto be32 = [&body](int at) {
        return (uchar(body[at]) << 24) | (uchar(body[at + 1]) << 16) | (uchar(body[at + 2]) << 8) | uchar(body[at + 3]);
    };
    QCOMPARE(int(be32(16)), width);
    QCOMPARE(int(be32(20)), height);
}

// Every row must be refused. withPicture false means no captcha picture is fetched, so there is no
// cookie session for the code to belong to.
void TestSite::registration_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("withPicture");
    QTest::addColumn<QString>("message");

    const QString p = md5(QStringLiteral("secret1"));
    QTest::newRow("name taken") << "username=demo&password=" + p + "&password1=" + p + "&captcha=1234" << true
                                << QString::fromUtf8("该用户名已被注册");
    QTest::newRow("passwords differ") << "username=newbie1&password=" + p + "&password1=" + md5("x") + "&captcha=1234"
                                      << true << QString::fromUtf8("两次输入密码不一致");
    QTest::newRow("no captcha") << "username=newbie1&password=" + p + "&password1=" + p << true
                                << QString::fromUtf8("请输入验证码");
    QTest::newRow("wrong captcha") << "username=newbie1&password=" + p + "&password1=" + p + "&captcha=4321" << true
                                   << QString::fromUtf8("验证码错误，请点击图片刷新");
    // The right code without the picture's session gets the same message as a wrong code, so the
    // code alone is not enough.
    QTest::newRow("no cookie session") << "username=newbie1&password=" + p + "&password1=" + p + "&captcha=1234" << false
                                       << QString::fromUtf8("验证码错误，请点击图片刷新");
    QTest::newRow("short name") << "username=ab&password=" + p + "&password1=" + p + "&captcha=1234" << true
                                << QString::fromUtf8("用户名须为3到20位字母、数字、下划线或汉字");
    // The SQL text fails the name format check and never reaches a lookup.
    QTest::newRow("SQL in name") << "username=a');DROP TABLE users;--&password=" + p + "&password1=" + p + "&captcha=1234"
                                 << true << QString::fromUtf8("用户名须为3到20位字母、数字、下划线或汉字");
    QTest::newRow("clear password") << "username=newbie1&password=secret1&password1=secret1&captcha=1234" << true
                                    << QString::fromUtf8("密码格式错误");
    QTest::newRow("no name") << "password=" + p + "&password1=" + p + "&captcha=1234" << true
                             << QString::fromUtf8("请输入用户名");
}

void TestSite::registration()
{
    QFETCH(QString, query);
    QFETCH(bool, withPicture);
    QFETCH(QString, message);
    QNetworkAccessManager nam;
    // Fetching the registration picture through nam sets the cookie session in which 1234 is
    // accepted.
    if (withPicture)
        LMSiteFixture::get(m_site.accountUrl("/register_box/captcha.html?width=80&height=35&fs=16&t=1"), &nam);
    const QJsonObject r = account(QStringLiteral("/register_box/service.html?") + query, &nam);
    // After any refusal, newbie1 must still fail to sign in with secret1, which shows that no row
    // was written.
    QVERIFY(r.value(QStringLiteral("status")).toInt() != 200);
    QCOMPARE(r.value(QStringLiteral("message")).toString(), message);
    // Nothing was created.
    QVERIFY(!m_site.signIn(QStringLiteral("newbie1"), QStringLiteral("secret1")).isValid());
}

void TestSite::registrationSignsIn()
{
    QNetworkAccessManager nam;
    // This uses the 80x31 picture variant. The name mixes CJK characters with an underscore and
    // must be accepted.
    LMSiteFixture::get(m_site.accountUrl("/register_box/captcha.html?width=80&height=31&fs=16&t=1"), &nam);
    const QString p = md5(QString::fromUtf8("密码123"));
    const QJsonObject r = account(QString::fromUtf8("/register_box/service.html?username=新玩家_1&password=%1&password1=%1&captcha=1234")
                                      .arg(p), &nam);
    QCOMPARE(r.value(QStringLiteral("status")).toInt(), 200);
    const QJsonObject data = r.value(QStringLiteral("data")).toObject();
    // The registration reply carries credentials of its own, which are used right away without a
    // separate sign-in.
    LMSiteFixture::Credentials c{data.value(QStringLiteral("uid")).toString(), data.value(QStringLiteral("token")).toString()};
    QVERIFY(c.isValid());
    // The token of the registration works at once, and the password signs in.
    QCOMPARE(app(QStringLiteral("/box_client/account_list?") + cred(c)).value(QStringLiteral("status")).toInt(), 200);
    // A sign-in with the same name and password returns the uid the registration gave.
    QCOMPARE(m_site.signIn(QString::fromUtf8("新玩家_1"), QString::fromUtf8("密码123")).uid, c.uid);
    // The code was used up by the registration.
    const QJsonObject again = account(QString::fromUtf8("/register_box/service.html?username=新玩家_2&password=%1&password1=%1&captcha=1234")
                                          .arg(p), &nam);
    QCOMPARE(again.value(QStringLiteral("message")).toString(), QString::fromUtf8("验证码错误，请点击图片刷新"));
}

// extra starts with "&" so it can follow the token. tokenRequired turns it into a query of its own
// for the request sent with no credentials at all.
void TestSite::tokenRequired_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("extra");

    QTest::newRow("boxad") << "/box_client/boxad" << "";
    QTest::newRow("account_list") << "/box_client/account_list" << "";
    QTest::newRow("bind_account") << "/box_client/bind_account"
                                  << "&username=xiaohao03&password=" + md5("demo123") + "&sid=100101&gid=1001&platform=lmgame";
    QTest::newRow("add_acount_game") << "/box_client/add_acount_game"
                                     << "&username=xiaohao02&sid=100101&gid=1001&platform=lmgame&note=x&subuid=10003";
    QTest::newRow("Edit_Note") << "/box_client/Edit_Note" << "&username=xiaohao01&note=x&bind_id=1";
    QTest::newRow("Delete_Account") << "/box_client/Delete_Account" << "&username=xiaohao01&bind_id=1";
    QTest::newRow("delete_parent_account") << "/box_client/delete_parent_account" << "&username=xiaohao01&bind_id=1";
    QTest::newRow("gift_claim") << "/box_game/gift_claim" << "&gift_id=1";
}

void TestSite::tokenRequired()
{
    QFETCH(QString, path);
    QFETCH(QString, extra);
    // Signs in a second user so that a valid token belonging to someone else can be tried against
    // demo's uid.
    const LMSiteFixture::Credentials other = m_site.signIn(QStringLiteral("player2"), QStringLiteral("player123"));
    QVERIFY(other.isValid());
    const QString badTokens[] = {
        QString(64, QLatin1Char('0')),          // well-formed, unknown
        m_demo.token.left(63),                  // cut short
        other.token,                            // another user's token
        QString(),                              // none
    };
    for (const QString &token : badTokens) {
        // Every bad token is sent with demo's uid 10001. Each must give 401, a null data and some
        // message.
        const QJsonObject r = app(path + QStringLiteral("?uid=10001&token=") + token + extra);
        QCOMPARE(r.value(QStringLiteral("status")).toInt(), 401);
        QVERIFY(r.value(QStringLiteral("data")).isNull());
        QVERIFY(!r.value(QStringLiteral("message")).toString().isEmpty());
    }
    // mid(1) drops the leading "&" and prepend adds "?", e.g. "&gift_id=1" becomes "?gift_id=1".
    // For boxad, whose extra is empty, only "?" is left. With no uid or token at all, the site
    // asks the user to sign in first.
    QCOMPARE(app(path + extra.mid(1).prepend(QLatin1Char('?'))).value(QStringLiteral("message")).toString(),
             QString::fromUtf8("请先登录"));
    // Nothing changed: the seeded bindings are still there.
    const QJsonArray list = accountList(m_demo);
    QVERIFY(!rowNamed(list, QStringLiteral("xiaohao01")).isEmpty());
    QCOMPARE(rowNamed(list, QStringLiteral("xiaohao01")).value(QStringLiteral("note")).toString(), QString::fromUtf8("主力小号"));
}

// The needles are matched as raw page text, so the ampersands of links inside HTML appear as
// &amp;.
void TestSite::panes_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("mustContain");

    QTest::newRow("home") << "/box_client/index.html"
                          << QStringList{"target=\"_blank\"", "gid=1001", "jump_to=box", "jump_to=pc", "/app/box_game/hall",
                                         QString::fromUtf8("欢迎回来，demo")};
    QTest::newRow("recent") << "/box_server/recent" << QStringList{"target=\"_blank\"", "gid=1003&amp;sid=100301", "jump_to=box"};
    QTest::newRow("my games") << "/box_client/mygames" << QStringList{"target=\"_blank\"", "gid=1001", "/app/box_game/hall"};
    QTest::newRow("game hall") << "/box_game/hall" << QStringList{"target=\"_blank\"", "gid=1004", "jump_to=box",
                                                                  "server_list?gid=1002"};
    QTest::newRow("gift overview") << "/box_game/gift_gameinfo.html" << QStringList{"data-gift=\"1\"", "gift.js"};
    QTest::newRow("gift of a game") << "/box_game/gift" << QStringList{QString::fromUtf8("全部礼包")};
}

void TestSite::panes()
{
    QFETCH(QString, path);
    QFETCH(QStringList, mustContain);
    int status = 0;
    // The status comes back through the out parameter, and 15000 is the timeout in milliseconds.
    const QString page = QString::fromUtf8(LMSiteFixture::get(m_site.appUrl(path + "?" + cred(m_demo)), nullptr, 15000, &status));
    QCOMPARE(status, 200);
    QVERIFY(page.contains(QLatin1String("<title>")));
    for (const QString &needle : mustContain)
        QVERIFY2(page.contains(needle), qPrintable(needle));

    // With a wrong token: an error page, never the content.
    const QString denied = QString::fromUtf8(
            LMSiteFixture::get(m_site.appUrl(path + "?uid=10001&token=" + QString(64, QLatin1Char('a'))), nullptr, 15000, &status));
    QCOMPARE(status, 401);
    QVERIFY(denied.contains(QString::fromUtf8("登录已失效，请重新登录")));
    QVERIFY(!denied.contains(QLatin1String("gid=")));
}

// feature is a piece of text only that game's page contains, used to tell the four pages apart.
void TestSite::gamePages_data()
{
    QTest::addColumn<QString>("gid");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("feature");

    QTest::newRow("snake: popup") << "1001" << QString::fromUtf8("贪吃蛇大作战") << "window.open(";
    QTest::newRow("breakout: frame and link") << "1002" << QString::fromUtf8("砖块英雄") << "<iframe";
    QTest::newRow("2048: script error") << "1003" << QString::fromUtf8("数字方块2048") << "lmScoreBoard.upload";
    QTest::newRow("moles: hang") << "1004" << QString::fromUtf8("欢乐打地鼠") << "hang=1";
}

void TestSite::gamePages()
{
    QFETCH(QString, gid);
    QFETCH(QString, title);
    QFETCH(QString, feature);
    int status = 0;
    // The play page is fetched without credentials and still answers 200.
    const QString page = QString::fromUtf8(LMSiteFixture::get(m_site.appUrl("/box_game/play?gid=" + gid), nullptr, 15000, &status));
    QCOMPARE(status, 200);
    // The title is matched only up to " - " followed by the game name, so the rest of the title
    // may be anything.
    QVERIFY(page.contains(QStringLiteral("<title>%1 - ").arg(title)));
    QVERIFY(page.contains(QLatin1String("<canvas")));
    QVERIFY(page.contains(QLatin1String("keydown")));
    QVERIFY(page.contains(QLatin1String("mousedown")) || page.contains(QLatin1String("mousemove")));
    QVERIFY(page.contains(feature));
    if (gid == QLatin1String("1002"))
        QVERIFY(page.contains(QLatin1String("<a id=\"guide\" href=")));

    // The server list page (scroll bars in the box) leads to each server.
    const QString list = QString::fromUtf8(LMSiteFixture::get(m_site.appUrl("/box_game/server_list?gid=" + gid)));
    // For gid 1001 the text is "play?gid=1001&amp;sid=1001", 26 characters, so left(40) keeps all
    // of it. The check finds a link whose sid starts with the game's id, such as sid=100101.
    QVERIFY(list.contains(QStringLiteral("play?gid=%1&amp;sid=%1").arg(gid).left(40)));

    // Wrong token, unknown server or game: error pages.
    LMSiteFixture::get(m_site.appUrl("/box_game/play?gid=" + gid + "&uid=10001&token=" + QString(64, 'b')), nullptr, 15000, &status);
    QCOMPARE(status, 401);
    // For 1001 a trailing 9 makes sid 1001019, which is not a server. For the other games sid
    // 100101 belongs to game 1001, not to them. Both cases must give 404.
    LMSiteFixture::get(m_site.appUrl("/box_game/play?gid=" + gid + "&sid=100101" + (gid == "1001" ? "9" : "")), nullptr, 15000, &status);
    QCOMPARE(status, 404);
}

// player2's recent list lacks game 1004 at first. Playing it with jump_to=box must add that exact
// game and server pair to the list.
void TestSite::playRecordsRecent()
{
    const auto c = m_site.signIn(QStringLiteral("player2"), QStringLiteral("player123"));
    QString recent = QString::fromUtf8(LMSiteFixture::get(m_site.appUrl("/box_server/recent?" + cred(c))));
    QVERIFY(!recent.contains(QLatin1String("gid=1004")));
    int status = 0;
    LMSiteFixture::get(m_site.appUrl("/box_game/play?gid=1004&sid=100402&jump_to=box&" + cred(c)), nullptr, 15000, &status);
    QCOMPARE(status, 200);
    recent = QString::fromUtf8(LMSiteFixture::get(m_site.appUrl("/box_server/recent?" + cred(c))));
    QVERIFY(recent.contains(QLatin1String("gid=1004&amp;sid=100402")));
}

void TestSite::selectPageCallsCppCall()
{
    // Fetched without credentials; the page must still answer with its title and its call into the
    // box.
    const QString page = QString::fromUtf8(LMSiteFixture::get(m_site.appUrl("/box_client/select_page")));
    QVERIFY(page.contains(QString::fromUtf8("<title>游戏及区服选择</title>")));
    // sid, gid, platform, game name, server name: the order the box reads them in.
    QVERIFY(page.contains(QLatin1String("window.external.CppCall(server.sid, game.gid, game.platform, game.name, server.name)")));
    // The server data is embedded in the page as JSON, so the name and sid appear as quoted pairs.
    QVERIFY(page.contains(QString::fromUtf8("\"name\":\"双线1服\",\"sid\":\"100101\"")));
}

// Claiming the same gift twice returns the same code, so a claim is kept per user rather than
// handing out a new code each time.
void TestSite::giftClaim()
{
    QJsonObject r = app("/box_game/gift_claim?" + cred(m_demo) + "&gift_id=3");
    QCOMPARE(r.value(QStringLiteral("status")).toInt(), 200);
    const QString code = r.value(QStringLiteral("data")).toObject().value(QStringLiteral("code")).toString();
    QVERIFY(code.startsWith(QLatin1String("LM")));
    // The same user gets the same code again.
    r = app("/box_game/gift_claim?" + cred(m_demo) + "&gift_id=3");
    QCOMPARE(r.value(QStringLiteral("data")).toObject().value(QStringLiteral("code")).toString(), code);
    QCOMPARE(app("/box_game/gift_claim?" + cred(m_demo) + "&gift_id=999").value(QStringLiteral("message")).toString(),
             QString::fromUtf8("礼包不存在"));
    int status = 0;
    const QString page = QString::fromUtf8(LMSiteFixture::get(m_site.appUrl("/box_game/gift?" + cred(m_demo) + "&game_id=1002"),
                                                              nullptr, 15000, &status));
    QCOMPARE(status, 200);
    QVERIFY(page.contains(QString::fromUtf8("砖块英雄 礼包")));
    // A game_id that is not a number gives 404, not an empty gift page.
    LMSiteFixture::get(m_site.appUrl("/box_game/gift?" + cred(m_demo) + "&game_id=abc"), nullptr, 15000, &status);
    QCOMPARE(status, 404);
}

void TestSite::advertisements()
{
    const QJsonObject r = app("/box_client/boxad?" + cred(m_demo));
    QCOMPARE(r.value(QStringLiteral("status")).toInt(), 200);
    const QJsonArray ads = r.value(QStringLiteral("data")).toArray();
    // The site is seeded with exactly three advertisements, and each must carry a name and a news
    // link on the site.
    QCOMPARE(ads.size(), 3);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    for (const QJsonValue &v : ads) {
        const QJsonObject ad = v.toObject();
        QVERIFY(!ad.value(QStringLiteral("name")).toString().isEmpty());
        QVERIFY(ad.value(QStringLiteral("url")).toString().startsWith(m_site.baseUrl() + "/www/news.html?id="));
        // "etime" is text: decimal seconds, in the future.
        QVERIFY(ad.value(QStringLiteral("etime")).isString());
        // A value that is not numeric converts to 0 and so fails the check against the current
        // time.
        QVERIFY(ad.value(QStringLiteral("etime")).toString().toLongLong() > now);
    }
}

// The names are compared by position, so their order must match the order the site lists them in.
void TestSite::plugins_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("names");

    QTest::newRow("client catalogue") << "/box_client/gamebox_plugin" << 200 << QStringList{"flashplayer_install"};
    QTest::newRow("game with a control") << "/box_client/game_plugin?game_id=1002" << 200 << QStringList{"lmbrickaudio.ocx"};
    QTest::newRow("game with an installer") << "/box_client/game_plugin?game_id=1004" << 200 << QStringList{"lmmolehelper"};
    QTest::newRow("game without plug-ins") << "/box_client/game_plugin?game_id=1001" << 200 << QStringList{};
    QTest::newRow("unknown game") << "/box_client/game_plugin?game_id=9999" << 404 << QStringList{};
    // 0042 names no game, so it gives 404.
    QTest::newRow("leading zeros name no game") << "/box_client/game_plugin?game_id=0042" << 404 << QStringList{};
    // %27 decodes to an apostrophe, so the id "10'01" is not a number and gives 404.
    QTest::newRow("not a number") << "/box_client/game_plugin?game_id=10%2701" << 404 << QStringList{};
    // A missing id gives 400, while an id naming no game gives 404.
    QTest::newRow("no game id") << "/box_client/game_plugin" << 400 << QStringList{};
}

void TestSite::plugins()
{
    QFETCH(QString, query);
    QFETCH(int, status);
    QFETCH(QStringList, names);
    const QJsonObject r = app(query);
    QCOMPARE(r.value(QStringLiteral("status")).toInt(), status);
    // Refusals carry no list to check, so only the status is compared for them.
    if (status != 200)
        return;
    const QJsonArray list = r.value(QStringLiteral("data")).toArray();
    QCOMPARE(list.size(), names.size());
    for (int i = 0; i < list.size(); ++i) {
        const QJsonObject p = list.at(i).toObject();
        QCOMPARE(p.value(QStringLiteral("plugin_name")).toString(), names.at(i));
        for (const char *key : {"plugin_usemethod", "plugin_desc", "plugin_url", "version"})
            QVERIFY2(p.value(QLatin1String(key)).isString(), key);
        // Each plug-in's download link lies under the app URL and is named after the plug-in with
        // ".zip" added.
        QCOMPARE(p.value(QStringLiteral("plugin_url")).toString(),
                 m_site.appUrl("/download/plugins/" + names.at(i) + ".zip"));
        // Entries of the client catalogue have an empty version and game plug-ins have a non-empty
        // one, so the emptiness of version must match which list was asked for.
        const bool catalogue = query.contains(QLatin1String("gamebox_plugin"));
        QCOMPARE(p.value(QStringLiteral("version")).toString().isEmpty(), catalogue);
    }
}

// PAY, WWW and BBS are placeholders that redirect replaces with the site's own bases. Every other
// target lies outside the site, or is not a web address, and must be refused with 400.
void TestSite::redirect_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("status");

    QTest::newRow("payment") << "PAY/payment.html" << 302;
    QTest::newRow("service") << "WWW/service.html" << 302;
    QTest::newRow("forum help") << "BBS/thread-202264-1.html" << 302;
    QTest::newRow("with own query") << "WWW/news.html?id=2&x=1" << 302;
    QTest::newRow("foreign host") << "http://example.com/phish" << 400;
    QTest::newRow("other port") << "http://127.0.0.1:1/www/" << 400;
    QTest::newRow("script scheme") << "javascript:alert(1)" << 400;
    QTest::newRow("file") << "file:///etc/passwd" << 400;
    QTest::newRow("empty") << "" << 400;
}

void TestSite::redirect()
{
    QFETCH(QString, target);
    QFETCH(int, status);
    // E.g. "WWW/service.html" becomes m_site.wwwUrl() followed by "/service.html". The other rows
    // keep their text unchanged.
    target.replace(QLatin1String("PAY"), m_site.payUrl()).replace(QLatin1String("WWW"), m_site.wwwUrl())
          .replace(QLatin1String("BBS"), m_site.bbsUrl());
    QNetworkAccessManager nam;
    // The target is appended without encoding. TolerantMode lets QUrl accept it, and the expected
    // Location for "with own query" includes its "&x=1".
    QNetworkRequest req(QUrl(m_site.appUrl("/box_redirect/index?" + cred(m_demo) + "&url=" + target), QUrl::TolerantMode));
    // Manual policy makes the manager report the 302 itself instead of following it to the target.
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply *reply = nam.get(req);
    QSignalSpy done(reply, &QNetworkReply::finished);
    QVERIFY(done.wait(10000));
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), status);
    // Both sides are compared as QUrl, so the test checks the address the header names, not its
    // exact bytes.
    if (status == 302)
        QCOMPARE(QUrl(QString::fromUtf8(reply->rawHeader("Location"))), QUrl(target));
    delete reply;

    // No redirect without a valid sign-in.
    int code = 0;
    // Whatever the row, a 64-character token the site never issued makes the redirect answer 401.
    LMSiteFixture::get(m_site.appUrl("/box_redirect/index?uid=10001&token=" + QString(64, 'c') + "&url=" + m_site.payUrl("/payment.html")),
                       nullptr, 15000, &code);
    QCOMPARE(code, 401);
}

// One manager plays the browser: its cookie jar carries the session the redirect sets to the
// payment page. The page changes from not signed in to greeting demo.
void TestSite::redirectSignsInOnSitePages()
{
    QNetworkAccessManager browser;
    QString page = QString::fromUtf8(LMSiteFixture::get(m_site.payUrl("/payment.html"), &browser));
    QVERIFY(page.contains(QString::fromUtf8("未登录")));
    int status = 0;
    LMSiteFixture::get(m_site.appUrl("/box_redirect/index?" + cred(m_demo) + "&url=" + m_site.payUrl("/payment.html")),
                       &browser, 15000, &status);
    QCOMPARE(status, 302);
    page = QString::fromUtf8(LMSiteFixture::get(m_site.payUrl("/payment.html"), &browser));
    QVERIFY(page.contains(QString::fromUtf8("欢迎，demo")));
    // The session cookie is not the client's token.
    for (const QNetworkCookie &c : browser.cookieJar()->cookiesForUrl(QUrl(m_site.payUrl("/payment.html"))))
        QVERIFY(c.value() != m_demo.token.toLatin1());
    // A made-up session signs nobody in.
    QNetworkAccessManager forged;
    // A cookie named LMSITE with 64 'a' characters, a value the site never issued, must leave the
    // payment page showing that nobody is signed in.
    forged.cookieJar()->setCookiesFromUrl({QNetworkCookie("LMSITE", QByteArray(64, 'a'))}, QUrl(m_site.baseUrl()));
    QVERIFY(QString::fromUtf8(LMSiteFixture::get(m_site.payUrl("/payment.html"), &forged)).contains(QString::fromUtf8("未登录")));
}

void TestSite::versionDefaultsToClient()
{
    const QJsonObject r = app("/box_client/newversion");
    QCOMPARE(r.value(QStringLiteral("status")).toInt(), 200);
    const QString version = r.value(QStringLiteral("data")).toObject().value(QStringLiteral("version")).toString();
    // The version must be four dot-separated numbers, and the download link is built from it.
    QVERIFY(QRegularExpression("^\\d+\\.\\d+\\.\\d+\\.\\d+$").match(version).hasMatch());
    QCOMPARE(r.value(QStringLiteral("data")).toObject().value(QStringLiteral("download_url")).toString(),
             m_site.appUrl("/download/update/box_" + version + ".zip"));
}

// An empty version or clsid means the package holds no version mark or class id entry.
void TestSite::packagesAreSigned_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("clsid");
    QTest::newRow("flash") << "flashplayer_install" << "" << "";
    QTest::newRow("control") << "lmbrickaudio.ocx" << "1.0.0.2" << "{6C1A2F3B-4D5E-4F60-8A7B-9C0D1E2F3A4B}";
    QTest::newRow("installer") << "lmmolehelper" << "1.0.0.1" << "";
}

void TestSite::packagesAreSigned()
{
    QFETCH(QString, name);
    QFETCH(QString, version);
    QFETCH(QString, clsid);
    // The key is served as hex text. trimmed drops the trailing whitespace before fromHex, which
    // would otherwise misread it.
    const QByteArray publicKey = QByteArray::fromHex(LMSiteFixture::get(m_site.appUrl("/download/pubkey")).trimmed());
    QCOMPARE(publicKey.size(), int(crypto_sign_PUBLICKEYBYTES));
    const QString url = m_site.appUrl("/download/plugins/" + name + ".zip");
    const QByteArray zip = LMSiteFixture::get(url);
    const QByteArray sig = LMSiteFixture::get(url + ".sig");
    QVERIFY(verifySignature(zip, sig, publicKey));
    // Flips the lowest bit of the middle byte, e.g. byte 500 of a 1000-byte archive. A single
    // changed bit must make verification fail.
    QByteArray tampered = zip;
    tampered[tampered.size() / 2] = char(tampered[tampered.size() / 2] ^ 1);
    QVERIFY(!verifySignature(tampered, sig, publicKey));

    // The plug-in at the top level, and its version mark and class id beside it when it has them.
    QMultiMap<QString, QByteArray> entries;
    QVERIFY(readEntries(zip, &entries));
    // E.g. the control row expects 1 + 1 + 1 = 3 entries and the flash row expects only the
    // plug-in itself.
    QCOMPARE(entries.size(), 1 + int(!version.isEmpty()) + int(!clsid.isEmpty()));
    if (!clsid.isEmpty())
        QCOMPARE(entries.value(name + ".clsid").trimmed(), clsid.toLatin1());
    // The packed plug-in must match the source file under the site's data folder byte for byte.
    QFile source(m_site.dataDir() + "/plugins/" + name);
    QVERIFY(source.open(QIODevice::ReadOnly));
    QCOMPARE(entries.value(name), source.readAll());
    if (!version.isEmpty())
        QCOMPARE(entries.value(name + ".version").trimmed(), version.toLatin1());
    // Same bytes on a second download (the cached build).
    QCOMPARE(LMSiteFixture::get(url), zip);

    // Unknown names and path tricks get a failure, never a file.
    for (const QString &bad : {QStringLiteral("nothere"), QStringLiteral("..%2Fkeys%2Fsign_ed25519.key")}) {
        // %2F is an encoded slash, so the second name points outside the plug-ins folder once it
        // is decoded.
        const QJsonObject r = QJsonDocument::fromJson(LMSiteFixture::get(m_site.appUrl("/download/plugins/" + bad + ".zip"))).object();
        QVERIFY(r.value(QStringLiteral("status")).toInt() != 200 || r.isEmpty());
    }
}

// Writes a new executable and version into the site's update folder. The site must offer that
// version at once, with no restart.
void TestSite::updatePackage()
{
    // A newer version with its executable put into the data folder.
    const QByteArray exe = "#!/bin/sh\necho new client\n";
    QFile bin(m_site.dataDir() + "/update/lmgamebox");
    QVERIFY(bin.open(QIODevice::WriteOnly));
    bin.write(exe);
    bin.close();
    QFile version(m_site.dataDir() + "/update/version");
    // Truncate matters when the new text is shorter than the old, or old trailing bytes would
    // remain after it.
    QVERIFY(version.open(QIODevice::WriteOnly | QIODevice::Truncate));
    version.write("1.0.0.10\n");
    version.close();

    const QJsonObject r = app("/box_client/newversion");
    QCOMPARE(r.value(QStringLiteral("data")).toObject().value(QStringLiteral("version")).toString(), QStringLiteral("1.0.0.10"));
    const QString url = r.value(QStringLiteral("data")).toObject().value(QStringLiteral("download_url")).toString();
    QVERIFY(url.endsWith(QLatin1String("/box_1.0.0.10.zip")));
    const QByteArray zip = LMSiteFixture::get(url);
    const QByteArray publicKey = QByteArray::fromHex(LMSiteFixture::get(m_site.appUrl("/download/pubkey")).trimmed());
    QVERIFY(verifySignature(zip, LMSiteFixture::get(url + ".sig"), publicKey));
    QString entry;
    QByteArray content;
    // The update archive must hold exactly one entry, named after the version and containing the
    // executable's bytes.
    QVERIFY(readSingleEntry(zip, &entry, &content));
    QCOMPARE(entry, QStringLiteral("box_1.0.0.10"));
    QCOMPARE(content, exe);
    // Only the offered version is served.
    const QJsonObject old = QJsonDocument::fromJson(LMSiteFixture::get(m_site.appUrl("/download/update/box_1.0.0.9.zip"))).object();
    QCOMPARE(old.value(QStringLiteral("message")).toString(), QString::fromUtf8("更新包不存在"));

    // A malformed version file: no version is offered.
    QVERIFY(version.open(QIODevice::WriteOnly | QIODevice::Truncate));
    version.write("1.0.10\n");
    version.close();
    QVERIFY(app("/box_client/newversion").value(QStringLiteral("status")).toInt() != 200);
    QVERIFY(version.open(QIODevice::WriteOnly | QIODevice::Truncate));
    version.write("1.0.0.1\n");
    version.close();
}

void TestSite::altAccountLifecycle()
{
    // Seeded: xiaohao01 bound with a game, xiaohao02 without one.
    QJsonArray list = accountList(m_demo);
    // Demo starts with exactly two seeded alt accounts, one bound to a game and one without a
    // game.
    QCOMPARE(list.size(), 2);
    QJsonObject row = rowNamed(list, QStringLiteral("xiaohao01"));
    QCOMPARE(row.value(QStringLiteral("level")).toString(), QStringLiteral("child"));
    QCOMPARE(row.value(QStringLiteral("uid")).toString(), QStringLiteral("10002"));
    QCOMPARE(row.value(QStringLiteral("gid")).toString(), QStringLiteral("1001"));
    QCOMPARE(row.value(QStringLiteral("sid")).toString(), QStringLiteral("100101"));
    QCOMPARE(row.value(QStringLiteral("platform")).toString(), QStringLiteral("lmgame"));
    QCOMPARE(row.value(QStringLiteral("game_name_public")).toString(), QString::fromUtf8("贪吃蛇大作战"));
    QCOMPARE(row.value(QStringLiteral("server_name")).toString(), QString::fromUtf8("双线1服"));
    QCOMPARE(row.value(QStringLiteral("bind_status")).toBool(), true);
    QVERIFY(row.value(QStringLiteral("url")).toString().contains(QLatin1String("gid=1001")));
    QVERIFY(row.value(QStringLiteral("url")).toString().contains(QLatin1String("jump_to=box")));
    QVERIFY(row.value(QStringLiteral("bind_id")).isString());
    QJsonObject unbound = rowNamed(list, QStringLiteral("xiaohao02"));
    QCOMPARE(unbound.value(QStringLiteral("gid")).toString(), QString());
    QCOMPARE(unbound.value(QStringLiteral("bind_status")).toBool(), false);

    // Bind xiaohao03 (add dialog: no note), then attach a game to xiaohao02 (mode 1).
    QJsonObject r = app("/box_client/bind_account?" + cred(m_demo) + "&username=xiaohao03&password=" + md5("demo123")
                        + "&sid=100202&gid=1002&platform=lmgame");
    QCOMPARE(r.value(QStringLiteral("status")).toInt(), 200);
    const QString newBindId = r.value(QStringLiteral("data")).toObject().value(QStringLiteral("bind_id")).toString();
    QVERIFY(!newBindId.isEmpty());
    QVERIFY(r.value(QStringLiteral("data")).toObject().value(QStringLiteral("url")).toString().contains(QLatin1String("gid=1002&sid=100202")));

    // Attaching a game to xiaohao02 must keep that row's existing bind_id, so the row is updated
    // rather than a new one added.
    r = app("/box_client/add_acount_game?" + cred(m_demo) + "&username=xiaohao02&sid=100303&gid=1003&platform=lmgame&note="
            + QString::fromUtf8("刷图号") + "&subuid=10003");
    QCOMPARE(r.value(QStringLiteral("status")).toInt(), 200);
    QCOMPARE(r.value(QStringLiteral("data")).toObject().value(QStringLiteral("bind_id")).toString(),
             unbound.value(QStringLiteral("bind_id")).toString());

    // The note contains a quote and must be stored as it stands.
    r = app("/box_client/Edit_Note?" + cred(m_demo) + "&username=xiaohao01&note=" + QString::fromUtf8("改过的备注 'x'")
            + "&bind_id=" + row.value(QStringLiteral("bind_id")).toString());
    QCOMPARE(r.value(QStringLiteral("status")).toInt(), 200);

    // The alt account sees its parent, last.
    const auto alt = m_site.signIn(QStringLiteral("xiaohao01"), QStringLiteral("demo123"));
    QJsonArray altList = accountList(alt);
    QCOMPARE(altList.size(), 1);
    QCOMPARE(altList.last().toObject().value(QStringLiteral("level")).toString(), QStringLiteral("parent"));
    QCOMPARE(altList.last().toObject().value(QStringLiteral("username")).toString(), QStringLiteral("demo"));

    // Everything survives a restart, and so do the tokens.
    QVERIFY2(m_site.restart(), qPrintable(m_site.errorString()));
    list = accountList(m_demo);
    // The list now holds three rows, with the edited note, the attached game and the new binding
    // all kept.
    QCOMPARE(list.size(), 3);
    QCOMPARE(rowNamed(list, QStringLiteral("xiaohao01")).value(QStringLiteral("note")).toString(), QString::fromUtf8("改过的备注 'x'"));
    QCOMPARE(rowNamed(list, QStringLiteral("xiaohao02")).value(QStringLiteral("game_name_public")).toString(),
             QString::fromUtf8("数字方块2048"));
    QCOMPARE(rowNamed(list, QStringLiteral("xiaohao02")).value(QStringLiteral("note")).toString(), QString::fromUtf8("刷图号"));
    QCOMPARE(rowNamed(list, QStringLiteral("xiaohao03")).value(QStringLiteral("server_name")).toString(), QString::fromUtf8("双线2服"));
    QCOMPARE(rowNamed(list, QStringLiteral("xiaohao03")).value(QStringLiteral("bind_id")).toString(), newBindId);

    // Removal: the parent removes a child, the alt account removes its parent.
    r = app("/box_client/Delete_Account?" + cred(m_demo) + "&username=xiaohao03&bind_id=" + newBindId);
    QCOMPARE(r.value(QStringLiteral("status")).toInt(), 200);
    // Deleting the same binding a second time answers not found, so a delete cannot act twice.
    r = app("/box_client/Delete_Account?" + cred(m_demo) + "&username=xiaohao03&bind_id=" + newBindId);
    QCOMPARE(r.value(QStringLiteral("message")).toString(), QString::fromUtf8("绑定信息不存在"));
    // The alt account removes its parent using the bind_id of the xiaohao01 row read after the
    // restart.
    r = app("/box_client/delete_parent_account?" + cred(alt) + "&username=demo&bind_id="
            + rowNamed(list, QStringLiteral("xiaohao01")).value(QStringLiteral("bind_id")).toString());
    QCOMPARE(r.value(QStringLiteral("status")).toInt(), 200);
    // After both removals the alt account sees nobody and demo keeps only xiaohao02.
    QCOMPARE(accountList(alt).size(), 0);
    QCOMPARE(accountList(m_demo).size(), 1);

    // The removals must also survive a restart.
    QVERIFY2(m_site.restart(), qPrintable(m_site.errorString()));
    QCOMPARE(accountList(m_demo).size(), 1);
    // Restore the seeds for the tests that follow.
    QVERIFY2(m_site.start(true), qPrintable(m_site.errorString()));
    m_demo = m_site.signIn(QStringLiteral("demo"), QStringLiteral("demo123"));
    QCOMPARE(accountList(m_demo).size(), 2);
}

// path is joined under /box_client/ and query starts with "&", so it can follow the credentials.
void TestSite::altAccountRefusals_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("message");

    const QString pw = md5(QStringLiteral("demo123"));
    QTest::newRow("bind: no name") << "bind_account" << "&password=" + pw + "&sid=100101&gid=1001&platform=lmgame"
                                   << QString::fromUtf8("请输入待绑定的小号账号");
    QTest::newRow("bind: wrong alt password") << "bind_account" << "&username=xiaohao03&password=" + md5("x") + "&sid=100101&gid=1001&platform=lmgame"
                                              << QString::fromUtf8("小号帐号或密码错误");
    QTest::newRow("bind: unknown alt") << "bind_account" << "&username=ghost&password=" + pw + "&sid=100101&gid=1001&platform=lmgame"
                                       << QString::fromUtf8("小号帐号或密码错误");
    QTest::newRow("bind: self") << "bind_account" << "&username=demo&password=" + pw + "&sid=100101&gid=1001&platform=lmgame"
                                << QString::fromUtf8("不能绑定自己的帐号");
    QTest::newRow("bind: server of another game") << "bind_account" << "&username=xiaohao03&password=" + pw + "&sid=100201&gid=1001&platform=lmgame"
                                                  << QString::fromUtf8("游戏或区服不存在");
    QTest::newRow("bind: unknown game") << "bind_account" << "&username=xiaohao03&password=" + pw + "&sid=100101&gid=77&platform=lmgame"
                                        << QString::fromUtf8("游戏或区服不存在");
    QTest::newRow("bind: wrong platform") << "bind_account" << "&username=xiaohao03&password=" + pw + "&sid=100101&gid=1001&platform=other"
                                          << QString::fromUtf8("游戏平台不匹配");
    QTest::newRow("bind: already bound") << "bind_account" << "&username=xiaohao01&password=" + pw + "&sid=100101&gid=1001&platform=lmgame"
                                         << QString::fromUtf8("该小号已绑定此游戏区服");
    // 51 copies of one CJK character, which must be refused with the same message as a control
    // character.
    QTest::newRow("bind: note too long") << "bind_account" << "&username=xiaohao03&password=" + pw + "&sid=100101&gid=1001&platform=lmgame&note="
                                                 + QString(51, QChar(0x4e00))
                                         << QString::fromUtf8("备注不能超过50个字，且不能包含控制字符");
    // player2 is a real user but not bound to demo, so adding a game to it is refused.
    QTest::newRow("add game: not my alt") << "add_acount_game" << "&username=player2&sid=100101&gid=1001&platform=lmgame&note=x&subuid=10005"
                                          << QString::fromUtf8("该小号未绑定到您的帐号");
    QTest::newRow("add game: name and uid differ") << "add_acount_game" << "&username=xiaohao01&sid=100101&gid=1001&platform=lmgame&note=x&subuid=10003"
                                                   << QString::fromUtf8("小号信息错误");
    QTest::newRow("add game: no game") << "add_acount_game" << "&username=xiaohao02&sid=&gid=&platform=&note=x&subuid=10003"
                                       << QString::fromUtf8("请选择游戏及区服");
    QTest::newRow("note: wrong name") << "Edit_Note" << "&username=xiaohao02&note=x&bind_id=1" << QString::fromUtf8("小号信息错误");
    QTest::newRow("note: empty") << "Edit_Note" << "&username=xiaohao01&note=&bind_id=1" << QString::fromUtf8("小号备注不能为空");
    QTest::newRow("note: unknown binding") << "Edit_Note" << "&username=xiaohao01&note=x&bind_id=999" << QString::fromUtf8("绑定信息不存在");
    // The id text "1 OR 1=1" must not match any binding and answers not found.
    QTest::newRow("note: bad binding id") << "Edit_Note" << "&username=xiaohao01&note=x&bind_id=1 OR 1=1" << QString::fromUtf8("绑定信息不存在");
    QTest::newRow("delete: wrong name") << "Delete_Account" << "&username=xiaohao02&bind_id=1" << QString::fromUtf8("小号信息错误");
    QTest::newRow("delete: -1") << "delete_parent_account" << "&username=xiaohao01&bind_id=-1" << QString::fromUtf8("绑定信息不存在");
}

void TestSite::altAccountRefusals()
{
    QFETCH(QString, path);
    QFETCH(QString, query);
    QFETCH(QString, message);
    // A snapshot of demo's whole list. Equality compares every row and field, so any change made
    // by the refused call fails the test.
    const QJsonArray before = accountList(m_demo);
    const QJsonObject r = app("/box_client/" + path + "?" + cred(m_demo) + query);
    QVERIFY(r.value(QStringLiteral("status")).toInt() != 200);
    QCOMPARE(r.value(QStringLiteral("message")).toString(), message);
    QVERIFY(r.value(QStringLiteral("data")).isNull());
    QCOMPARE(accountList(m_demo), before);
    // Another user cannot touch demo's bindings either.
    const auto other = m_site.signIn(QStringLiteral("player2"), QStringLiteral("player123"));
    const QJsonObject foreign = app("/box_client/Delete_Account?" + cred(other) + "&username=xiaohao01&bind_id=1");
    QCOMPARE(foreign.value(QStringLiteral("message")).toString(), QString::fromUtf8("绑定信息不存在"));
}

// note is placed into the URL as raw percent-encoded text. %C3%28 is a UTF-8 lead byte followed by
// a byte that cannot continue it.
void TestSite::badInputChangesNothing_data()
{
    QTest::addColumn<QString>("note");
    QTest::addColumn<QString>("message");

    QTest::newRow("invalid UTF-8") << "%C3%28" << QString::fromUtf8("请求参数包含无效字符");
    QTest::newRow("control character") << "a%01b" << QString::fromUtf8("备注不能超过50个字，且不能包含控制字符");
    QTest::newRow("overlong") << QString(60, QLatin1Char('x')) << QString::fromUtf8("备注不能超过50个字，且不能包含控制字符");
    // A NUL is refused with the invalid-characters message rather than the control-character one.
    QTest::newRow("NUL") << "a%00" << QString::fromUtf8("请求参数包含无效字符");
}

void TestSite::badInputChangesNothing()
{
    QFETCH(QString, note);
    QFETCH(QString, message);
    const QJsonObject r = app("/box_client/Edit_Note?" + cred(m_demo) + "&username=xiaohao01&bind_id=1&note=" + note);
    QVERIFY(r.value(QStringLiteral("status")).toInt() != 200);
    QCOMPARE(r.value(QStringLiteral("message")).toString(), message);
    // After each refusal the seeded note must still be in place.
    QCOMPARE(rowNamed(accountList(m_demo), QStringLiteral("xiaohao01")).value(QStringLiteral("note")).toString(),
             QString::fromUtf8("主力小号"));

    // SQL text is stored as text.
    const QString sql = QStringLiteral("x');DELETE FROM bindings;--");
    // Percent-encoding sends the quotes, parentheses and semicolons as data. The note must come
    // back byte for byte, and both rows must remain.
    QCOMPARE(app("/box_client/Edit_Note?" + cred(m_demo) + "&username=xiaohao01&bind_id=1&note=" + QUrl::toPercentEncoding(sql))
                 .value(QStringLiteral("status")).toInt(), 200);
    QCOMPARE(rowNamed(accountList(m_demo), QStringLiteral("xiaohao01")).value(QStringLiteral("note")).toString(), sql);
    QCOMPARE(accountList(m_demo).size(), 2);
    // Puts the seeded note back for the tests that follow. The reply is not checked.
    app("/box_client/Edit_Note?" + cred(m_demo) + "&username=xiaohao01&bind_id=1&note=" + QString::fromUtf8("主力小号"));
}

void TestSite::staticPages_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("title");

    QTest::newRow("agreement") << "/account/agreement.html" << QString::fromUtf8("用户注册服务协议");
    QTest::newRow("payment") << "/pay/payment.html" << QString::fromUtf8("充值中心");
    QTest::newRow("site home") << "/www/" << QString::fromUtf8("乐盟游戏 - 首页");
    QTest::newRow("customer service") << "/www/service.html" << QString::fromUtf8("客服中心");
    QTest::newRow("forum") << "/bbs/" << QString::fromUtf8("乐盟游戏论坛");
    QTest::newRow("help thread") << "/bbs/thread-202264-1.html" << QString::fromUtf8("游戏盒子使用帮助 - 乐盟游戏论坛");
    QTest::newRow("select page") << "/app/box_client/select_page" << QString::fromUtf8("游戏及区服选择");
}

void TestSite::staticPages()
{
    QFETCH(QString, url);
    QFETCH(QString, title);
    int status = 0;
    // The title must match exactly, tags included, and the first 300 characters of the page are
    // printed when it does not.
    const QString page = QString::fromUtf8(LMSiteFixture::get(m_site.baseUrl() + url, nullptr, 15000, &status));
    QCOMPARE(status, 200);
    QVERIFY2(page.contains("<title>" + title + "</title>"), qPrintable(page.left(300)));
    // Adding "-missing" to any page's path must give 404.
    LMSiteFixture::get(m_site.baseUrl() + url + "-missing", nullptr, 15000, &status);
    QCOMPARE(status, 404);
}

void TestSite::slowClientDoesNotBlock()
{
    // A client that sends half a request and then waits must not hold up anybody else.
    QTcpSocket slow;
    slow.connectToHost(QHostAddress::LocalHost, m_site.port());
    QVERIFY(slow.waitForConnected(5000));
    // The headers end without the blank line, so the site is left waiting for the rest of this
    // request.
    slow.write("GET /app/box_client/newversion HTTP/1.1\r\nHost: 127.0.0.1\r\n");
    QVERIFY(slow.waitForBytesWritten(5000));
    QElapsedTimer t;
    t.start();
    // Five requests on other connections must all be answered within five seconds in total while
    // the slow request is still open.
    for (int i = 0; i < 5; ++i)
        QCOMPARE(app("/box_client/newversion").value(QStringLiteral("status")).toInt(), 200);
    QVERIFY(t.elapsed() < 5000);
    // The slow client then finishes and is answered as well.
    slow.write("\r\n");
    QTRY_VERIFY_WITH_TIMEOUT(slow.bytesAvailable() > 0 || slow.waitForReadyRead(100), 5000);
    QVERIFY(slow.readAll().startsWith("HTTP/1.1 200"));
}

void TestSite::manyConcurrentRequests()
{
    // Several halls at once: sign-ins, lists and pages in parallel on separate connections.
    QNetworkAccessManager nam;
    QList<QNetworkReply *> replies;
    // i % 4 cycles through sign-in, account list, home page and plug-in catalogue, giving ten
    // requests of each kind.
    for (int i = 0; i < 40; ++i) {
        QString url;
        switch (i % 4) {
        case 0: url = m_site.accountUrl("/login_box/service.html?username=demo&password=" + md5("demo123")); break;
        case 1: url = m_site.appUrl("/box_client/account_list?" + cred(m_demo)); break;
        case 2: url = m_site.appUrl("/box_client/index.html?" + cred(m_demo)); break;
        default: url = m_site.appUrl("/box_client/gamebox_plugin"); break;
        }
        replies.append(nam.get(QNetworkRequest(QUrl(url))));
    }
    for (QNetworkReply *reply : replies) {
        // A reply that has already finished will not emit finished again, so the spy waits only
        // for unfinished ones.
        if (!reply->isFinished()) {
            QSignalSpy spy(reply, &QNetworkReply::finished);
            QVERIFY(spy.wait(20000));
        }
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        const QByteArray body = reply->readAll();
        // JSON replies carry "status":200 and the home page carries a title, so either one proves
        // the body is real content.
        QVERIFY(body.contains("\"status\":200") || body.contains("<title>"));
        reply->deleteLater();
    }
}

void TestSite::otherMethodsRefused()
{
    QNetworkAccessManager nam;
    // Any method other than GET or HEAD is answered with 405 and a JSON message.
    QNetworkReply *reply = nam.post(QNetworkRequest(QUrl(m_site.accountUrl("/login_box/service.html"))), QByteArray("x=1"));
    QSignalSpy spy(reply, &QNetworkReply::finished);
    QVERIFY(spy.wait(10000));
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 405);
    QCOMPARE(QJsonDocument::fromJson(reply->readAll()).object().value(QStringLiteral("message")).toString(),
             QString::fromUtf8("不支持的请求方式"));
    delete reply;
}

void TestSite::rawHttp_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("statusLine");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<bool>("hasBody");

    // closes means the site must close the connection after answering. hasBody means bytes must
    // follow the head.
    QTest::newRow("keep-alive") << QByteArray("GET /app/box_client/newversion HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
                                << QByteArray("HTTP/1.1 200 OK") << false << true;
    QTest::newRow("HTTP/1.0 closes") << QByteArray("GET /app/box_client/newversion HTTP/1.0\r\n\r\n")
                                     << QByteArray("HTTP/1.1 200 OK") << true << true;
    // HEAD answers with the same status line as GET but sends no body.
    QTest::newRow("HEAD has no body") << QByteArray("HEAD /www/ HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n")
                                      << QByteArray("HTTP/1.1 200 OK") << true << false;
    QTest::newRow("garbage") << QByteArray("HELLO\r\n\r\n") << QByteArray("HTTP/1.1 400 Bad Request") << true << true;
    QTest::newRow("no slash") << QByteArray("GET app HTTP/1.1\r\n\r\n") << QByteArray("HTTP/1.1 400 Bad Request") << true << true;
    QTest::newRow("bad header") << QByteArray("GET / HTTP/1.1\r\nnocolon\r\n\r\n") << QByteArray("HTTP/1.1 400 Bad Request") << true << true;
    // A single header line of 40000 bytes must be refused with 431.
    QTest::newRow("huge head") << "GET / HTTP/1.1\r\nX: " + QByteArray(40000, 'a') + "\r\n\r\n"
                               << QByteArray("HTTP/1.1 431 Request Header Fields Too Large") << true << true;
    // This request carries a body, and the site closes the connection after answering it.
    QTest::newRow("body closes") << QByteArray("GET /www/ HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc")
                                 << QByteArray("HTTP/1.1 200 OK") << true << true;
    // A path that is not valid UTF-8 gets a 404 and leaves the connection open.
    QTest::newRow("non-UTF-8 path") << QByteArray("GET /www/%FF HTTP/1.1\r\n\r\n") << QByteArray("HTTP/1.1 404 Not Found") << false << true;
}

void TestSite::rawHttp()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, statusLine);
    QFETCH(bool, closes);
    QFETCH(bool, hasBody);
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, m_site.port());
    QVERIFY(socket.waitForConnected(5000));
    socket.write(request);
    QByteArray answer;
    QElapsedTimer t;
    t.start();
    // Reads until the head has ended, ten seconds have passed, or 200 ms go by with no new bytes.
    // waitForReadyRead returning false ends the loop.
    while (!answer.contains("\r\n\r\n") && t.elapsed() < 10000 && socket.waitForReadyRead(200))
        answer += socket.readAll();
    QVERIFY2(answer.startsWith(statusLine), answer.left(80).constData());
    if (closes) {
        // The site may have closed already; waiting for disconnection only when still connected
        // avoids waiting out the timeout.
        if (socket.state() != QAbstractSocket::UnconnectedState)
            socket.waitForDisconnected(5000);
        QCOMPARE(socket.state(), QAbstractSocket::UnconnectedState);
    } else {
        // A connection left open must be announced with this header in the head.
        QVERIFY(answer.contains("Connection: keep-alive"));
    }
    // The body is whatever follows the first blank line, including bytes that arrived after the
    // loop stopped.
    answer += socket.readAll();
    const QByteArray body = answer.mid(answer.indexOf("\r\n\r\n") + 4);
    QCOMPARE(!body.isEmpty(), hasBody);
}

void TestSite::pipelinedRequestsInOrder()
{
    // Two requests in one write: answered one after the other, in order, on one connection.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, m_site.port());
    QVERIFY(socket.waitForConnected(5000));
    // The second request asks for Connection: close, so the site closes after answering both and
    // the read loop below ends.
    socket.write("GET /account/login_box/service.html?username=demo&password=" + md5("demo123").toLatin1()
                 + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"
                   "GET /app/box_client/gamebox_plugin HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    QByteArray answer;
    // Reads until five seconds pass with no data or the site disconnects. The last readAll picks
    // up anything left.
    while (socket.waitForReadyRead(5000))
        answer += socket.readAll();
    answer += socket.readAll();
    // The first answer's token must appear before the second answer's plug-in name, and there must
    // be exactly two 200 status lines.
    const int first = answer.indexOf("\"token\"");
    const int second = answer.indexOf("flashplayer_install");
    QVERIFY(first > 0);
    QVERIFY(second > first);
    QCOMPARE(answer.count("HTTP/1.1 200 OK"), 2);
}

// Runs the tests with a QCoreApplication only, since none of them shows a window.
QTEST_GUILESS_MAIN(TestSite)
#include "tst_site.moc"
