#include "site/lmappservice.h"

#include "site/lmpackagebuilder.h"
#include "site/lmsitecrypto.h"
#include "site/lmsitedatabase.h"
#include "site/lmsiteinput.h"
#include "site/lmsitepages.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>

namespace {
constexpr int kNoteLength = 50;

QByteArray json(const QJsonObject &o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

QByteArray json(const QJsonArray &a)
{
    return QJsonDocument(a).toJson(QJsonDocument::Compact);
}

QString esc(const QString &text)
{
    return LMSiteInput::htmlEscape(text);
}

LMSiteReply errorPage(const QString &message, int status = 403)
{
    return LMSiteReply::html(LMSitePages::errorPage(QStringLiteral("提示"), message), status);
}

LMSiteReply invalidBytes()
{
    return LMSiteReply::fail(QStringLiteral("请求参数包含无效字符"));
}
}

std::optional<LMSiteReply> LMAppService::handle(const LMSiteRequest &request)
{
    using Handler = LMSiteReply (LMAppService::*)(const LMSiteRequest &);
    static const QHash<QString, Handler> routes = {
        {QStringLiteral("/box_client/index.html"), &LMAppService::homePane},
        {QStringLiteral("/box_server/recent"), &LMAppService::recentPane},
        {QStringLiteral("/box_client/mygames"), &LMAppService::myGamesPane},
        {QStringLiteral("/box_game/hall"), &LMAppService::gameHall},
        {QStringLiteral("/box_game/gift_gameinfo.html"), &LMAppService::giftOverview},
        {QStringLiteral("/box_game/gift"), &LMAppService::giftOfGame},
        {QStringLiteral("/box_game/gift_claim"), &LMAppService::claimGift},
        {QStringLiteral("/box_game/server_list"), &LMAppService::serverList},
        {QStringLiteral("/box_game/play"), &LMAppService::playGame},
        {QStringLiteral("/box_game/part"), &LMAppService::gamePart},
        {QStringLiteral("/box_client/select_page"), &LMAppService::selectPage},
        {QStringLiteral("/box_client/boxad"), &LMAppService::ads},
        {QStringLiteral("/box_client/game_plugin"), &LMAppService::gamePlugins},
        {QStringLiteral("/box_client/gamebox_plugin"), &LMAppService::boxPlugins},
        {QStringLiteral("/box_client/account_list"), &LMAppService::accountList},
        {QStringLiteral("/box_client/bind_account"), &LMAppService::bindAccount},
        {QStringLiteral("/box_client/add_acount_game"), &LMAppService::addAccountGame},
        {QStringLiteral("/box_client/Edit_Note"), &LMAppService::editNote},
        {QStringLiteral("/box_client/Delete_Account"), &LMAppService::deleteBinding},
        {QStringLiteral("/box_client/delete_parent_account"), &LMAppService::deleteBinding},
        {QStringLiteral("/box_client/newversion"), &LMAppService::newVersion},
        {QStringLiteral("/box_redirect/index"), &LMAppService::redirect},
    };
    const auto it = routes.constFind(request.path);
    if (it != routes.constEnd())
        return (this->*it.value())(request);
    if (request.path.startsWith(QLatin1String("/download/")))
        return download(request);
    return std::nullopt;
}

bool LMAppService::signedIn(const LMSiteRequest &request, Answer answer, qint64 *uid, LMSiteReply *failure)
{
    const LMSiteQuery &q = request.query;
    QString message;
    if (!q.isValid())
        message = QStringLiteral("请求参数包含无效字符");
    else if (q.value(QStringLiteral("uid")).isEmpty() || q.value(QStringLiteral("token")).isEmpty())
        message = QStringLiteral("请先登录");
    else if (!LMSiteInput::parseId(q.value(QStringLiteral("uid")), uid)
             || !LMSiteInput::isToken(q.value(QStringLiteral("token")))
             || !m_ctx.db->checkToken(*uid, q.value(QStringLiteral("token"))))
        message = QStringLiteral("登录已失效，请重新登录");
    if (message.isEmpty())
        return true;
    *failure = answer == Answer::Json ? LMSiteReply::fail(message, 401) : errorPage(message, 401);
    return false;
}

QString LMAppService::page(const QString &name, QHash<QString, QString> values, const LMSiteRequest &request) const
{
    values.insert(QStringLiteral("base"), request.baseUrl);
    values.insert(QStringLiteral("app"), request.host(QStringLiteral("/app")));
    return QString::fromUtf8(LMSitePages::render(name, values));
}

QString LMAppService::gameUrl(const QString &baseUrl, const QString &gid, const QString &sid, qint64 subuid) const
{
    if (gid.isEmpty() || sid.isEmpty())
        return {};
    QString url = baseUrl + QStringLiteral("/app/box_game/play?gid=%1&sid=%2").arg(gid, sid);
    if (subuid > 0)
        url += QStringLiteral("&subuid=%1").arg(subuid);
    return url + QStringLiteral("&jump_to=box");
}

namespace {
QString gameCard(const QString &app, const LMSiteGame &g, const QString &serverHint, const QString &playUrl)
{
    return QStringLiteral("<div class=\"card\"><div class=\"cover cover-%1\"><span>%2</span></div>"
                          "<div class=\"card-body\"><h3>%2</h3><p>%3</p><p class=\"hint\">%4</p>"
                          "<a class=\"btn\" target=\"_blank\" href=\"%5\">开始游戏</a> "
                          "<a class=\"link\" target=\"_blank\" href=\"%6/box_game/server_list?gid=%1\">选择区服</a> "
                          "<a class=\"link\" target=\"_blank\" href=\"%6/box_game/play?gid=%1&amp;jump_to=pc\">在浏览器中玩</a>"
                          "</div></div>")
            .arg(QString::number(g.gid), esc(g.name), esc(g.summary), esc(serverHint), esc(playUrl), esc(app));
}
}

LMSiteReply LMAppService::homePane(const LMSiteRequest &request)
{
    qint64 uid = 0;
    LMSiteReply failure;
    if (!signedIn(request, Answer::Page, &uid, &failure))
        return failure;
    LMSiteUser user;
    m_ctx.db->userById(uid, &user);
    const QString app = request.host(QStringLiteral("/app"));
    QString cards;
    for (const LMSiteGame &g : m_ctx.db->games()) {
        const QList<LMSiteGameServer> servers = m_ctx.db->servers(g.gid);
        const QString sid = servers.isEmpty() ? QString() : QString::number(servers.last().sid);
        const QString hint = servers.isEmpty() ? QString() : QStringLiteral("最新区服：") + servers.last().name;
        cards += gameCard(app, g, hint, gameUrl(request.baseUrl, QString::number(g.gid), sid));
    }
    return LMSiteReply::html(page(QStringLiteral("box_index.html"),
                                  {{QStringLiteral("username"), user.username}, {QStringLiteral("cards"), cards}},
                                  request).toUtf8());
}

LMSiteReply LMAppService::recentPane(const LMSiteRequest &request)
{
    qint64 uid = 0;
    LMSiteReply failure;
    if (!signedIn(request, Answer::Page, &uid, &failure))
        return failure;
    QString rows;
    for (const auto &entry : m_ctx.db->recent(uid, 8)) {
        rows += QStringLiteral("<li><a target=\"_blank\" href=\"%1\">%2<span class=\"server\">%3</span></a></li>")
                    .arg(esc(gameUrl(request.baseUrl, QString::number(entry.first.gid),
                                     QString::number(entry.second.sid))),
                         esc(entry.first.name), esc(entry.second.name));
    }
    if (rows.isEmpty())
        rows = QStringLiteral("<li class=\"empty\">还没有玩过游戏，去游戏大厅看看吧</li>");
    return LMSiteReply::html(page(QStringLiteral("box_recent.html"), {{QStringLiteral("rows"), rows}}, request).toUtf8());
}

LMSiteReply LMAppService::myGamesPane(const LMSiteRequest &request)
{
    qint64 uid = 0;
    LMSiteReply failure;
    if (!signedIn(request, Answer::Page, &uid, &failure))
        return failure;
    QString rows;
    QSet<qint64> seen;
    const auto addGame = [&](qint64 gid, const QString &sid, const QString &extra) {
        LMSiteGame g;
        if (seen.contains(gid) || !m_ctx.db->game(gid, &g))
            return;
        seen.insert(gid);
        rows += QStringLiteral("<li><a target=\"_blank\" href=\"%1\"><span class=\"icon cover-%2\"></span>%3</a>"
                               "<span class=\"server\">%4</span></li>")
                    .arg(esc(gameUrl(request.baseUrl, QString::number(gid), sid)), QString::number(gid),
                         esc(g.name), esc(extra));
    };
    for (const auto &entry : m_ctx.db->recent(uid, 50))
        addGame(entry.first.gid, QString::number(entry.second.sid), entry.second.name);
    for (const LMSiteBinding &b : m_ctx.db->bindingsOf(uid)) {
        LMSiteGameServer s;
        if (!b.gid.isEmpty() && m_ctx.db->server(b.sid.toLongLong(), &s))
            addGame(b.gid.toLongLong(), b.sid, s.name + QStringLiteral("（小号）"));
    }
    if (rows.isEmpty())
        rows = QStringLiteral("<li class=\"empty\">暂无游戏</li>");
    return LMSiteReply::html(page(QStringLiteral("box_mygames.html"),
                                  {{QStringLiteral("rows"), rows},
                                   {QStringLiteral("hall"), request.host(QStringLiteral("/app/box_game/hall"))}},
                                  request).toUtf8());
}

LMSiteReply LMAppService::gameHall(const LMSiteRequest &request)
{
    qint64 uid = 0;
    LMSiteReply failure;
    if (!signedIn(request, Answer::Page, &uid, &failure))
        return failure;
    const QString app = request.host(QStringLiteral("/app"));
    QString cards;
    for (const LMSiteGame &g : m_ctx.db->games()) {
        const QList<LMSiteGameServer> servers = m_ctx.db->servers(g.gid);
        QString hint = QStringLiteral("共%1个区服").arg(servers.size());
        const QString sid = servers.isEmpty() ? QString() : QString::number(servers.first().sid);
        cards += gameCard(app, g, hint, gameUrl(request.baseUrl, QString::number(g.gid), sid));
    }
    return LMSiteReply::html(page(QStringLiteral("game_hall.html"), {{QStringLiteral("cards"), cards}}, request).toUtf8());
}

LMSiteReply LMAppService::giftOverview(const LMSiteRequest &request)
{
    qint64 uid = 0;
    LMSiteReply failure;
    if (!signedIn(request, Answer::Page, &uid, &failure))
        return failure;
    QString rows;
    for (const LMSiteGift &gift : m_ctx.db->gifts(0)) {
        LMSiteGame g;
        m_ctx.db->game(gift.gid, &g);
        rows += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td><td><button class=\"btn small\" "
                               "data-gift=\"%4\">领取</button><span class=\"code\" id=\"code-%4\"></span></td></tr>")
                    .arg(esc(g.name), esc(gift.name), esc(gift.content), QString::number(gift.giftId));
    }
    return LMSiteReply::html(page(QStringLiteral("gift_overview.html"),
                                  {{QStringLiteral("rows"), rows},
                                   {QStringLiteral("uid"), request.query.value(QStringLiteral("uid"))},
                                   {QStringLiteral("token"), request.query.value(QStringLiteral("token"))}},
                                  request).toUtf8());
}

