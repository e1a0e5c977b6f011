#pragma once

#include <QString>
#include <QStringList>

// The site's hosts by kind.
enum class LMHostKind { Account, Application, Payment, SiteHome, Forum };

// The address table: fixed paths over configurable hosts. By default the hosts are the
// site's; LMGAMEBOX_SITE (e.g. "http://127.0.0.1:8765") or setSiteBase() points every
// kind at one server under its prefix (/account, /app, /pay, /www, /bbs).
namespace LMUrls {

// Queries callers append (placeholders filled by formatQuery, or credentialQuery).
inline constexpr char kCaptchaQuery[] = "?width=80&height=35&fs=16&t=%1";
inline constexpr char kAltCaptchaQuery[] = "?width=80&height=31&fs=16&t=%1";
inline constexpr char kCredentialQuery[] = "?uid=%1&token=%2";

// Overrides LMGAMEBOX_SITE for this process; an empty base goes back to it.
void setSiteBase(const QString &base);
// The base address in use, without trailing "/"; empty when the site's own hosts are used.
QString siteBase();
// Scheme and host (and prefix) of a kind, without trailing "/".
QString host(LMHostKind kind);

// Account service.
QString loginCaptcha();     // "/login_box/captcha.html"
QString registerCaptcha();  // "/register_box/captcha.html"
QString loginService();     // "/login_box/service.html"
QString registerService();  // "/register_box/service.html"
QString agreement();        // "/agreement.html"

// Application service.
QString boxClientIndex();       // "/box_client/index.html"
QString recentGames();          // "/box_server/recent"
QString myGames();              // "/box_client/mygames"
QString gameHall();             // "/box_game/hall"
QString giftGameInfo();         // "/box_game/gift_gameinfo.html"
QString gift();                 // "/box_game/gift"
QString boxAd();                // "/box_client/boxad"
QString gamePlugin();           // "/box_client/game_plugin"
QString gameboxPlugin();        // "/box_client/gamebox_plugin"
QString accountList();          // "/box_client/account_list"
QString bindAccount();          // "/box_client/bind_account"
QString addAccountGame();       // "/box_client/add_acount_game"
QString editNote();             // "/box_client/Edit_Note"
QString deleteAccount();        // "/box_client/Delete_Account"
QString deleteParentAccount();  // "/box_client/delete_parent_account"
QString selectPage();           // "/box_client/select_page"
QString newVersion();           // "/box_client/newversion"
QString redirect();             // "/box_redirect/index"

// Payment page, site home page and forum (targets of the redirect).
QString payment();          // "/payment.html"
QString customerService();  // "/service.html" of the site home
QString siteHome();         // the site root, "/"
QString forum();            // the forum root, "/"
QString helpThread();       // "/thread-202264-1.html"

// A query value percent-encoded (UTF-8), so that "&", "=", "#", "+", "%" or spaces in it
// can never split the query or shift its keys.
QString encodeQueryValue(const QString &value);

// Fills "%1".."%99" of pattern in one pass with the encoded values:
// formatQuery("username=%1&password=%2", {name, digest}). Placeholders without a value
// stay as they are.
QString formatQuery(const QString &pattern, const QStringList &values);

// "?uid=%1&token=%2" with the user's uid and token.
QString credentialQuery(const QString &uid, const QString &token);

// The sign-in redirect: redirect() + credential query + "&url=" + the target's encoded
// address, itself encoded as one query value.
QString redirectUrl(const QString &credentialQuery, const QString &target);

} // namespace LMUrls
