/*
 * Validates request fields as whole values: every regex is anchored with ^ and $ and is compiled
 * once in a static. parseId builds on isDigits, and htmlEscape adds single-quote escaping on top
 * of Qt's escaping.
 */
#include "site/lmsiteinput.h"

#include <QRegularExpression>

bool LMSiteInput::isMd5Hex(const QString &value)
{
    static const QRegularExpression re(QStringLiteral("^[0-9a-fA-F]{32}$"));
    return re.match(value).hasMatch();
}

bool LMSiteInput::isUsername(const QString &value)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9_\\x{4e00}-\\x{9fff}]{3,20}$"));
    return re.match(value).hasMatch();
}

bool LMSiteInput::isDigits(const QString &value, int maxLength)
{
    if (value.isEmpty() || value.size() > maxLength)
        return false;
    for (const QChar c : value) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

bool LMSiteInput::parseId(const QString &value, qint64 *out)
{
    // Limiting the value to 12 digits keeps it far below the qint64 maximum, so toLongLong cannot
    // overflow. For example, "000000000000" passes isDigits but gives 0 and is refused.
    if (!isDigits(value, 12))
        return false;
    const qint64 v = value.toLongLong();
    if (v <= 0)
        return false;
    *out = v;
    return true;
}

bool LMSiteInput::isToken(const QString &value)
{
    static const QRegularExpression re(QStringLiteral("^[0-9a-f]{64}$"));
    return re.match(value).hasMatch();
}

bool LMSiteInput::isPlainText(const QString &value, int maxLength)
{
    if (value.size() > maxLength)
        return false;
    for (const QChar c : value) {
        // Control and format characters such as tab, newline or a zero-width joiner are refused;
        // an empty string passes because there is no minimum length.
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            return false;
    }
    return true;
}

QString LMSiteInput::htmlEscape(const QString &text)
{
    // toHtmlEscaped covers <, >, & and the double quote but not the single quote, which is added
    // so values can also sit inside single-quoted attributes.
    return text.toHtmlEscaped().replace(QLatin1Char('\''), QStringLiteral("&#39;"));
}
