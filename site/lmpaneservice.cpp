/*
 * Builds the application service's HTML panes and JSON answers from the site database. Each public
 * method takes the request and the signed-in uid (several ignore it) and reads games, servers,
 * gifts, bindings or recent plays. It then fills a named template through page(), or a JSON body
 * through json(). Row markup built here passes database text through esc or htmlEscape before
 * inserting it. playGame checks credentials itself through LMSignInGuard. redirect, playGame and
 * claimGift write back to the database (a web session, a recorded play, a gift code); the other
 * methods only read.
 */
#include "site/lmpaneservice.h"

#include "site/lmsigninguard.h"
#include "site/lmsitedatabase.h"
#include "site/lmsiteinput.h"

#include <QDateTime>
#include <QSet>
#include <QUrl>

namespace {
// Builds the markup for one game card. %1 is the game id, used for the cover class and for the
// server-list and browser-play links on the app host; the name, summary, server hint, play address
// and app host are escaped. A marker can appear more than once, since the multi-argument arg
// replaces every occurrence of each %n.
QString gameCard(const QString &app, const LMSiteGame &g, const QString &serverHint, const QString &playUrl)
{
    const auto esc = &LMSiteInput::htmlEscape;
    return QStringLiteral("<div class=\"card\"><div class=\"cover cover-%1\"><span>%2</span></div>"
                          "<div class=\"card-body\"><h3>%2</h3><p>%3</p><p class=\"hint\">%4</p>"
                          "<a class=\"btn\" target=\"_blank\" href=\"%5\">开始游戏</a> "
                          "<a class=\"link\" target=\"_blank\" href=\"%6/box_game/server_list?gid=%1\">选择区服</a> "
                          "<a class=\"link\" target=\"_blank\" href=\"%6/box_game/play?gid=%1&amp;jump_to=pc\">在浏览器中玩</a>"
                          "</div></div>")
            .arg(QString::number(g.gid), esc(g.name), esc(g.summary), esc(serverHint), esc(playUrl), esc(app));
}
}

LMSiteReply LMPaneService::homePane(const LMSiteRequest &request, qint64 uid)
{
    LMSiteUser user;
    // The result is ignored: an unknown uid leaves username empty and the pane still renders.
    m_ctx.db->userById(uid, &user);
    const QString app = request.host(QStringLiteral("/app"));
    QString cards;
    for (const LMSiteGame &g : m_ctx.db->games()) {
        const QList<LMSiteGameServer> servers = m_ctx.db->servers(g.gid);
        // servers() sorts by sid, so last() is the newest server. For game 1001 with servers
        // 100101..100103, the card plays 100103 and names it in the hint. A game without servers
        // gets an empty sid and an empty hint.
        const QString sid = servers.isEmpty() ? QString() : QString::number(servers.last().sid);
        const QString hint = servers.isEmpty() ? QString() : QStringLiteral("最新区服：") + servers.last().name;
        cards += gameCard(app, g, hint, gameUrl(request.baseUrl, QString::number(g.gid), sid));
    }
    return LMSiteReply::html(page(QStringLiteral("box_index.html"),
                                  {{QStringLiteral("username"), user.username}, {QStringLiteral("cards"), cards}},
                                  request).toUtf8());
}

