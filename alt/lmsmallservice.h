#pragma once

#include "core/lmservice.h"
#include "core/lmsmallinfo.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class QObject;

// The alt-account list reply, judged: ok with the accounts, or the text the user sees.
struct LMSmallListResult
{
    bool ok = false;
    QString message;            // on failure: "服务器数据错误" or the service's message
    QList<LMSmallInfo> accounts;
};

// Text of the failure for a list reply the window cannot read.
inline constexpr char kSmallDataError[] = "服务器数据错误";

// Largest list reply the window reads; anything longer counts as unreadable.
inline constexpr qint64 kSmallListMaxBytes = 4 * 1024 * 1024;

// Reads a list reply body. Never throws: a body that is no JSON object, or whose "data" is
// neither null nor an array of objects, fails with kSmallDataError; a status other than
// 200 fails with the service's message. Missing keys read "error" (level, uid, username,
// gid, sid, platform, server_name, game_name_public, note), empty (url, bind_id) or
// false (bind_status); values are kept whole, however long.
LMSmallListResult parseSmallList(const QByteArray &body);

// One account of a list reply (data[i], an object).
LMSmallInfo smallInfoFromJson(const Json::Value &object);

// A blocking request of the application service with the signed-in user's uid and token
// as the first two values of pattern; the other values follow in order. Values are
// encoded, so none of them can split the query.
ServiceReply smallServiceRequest(const QString &address, const QString &pattern, const QStringList &values,
                                 QObject *waitOwner = nullptr);

// A string member of a reply's "data" object; fallback when absent or of another type.
QString smallDataString(const ServiceReply &reply, const char *key, const QString &fallback = QString());

// "%1(%2)" of game and server name when both are known, else empty.
QString smallGameText(const LMSmallInfo &info);

// The signed-in user's uid and token (empty when nobody is signed in).
QString currentSmallUid();
QString currentSmallToken();
