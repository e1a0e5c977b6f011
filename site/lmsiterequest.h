#pragma once

#include "site/lmsitequery.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

// One request as the services see it: the path below the host prefix, the parsed query,
// the cookies and the address of this server as the client reached it.
struct LMSiteRequest
{
    QString path;           // e.g. "/login_box/service.html"
    LMSiteQuery query;
    QHash<QByteArray, QByteArray> cookies;
    QString baseUrl;        // "http://127.0.0.1:PORT", no trailing "/"
    QString host(const QString &prefix) const { return baseUrl + prefix; }
};
