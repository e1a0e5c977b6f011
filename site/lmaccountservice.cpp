/*
 * Answers the account pages. handle matches the request path exactly and passes it to sign-in,
 * registration, a captcha picture for the login or register kind, or the rendered agreement page.
 * Any other path gets nullopt so that another service can take it. Sign-in and registration
 * validate the query first and finish through signedIn, which issues a token and returns uid,
 * token and username as JSON. Captcha pictures and both forms share a cookie session in the
 * captcha store: a picture stores a code under the session and kind, and the form's check consumes
 * it. Sign-in failures are counted per user name in the database.
 */
#include "site/lmaccountservice.h"

#include "site/lmcaptchastore.h"
#include "site/lmsitecrypto.h"
#include "site/lmsitedatabase.h"
#include "site/lmsiteinput.h"
#include "site/lmsitepages.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {
const QString kLogin = QStringLiteral("login");
const QString kRegister = QStringLiteral("register");

QByteArray json(const QJsonObject &o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// Empty when the request has no captcha cookie; the store treats an empty session as unknown, so
// check fails and newCode makes a new one.
QString sessionOf(const LMSiteRequest &request)
{
    return QString::fromLatin1(request.cookies.value(LMCaptchaStore::kCookieName));
}

LMSiteReply invalidBytes()
{
    return LMSiteReply::fail(QStringLiteral("请求参数包含无效字符"));
}
}

std::optional<LMSiteReply> LMAccountService::handle(const LMSiteRequest &request)
{
    if (request.path == QLatin1String("/login_box/service.html"))
        return signIn(request);
    if (request.path == QLatin1String("/register_box/service.html"))
        return registerUser(request);
    if (request.path == QLatin1String("/login_box/captcha.html"))
        return captchaPicture(request, kLogin);
    if (request.path == QLatin1String("/register_box/captcha.html"))
        return captchaPicture(request, kRegister);
    if (request.path == QLatin1String("/agreement.html") || request.path == QLatin1String("/"))
        return LMSiteReply::html(LMSitePages::render(QStringLiteral("agreement.html"), {}));
    return std::nullopt;
}

LMSiteReply LMAccountService::signIn(const LMSiteRequest &request)
{
    const LMSiteQuery &q = request.query;
    if (!q.isValid())
        return invalidBytes();
    const QString name = q.value(QStringLiteral("username"));
    const QString password = q.value(QStringLiteral("password"));
    if (name.isEmpty())
        return LMSiteReply::fail(QStringLiteral("请输入用户名"));
    if (name.size() > 32 || !LMSiteInput::isPlainText(name, 32))
        return LMSiteReply::fail(QStringLiteral("用户名格式错误"));
    if (!LMSiteInput::isMd5Hex(password))
        return LMSiteReply::fail(QStringLiteral("密码格式错误"));

    // Extra payload that tells the client to show the captcha field; it goes with every refusal
    // once the failure count has reached the limit.
    const QByteArray askCaptcha = json({{QStringLiteral("vcode_enable"), true}});
    // This is the count before this attempt. With the limit 3, the fourth try after three wrong
    // passwords must carry a valid captcha. The captcha is checked before the password, so a
    // missing or wrong answer adds no failure.
    int failures = m_ctx.db->failureCount(name);
    if (failures >= kFailuresBeforeCaptcha) {
        const QString answer = q.value(QStringLiteral("captcha"));
        if (answer.isEmpty())
            return LMSiteReply::fail(QStringLiteral("请输入验证码"), 403, askCaptcha);
        if (!m_ctx.captcha->check(sessionOf(request), kLogin, answer))
            return LMSiteReply::fail(QStringLiteral("验证码错误"), 403, askCaptcha);
    }

    LMSiteUser user;
    // An unknown name and a wrong password give the same reply, and both add a failure under the
    // name.
    if (!m_ctx.db->userByName(name, &user) || !LMSiteCrypto::verifyPassword(user.passwordHash, password)) {
        // addFailure returns the new count. For example, the third wrong password returns 3, so
        // this reply already asks for the captcha that the next attempt will need.
        failures = m_ctx.db->addFailure(name);
        if (failures >= kFailuresBeforeCaptcha)
            return LMSiteReply::fail(QStringLiteral("用户名或密码错误"), 401, askCaptcha);
        return LMSiteReply::fail(QStringLiteral("用户名或密码错误"), 401);
    }
    // A successful sign-in resets the count, so the captcha is no longer demanded for this name.
    m_ctx.db->clearFailures(name);
    return signedIn(user.uid, user.username, QStringLiteral("登录成功"));
}

