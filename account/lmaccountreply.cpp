#include "account/lmaccountreply.h"

#include <json/json.h>

#include <memory>

namespace {

// Text of a JSON scalar as the windows read "uid" and "token": strings as they are,
// whole numbers in decimal, anything else empty.
QString scalarText(const Json::Value &value)
{
    if (value.isString())
        return QString::fromStdString(value.asString());
    if (value.isInt64())
        return QString::number(value.asInt64());
    if (value.isUInt64())
        return QString::number(value.asUInt64());
    return QString();
}

bool parseJson(const QByteArray &body, Json::Value *root)
{
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    return reader->parse(body.constData(), body.constData() + body.size(), root, &errors);
}

} // namespace

LMAccountReply LMAccountReply::parse(const QByteArray &body)
{
    LMAccountReply reply;
    Json::Value root;
    if (!parseJson(body, &root) || !root.isObject())
        return reply;

    const Json::Value &status = root["status"];
    if (status.isInt())
        reply.status = status.asInt();

    // The message is shown whole, however long it is.
    const Json::Value &message = root["message"];
    if (message.isString())
        reply.message = QString::fromStdString(message.asString());

    const Json::Value &data = root["data"];
    if (reply.status == 200) {
        if (!data.isObject())
            return reply;
        reply.uid = scalarText(data["uid"]);
        reply.token = scalarText(data["token"]);
    } else if (data.isObject()) {
        const Json::Value &vcode = data["vcode_enable"];
        reply.vcodeEnable = vcode.isBool() ? vcode.asBool() : (vcode.isIntegral() && vcode.asInt64() != 0);
    } else if (!data.isNull()) {
        // A failure without payload is normal; one with a payload of the wrong kind is not.
        return reply;
    }
    reply.valid = true;
    return reply;
}
