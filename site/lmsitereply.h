/*
 * Holds one HTTP answer and the factories that fill it in. With the defaults, a bare reply is a
 * 200 HTML page with no extra headers.
 */
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

// One answer: status, content type, body and any extra header lines (Set-Cookie, Location).
struct LMSiteReply
{
    int status = 200;
    QByteArray contentType = "text/html; charset=utf-8";
    QByteArray body;
    // Extra header lines as name and value pairs, sent in order; redirect adds Location and the
    // router adds Allow.
    QList<QPair<QByteArray, QByteArray>> headers;

    // dataJson is placed in the body unchanged, so it must already be valid JSON.
    static LMSiteReply envelope(int status, const QString &message, const QByteArray &dataJson = "null");
    static LMSiteReply ok(const QByteArray &dataJson, const QString &message = QStringLiteral("成功"));
    static LMSiteReply fail(const QString &message, int status = 400, const QByteArray &dataJson = "null");
    static LMSiteReply html(const QByteArray &body, int status = 200);
    static LMSiteReply binary(const QByteArray &body, const QByteArray &contentType);
    static LMSiteReply redirect(const QString &location);
    static LMSiteReply notFound();
};