LMSiteReply LMAppService::giftOfGame(const LMSiteRequest &request)
{
    qint64 uid = 0;
    LMSiteReply failure;
    if (!signedIn(request, Answer::Page, &uid, &failure))
        return failure;
    const QString gameId = request.query.value(QStringLiteral("game_id"));
    qint64 gid = 0;
    LMSiteGame g;
    QString rows;
    QString title;
    // The home tab and custom addresses have no game: show every gift then.
    if (gameId.isEmpty()) {
        title = QStringLiteral("全部礼包");
    } else if (!LMSiteInput::parseId(gameId, &gid) || !m_ctx.db->game(gid, &g)) {
        return errorPage(QStringLiteral("游戏不存在"), 404);
    } else {
        title = g.name + QStringLiteral(" 礼包");
    }
    for (const LMSiteGift &gift : m_ctx.db->gifts(gid)) {
        rows += QStringLiteral("<tr><td>%1</td><td>%2</td><td><button class=\"btn small\" data-gift=\"%3\">领取"
                               "</button><span class=\"code\" id=\"code-%3\"></span></td></tr>")
                    .arg(esc(gift.name), esc(gift.content), QString::number(gift.giftId));
    }
    return LMSiteReply::html(page(QStringLiteral("gift_game.html"),
                                  {{QStringLiteral("title"), title}, {QStringLiteral("rows"), rows},
                                   {QStringLiteral("uid"), request.query.value(QStringLiteral("uid"))},
                                   {QStringLiteral("token"), request.query.value(QStringLiteral("token"))}},
                                  request).toUtf8());
}

