#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

// The query of one request, parsed the tolerant way the client sends it: values are not
// percent-encoded by the client, so "&" and "=" split keys as they stand; percent escapes
// that the URL class added are decoded and the result must be valid UTF-8.
class LMSiteQuery final
{
public:
    LMSiteQuery() = default;
    explicit LMSiteQuery(const QByteArray &rawQuery);

    bool isValid() const { return m_valid; }
    bool has(const QString &key) const;
    QString value(const QString &key) const;
    // Everything after the first "key=", undecoded splits included; used for the redirect
    // target, which is the last field and may itself hold "&".
    QString tail(const QString &key) const;
    QByteArray raw() const { return m_raw; }

    static bool decodeUtf8(const QByteArray &percentEncoded, QString *out);

private:
    QByteArray m_raw;
    QList<QPair<QString, QString>> m_items;
    bool m_valid = true;
};
