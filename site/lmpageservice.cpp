/*
 * Serves the plain site pages under three prefixes. handle matches the prefix and then the path
 * within it, and answers each known page by rendering a named template through render, or by
 * returning a static asset straight from LMSitePages. render adds the shared values before the
 * template is filled: the base address, the app address, and a signed-in line read from the LMSITE
 * browser-session cookie. An unknown path gives std::nullopt so the caller can try other handlers.
 * A known path with a bad news id or a missing asset gives a not-found reply instead.
 */
#include "site/lmpageservice.h"

#include "site/lmsitedatabase.h"
#include "site/lmsiteinput.h"
#include "site/lmsitepages.h"

LMSiteReply LMPageService::render(const QString &name, const LMSiteRequest &request, QHash<QString, QString> values)
{
    values.insert(QStringLiteral("base"), request.baseUrl);
    values.insert(QStringLiteral("app"), request.host(QStringLiteral("/app")));
    LMSiteUser user;
    // The LMSITE cookie carries a web session opened by the pane service's redirect.
    // webSessionUser gives 0 for a missing, malformed or expired session, and then the
    // not-signed-in label is shown.
    const qint64 uid = m_ctx.db->webSessionUser(QString::fromLatin1(request.cookies.value("LMSITE")));
    values.insert(QStringLiteral("who"), uid > 0 && m_ctx.db->userById(uid, &user)
                          ? QStringLiteral("欢迎，") + user.username : QStringLiteral("未登录"));
    return LMSiteReply::html(LMSitePages::render(name, values));
}

std::optional<LMSiteReply> LMPageService::handle(const QString &prefix, const LMSiteRequest &request)
{
    const QString &path = request.path;
    if (prefix == QLatin1String("/pay")) {
        if (path == QLatin1String("/") || path == QLatin1String("/payment.html"))
            return render(QStringLiteral("pay.html"), request);
        return std::nullopt;
    }
    if (prefix == QLatin1String("/www")) {
        if (path == QLatin1String("/") || path == QLatin1String("/index.html"))
            return render(QStringLiteral("www_home.html"), request);
        if (path == QLatin1String("/service.html"))
            return render(QStringLiteral("www_service.html"), request);
        if (path == QLatin1String("/news.html")) {
            static const QStringList titles = {QStringLiteral("贪吃蛇大作战 电信3服今日开启"),
                                               QStringLiteral("砖块英雄 新手礼包免费领"),
                                               QStringLiteral("充值满100送20，限时活动")};
            qint64 id = 0;
            // News ids run from 1 to the number of titles: id=2 shows titles.at(1), and any id
            // above 3 is not found.
            if (!LMSiteInput::parseId(request.query.value(QStringLiteral("id")), &id) || id > titles.size())
                return LMSiteReply::notFound();
            return render(QStringLiteral("www_news.html"), request, {{QStringLiteral("title"), titles.at(int(id - 1))}});
        }
        if (path.startsWith(QLatin1String("/static/"))) {
            QByteArray type;
            // mid(8) drops the leading "/static/", so "/static/app.css" asks for the asset
            // "static/app.css". An empty body counts as an absent asset.
            const QByteArray body = LMSitePages::asset(QStringLiteral("static/") + path.mid(8), &type);
            if (body.isEmpty())
                return LMSiteReply::notFound();
            return LMSiteReply::binary(body, type);
        }
        return std::nullopt;
    }
    if (prefix == QLatin1String("/bbs")) {
        if (path == QLatin1String("/") || path == QLatin1String("/index.html"))
            return render(QStringLiteral("bbs_home.html"), request);
        if (path == QLatin1String("/thread-202264-1.html"))
            return render(QStringLiteral("bbs_thread.html"), request);
        return std::nullopt;
    }
    return std::nullopt;
}
