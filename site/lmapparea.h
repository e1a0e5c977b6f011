#pragma once

#include "site/lmsitecontext.h"
#include "site/lmsitereply.h"
#include "site/lmsiterequest.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>

// What the areas of the application service share: the site's context, page rendering
// with the site's addresses filled in, game addresses and the small reply helpers.
class LMAppArea
{
public:
    explicit LMAppArea(const LMSiteContext &context) : m_ctx(context) {}

protected:
    static QByteArray json(const QJsonObject &o);
    static QByteArray json(const QJsonArray &a);
    static QString esc(const QString &text);
    static LMSiteReply errorPage(const QString &message, int status = 403);
    static LMSiteReply invalidBytes();

    QString page(const QString &name, QHash<QString, QString> values, const LMSiteRequest &request) const;
    QString gameUrl(const QString &baseUrl, const QString &gid, const QString &sid, qint64 subuid = 0) const;

    LMSiteContext m_ctx;
};