LMSiteReply LMPaneService::recentPane(const LMSiteRequest &request, qint64 uid)
{
    QString rows;
    // recent() gives at most eight (game, server) pairs, latest play first, and only for plays
    // whose game and server rows still exist.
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

LMSiteReply LMPaneService::myGamesPane(const LMSiteRequest &request, qint64 uid)
{
    QString rows;
    QSet<qint64> seen;
    // seen keeps one row per game. Recent plays are added first, so a game that was both played
    // and bound to an alt account is listed once, with its recent server. Game ids that match no
    // game are dropped.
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
        // Bindings with an empty game id, or whose sid names no server, are skipped. The rest are
        // shown under the server name with the alt-account mark.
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

LMSiteReply LMPaneService::gameHall(const LMSiteRequest &request, qint64)
{
    const QString app = request.host(QStringLiteral("/app"));
    QString cards;
    for (const LMSiteGame &g : m_ctx.db->games()) {
        const QList<LMSiteGameServer> servers = m_ctx.db->servers(g.gid);
        // Unlike the home pane, the hall plays the first (lowest sid) server and shows the number
        // of servers as its hint.
        QString hint = QStringLiteral("共%1个区服").arg(servers.size());
        const QString sid = servers.isEmpty() ? QString() : QString::number(servers.first().sid);
        cards += gameCard(app, g, hint, gameUrl(request.baseUrl, QString::number(g.gid), sid));
    }
    return LMSiteReply::html(page(QStringLiteral("game_hall.html"), {{QStringLiteral("cards"), cards}}, request).toUtf8());
}

LMSiteReply LMPaneService::giftOverview(const LMSiteRequest &request, qint64)
{
    QString rows;
    for (const LMSiteGift &gift : m_ctx.db->gifts(0)) {
        LMSiteGame g;
        // A gift whose game is missing is still listed, with an empty game name.
        m_ctx.db->game(gift.gid, &g);
        rows += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td><td><button class=\"btn small\" "
                               "data-gift=\"%4\">领取</button><span class=\"code\" id=\"code-%4\"></span></td></tr>")
                    .arg(esc(g.name), esc(gift.name), esc(gift.content), QString::number(gift.giftId));
    }
    // The query's uid and token go into the template as given, the same way giftOfGame passes
    // them.
    return LMSiteReply::html(page(QStringLiteral("gift_overview.html"),
                                  {{QStringLiteral("rows"), rows},
                                   {QStringLiteral("uid"), request.query.value(QStringLiteral("uid"))},
                                   {QStringLiteral("token"), request.query.value(QStringLiteral("token"))}},
                                  request).toUtf8());
}

LMSiteReply LMPaneService::giftOfGame(const LMSiteRequest &request, qint64)
{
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

LMSiteReply LMPaneService::claimGift(const LMSiteRequest &request, qint64 uid)
{
    qint64 giftId = 0;
    LMSiteGift gift;
    // An unparsable gift_id and an unknown gift both give a 404 failure, and both are checked
    // before any code is made.
    if (!LMSiteInput::parseId(request.query.value(QStringLiteral("gift_id")), &giftId) || !m_ctx.db->gift(giftId, &gift))
        return LMSiteReply::fail(QStringLiteral("礼包不存在"), 404);
    // claimGift returns the code already stored for this user and gift when there is one, so
    // claiming twice gives the same code. An empty string means the insert failed.
    const QString code = m_ctx.db->claimGift(uid, giftId);
    if (code.isEmpty())
        return LMSiteReply::fail(QStringLiteral("领取失败，请稍后再试"), 500);
    return LMSiteReply::ok(json({{QStringLiteral("code"), code}, {QStringLiteral("name"), gift.name}}),
                           QStringLiteral("领取成功"));
}

LMSiteReply LMPaneService::selectPage(const LMSiteRequest &request, qint64)
{
    QJsonArray games;
    // Ids are sent as strings, and each game carries its full server list in sid order.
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

LMSiteReply LMPaneService::serverList(const LMSiteRequest &request, qint64)
{
    qint64 gid = 0;
    LMSiteGame g;
    if (!request.query.isValid() || !LMSiteInput::parseId(request.query.value(QStringLiteral("gid")), &gid)
            || !m_ctx.db->game(gid, &g))
        return errorPage(QStringLiteral("游戏不存在"), 404);
    QString rows;
    const QList<LMSiteGameServer> servers = m_ctx.db->servers(gid);
    // Walks the servers from the highest sid down, so the newest server is listed first and is the
    // one tagged as new (i == size - 1).
    for (int i = servers.size() - 1; i >= 0; --i) {
        QString url = request.baseUrl + QStringLiteral("/app/box_game/play?gid=%1&sid=%2").arg(gid).arg(servers[i].sid);
        // Keep the player's credentials when the list itself was opened with them.
        qint64 uid = 0;
        const QString token = request.query.value(QStringLiteral("token"));
        // Credentials are appended only when uid parses and the token has the token shape. They
        // are not checked against the database here; playGame does that when the link is opened.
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

LMSiteReply LMPaneService::playGame(const LMSiteRequest &request, qint64)
{
    const LMSiteQuery &q = request.query;
    qint64 gid = 0;
    LMSiteGame g;
    if (!q.isValid() || !LMSiteInput::parseId(q.value(QStringLiteral("gid")), &gid) || !m_ctx.db->game(gid, &g))
        return errorPage(QStringLiteral("游戏不存在"), 404);
    LMSiteGameServer server;
    qint64 sid = 0;
    if (q.has(QStringLiteral("sid"))) {
        // An explicit sid must exist and belong to this game. Without a sid, the lowest-sid server
        // is used, and a game with no servers leaves server default-constructed.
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
    // If either uid or token is present, the full check runs. A wrong value answers with the
    // guard's error page rather than falling back to a guest.
    if (q.has(QStringLiteral("uid")) || q.has(QStringLiteral("token"))) {
        qint64 uid = 0;
        LMSiteReply failure;
        if (!LMSignInGuard::check(m_ctx.db, request, LMSignInGuard::Answer::Page, &uid, &failure))
            return failure;
        LMSiteUser user;
        m_ctx.db->userById(uid, &user);
        player = user.username;
        qint64 subuid = 0;
        // subuid only changes the displayed name, and only when it names a child bound under this
        // uid. Otherwise the account's own username stays.
        if (LMSiteInput::parseId(q.value(QStringLiteral("subuid")), &subuid)) {
            for (const LMSiteBinding &b : m_ctx.db->bindingsOf(uid)) {
                if (b.parentUid == uid && b.childUid == subuid) {
                    player = b.childName;
                    break;
                }
            }
        }
        // A play is recorded only for a signed-in player on a server with a positive sid.
        if (server.sid > 0)
            m_ctx.db->recordPlay(uid, gid, server.sid);
    }
    // g.page names the game's template under games/; for example, the seeded game 1001 uses
    // snake.html.
    return LMSiteReply::html(page(QStringLiteral("games/") + g.page,
                                  {{QStringLiteral("title"), g.name}, {QStringLiteral("server"), server.name},
                                   {QStringLiteral("player"), player}, {QStringLiteral("gid"), QString::number(gid)}},
                                  request).toUtf8());
}

LMSiteReply LMPaneService::gamePart(const LMSiteRequest &request, qint64)
{
    // Pieces the games load into frames and popups.
    const QString name = request.query.value(QStringLiteral("name"));
    static const QStringList parts = {QStringLiteral("rank"), QStringLiteral("news")};
    // Only the listed names reach the template path, so name cannot point page() at any other
    // file.
    if (!parts.contains(name))
        return LMSiteReply::notFound();
    return LMSiteReply::html(page(QStringLiteral("games/part_") + name + QStringLiteral(".html"), {}, request).toUtf8());
}

LMSiteReply LMPaneService::redirect(const LMSiteRequest &request, qint64 uid)
{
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
    // A fresh session is opened on each redirect. If storing it fails, the redirect still goes
    // out, just without the cookie.
    const QString session = m_ctx.db->openWebSession(uid);
    if (!session.isEmpty())
        reply.headers.append({QByteArray("Set-Cookie"),
                              "LMSITE=" + session.toLatin1() + "; Path=/; HttpOnly; SameSite=Lax"});
    return reply;
}

LMSiteReply LMPaneService::ads(const LMSiteRequest &request, qint64)
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    QJsonArray list;
    for (const LMSiteAd &ad : m_ctx.db->ads()) {
        // Each advertisement runs in windows of its period; it ends at the end of the current one.
        const qint64 period = qMax<qint64>(60, ad.period);
        // Rounds up to the next multiple of the period: with period 3600 and now 10000, end is (2
        // + 1) * 3600 = 10800. Periods under 60 seconds are raised to 60 first.
        const qint64 end = (now / period + 1) * period;
        list.append(QJsonObject{{QStringLiteral("name"), ad.name},
                                {QStringLiteral("url"), request.baseUrl + ad.url},
                                {QStringLiteral("etime"), QString::number(end)}});
    }
    return LMSiteReply::ok(json(list));
}
