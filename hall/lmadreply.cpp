/*
 * Turns an advertisement reply body into AdItem records and works out the seconds until the next
 * fetch from the first item's end time. Parse errors are caught and become a false result with an
 * empty list.
 */
#include "hall/lmadreply.h"

#include "core/lmservice.h"

namespace {

// Strings are returned as they are and integers as decimal text, so an etime sent as a number
// still parses later. Any other type gives empty text.
QString textOf(const Json::Value &object, const char *key)
{
    const Json::Value &v = object[key];
    if (v.isString())
        return QString::fromStdString(v.asString());
    // isIntegral() also holds for whole doubles beyond 64 bits, which asLargestInt() throws on.
    if (v.isInt64())
        return QString::number(v.asInt64());
    if (v.isUInt64())
        return QString::number(v.asUInt64());
    return QString();
}

} // namespace

bool parseAdReply(const QByteArray &body, QList<AdItem> *items)
{
    items->clear();
    try {
        const ServiceReply reply = parseServiceReply(body);
        if (!reply.isOk())
            return false;
        // An ok reply whose data is not an array counts as an empty list and not as a failure.
        if (!reply.data.isArray())
            return true;
        for (const Json::Value &e : reply.data) {
            if (!e.isObject()) {
                // A non-object element still takes a slot, as an empty item, so the items keep the
                // reply's order and count.
                items->append(AdItem());
                continue;
            }
            items->append(AdItem{textOf(e, "name"), textOf(e, "url"), textOf(e, "etime")});
        }
        return true;
    } catch (...) {
        // Drops any items appended before the exception.
        items->clear();
        return false;
    }
}

qint64 adRequestDelay(const QList<AdItem> &items, qint64 now)
{
    if (items.isEmpty())
        return -1;
    bool number = false;
    qint64 end = items.first().etime.toLongLong(&number);
    // An end that is not a number counts as 0, which lies in the past and so gives 10.
    if (!number)
        end = 0;
    const qint64 d = end - now;
    // Example with now = 1000: etime "1300" gives 300, "900" gives 10, and "1000" gives 0.
    return d < 0 ? 10 : d;
}