LMSiteReply LMAccountService::registerUser(const LMSiteRequest &request)
{
    const LMSiteQuery &q = request.query;
    if (!q.isValid())
        return invalidBytes();
    const QString name = q.value(QStringLiteral("username"));
    const QString password = q.value(QStringLiteral("password"));
    const QString repeat = q.value(QStringLiteral("password1"));
    const QString answer = q.value(QStringLiteral("captcha"));
    if (name.isEmpty())
        return LMSiteReply::fail(QStringLiteral("请输入用户名"));
    if (!LMSiteInput::isUsername(name))
        return LMSiteReply::fail(QStringLiteral("用户名须为3到20位字母、数字、下划线或汉字"));
    if (!LMSiteInput::isMd5Hex(password) || !LMSiteInput::isMd5Hex(repeat))
        return LMSiteReply::fail(QStringLiteral("密码格式错误"));
    // Case-insensitive because both are hex digests, where upper and lower case spell the same
    // value.
    if (password.compare(repeat, Qt::CaseInsensitive) != 0)
        return LMSiteReply::fail(QStringLiteral("两次输入密码不一致"));
    if (answer.isEmpty())
        return LMSiteReply::fail(QStringLiteral("请输入验证码"));
    LMSiteUser existing;
    // The taken-name check runs before the captcha check, so a 409 leaves the stored register code
    // unused.
    if (m_ctx.db->userByName(name, &existing))
        return LMSiteReply::fail(QStringLiteral("该用户名已被注册"), 409);
    if (!m_ctx.captcha->check(sessionOf(request), kRegister, answer))
        return LMSiteReply::fail(QStringLiteral("验证码错误，请点击图片刷新"), 403);
    QString error;
    // createUser signals failure with a uid of zero or less and fills error, which is only logged;
    // the client gets a generic 500.
    const qint64 uid = m_ctx.db->createUser(name, password, &error);
    if (uid <= 0) {
        qWarning("lmsite: registration failed: %s", qUtf8Printable(error));
        return LMSiteReply::fail(QStringLiteral("注册失败，请稍后再试"), 500);
    }
    return signedIn(uid, name, QStringLiteral("注册成功"));
}

LMSiteReply LMAccountService::signedIn(qint64 uid, const QString &username, const QString &message)
{
    const QString token = m_ctx.db->issueToken(uid);
    // An empty token turns even a correct password or a newly created account into a 500 reply.
    if (token.isEmpty())
        return LMSiteReply::fail(QStringLiteral("登录失败，请稍后再试"), 500);
    return LMSiteReply::ok(json({{QStringLiteral("uid"), QString::number(uid)},
                                 {QStringLiteral("token"), token},
                                 {QStringLiteral("username"), username}}),
                           message);
}

LMSiteReply LMAccountService::captchaPicture(const LMSiteRequest &request, const QString &kind)
{
    const LMSiteQuery &q = request.query;
    if (!q.isValid())
        return invalidBytes();
    // Reads an optional size parameter. Empty uses the fallback. A value that
    // LMSiteInput::isDigits rejects becomes -1, which is below every low bound. Any out-of-range
    // value clears ok, so for example width=500 (above 400) fails the whole request.
    auto number = [&q](const char *key, int fallback, int low, int high, bool *ok) {
        const QString v = q.value(QString::fromLatin1(key));
        if (v.isEmpty())
            return fallback;
        const int n = LMSiteInput::isDigits(v, 4) ? v.toInt() : -1;
        if (n < low || n > high)
            *ok = false;
        return n;
    };
    bool ok = true;
    const int width = number("width", 80, 20, 400, &ok);
    const int height = number("height", 35, 10, 200, &ok);
    const int fs = number("fs", 16, 6, 120, &ok);
    if (!ok)
        return LMSiteReply::fail(QStringLiteral("验证码图片尺寸无效"));
    QString code;
    // Keeps the cookie's session while the store still knows it, otherwise gets a fresh id; the
    // Set-Cookie below hands that id to the client.
    const QString session = m_ctx.captcha->newCode(sessionOf(request), kind, &code);
    LMSiteReply reply = LMSiteReply::binary(LMCaptchaStore::renderPng(code, width, height, fs), "image/png");
    // A cached picture could show a code that the store has already replaced.
    reply.headers.append({QByteArray("Cache-Control"), QByteArray("no-store")});
    reply.headers.append({QByteArray("Set-Cookie"), QByteArray(LMCaptchaStore::kCookieName) + '=' + session.toLatin1()
                                         + "; Path=/account; HttpOnly; SameSite=Lax"});
    return reply;
}
