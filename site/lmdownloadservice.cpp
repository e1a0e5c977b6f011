/*
 * Serves the plug-in catalogue, the newest client version and the files behind them. The listing
 * routes read plug-ins from the database by scope: the string box for the box itself, or a game's
 * decimal ID. They build download addresses from each plug-in's name. download maps a path to the
 * public key, a catalogued plug-in package or the current update package. With a .sig suffix it
 * answers with that package's signature instead of the zip.
 */
#include "site/lmdownloadservice.h"

#include "site/lmpackagebuilder.h"
#include "site/lmsitecrypto.h"
#include "site/lmsitedatabase.h"
#include "site/lmsiteinput.h"

#include <QFile>
#include <QRegularExpression>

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

LMSiteReply LMDownloadService::gamePlugins(const LMSiteRequest &request, qint64)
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
    // The scope is the normalised ID string, not the raw query text.
    for (const LMSitePlugin &p : m_ctx.db->plugins(QString::number(gid)))
        list.append(pluginJson(p, request.baseUrl, true));
    return LMSiteReply::ok(json(list));
}

LMSiteReply LMDownloadService::boxPlugins(const LMSiteRequest &request, qint64)
{
    QJsonArray list;
    for (const LMSitePlugin &p : m_ctx.db->plugins(QStringLiteral("box")))
        list.append(pluginJson(p, request.baseUrl, false));
    return LMSiteReply::ok(json(list));
}

QString LMDownloadService::latestVersion() const
{
    QFile f(m_ctx.packages->versionFile());
    QString v;
    if (f.open(QIODevice::ReadOnly))
        v = QString::fromUtf8(f.read(64)).trimmed();
    // Four dot-separated groups of 1 to 5 digits, e.g. 1.2.3.4. Anything else yields an empty
    // version, which newVersion answers with 503 and which makes every update path a 404.
    static const QRegularExpression re(QStringLiteral("^[0-9]{1,5}(\\.[0-9]{1,5}){3}$"));
    return re.match(v).hasMatch() ? v : QString();
}

LMSiteReply LMDownloadService::newVersion(const LMSiteRequest &request, qint64)
{
    const QString version = latestVersion();
    if (version.isEmpty())
        return LMSiteReply::fail(QStringLiteral("暂无版本信息"), 503);
    return LMSiteReply::ok(json({{QStringLiteral("version"), version},
                                 {QStringLiteral("download_url"), request.baseUrl
                                          + QStringLiteral("/app/download/update/box_") + version
                                          + QStringLiteral(".zip")}}));
}

LMSiteReply LMDownloadService::download(const LMSiteRequest &request, qint64)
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
        // Searches the box scope first and then each game's. The first plug-in with the name wins,
        // and its version selects the package.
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
        // Group 2 is the optional .sig suffix, which asks for the signature instead of the zip.
        wantSignature = !m.captured(2).isEmpty();
    } else if (const auto u = updateRe.match(path); u.hasMatch()) {
        if (u.captured(1) != QStringLiteral("box_") + latestVersion())
            return LMSiteReply::fail(QStringLiteral("更新包不存在"), 404);
        zip = m_ctx.packages->updatePackage(u.captured(1), &signature);
        wantSignature = !u.captured(2).isEmpty();
    } else {
        return LMSiteReply::notFound();
    }
    // An empty package is a 404 even when only the signature was asked for.
    if (zip.isEmpty())
        return LMSiteReply::fail(QStringLiteral("安装包不存在"), 404);
    if (wantSignature)
        return LMSiteReply::binary(signature, "application/octet-stream");
    return LMSiteReply::binary(zip, "application/zip");
}
