/*
 * Builds responses from the :/www/ resource tree: render fills a template's placeholders, asset
 * returns a file with a content type chosen by its extension, and errorPage renders error.html
 * through render. A missing page falls back to errorPage, and a missing error.html yields a fixed
 * inline page, so that fallback cannot recurse.
 */
#include "site/lmsitepages.h"

#include "site/lmsiteinput.h"

#include <QFile>
#include <QRegularExpression>

QByteArray LMSitePages::render(const QString &name, const QHash<QString, QString> &values)
{
    QFile file(QStringLiteral(":/www/") + name);
    if (!file.open(QIODevice::ReadOnly)) {
        if (name == QLatin1String("error.html"))
            return QByteArray("<!DOCTYPE html><meta charset=\"utf-8\"><title>错误</title><p>页面不存在。</p>");
        return errorPage(QStringLiteral("页面不存在"), QStringLiteral("您访问的页面不存在。"));
    }
    const QString text = QString::fromUtf8(file.readAll());
    // Matches {{name}}, which is HTML-escaped, and {{{name}}}, which is inserted raw; group 1
    // holds the optional third brace. With title = "a<b", "{{title}}" gives "a&lt;b" and
    // "{{{title}}}" gives "a<b".
    static const QRegularExpression re(QStringLiteral("\\{\\{(\\{?)([a-z_0-9]+)\\}?\\}\\}"));
    QString out;
    qsizetype last = 0;
    auto it = re.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        out += QStringView(text).mid(last, m.capturedStart() - last);
        // A name that is not in values yields an empty string, so unknown placeholders disappear
        // from the output.
        const QString value = values.value(m.captured(2));
        out += m.captured(1).isEmpty() ? LMSiteInput::htmlEscape(value) : value;
        last = m.capturedEnd();
    }
    // Text after the last placeholder, or the whole file if there is none, is appended unchanged.
    out += QStringView(text).mid(last);
    return out.toUtf8();
}

QByteArray LMSitePages::asset(const QString &name, QByteArray *contentType)
{
    // Any name containing ".." is refused before the path is built, so lookups stay below :/www/.
    if (name.contains(QLatin1String("..")))
        return {};
    QFile file(QStringLiteral(":/www/") + name);
    // An empty result means the file was not found, and contentType is left unchanged.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Extensions not listed here are served as HTML.
    if (name.endsWith(QLatin1String(".css")))
        *contentType = "text/css; charset=utf-8";
    else if (name.endsWith(QLatin1String(".js")))
        *contentType = "application/javascript; charset=utf-8";
    else if (name.endsWith(QLatin1String(".png")))
        *contentType = "image/png";
    else if (name.endsWith(QLatin1String(".svg")))
        *contentType = "image/svg+xml";
    else if (name.endsWith(QLatin1String(".swf")))
        *contentType = "application/x-shockwave-flash";
    else
        *contentType = "text/html; charset=utf-8";
    return file.readAll();
}

QByteArray LMSitePages::errorPage(const QString &title, const QString &message)
{
    return render(QStringLiteral("error.html"), {{QStringLiteral("title"), title}, {QStringLiteral("message"), message}});
}
