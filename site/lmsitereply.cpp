/*
 * Builds replies: envelope writes the JSON body with status, message and data as raw bytes, and
 * the other factories set the HTTP status, content type and headers around a body they are given.
 */
#include "site/lmsitereply.h"

#include <QJsonDocument>
#include <QJsonObject>

// The status argument goes into the body only; the reply's HTTP status stays at its default 200,
// so a caller that needs another one sets it afterwards.
LMSiteReply LMSiteReply::envelope(int status, const QString &message, const QByteArray &dataJson)
{
    // Built by hand so that "data" keeps the exact JSON the service produced.
    const QByteArray msg = QJsonDocument(QJsonObject{{QStringLiteral("m"), message}})
                               .toJson(QJsonDocument::Compact);
    // msg is {"m":"..."}: cut the quoted string out of it.
    const QByteArray quoted = msg.mid(5, msg.size() - 6);
    LMSiteReply reply;
    reply.contentType = "application/json; charset=utf-8";
    // For message "ok", msg is {"m":"ok"}, 10 bytes, so quoted is mid(5, 4), the string "ok" with
    // its quotes and escapes. An empty dataJson is written as null so the body stays valid JSON.
    reply.body = "{\"status\":" + QByteArray::number(status) + ",\"message\":" + quoted
            + ",\"data\":" + (dataJson.isEmpty() ? QByteArray("null") : dataJson) + "}";
    return reply;
}

LMSiteReply LMSiteReply::ok(const QByteArray &dataJson, const QString &message)
{
    return envelope(200, message, dataJson);
}

LMSiteReply LMSiteReply::fail(const QString &message, int status, const QByteArray &dataJson)
{
    // The default 400 ends up in the body's status field, not in the HTTP status.
    return envelope(status, message, dataJson);
}

LMSiteReply LMSiteReply::html(const QByteArray &body, int status)
{
    LMSiteReply reply;
    // The content type keeps its HTML default.
    reply.status = status;
    reply.body = body;
    return reply;
}

LMSiteReply LMSiteReply::binary(const QByteArray &body, const QByteArray &contentType)
{
    LMSiteReply reply;
    reply.contentType = contentType;
    reply.body = body;
    return reply;
}

LMSiteReply LMSiteReply::redirect(const QString &location)
{
    LMSiteReply reply;
    reply.status = 302;
    // The location goes out as UTF-8 bytes exactly as given, with no escaping.
    reply.headers.append({QByteArray("Location"), location.toUtf8()});
    reply.body = "<!DOCTYPE html><meta charset=\"utf-8\"><title>跳转中</title><p>正在跳转…</p>";
    return reply;
}

LMSiteReply LMSiteReply::notFound()
{
    return html("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>页面不存在</title></head>"
                "<body><h1>404</h1><p>您访问的页面不存在。</p></body></html>", 404);
}
