#include "account/lmaccountreply.h"

#include "core/lmservice.h"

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

} // namespace

LMAccountReply LMAccountReply::parse(const QByteArray &body) noexcept
{
    LMAccountReply reply;
    try {
        // The same envelope reader as every other reply: bounded, UTF-8 only, depth-limited.
        const LMServiceEnvelope envelope = readServiceEnvelope(body);
        if (!envelope.parsed)
            return reply;
        reply.status = envelope.status;
        // The message is shown whole, however long it is.
        if (envelope.hasMessage)
            reply.message = envelope.message;

        const Json::Value &data = envelope.data;
        if (reply.status == 200) {
            if (!data.isObject())
                return reply;
            reply.uid = scalarText(data["uid"]);
            reply.token = scalarText(data["token"]);
            // A success that names no user and token signs nobody in.
            if (reply.uid.isEmpty() || reply.token.isEmpty())
                return reply;
        } else if (data.isObject()) {
            const Json::Value &vcode = data["vcode_enable"];
            reply.vcodeEnable = vcode.isBool() ? vcode.asBool() : (vcode.isNumeric() && vcode.asDouble() != 0.0);
        } else if (!data.isNull()) {
            // A failure without payload is normal; one with a payload of the wrong kind is not.
            return reply;
        }
        reply.valid = true;
    } catch (...) {
        reply = LMAccountReply();
    }
    return reply;
}