LMSiteReply LMAppService::claimGift(const LMSiteRequest &request)
{
    qint64 uid = 0;
    LMSiteReply failure;
    if (!signedIn(request, Answer::Json, &uid, &failure))
        return failure;
    qint64 giftId = 0;
    LMSiteGift gift;
    if (!LMSiteInput::parseId(request.query.value(QStringLiteral("gift_id")), &giftId) || !m_ctx.db->gift(giftId, &gift))
        return LMSiteReply::fail(QStringLiteral("礼包不存在"), 404);
    const QString code = m_ctx.db->claimGift(uid, giftId);
    if (code.isEmpty())
        return LMSiteReply::fail(QStringLiteral("领取失败，请稍后再试"), 500);
    return LMSiteReply::ok(json({{QStringLiteral("code"), code}, {QStringLiteral("name"), gift.name}}),
                           QStringLiteral("领取成功"));
}

LMSiteReply LMAppService::selectPage(const LMSiteRequest &request)
{
    QJsonArray games;
    for (const LMSiteGame &g : m_ctx.db->games()) {
        QJsonArray servers;
        for (const LMSiteGameServer &s : m_ctx.db->servers(g.gid))
            servers.append(QJsonObject{{QStringLiteral("sid"), QString::number(s.sid)}, {QStringLiteral("name"), s.name}});
        games.append(QJsonObject{{QStringLiteral("gid"), QString::number(g.gid)},
                                 {QStringLiteral("name"), g.name},
                                 {QStringLiteral("platform"), g.platform},
                                 {QStringLiteral("servers"), servers}});
    }
    // Embedded in a script element: keep "</" from closing it.
    QString data = QString::fromUtf8(json(games)).replace(QLatin1String("</"), QLatin1String("<\\/"));
    return LMSiteReply::html(page(QStringLiteral("select_page.html"), {{QStringLiteral("games_json"), data}},
                                  request).toUtf8());
}

