/*
 * Pure string rules applied to a game address before it opens: browser redirection, credential
 * appending, title filtering, tab naming and a profile key. The functions share no state.
 */
#include "hall/lmgameaddress.h"

#include <QCryptographicHash>
#include <QRegularExpression>

bool LMGameAddress::opensInBrowser(const QString &address)
{
    return address.contains(QLatin1String("jump_to=pc"));
}

QString LMGameAddress::withCredential(const QString &address, const QString &uid, const QString &token)
{
    if (!address.contains(QLatin1String("jump_to=box")))
        return address;
    return address + QStringLiteral("&uid=%1&token=%2").arg(uid, token);
}

bool LMGameAddress::isTitle(const QString &text)
{
    return !text.contains(QLatin1String("http://"));
}

QString LMGameAddress::smallGameTitle(const QString &gameName, const QString &userName)
{
    return gameName + QLatin1Char('-') + userName;
}

QString LMGameAddress::profileKey(const QString &account, const QString &gameId)
{
    // A game id that is not 1 to 20 digits becomes "0". The account is hashed with SHA-256 and the
    // first 32 hex characters are kept, so id "123" gives "123-" followed by 32 hex characters.
    static const QRegularExpression digits(QStringLiteral("^\\d{1,20}$"));
    const QString game = digits.match(gameId).hasMatch() ? gameId : QStringLiteral("0");
    const QByteArray digest = QCryptographicHash::hash(account.toUtf8(), QCryptographicHash::Sha256).toHex().left(32);
    return game + QLatin1Char('-') + QString::fromLatin1(digest);
}
