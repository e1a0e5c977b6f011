/*
 * Turns one HTTP request into a reply. Only GET and HEAD pass. The target is cut to its origin
 * form, then its path is decoded and the query and cookies are parsed into an LMSiteRequest. The
 * request is handed to the account, app or page service by its first path segment. A service that
 * returns nothing and any unknown path both get 404, and the bare root redirects to /www/.
 */
#include "site/lmsiterouter.h"

#include <QRegularExpression>

LMSiteRouter::LMSiteRouter(const LMSiteContext &context)
    : m_account(context)
    , m_app(context)
    , m_pages(context)
{
}

QString LMSiteRouter::baseUrlOf(const LMHttpRequest &request) const
{
    // Addresses the site hands out (games, packages, advertisements) point back at the host
    // the client used, but only a loopback one: the Host header is the client's to choose.
    static const QRegularExpression loopback(QStringLiteral("^(127\\.0\\.0\\.1|localhost|\\[::1\\]):[0-9]{1,5}$"));
    const QString host = QString::fromLatin1(request.header("host"));
    if (loopback.match(host).hasMatch())
        return QStringLiteral("http://") + host;
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

namespace {
// Absolute form (through a proxy): keep the path and query only.
QByteArray originForm(const QByteArray &target)
{
    if (!target.startsWith("http://"))
        return target;
    const int slash = target.indexOf('/', 7);
    return slash < 0 ? QByteArray("/") : target.mid(slash);
}
}

bool LMSiteRouter::checksPassword(const LMHttpRequest &request)
{
    const QByteArray target = originForm(request.target);
    // With no "?", indexOf yields -1 and left(-1) keeps the whole target. The path is compared as
    // raw, undecoded bytes with its host prefix included.
    const QByteArray path = target.left(target.indexOf('?'));
    return path == "/account/login_box/service.html" || path == "/account/register_box/service.html"
            || path == "/app/box_client/bind_account";
}

LMSiteReply LMSiteRouter::route(const LMHttpRequest &request)
{
    if (request.method != "GET" && request.method != "HEAD") {
        LMSiteReply refused = LMSiteReply::fail(QStringLiteral("不支持的请求方式"), 405);
        // fail writes 405 only into the JSON body, so the HTTP status is set here too.
        refused.status = 405;
        refused.headers.append({QByteArray("Allow"), QByteArray("GET, HEAD")});
        return refused;
    }
    const QByteArray target = originForm(request.target);
    const int question = target.indexOf('?');
    const QByteArray rawPath = question < 0 ? target : target.left(question);
    LMSiteRequest r;
    QString fullPath;
    // A path that is not valid UTF-8 or holds %00 is answered with 404 before the query is parsed.
    if (!LMSiteQuery::decodeUtf8(rawPath, &fullPath))
        return LMSiteReply::notFound();
    r.query = LMSiteQuery(question < 0 ? QByteArray() : target.mid(question + 1));
    r.baseUrl = baseUrlOf(request);
    for (const QByteArray &part : request.header("cookie").split(';')) {
        const int eq = part.indexOf('=');
        // Pieces with no name (eq <= 0) are skipped; a name sent twice keeps its last value
        // because insert replaces.
        if (eq > 0)
            r.cookies.insert(part.left(eq).trimmed(), part.mid(eq + 1).trimmed());
    }

    static const QString prefixes[] = {QStringLiteral("/account"), QStringLiteral("/app"), QStringLiteral("/pay"),
                                       QStringLiteral("/www"), QStringLiteral("/bbs")};
    for (const QString &prefix : prefixes) {
        // The prefix must match alone or be followed by "/", so "/apple" does not reach the /app
        // service.
        if (fullPath != prefix && !fullPath.startsWith(prefix + QLatin1Char('/')))
            continue;
        r.path = fullPath.mid(prefix.size());
        // A bare "/www" gives the service the path "/".
        if (r.path.isEmpty())
            r.path = QStringLiteral("/");
        std::optional<LMSiteReply> reply;
        if (prefix == QLatin1String("/account"))
            reply = m_account.handle(r);
        else if (prefix == QLatin1String("/app"))
            reply = m_app.handle(r);
        else
            reply = m_pages.handle(prefix, r);
        // An empty optional means the service has no such page.
        return reply ? *reply : LMSiteReply::notFound();
    }
    if (fullPath == QLatin1String("/"))
        return LMSiteReply::redirect(r.baseUrl + QStringLiteral("/www/"));
    return LMSiteReply::notFound();
}