LMSiteReply LMAppService::serverList(const LMSiteRequest &request)
{
    qint64 gid = 0;
    LMSiteGame g;
    if (!request.query.isValid() || !LMSiteInput::parseId(request.query.value(QStringLiteral("gid")), &gid)
            || !m_ctx.db->game(gid, &g))
        return errorPage(QStringLiteral("游戏不存在"), 404);
    QString rows;
    const QList<LMSiteGameServer> servers = m_ctx.db->servers(gid);
    for (int i = servers.size() - 1; i >= 0; --i) {
        QString url = request.baseUrl + QStringLiteral("/app/box_game/play?gid=%1&sid=%2").arg(gid).arg(servers[i].sid);
        // Keep the player's credentials when the list itself was opened with them.
        qint64 uid = 0;
        const QString token = request.query.value(QStringLiteral("token"));
        if (LMSiteInput::parseId(request.query.value(QStringLiteral("uid")), &uid) && LMSiteInput::isToken(token))
            url += QStringLiteral("&uid=%1&token=%2").arg(uid).arg(token);
        rows += QStringLiteral("<li><a href=\"%1\">%2%3</a></li>")
                    .arg(esc(url), esc(servers[i].name),
                         i == servers.size() - 1 ? QStringLiteral("<span class=\"tag\">新服</span>") : QString());
    }
    return LMSiteReply::html(page(QStringLiteral("server_list.html"),
                                  {{QStringLiteral("game"), g.name}, {QStringLiteral("rows"), rows},
                                   {QStringLiteral("gid"), QString::number(gid)}},
                                  request).toUtf8());
}

LMSiteReply LMAppService::playGame(const LMSiteRequest &request)
{
    const LMSiteQuery &q = request.query;
    qint64 gid = 0;
    LMSiteGame g;
    if (!q.isValid() || !LMSiteInput::parseId(q.value(QStringLiteral("gid")), &gid) || !m_ctx.db->game(gid, &g))
        return errorPage(QStringLiteral("游戏不存在"), 404);
    LMSiteGameServer server;
    qint64 sid = 0;
    if (q.has(QStringLiteral("sid"))) {
        if (!LMSiteInput::parseId(q.value(QStringLiteral("sid")), &sid) || !m_ctx.db->server(sid, &server)
                || server.gid != gid)
            return errorPage(QStringLiteral("区服不存在"), 404);
    } else {
        const QList<LMSiteGameServer> servers = m_ctx.db->servers(gid);
        if (!servers.isEmpty())
            server = servers.first();
    }
    // Credentials are optional (a game opened in the default browser has none), but given
    // ones must be right.
    QString player = QStringLiteral("游客");
    if (q.has(QStringLiteral("uid")) || q.has(QStringLiteral("token"))) {
        qint64 uid = 0;
        LMSiteReply failure;
        if (!signedIn(request, Answer::Page, &uid, &failure))
            return failure;
        LMSiteUser user;
        m_ctx.db->userById(uid, &user);
        player = user.username;
        qint64 subuid = 0;
        if (LMSiteInput::parseId(q.value(QStringLiteral("subuid")), &subuid)) {
            for (const LMSiteBinding &b : m_ctx.db->bindingsOf(uid)) {
                if (b.parentUid == uid && b.childUid == subuid) {
                    player = b.childName;
                    break;
                }
            }
        }
        if (server.sid > 0)
            m_ctx.db->recordPlay(uid, gid, server.sid);
    }
    return LMSiteReply::html(page(QStringLiteral("games/") + g.page,
                                  {{QStringLiteral("title"), g.name}, {QStringLiteral("server"), server.name},
                                   {QStringLiteral("player"), player}, {QStringLiteral("gid"), QString::number(gid)}},
                                  request).toUtf8());
}

