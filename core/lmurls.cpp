/*
 * Builds the client's service addresses as a host for each kind plus a fixed path, and builds the
 * query strings appended to them. The host comes from setSiteBase, then the LMGAMEBOX_SITE
 * environment variable, then the built-in hosts. siteBase rereads these on every call, so host()
 * and every address function follow a change at once. The mutex guards the override and the last
 * warned value across threads.
 */
#include "core/lmurls.h"

#include <QMutex>
#include <QMutexLocker>
#include <QUrl>
#include <QtDebug>

namespace {

QMutex s_mutex;
QString s_overrideBase;
// The last invalid base that was warned about, so each distinct bad value is reported once and not
// on every address built.
QString s_warnedBase;

QString defaultHost(LMHostKind kind)
{
    switch (kind) {
    case LMHostKind::Account: return QStringLiteral("http://passport.lmgamebox.com");
    case LMHostKind::Application: return QStringLiteral("http://app.lmgamebox.com");
    case LMHostKind::Payment: return QStringLiteral("http://pay.lmgamebox.com");
    case LMHostKind::SiteHome: return QStringLiteral("http://www.lmgamebox.com");
    case LMHostKind::Forum: return QStringLiteral("http://bbs.lmgamebox.com");
    }
    // Reached only for a value outside the enumeration, which gives an empty host.
    return QString();
}

QString prefix(LMHostKind kind)
{
    switch (kind) {
    case LMHostKind::Account: return QStringLiteral("/account");
    case LMHostKind::Application: return QStringLiteral("/app");
    case LMHostKind::Payment: return QStringLiteral("/pay");
    case LMHostKind::SiteHome: return QStringLiteral("/www");
    case LMHostKind::Forum: return QStringLiteral("/bbs");
    }
    return QString();
}

// An http(s) address with a host and nothing after its path; else empty.
QString validBase(const QString &raw)
{
    QString base = raw.trimmed();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    const QUrl url(base, QUrl::StrictMode);
    const bool ok = url.isValid() && !url.host().isEmpty()
        && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"))
        && !url.hasQuery() && !url.hasFragment();
    return ok ? base : QString();
}

QString address(LMHostKind kind, const char *path)
{
    return LMUrls::host(kind) + QLatin1String(path);
}

} // namespace

