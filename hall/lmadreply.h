#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// A reply larger than this is no advertisement list.
inline constexpr qint64 kMaxAdReplyBytes = 1 << 20;

// One advertisement as the service sends it.
struct AdItem
{
    QString name;   // shown on the button; also how a click finds the item again
    QString url;    // opened in the default browser
    QString etime;  // end, decimal seconds since 1970-01-01 UTC
};

// The advertisement list of a reply body, and whether the reply was "ok". Never throws;
// a broken body gives false and no items.
bool parseAdReply(const QByteArray &body, QList<AdItem> *items);

// Seconds until the list is asked for again: the first item's end less now, 10 when that
// has passed; -1 for an empty list (no end known).
qint64 adRequestDelay(const QList<AdItem> &items, qint64 now);