LMSiteReply LMAppService::gamePart(const LMSiteRequest &request)
{
    // Pieces the games load into frames and popups.
    const QString name = request.query.value(QStringLiteral("name"));
    static const QStringList parts = {QStringLiteral("rank"), QStringLiteral("news")};
    if (!parts.contains(name))
        return LMSiteReply::notFound();
    return LMSiteReply::html(page(QStringLiteral("games/part_") + name + QStringLiteral(".html"), {}, request).toUtf8());
}

LMSiteReply LMAppService::redirect(const LMSiteRequest &request)
{
    qint64 uid = 0;
    LMSiteReply failure;
    if (!signedIn(request, Answer::Page, &uid, &failure))
        return failure;
    const QString target = request.query.tail(QStringLiteral("url"));
    const QUrl url(target, QUrl::TolerantMode);
    const QUrl base(request.baseUrl);
    // Only addresses of this site are forwarded: an open redirect would let any link that
    // carries a user's credentials send the user anywhere.
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))
            || url.host() != base.host() || url.port(80) != base.port(80))
        return errorPage(QStringLiteral("跳转地址无效"), 400);
    // The redirect signs the user in on the site's pages with a browser session of its own;
    // the client's token is not put into a cookie.
    LMSiteReply reply = LMSiteReply::redirect(url.toString(QUrl::FullyEncoded));
    const QString session = m_ctx.db->openWebSession(uid);
    if (!session.isEmpty())
        reply.headers.append({QByteArray("Set-Cookie"),
                              "LMSITE=" + session.toLatin1() + "; Path=/; HttpOnly; SameSite=Lax"});
    return reply;
}

LMSiteReply LMAppService::ads(const LMSiteRequest &request)
{
    qint64 uid = 0;
    LMSiteReply failure;
    if (!signedIn(request, Answer::Json, &uid, &failure))
        return failure;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    QJsonArray list;
    for (const LMSiteAd &ad : m_ctx.db->ads()) {
        // Each advertisement runs in windows of its period; it ends at the end of the current one.
        const qint64 period = qMax<qint64>(60, ad.period);
        const qint64 end = (now / period + 1) * period;
        list.append(QJsonObject{{QStringLiteral("name"), ad.name},
                                {QStringLiteral("url"), request.baseUrl + ad.url},
                                {QStringLiteral("etime"), QString::number(end)}});
    }
    return LMSiteReply::ok(json(list));
}

namespace {
QJsonObject pluginJson(const LMSitePlugin &p, const QString &baseUrl, bool withVersion)
{
    return QJsonObject{{QStringLiteral("plugin_name"), p.name},
                       {QStringLiteral("plugin_usemethod"), p.useMethod},
                       {QStringLiteral("plugin_desc"), p.description},
                       {QStringLiteral("plugin_url"),
                        baseUrl + QStringLiteral("/app/download/plugins/") + p.name + QStringLiteral(".zip")},
                       {QStringLiteral("version"), withVersion ? p.version : QString()}};
}
}

LMSiteReply LMAppService::gamePlugins(const LMSiteRequest &request)
{
    const LMSiteQuery &q = request.query;
    if (!q.isValid())
        return invalidBytes();
    const QString gameId = q.value(QStringLiteral("game_id"));
    if (gameId.isEmpty())
        return LMSiteReply::fail(QStringLiteral("缺少游戏编号"));
    qint64 gid = 0;
    LMSiteGame g;
    if (!LMSiteInput::parseId(gameId, &gid) || !m_ctx.db->game(gid, &g))
        return LMSiteReply::fail(QStringLiteral("游戏不存在"), 404);
    QJsonArray list;
    for (const LMSitePlugin &p : m_ctx.db->plugins(QString::number(gid)))
        list.append(pluginJson(p, request.baseUrl, true));
    return LMSiteReply::ok(json(list));
}

LMSiteReply LMAppService::boxPlugins(const LMSiteRequest &request)
{
    QJsonArray list;
    for (const LMSitePlugin &p : m_ctx.db->plugins(QStringLiteral("box")))
        list.append(pluginJson(p, request.baseUrl, false));
    return LMSiteReply::ok(json(list));
}

