/*
 * Provides the helpers that the application areas share: compact JSON for objects and arrays, HTML
 * escaping, an HTML error page, the invalid-character reply, page rendering and game play
 * addresses.
 */
#include "site/lmapparea.h"

#include "site/lmsiteinput.h"
#include "site/lmsitepages.h"

#include <QJsonDocument>

QByteArray LMAppArea::json(const QJsonObject &o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

QByteArray LMAppArea::json(const QJsonArray &a)
{
    return QJsonDocument(a).toJson(QJsonDocument::Compact);
}

QString LMAppArea::esc(const QString &text)
{
    return LMSiteInput::htmlEscape(text);
}

LMSiteReply LMAppArea::errorPage(const QString &message, int status)
{
    return LMSiteReply::html(LMSitePages::errorPage(QStringLiteral("提示"), message), status);
}

LMSiteReply LMAppArea::invalidBytes()
{
    return LMSiteReply::fail(QStringLiteral("请求参数包含无效字符"));
}

// The base and app entries are always set from the request, replacing any caller value under those
// keys.
QString LMAppArea::page(const QString &name, QHash<QString, QString> values, const LMSiteRequest &request) const
{
    values.insert(QStringLiteral("base"), request.baseUrl);
    values.insert(QStringLiteral("app"), request.host(QStringLiteral("/app")));
    return QString::fromUtf8(LMSitePages::render(name, values));
}

QString LMAppArea::gameUrl(const QString &baseUrl, const QString &gid, const QString &sid, qint64 subuid) const
{
    // Empty unless both gid and sid are set, which is what game-less bindings show. For example,
    // gid 3, sid 12, subuid 45 give baseUrl +
    // /app/box_game/play?gid=3&sid=12&subuid=45&jump_to=box, and subuid 0 drops that parameter.
    if (gid.isEmpty() || sid.isEmpty())
        return {};
    QString url = baseUrl + QStringLiteral("/app/box_game/play?gid=%1&sid=%2").arg(gid, sid);
    if (subuid > 0)
        url += QStringLiteral("&subuid=%1").arg(subuid);
    return url + QStringLiteral("&jump_to=box");
}
