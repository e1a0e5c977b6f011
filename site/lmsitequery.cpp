/*
 * Splits a raw query on "&" and each piece's first "=", percent-decodes both sides through
 * decodeUtf8 and keeps the pairs in arrival order, duplicates included. A piece that fails to
 * decode is dropped and marks the whole query invalid, but parsing goes on. value reads the
 * decoded pairs, while tail rereads the raw bytes so that a trailing field can keep its own "&".
 */
#include "site/lmsitequery.h"

#include <QStringDecoder>
#include <QUrl>

LMSiteQuery::LMSiteQuery(const QByteArray &rawQuery)
    : m_raw(rawQuery)
{
    const QList<QByteArray> parts = rawQuery.split('&');
    for (const QByteArray &part : parts) {
        // Empty pieces from "&&" or a trailing "&" are skipped and do not mark the query invalid.
        if (part.isEmpty())
            continue;
        const int eq = part.indexOf('=');
        QString key;
        QString value;
        const bool okKey = decodeUtf8(eq < 0 ? part : part.left(eq), &key);
        // A piece with no "=" becomes a key with an empty value, so has() still reports it.
        const bool okValue = eq < 0 || decodeUtf8(part.mid(eq + 1), &value);
        if (!okKey || !okValue) {
            m_valid = false;
            continue;
        }
        m_items.append({key, value});
    }
}

bool LMSiteQuery::has(const QString &key) const
{
    for (const auto &item : m_items) {
        if (item.first == key)
            return true;
    }
    return false;
}

QString LMSiteQuery::value(const QString &key) const
{
    // The first occurrence wins, so a value that smuggles "&uid=" cannot replace a field.
    for (const auto &item : m_items) {
        if (item.first == key)
            return item.second;
    }
    return {};
}

QString LMSiteQuery::tail(const QString &key) const
{
    const QByteArray needle = key.toUtf8() + '=';
    // The key must start the query or follow an "&": for raw "uid=1&back=/a?x=1&y=2", tail("back")
    // finds "&back=" at 5, starts at 6 and decodes "/a?x=1&y=2".
    int pos = m_raw.startsWith(needle) ? 0 : -1;
    if (pos < 0) {
        const int found = m_raw.indexOf('&' + needle);
        pos = found < 0 ? -1 : found + 1;
    }
    if (pos < 0)
        return {};
    QString out;
    if (!decodeUtf8(m_raw.mid(pos + needle.size()), &out))
        return {};
    return out;
}

bool LMSiteQuery::decodeUtf8(const QByteArray &percentEncoded, QString *out)
{
    const QByteArray bytes = QByteArray::fromPercentEncoding(percentEncoded);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    // Rejecting U+0000 keeps a "%00" out of every key, value and path decoded here.
    if (decoder.hasError() || text.contains(QChar(0)))
        return false;
    *out = text;
    return true;
}