QJsonObject LMAppService::accountRow(const LMSiteBinding &b, qint64 viewer, const QString &baseUrl)
{
    const bool child = b.parentUid == viewer;
    LMSiteGame g;
    LMSiteGameServer s;
    const bool bound = !b.gid.isEmpty() && m_ctx.db->game(b.gid.toLongLong(), &g)
            && m_ctx.db->server(b.sid.toLongLong(), &s);
    return QJsonObject{
        {QStringLiteral("level"), child ? QStringLiteral("child") : QStringLiteral("parent")},
        {QStringLiteral("uid"), QString::number(child ? b.childUid : b.parentUid)},
        {QStringLiteral("username"), child ? b.childName : b.parentName},
        {QStringLiteral("gid"), b.gid},
        {QStringLiteral("sid"), b.sid},
        {QStringLiteral("platform"), b.platform},
        {QStringLiteral("server_name"), bound ? s.name : QString()},
        {QStringLiteral("game_name_public"), bound ? g.name : QString()},
        {QStringLiteral("note"), b.note},
        {QStringLiteral("bind_status"), bound},
        {QStringLiteral("url"), bound ? gameUrl(baseUrl, b.gid, b.sid, b.childUid) : QString()},
        {QStringLiteral("bind_id"), QString::number(b.bindId)},
    };
}

LMSiteReply LMAppService::accountList(const LMSiteRequest &request)
{
    qint64 uid = 0;
    LMSiteReply failure;
    if (!signedIn(request, Answer::Json, &uid, &failure))
        return failure;
    QJsonArray list;
    for (const LMSiteBinding &b : m_ctx.db->bindingsOf(uid))
        list.append(accountRow(b, uid, request.baseUrl));
    return LMSiteReply::ok(json(list));
}

namespace {
// The game choice of a binding: all empty (no game yet) or a server of an existing game.
bool readGameChoice(LMSiteDatabase *db, const LMSiteQuery &q, bool required, LMSiteBinding *b, QString *error)
{
    const QString gid = q.value(QStringLiteral("gid"));
    const QString sid = q.value(QStringLiteral("sid"));
    const QString platform = q.value(QStringLiteral("platform"));
    if (gid.isEmpty() && sid.isEmpty()) {
        if (required) {
            *error = QStringLiteral("请选择游戏及区服");
            return false;
        }
        b->gid.clear();
        b->sid.clear();
        b->platform.clear();
        return true;
    }
    qint64 g = 0;
    qint64 s = 0;
    LMSiteGame game;
    LMSiteGameServer server;
    if (!LMSiteInput::parseId(gid, &g) || !LMSiteInput::parseId(sid, &s) || !db->game(g, &game)
            || !db->server(s, &server) || server.gid != g) {
        *error = QStringLiteral("游戏或区服不存在");
        return false;
    }
    if (!platform.isEmpty() && platform != game.platform) {
        *error = QStringLiteral("游戏平台不匹配");
        return false;
    }
    b->gid = QString::number(g);
    b->sid = QString::number(s);
    b->platform = game.platform;
    return true;
}

bool readNote(const LMSiteQuery &q, QString *note, QString *error)
{
    *note = q.value(QStringLiteral("note"));
    if (!LMSiteInput::isPlainText(*note, kNoteLength)) {
        *error = QStringLiteral("备注不能超过50个字，且不能包含控制字符");
        return false;
    }
    return true;
}
}