namespace LMUrls {

void setSiteBase(const QString &base)
{
    QMutexLocker lock(&s_mutex);
    s_overrideBase = base;
}

QString siteBase()
{
    QMutexLocker lock(&s_mutex);
    // The override takes precedence whenever it is non-empty. The environment variable is read
    // under the lock on each call.
    const QString raw = s_overrideBase.isEmpty() ? qEnvironmentVariable("LMGAMEBOX_SITE") : s_overrideBase;
    if (raw.isEmpty())
        return QString();
    const QString base = validBase(raw);
    // An invalid base falls back to the built-in hosts through host(). The warning repeats only
    // when the raw value changes.
    if (base.isEmpty() && s_warnedBase != raw) {
        s_warnedBase = raw;
        qWarning("LMGAMEBOX_SITE \"%s\" is not an http(s) base address; using the site's own hosts",
                 qUtf8Printable(raw));
    }
    return base;
}

QString host(LMHostKind kind)
{
    const QString base = siteBase();
    // With a base set, every kind shares the one server and is told apart by its prefix, e.g. base
    // + "/pay" for payment.
    return base.isEmpty() ? defaultHost(kind) : base + prefix(kind);
}

QString loginCaptcha() { return address(LMHostKind::Account, "/login_box/captcha.html"); }
QString registerCaptcha() { return address(LMHostKind::Account, "/register_box/captcha.html"); }
QString loginService() { return address(LMHostKind::Account, "/login_box/service.html"); }
QString registerService() { return address(LMHostKind::Account, "/register_box/service.html"); }
QString agreement() { return address(LMHostKind::Account, "/agreement.html"); }

QString boxClientIndex() { return address(LMHostKind::Application, "/box_client/index.html"); }
QString recentGames() { return address(LMHostKind::Application, "/box_server/recent"); }
QString myGames() { return address(LMHostKind::Application, "/box_client/mygames"); }
QString gameHall() { return address(LMHostKind::Application, "/box_game/hall"); }
QString giftGameInfo() { return address(LMHostKind::Application, "/box_game/gift_gameinfo.html"); }
QString gift() { return address(LMHostKind::Application, "/box_game/gift"); }
QString boxAd() { return address(LMHostKind::Application, "/box_client/boxad"); }
QString gamePlugin() { return address(LMHostKind::Application, "/box_client/game_plugin"); }
QString gameboxPlugin() { return address(LMHostKind::Application, "/box_client/gamebox_plugin"); }
QString accountList() { return address(LMHostKind::Application, "/box_client/account_list"); }
QString bindAccount() { return address(LMHostKind::Application, "/box_client/bind_account"); }
QString addAccountGame() { return address(LMHostKind::Application, "/box_client/add_acount_game"); }
QString editNote() { return address(LMHostKind::Application, "/box_client/Edit_Note"); }
QString deleteAccount() { return address(LMHostKind::Application, "/box_client/Delete_Account"); }
QString deleteParentAccount() { return address(LMHostKind::Application, "/box_client/delete_parent_account"); }
QString selectPage() { return address(LMHostKind::Application, "/box_client/select_page"); }
QString newVersion() { return address(LMHostKind::Application, "/box_client/newversion"); }
QString redirect() { return address(LMHostKind::Application, "/box_redirect/index"); }

QString payment() { return address(LMHostKind::Payment, "/payment.html"); }
QString customerService() { return address(LMHostKind::SiteHome, "/service.html"); }
QString siteHome() { return address(LMHostKind::SiteHome, "/"); }
QString forum() { return address(LMHostKind::Forum, "/"); }
QString helpThread() { return address(LMHostKind::Forum, "/thread-202264-1.html"); }

QString encodeQueryValue(const QString &value)
{
    // Encodes the value as UTF-8 and percent-encodes every byte except the unreserved characters
    // A-Z, a-z, 0-9, "-", ".", "_" and "~". Example: "a b&c" gives "a%20b%26c".
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

QString formatQuery(const QString &pattern, const QStringList &values)
{
    const auto isDigitAt = [&pattern](int i) {
        return i < pattern.size() && pattern.at(i) >= QLatin1Char('0') && pattern.at(i) <= QLatin1Char('9');
    };
    QString out;
    out.reserve(pattern.size());
    for (int i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        // Only a "%" followed by a digit can start a placeholder. A lone "%" or "%x" is copied as
        // written.
        if (c == QLatin1Char('%') && isDigitAt(i + 1)) {
            // Two digits are taken whenever two follow, so "%12" means value 12, not value 1
            // followed by "2".
            const int digits = isDigitAt(i + 2) ? 2 : 1;
            const int number = pattern.mid(i + 1, digits).toInt();
            // An out-of-range number leaves the whole placeholder as text. Example: "%3" with two
            // values copies "%", then "3" on the next turn of the loop. Inserted values are never
            // scanned again, so a value cannot fill another placeholder.
            if (number >= 1 && number <= values.size()) {
                out += encodeQueryValue(values.at(number - 1));
                i += digits;
                continue;
            }
        }
        out += c;
    }
    return out;
}

QString credentialQuery(const QString &uid, const QString &token)
{
    // Example: uid "5" and token "a+b" give "?uid=5&token=a%2Bb".
    return formatQuery(QLatin1String(kCredentialQuery), {uid, token});
}

QString redirectUrl(const QString &credentialQuery, const QString &target)
{
    const QString encodedTarget = QString::fromLatin1(QUrl(target, QUrl::TolerantMode).toEncoded());
    // credentialQuery already starts with "?", so "&url=" continues the same query.
    return redirect() + credentialQuery + QStringLiteral("&url=") + encodeQueryValue(encodedTarget);
}

} // namespace LMUrls
