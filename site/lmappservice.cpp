/*
 * Builds a table from exact request path to a route, which holds an access level and a handler
 * calling one member function of the pane, alt-account or download area. handle looks the path up,
 * runs the sign-in guard for routes that need it, and passes the resulting uid to the handler;
 * open routes get uid 0. Paths under /download/ skip the table and the guard and go straight to
 * the download area.
 */
#include "site/lmappservice.h"

LMAppService::LMAppService(const LMSiteContext &context)
    : m_ctx(context)
    , m_panes(context)
    , m_altAccounts(context)
    , m_downloads(context)
{
    // Generic lambda: the area's type is deduced from the pointer, so each method pointer must
    // belong to that area. The stored handler keeps raw pointers to this object's members, so it
    // is valid only while this instance lives. A repeated path replaces the earlier route.
    const auto route = [this](const char *path, Access access, auto *area,
                              LMSiteReply (std::remove_pointer_t<decltype(area)>::*method)(const LMSiteRequest &, qint64)) {
        m_routes.insert(QString::fromLatin1(path),
                        {access, [area, method](const LMSiteRequest &r, qint64 uid) { return (area->*method)(r, uid); }});
    };
    // Pane pages.
    route("/box_client/index.html", Access::SignedInPage, &m_panes, &LMPaneService::homePane);
    route("/box_server/recent", Access::SignedInPage, &m_panes, &LMPaneService::recentPane);
    route("/box_client/mygames", Access::SignedInPage, &m_panes, &LMPaneService::myGamesPane);
    route("/box_game/hall", Access::SignedInPage, &m_panes, &LMPaneService::gameHall);
    route("/box_game/gift_gameinfo.html", Access::SignedInPage, &m_panes, &LMPaneService::giftOverview);
    route("/box_game/gift", Access::SignedInPage, &m_panes, &LMPaneService::giftOfGame);
    route("/box_game/gift_claim", Access::SignedInJson, &m_panes, &LMPaneService::claimGift);
    route("/box_game/server_list", Access::Open, &m_panes, &LMPaneService::serverList);
    route("/box_game/play", Access::Open, &m_panes, &LMPaneService::playGame);  // checks given credentials itself
    route("/box_game/part", Access::Open, &m_panes, &LMPaneService::gamePart);
    route("/box_client/select_page", Access::Open, &m_panes, &LMPaneService::selectPage);
    route("/box_client/boxad", Access::SignedInJson, &m_panes, &LMPaneService::ads);
    route("/box_redirect/index", Access::SignedInPage, &m_panes, &LMPaneService::redirect);
    // Alt accounts.
    route("/box_client/account_list", Access::SignedInJson, &m_altAccounts, &LMAltAccountService::accountList);
    route("/box_client/bind_account", Access::SignedInJson, &m_altAccounts, &LMAltAccountService::bindAccount);
    route("/box_client/add_acount_game", Access::SignedInJson, &m_altAccounts, &LMAltAccountService::addAccountGame);
    route("/box_client/Edit_Note", Access::SignedInJson, &m_altAccounts, &LMAltAccountService::editNote);
    route("/box_client/Delete_Account", Access::SignedInJson, &m_altAccounts, &LMAltAccountService::deleteBinding);
    // Both paths reach the same handler, which accepts a caller on either side of the binding.
    route("/box_client/delete_parent_account", Access::SignedInJson, &m_altAccounts,
          &LMAltAccountService::deleteBinding);
    // Downloads and packages.
    route("/box_client/game_plugin", Access::Open, &m_downloads, &LMDownloadService::gamePlugins);
    route("/box_client/gamebox_plugin", Access::Open, &m_downloads, &LMDownloadService::boxPlugins);
    route("/box_client/newversion", Access::Open, &m_downloads, &LMDownloadService::newVersion);
}

std::optional<LMSiteReply> LMAppService::handle(const LMSiteRequest &request)
{
    if (request.path.startsWith(QLatin1String("/download/")))
        return m_downloads.download(request, 0);
    // Exact, case-sensitive match on the path, so a trailing slash finds nothing and nullopt lets
    // another service try.
    const auto it = m_routes.constFind(request.path);
    if (it == m_routes.constEnd())
        return std::nullopt;
    qint64 uid = 0;
    if (it->access != Access::Open) {
        LMSiteReply failure;
        // The guard shapes its refusal to the route: a JSON error for data routes and a page for
        // SignedInPage routes. On success it fills uid.
        const auto answer = it->access == Access::SignedInJson ? LMSignInGuard::Answer::Json
                                                               : LMSignInGuard::Answer::Page;
        if (!LMSignInGuard::check(m_ctx.db, request, answer, &uid, &failure))
            return failure;
    }
    return it->handler(request, uid);
}