LMSiteReply LMAppService::bindAccount(const LMSiteRequest &request)
{
    qint64 uid = 0;
    LMSiteReply failure;
    if (!signedIn(request, Answer::Json, &uid, &failure))
        return failure;
    const LMSiteQuery &q = request.query;
    const QString name = q.value(QStringLiteral("username"));
    if (name.isEmpty())
        return LMSiteReply::fail(QStringLiteral("请输入待绑定的小号账号"));
    if (!LMSiteInput::isMd5Hex(q.value(QStringLiteral("password"))))
        return LMSiteReply::fail(QStringLiteral("密码格式错误"));
    LMSiteBinding b;
    QString error;
    if (!readGameChoice(m_ctx.db, q, false, &b, &error) || !readNote(q, &b.note, &error))
        return LMSiteReply::fail(error);
    LMSiteUser child;
    // Binding needs the alt account's own password: nobody binds another player's account.
    if (name.size() > 32 || !m_ctx.db->userByName(name, &child)
            || !LMSiteCrypto::verifyPassword(child.passwordHash, q.value(QStringLiteral("password"))))
        return LMSiteReply::fail(QStringLiteral("小号帐号或密码错误"), 401);
    if (child.uid == uid)
        return LMSiteReply::fail(QStringLiteral("不能绑定自己的帐号"));
    if (m_ctx.db->isChild(uid))
        return LMSiteReply::fail(QStringLiteral("小号不能再绑定小号"));
    if (m_ctx.db->hasChildren(child.uid))
        return LMSiteReply::fail(QStringLiteral("该帐号已有小号，不能作为小号绑定"));
    for (const LMSiteBinding &other : m_ctx.db->bindingsOf(child.uid)) {
        if (other.childUid != child.uid)
            continue;
        if (other.parentUid != uid)
            return LMSiteReply::fail(QStringLiteral("该小号已绑定其他帐号"), 409);
        if (other.gid == b.gid && other.sid == b.sid)
            return LMSiteReply::fail(QStringLiteral("该小号已绑定此游戏区服"), 409);
    }
    b.parentUid = uid;
    b.childUid = child.uid;
    const qint64 bindId = m_ctx.db->insertBinding(b);
    if (bindId <= 0)
        return LMSiteReply::fail(QStringLiteral("绑定失败，请稍后再试"), 500);
    return LMSiteReply::ok(json({{QStringLiteral("url"), gameUrl(request.baseUrl, b.gid, b.sid, child.uid)},
                                 {QStringLiteral("bind_id"), QString::number(bindId)}}),
                           QStringLiteral("绑定成功"));
}

LMSiteReply LMAppService::addAccountGame(const LMSiteRequest &request)
{
    qint64 uid = 0;
    LMSiteReply failure;
    if (!signedIn(request, Answer::Json, &uid, &failure))
        return failure;
    const LMSiteQuery &q = request.query;
    qint64 subuid = 0;
    LMSiteUser child;
    if (!LMSiteInput::parseId(q.value(QStringLiteral("subuid")), &subuid) || !m_ctx.db->userById(subuid, &child)
            || child.username != q.value(QStringLiteral("username")))
        return LMSiteReply::fail(QStringLiteral("小号信息错误"));
    LMSiteBinding b;
    QString error;
    if (!readGameChoice(m_ctx.db, q, true, &b, &error) || !readNote(q, &b.note, &error))
        return LMSiteReply::fail(error);
    qint64 emptyBinding = 0;
    bool bound = false;
    for (const LMSiteBinding &other : m_ctx.db->bindingsOf(uid)) {
        if (other.parentUid != uid || other.childUid != subuid)
            continue;
        bound = true;
        if (other.gid == b.gid && other.sid == b.sid)
            return LMSiteReply::fail(QStringLiteral("该小号已绑定此游戏区服"), 409);
        if (other.gid.isEmpty() && emptyBinding == 0)
            emptyBinding = other.bindId;
    }
    if (!bound)
        return LMSiteReply::fail(QStringLiteral("该小号未绑定到您的帐号"), 403);
    qint64 bindId = emptyBinding;
    if (bindId > 0) {
        if (!m_ctx.db->updateBindingGame(bindId, b.gid, b.sid, b.platform, b.note))
            bindId = 0;
    } else {
        b.parentUid = uid;
        b.childUid = subuid;
        bindId = m_ctx.db->insertBinding(b);
    }
    if (bindId <= 0)
        return LMSiteReply::fail(QStringLiteral("绑定失败，请稍后再试"), 500);
    return LMSiteReply::ok(json({{QStringLiteral("url"), gameUrl(request.baseUrl, b.gid, b.sid, subuid)},
                                 {QStringLiteral("bind_id"), QString::number(bindId)}}),
                           QStringLiteral("绑定成功"));
}

namespace {
// The binding named by "bind_id" when the caller is one side of it and "username" the other.
bool ownBinding(LMSiteDatabase *db, const LMSiteQuery &q, qint64 uid, LMSiteBinding *b, QString *error)
{
    qint64 bindId = 0;
    if (!LMSiteInput::parseId(q.value(QStringLiteral("bind_id")), &bindId) || !db->binding(bindId, b)
            || (b->parentUid != uid && b->childUid != uid)) {
        *error = QStringLiteral("绑定信息不存在");
        return false;
    }
    const QString other = b->parentUid == uid ? b->childName : b->parentName;
    if (q.value(QStringLiteral("username")) != other) {
        *error = QStringLiteral("小号信息错误");
        return false;
    }
    return true;
}
}

