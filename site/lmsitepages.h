#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

// Page templates compiled into the server (":/www/..."). "{{name}}" is replaced by the
// HTML-escaped value, "{{{name}}}" by the value as it stands (markup the server built).
class LMSitePages final
{
public:
    static QByteArray render(const QString &name, const QHash<QString, QString> &values);
    static QByteArray asset(const QString &name, QByteArray *contentType);
    static QByteArray errorPage(const QString &title, const QString &message);
};
