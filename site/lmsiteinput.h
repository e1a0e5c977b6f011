#pragma once

#include <QString>

// Checks for the values the services accept; every check is strict and whole-value.
class LMSiteInput final
{
public:
    static bool isMd5Hex(const QString &value);
    static bool isUsername(const QString &value);       // 3 to 20 letters, digits, "_" or CJK
    static bool isDigits(const QString &value, int maxLength);
    static bool parseId(const QString &value, qint64 *out); // positive decimal, at most 12 digits
    static bool isToken(const QString &value);
    static bool isPlainText(const QString &value, int maxLength); // no control characters
    static QString htmlEscape(const QString &text);
};