LMSiteReply LMAppService::editNote(const LMSiteRequest &request)
{
    qint64 uid = 0;
    LMSiteReply failure;
    if (!signedIn(request, Answer::Json, &uid, &failure))
        return failure;
    LMSiteBinding b;
    QString error;
    QString note;
    if (!ownBinding(m_ctx.db, request.query, uid, &b, &error) || !readNote(request.query, &note, &error))
        return LMSiteReply::fail(error);
    if (note.trimmed().isEmpty())
        return LMSiteReply::fail(QStringLiteral("小号备注不能为空"));
    if (!m_ctx.db->updateNote(b.bindId, note))
        return LMSiteReply::fail(QStringLiteral("修改失败，请稍后再试"), 500);
    return LMSiteReply::ok(json({{QStringLiteral("bind_id"), QString::number(b.bindId)},
                                 {QStringLiteral("note"), note}}),
                           QStringLiteral("修改成功"));
}

LMSiteReply LMAppService::deleteBinding(const LMSiteRequest &request)
{
    // Both addresses remove a binding the caller is part of: a row added in this session has
    // no level yet, so the client may name either one.
    qint64 uid = 0;
    LMSiteReply failure;
    if (!signedIn(request, Answer::Json, &uid, &failure))
        return failure;
    LMSiteBinding b;
    QString error;
    if (!ownBinding(m_ctx.db, request.query, uid, &b, &error))
        return LMSiteReply::fail(error);
    if (!m_ctx.db->deleteBinding(b.bindId))
        return LMSiteReply::fail(QStringLiteral("删除失败，请稍后再试"), 500);
    return LMSiteReply::ok(json(QJsonObject{{QStringLiteral("bind_id"), QString::number(b.bindId)}}),
                           QStringLiteral("删除成功"));
}

QString LMAppService::latestVersion() const
{
    QFile f(m_ctx.packages->versionFile());
    QString v;
    if (f.open(QIODevice::ReadOnly))
        v = QString::fromUtf8(f.read(64)).trimmed();
    static const QRegularExpression re(QStringLiteral("^[0-9]{1,5}(\\.[0-9]{1,5}){3}$"));
    return re.match(v).hasMatch() ? v : QString();
}

LMSiteReply LMAppService::newVersion(const LMSiteRequest &request)
{
    const QString version = latestVersion();
    if (version.isEmpty())
        return LMSiteReply::fail(QStringLiteral("暂无版本信息"), 503);
    return LMSiteReply::ok(json({{QStringLiteral("version"), version},
                                 {QStringLiteral("download_url"), request.baseUrl
                                          + QStringLiteral("/app/download/update/box_") + version
                                          + QStringLiteral(".zip")}}));
}

LMSiteReply LMAppService::download(const LMSiteRequest &request)
{
    const QString path = request.path;
    if (path == QLatin1String("/download/pubkey"))
        return LMSiteReply::binary(LMSiteCrypto::publicKey().toHex() + '\n', "text/plain; charset=us-ascii");

    static const QRegularExpression pluginRe(QStringLiteral("^/download/plugins/([A-Za-z0-9_.-]{1,64})\\.zip(\\.sig)?$"));
    static const QRegularExpression updateRe(QStringLiteral("^/download/update/(box_[0-9.]{7,23})\\.zip(\\.sig)?$"));
    QByteArray signature;
    QByteArray zip;
    bool wantSignature = false;
    if (const auto m = pluginRe.match(path); m.hasMatch()) {
        // Only plug-ins of the catalogue are packed; the name never reaches a path otherwise.
        const QString name = m.captured(1);
        std::optional<LMSitePlugin> plugin;
        QStringList scopes{QStringLiteral("box")};
        for (const LMSiteGame &g : m_ctx.db->games())
            scopes << QString::number(g.gid);
        for (const QString &scope : scopes) {
            for (const LMSitePlugin &p : m_ctx.db->plugins(scope)) {
                if (p.name == name && !plugin)
                    plugin = p;
            }
        }
        if (!plugin)
            return LMSiteReply::fail(QStringLiteral("插件不存在"), 404);
        zip = m_ctx.packages->pluginPackage(name, plugin->version, &signature);
        wantSignature = !m.captured(2).isEmpty();
    } else if (const auto u = updateRe.match(path); u.hasMatch()) {
        if (u.captured(1) != QStringLiteral("box_") + latestVersion())
            return LMSiteReply::fail(QStringLiteral("更新包不存在"), 404);
        zip = m_ctx.packages->updatePackage(u.captured(1), &signature);
        wantSignature = !u.captured(2).isEmpty();
    } else {
        return LMSiteReply::notFound();
    }
    if (zip.isEmpty())
        return LMSiteReply::fail(QStringLiteral("安装包不存在"), 404);
    if (wantSignature)
        return LMSiteReply::binary(signature, "application/octet-stream");
    return LMSiteReply::binary(zip, "application/zip");
}
