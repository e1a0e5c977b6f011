#pragma once

#include "site/lmsitecontext.h"
#include "site/lmsitereply.h"
#include "site/lmsiterequest.h"

#include <QJsonObject>
#include <optional>

struct LMSiteBinding;

// The application service: the client's panes and game pages, its JSON services (adverts,
// plug-ins, alt accounts, version), the sign-in redirect and the signed packages.
class LMAppService final
{
public:
    explicit LMAppService(const LMSiteContext &context) : m_ctx(context) {}

    std::optional<LMSiteReply> handle(const LMSiteRequest &request);

private:
    enum class Answer { Json, Page };
    bool signedIn(const LMSiteRequest &request, Answer answer, qint64 *uid, LMSiteReply *failure);

    // Pages.
    LMSiteReply homePane(const LMSiteRequest &request);
    LMSiteReply recentPane(const LMSiteRequest &request);
    LMSiteReply myGamesPane(const LMSiteRequest &request);
    LMSiteReply gameHall(const LMSiteRequest &request);
    LMSiteReply giftOverview(const LMSiteRequest &request);
    LMSiteReply giftOfGame(const LMSiteRequest &request);
    LMSiteReply selectPage(const LMSiteRequest &request);
    LMSiteReply serverList(const LMSiteRequest &request);
    LMSiteReply playGame(const LMSiteRequest &request);
    LMSiteReply gamePart(const LMSiteRequest &request);
    LMSiteReply redirect(const LMSiteRequest &request);

    // Services.
    LMSiteReply ads(const LMSiteRequest &request);
    LMSiteReply gamePlugins(const LMSiteRequest &request);
    LMSiteReply boxPlugins(const LMSiteRequest &request);
    LMSiteReply claimGift(const LMSiteRequest &request);
    LMSiteReply accountList(const LMSiteRequest &request);
    LMSiteReply bindAccount(const LMSiteRequest &request);
    LMSiteReply addAccountGame(const LMSiteRequest &request);
    LMSiteReply editNote(const LMSiteRequest &request);
    LMSiteReply deleteBinding(const LMSiteRequest &request);
    LMSiteReply newVersion(const LMSiteRequest &request);
    LMSiteReply download(const LMSiteRequest &request);

    QJsonObject accountRow(const LMSiteBinding &b, qint64 viewer, const QString &baseUrl);
    QString gameUrl(const QString &baseUrl, const QString &gid, const QString &sid, qint64 subuid = 0) const;
    QString latestVersion() const;
    QString page(const QString &name, QHash<QString, QString> values, const LMSiteRequest &request) const;

    LMSiteContext m_ctx;
};
