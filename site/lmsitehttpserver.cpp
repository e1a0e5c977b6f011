#include "site/lmsitehttpserver.h"

#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QRegularExpression>
#include <QTcpSocket>

LMSiteHttpServer::LMSiteHttpServer(const LMSiteContext &context, QObject *parent)
    : QAbstractHttpServer(parent)
    , m_ctx(context)
    , m_account(context)
    , m_app(context)
    , m_pages(context)
{
}

bool LMSiteHttpServer::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    send(request, socket, dispatch(request));
    return true;
}

void LMSiteHttpServer::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket)
{
    send(request, socket, LMSiteReply::notFound());
}

QString LMSiteHttpServer::baseUrlOf(const QHttpServerRequest &request) const
{
    // Addresses the site hands out (game, package, advertisement) point back at the host the
    // client used, but only a loopback one: the Host header is the client's to choose.
    static const QRegularExpression loopback(QStringLiteral("^(127\\.0\\.0\\.1|localhost|\\[::1\\]):[0-9]{1,5}$"));
    const QString host = QString::fromLatin1(request.value("Host"));
    if (loopback.match(host).hasMatch())
        return QStringLiteral("http://") + host;
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

LMSiteReply LMSiteHttpServer::dispatch(const QHttpServerRequest &request)
{
    if (request.method() != QHttpServerRequest::Method::Get && request.method() != QHttpServerRequest::Method::Head)
    {
        LMSiteReply refused = LMSiteReply::fail(QStringLiteral("不支持的请求方式"), 405);
        refused.status = 405;
        refused.headers.append({QByteArray("Allow"), QByteArray("GET, HEAD")});
        return refused;
    }

    LMSiteRequest r;
    const QUrl url = request.url();
    const QString fullPath = url.path(QUrl::FullyDecoded);
    r.query = LMSiteQuery(url.query(QUrl::FullyEncoded).toLatin1());
    r.baseUrl = baseUrlOf(request);
    const QByteArray cookieHeader = request.value("Cookie");
    for (const QByteArray &part : cookieHeader.split(';')) {
        const int eq = part.indexOf('=');
        if (eq > 0)
            r.cookies.insert(part.left(eq).trimmed(), part.mid(eq + 1).trimmed());
    }

    static const QString prefixes[] = {QStringLiteral("/account"), QStringLiteral("/app"), QStringLiteral("/pay"),
                                       QStringLiteral("/www"), QStringLiteral("/bbs")};
    for (const QString &prefix : prefixes) {
        if (fullPath != prefix && !fullPath.startsWith(prefix + QLatin1Char('/')))
            continue;
        r.path = fullPath.mid(prefix.size());
        if (r.path.isEmpty())
            r.path = QStringLiteral("/");
        std::optional<LMSiteReply> reply;
        if (prefix == QLatin1String("/account"))
            reply = m_account.handle(r);
        else if (prefix == QLatin1String("/app"))
            reply = m_app.handle(r);
        else
            reply = m_pages.handle(prefix, r);
        return reply ? *reply : LMSiteReply::notFound();
    }
    if (fullPath == QLatin1String("/"))
        return LMSiteReply::redirect(r.baseUrl + QStringLiteral("/www/"));
    r.path = fullPath;
    std::optional<LMSiteReply> reply = m_pages.handle(QString(), r);
    return reply ? *reply : LMSiteReply::notFound();
}

void LMSiteHttpServer::send(const QHttpServerRequest &request, QTcpSocket *socket, const LMSiteReply &reply)
{
    QHttpServerResponder responder = makeResponder(request, socket);
    responder.writeStatusLine(QHttpServerResponder::StatusCode(reply.status));
    responder.writeHeader("Content-Type", reply.contentType);
    responder.writeHeader("Content-Length", QByteArray::number(reply.body.size()));
    responder.writeHeader("X-Content-Type-Options", "nosniff");
    for (const auto &header : reply.headers)
        responder.writeHeader(header.first, header.second);
    if (request.method() == QHttpServerRequest::Method::Head)
        responder.writeBody(QByteArray());
    else
        responder.writeBody(reply.body);
}
