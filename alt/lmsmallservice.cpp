/*
 * Helpers for alt-account requests. They build queries that start with the signed-in user's uid
 * and token, run a blocking GET, parse the service reply, and read values from its JSON "data".
 * parseSmallList checks the size and shape of the whole reply before converting any element with
 * smallInfoFromJson. The anonymous helpers read jsoncpp values in a type-tolerant way, so a number
 * where text is expected still yields text.
 */
#include "alt/lmsmallservice.h"

#include "core/lmmanager.h"
#include "core/lmurls.h"
#include "core/lmuserinfo.h"

#include <cstring>
#include <json/value.h>

namespace {

// This is the fallback text for account fields missing from a list element.
const QString kError = QStringLiteral("error");

// A scalar value as text; objects and arrays are no text and read as the fallback.
QString scalarText(const Json::Value &value, const QString &fallback)
{
    switch (value.type()) {
    case Json::stringValue:
        return QString::fromStdString(value.asString());
    case Json::intValue:
        return QString::number(value.asLargestInt());
    case Json::uintValue:
        return QString::number(value.asLargestUInt());
    case Json::realValue:
        // 17 significant digits let a double read back unchanged; for example, 0.1 prints as
        // 0.10000000000000001.
        return QString::number(value.asDouble(), 'g', 17);
    case Json::booleanValue:
        return value.asBool() ? QStringLiteral("true") : QStringLiteral("false");
    default:
        return fallback;
    }
}

const Json::Value *member(const Json::Value &object, const char *key)
{
    // find takes a begin and end pointer and returns null when the key is absent.
    return object.find(key, key + std::strlen(key));
}

bool truthOf(const Json::Value &value)
{
    switch (value.type()) {
    case Json::booleanValue:
        return value.asBool();
    case Json::intValue:
        return value.asLargestInt() != 0;
    case Json::uintValue:
        return value.asLargestUInt() != 0;
    case Json::realValue:
        return value.asDouble() != 0.0;
    default:
        // Strings, null, objects and arrays all count as false, so the string "1" is false.
        return false;
    }
}

} // namespace

LMSmallInfo smallInfoFromJson(const Json::Value &object)
{
    LMSmallInfo info;
    // A non-object yields a default-constructed info.
    if (!object.isObject())
        return info;
    const auto text = [&object](const char *key, const QString &fallback) {
        const Json::Value *value = member(object, key);
        return value ? scalarText(*value, fallback) : fallback;
    };
    info.level = text("level", kError);
    info.uid = text("uid", kError);
    info.username = text("username", kError);
    info.gid = text("gid", kError);
    info.sid = text("sid", kError);
    info.platform = text("platform", kError);
    info.server_name = text("server_name", kError);
    info.game_name_public = text("game_name_public", kError);
    info.note = text("note", kError);
    const Json::Value *status = member(object, "bind_status");
    // An absent bind_status is false; a number such as 2 is true.
    info.bind_status = status && truthOf(*status);
    info.url = text("url", QString());
    info.bind_id = text("bind_id", QString());
    return info;
}

LMSmallListResult parseSmallList(const QByteArray &body)
{
    LMSmallListResult result;
    result.message = QString::fromUtf8(kSmallDataError);
    // The size is checked before parsing, so an oversized body is never parsed.
    if (body.size() > kSmallListMaxBytes)
        return result;
    const ServiceReply reply = parseServiceReply(body);
    if (!reply.valid)
        return result;
    if (!reply.isOk()) {
        result.message = reply.result;
        return result;
    }
    // Null data is allowed: its size is 0, so the reply succeeds with no accounts.
    if (!reply.data.isNull() && !reply.data.isArray())
        return result;
    // Every element is checked before any is appended, so one bad element fails the whole reply
    // and no partial list is returned.
    for (Json::ArrayIndex i = 0; i < reply.data.size(); ++i) {
        if (!reply.data[i].isObject())
            return result;
    }
    for (Json::ArrayIndex i = 0; i < reply.data.size(); ++i)
        result.accounts.append(smallInfoFromJson(reply.data[i]));
    result.ok = true;
    // The default error text is cleared only on success.
    result.message.clear();
    return result;
}

QString currentSmallUid()
{
    const LMUserInfo *user = LMManager::instance()->currentUser();
    return user ? user->uid : QString();
}

QString currentSmallToken()
{
    const LMUserInfo *user = LMManager::instance()->currentUser();
    return user ? user->token : QString();
}

ServiceReply smallServiceRequest(const QString &address, const QString &pattern, const QStringList &values,
                                 QObject *waitOwner)
{
    // With nobody signed in, uid and token are empty strings but still fill %1 and %2, so the
    // caller's values keep their positions.
    const QString query = LMUrls::formatQuery(pattern, QStringList{currentSmallUid(), currentSmallToken()} + values);
    const QByteArray body = blockingGet(address, query, waitOwner);
    return parseServiceReply(QString::fromUtf8(body));
}

QString smallDataString(const ServiceReply &reply, const char *key, const QString &fallback)
{
    if (!reply.data.isObject())
        return fallback;
    const Json::Value *value = member(reply.data, key);
    // A numeric value, such as bind_id 5, returns the fallback.
    if (!value || !value->isString())
        return fallback;
    return QString::fromStdString(value->asString());
}

QString smallGameText(const LMSmallInfo &info)
{
    // Names from a list element that lacked these keys are "error", which is non-empty, so such an
    // account reads "error(error)".
    if (info.game_name_public.isEmpty() || info.server_name.isEmpty())
        return QString();
    return QStringLiteral("%1(%2)").arg(info.game_name_public, info.server_name);
}
